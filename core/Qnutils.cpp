#include "core/Qnutils.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "ebank/exception.h"
#include "intf/Qnutil.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "platform/module_path.h"
#include "platform/text_codec.h"

namespace {

constexpr unsigned char kLastSingleByte = 0x80;
// The channel's binding code: a start-up that stopped early leaves no channel.
constexpr const char* kChannelNotBound = "ET16024";

// Example: one ASCII letter, two double-byte characters and another letter give 1 + (2 + 4) + 1 =
// 8, though the GBK text has 6 bytes.
std::int64_t HostLength(const std::string& gbk) {
    std::int64_t count = 0;
    bool inDoubleByteRun = false;
    for (std::size_t i = 0; i < gbk.size();) {
        if (static_cast<unsigned char>(gbk[i]) <= kLastSingleByte) {
            count += 1;
            inDoubleByteRun = false;
            i += 1;
        } else {
            if (!inDoubleByteRun) count += 2;  // shift-out and shift-in around the run
            inDoubleByteRun = true;
            count += 2;
            i += 2;  // the trail byte is not examined
        }
    }
    return count;
}

}  // namespace

std::int32_t ReadDecimal(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // "3000000000" becomes 2147483647 instead of wrapping to a negative number.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The function's own address identifies the module, so the result is the library's folder and not
// the host program's.
std::string GetModulePath() { return platform::ModuleFolderOf(reinterpret_cast<const void*>(&GetModulePath)); }

void FillLogoutRequest(ebank::EBStream& request, const std::string& userName) {
    request.AddField(ebank::Field("action", "QNLOGOUT"));
    request.AddField(ebank::Field("userName", userName));
}

bool AddMacAddressList(ebank::List& list) {
    NETWORK_INFORMATION info;
    GetNetworkInformation(info);  // a failure leaves the record empty
    for (const std::string& mac : info.macAddresses) {
        ebank::Row row;
        row.SetField(ebank::Field("macAddress", mac));
        list.AddRow(row);
    }
    return true;
}

SafeComIntf& BoundChannel() {
    if (gSafeComIntf == nullptr) throw ebank::TException(kChannelNotBound);
    return *gSafeComIntf;
}

void UnInitThreadCom() { BoundChannel().UnInitThread(); }

bool CheckHostLength(const std::string& value, const std::string& maximum) {
    const std::int32_t limit = ReadDecimal(maximum);
    if (value.empty()) return true;
    std::string gbk;
    // Text without a GBK form is refused by the channel, naming its field.
    if (!platform::Utf8ToGbkExactly(value, gbk)) return true;
    return HostLength(gbk) <= limit;
}
