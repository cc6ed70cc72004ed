#include "core/Qnutils.h"

#include <gtest/gtest.h>

#include "ebank/exception.h"
#include "intf/Qnutil.h"
#include "intf/Qnutil_globals.h"
#include "platform/module_path.h"

namespace {

TEST(HostLength, CountsOnTheGbkForm) {
    const struct {
        std::string value;
        std::string maximum;
        bool fits;
    } cases[] = {
        {"", "0", true},
        {"", "-1", true},
        {"0123456789", "10", true},
        {"0123456789a", "10", false},
        {"中文字", "10", true},      // 3 double-byte: 6 + 2
        {"中文字", "7", false},
        {"中文字典", "10", true},    // 10
        {"中华人民共", "10", false},  // 12
        {"a中文b", "8", true},       // 1 + 6 + 1
        {"a中文b", "7", false},
        {"中a中", "9", true},        // two runs: 4 + 1 + 4
        {"中a中", "8", false},
        {"銀行", "6", true},         // traditional characters are in GBK too
        {"€€", "2", true},           // GBK 0x80 is a single byte
        {"a\xF0\x9F\x98\x80", "1", true},  // no GBK form: the channel refuses it, not the length
        {"x", "abc", false},         // not a number: 0
        {"xy", " +2", true},         // atol: blanks and a sign
        {"xyz", "2abc", false},
        {"x", "99999999999", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckHostLength(c.value, c.maximum), c.fits) << c.value << " / " << c.maximum;
    }
}

TEST(CoreUtils, LogoutRequest) {
    ebank::EBStream request;
    request.SetField("action", "QNLOGSTA");
    request.SetField("timeStamp", "1");
    // Replaces "action", adds "userName" and leaves "timeStamp" alone, hence three fields and not
    // four.
    FillLogoutRequest(request, "张三");
    EXPECT_EQ(request.GetValue("action"), "QNLOGOUT");
    EXPECT_EQ(request.GetValue("userName"), "张三");
    EXPECT_EQ(request.GetValue("timeStamp"), "1");
    EXPECT_EQ(request.GetFields().size(), 3u);
}

TEST(CoreUtils, MacAddressListFollowsTheAdapters) {
    NETWORK_INFORMATION info;
    ASSERT_TRUE(GetNetworkInformation(info));
    ebank::List list;
    list.SetAttribute("name", "userDataList");
    ASSERT_TRUE(AddMacAddressList(list));
    ASSERT_TRUE(AddMacAddressList(list));  // appends, keeping the rows it had
    ASSERT_EQ(list.GetRowCount(), 2 * info.macAddresses.size());
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        const ebank::Row row = list.GetRow(i);
        // The modulo folds the second pass onto the first: with two adapters, rows 2 and 3 must
        // repeat addresses 0 and 1.
        EXPECT_EQ(row.GetField("macAddress").GetValue(), info.macAddresses[i % info.macAddresses.size()]);
        EXPECT_EQ(std::distance(row.FieldsBegin(), row.FieldsEnd()), 1);
    }
}

TEST(CoreUtils, ReleasingTheThreadWithoutAChannelIsACodedFailure) {
    ASSERT_EQ(gSafeComIntf, nullptr);
    try {
        UnInitThreadCom();
        // Reached only if the call returns; without it a silent return would pass.
        ADD_FAILURE() << "no exception";
    } catch (const ebank::TException& e) {
        EXPECT_EQ(e.GetErrors(), ebank::StringVector{"ET16024"});
    }
}

TEST(CoreUtils, ModulePathIsTheFolderOfTheModule) {
    // Linked into this test program, the helpers live in the program's file.
    const std::string folder = GetModulePath();
    EXPECT_EQ(folder, platform::ProgramFolder());
    // Must stop here on an empty folder, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
}

}  // namespace
