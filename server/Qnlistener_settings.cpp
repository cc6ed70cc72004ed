/*
 * Publishes the listener settings as immutable snapshots: each publish builds a new object and
 * swaps the pointer, so a reader keeps one consistent copy while it holds it.
 */
#include "server/Qnlistener_settings.h"

#include <mutex>

#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"

namespace {

std::mutex gPublishedMutex;
std::shared_ptr<const ListenerSettings> gPublished = std::make_shared<const ListenerSettings>();

}  // namespace

void PublishListenerSettings() {
    auto settings = std::make_shared<ListenerSettings>();
    settings->version = WholeDecimal(gSysCfgRow.GetField("Version").GetValue()).value_or(0);
    settings->enableWhiteList = gEnableWhiteList;
    for (std::size_t i = 0; i < gWhiteList.GetRowCount(); ++i) {
        settings->whiteList.push_back(gWhiteList.GetRowRefConst(i).GetField("ip").GetValue());
    }
    // Taken only once the copy is complete, so readers wait for no more than the swap.
    std::lock_guard lock(gPublishedMutex);
    gPublished = std::move(settings);
}

std::shared_ptr<const ListenerSettings> PublishedListenerSettings() {
    std::lock_guard lock(gPublishedMutex);
    return gPublished;
}
