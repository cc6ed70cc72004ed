#include "server/Qnlistener_settings.h"

#include <charconv>
#include <mutex>

#include "intf/Qnutil_globals.h"

namespace {

std::mutex gPublishedMutex;
std::shared_ptr<const ListenerSettings> gPublished = std::make_shared<const ListenerSettings>();

// The decimal value of the whole text; 0 when it is not a number.
int DecimalOrZero(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return (error == std::errc() && last == end) ? value : 0;
}

}  // namespace

void PublishListenerSettings() {
    auto settings = std::make_shared<ListenerSettings>();
    settings->version = DecimalOrZero(gSysCfgRow.GetField("Version").GetValue());
    settings->enableWhiteList = gEnableWhiteList;
    for (std::size_t i = 0; i < gWhiteList.GetRowCount(); ++i) {
        settings->whiteList.push_back(gWhiteList.GetRowRefConst(i).GetField("ip").GetValue());
    }
    std::lock_guard lock(gPublishedMutex);
    gPublished = std::move(settings);
}

std::shared_ptr<const ListenerSettings> PublishedListenerSettings() {
    std::lock_guard lock(gPublishedMutex);
    return gPublished;
}
