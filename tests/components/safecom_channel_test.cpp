// libSafeCom through its entry points, where no bank is needed: binding,
// thread contexts, arguments and the failures of an unreachable bank.

#include "safecom_test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

using namespace safecom_test;

// An installation whose bank is on a loopback port nobody listens on.
class OfflineChannel : public ::testing::Test {
protected:
    OfflineChannel() {
        // The text is no certificate. That goes unnoticed because the closed port refuses the
        // connection before any TLS handshake.
        WriteFile(root_.Path() / "SysData" / "BankCA.pem", "not used before a connection");
    }
    // Returns a new map on each call, so a test can change one setting without affecting another.
    // The port is looked up anew each time as well, so two calls may name different ones.
    std::map<std::string, std::string> Row() const {
        return {{"HOST0", "127.0.0.1:" + std::to_string(ClosedLoopbackPort())},
                {"HOSTCMD", "/bank/QnServlet"},
                {"PROXY", "NONE"},
                {"ROOTDIR", root_.Path().string()},
                {"PINPWD", "machine"}};
    }
    componenttest::TempFolder root_;
};

TEST(SafeComModuleTable, ExportsAllFifteenOrdinalsAndReservedOnesFailCleanly) {
    const SafeComModule& m = SafeComModule::Get();
    for (unsigned n = 1; n <= 15; ++n) EXPECT_NE(platform::ProcByOrdinal(m.handle, n), nullptr) << n;
    // A null for 16 shows that the table ends at 15.
    EXPECT_EQ(platform::ProcByOrdinal(m.handle, 16), nullptr);
    for (unsigned n : {6u, 7u, 9u, 10u, 11u, 15u}) {
        EXPECT_FALSE(reinterpret_cast<safecom::ReservedProc>(platform::ProcByOrdinal(m.handle, n))()) << n;
    }
    // The ordinal and the exported name must lead to the same function, so callers may bind either
    // way.
    EXPECT_EQ(platform::ProcByOrdinal(m.handle, 5), platform::ProcByName(m.handle, "SafeComSend"));
    m.freeBuffer(nullptr);
}

TEST(SafeComBeforeStart, SendNeedsAStartedChannel) {
    // The thread gets its context first, so that the refusal can come just from the channel not
    // having been started. The test relies on no earlier InitCom having succeeded in this process,
    // so in this file it has to stay ahead of the tests that start the channel.
    ASSERT_TRUE(InitThread().ok);
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kNotInitialised);
    UnInitThread();
}

TEST(SafeComBeforeStart, TimeIsLocalBeforeAnyReplyAndCryptoModeDefaultsToSm2) {
    // Without a reply the module reports the local clock, so its answer must lie between two
    // readings taken around the call.
    const std::int64_t before = std::time(nullptr);
    std::int64_t bankTime = 0;
    SafeComModule::Get().getTime(&bankTime);
    EXPECT_GE(bankTime, before);
    EXPECT_LE(bankTime, static_cast<std::int64_t>(std::time(nullptr)));
    // Starting from -1 shows that the call really wrote the 0.
    std::int32_t mode = -1;
    EXPECT_TRUE(SafeComModule::Get().getCryptoMode(&mode));
    EXPECT_EQ(mode, 0);
}

TEST(SafeComInit, UnreadableRowsAndArgumentsAreRefused) {
    char error[256] = {};
    EXPECT_FALSE(SafeComModule::Get().initCom("this is no row", error));
    EXPECT_STREQ(error, safecom::code::kInitRowUnreadable);
    EXPECT_FALSE(SafeComModule::Get().initCom(nullptr, error));
    EXPECT_EQ(Lines(false, error).Code(), safecom::code::kBadArgument);
    // This row can be read but has an empty host. The error then has a second line naming the
    // setting, whereas an unreadable row gives the bare code.
    const Outcome outcome = InitCom({{"HOST0", ""}});
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{safecom::code::kBadSetting, "HOST0"}));
}

TEST_F(OfflineChannel, CryptoModeFollowsTheSetting) {
    auto row = Row();
    row["CryptoMode"] = "1";
    ASSERT_TRUE(InitCom(row).ok);
    std::int32_t mode = -1;
    SafeComModule::Get().getCryptoMode(&mode);
    EXPECT_EQ(mode, 1);
    // A null output pointer is refused even though the channel has started.
    EXPECT_FALSE(SafeComModule::Get().getCryptoMode(nullptr));
}

TEST_F(OfflineChannel, ContextsAreCountedPerThread) {
    ASSERT_TRUE(InitCom(Row()).ok);
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kNoThreadContext);

    // Two inits and one release leave a count of 1, so the context survives; the release further
    // down brings it to 0, and sending fails again.
    ASSERT_TRUE(InitThread().ok);
    ASSERT_TRUE(InitThread().ok);
    UnInitThread();
    // Still one init: the send reaches the network (and finds no bank).
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kUnreachable);

    // Another thread has a context of its own, or none.
    Outcome other;
    // Runs while this thread still holds its context, which shows that the count does not belong
    // to the whole process.
    std::thread([&] { other = Send("QNQRYBAL", "<stream/>"); }).join();
    EXPECT_EQ(other.Code(), safecom::code::kNoThreadContext);

    UnInitThread();
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kNoThreadContext);
    UnInitThread();  // a release without a context does nothing
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kNoThreadContext);
}

TEST_F(OfflineChannel, InitThreadTakesOnlyTheCallersOwnId) {
    char error[256] = {};
    EXPECT_FALSE(SafeComModule::Get().initThread(platform::CurrentThreadId() + 1, error));
    EXPECT_EQ(Lines(false, error).lines, (std::vector<std::string>{safecom::code::kBadArgument, "thread id"}));
}

TEST_F(OfflineChannel, SendArgumentsAreChecked) {
    // With the channel started and a context present, a refusal in the cases below must come from
    // the arguments. Each case has a single bad one, and the error's second line must name it.
    ASSERT_TRUE(InitCom(Row()).ok);
    ASSERT_TRUE(InitThread().ok);
    const SafeComModule& m = SafeComModule::Get();
    struct Case {
        const char* action;
        const char* text;
        std::int32_t mode;
        const char* named;
    };
    const Case cases[] = {
        {"", "<stream/>", 1, "action"},
        {nullptr, "<stream/>", 1, "action"},
        {"QNQRYBAL\r\nX-Qn-Session: stolen", "<stream/>", 1, "action"},
        {"QN QRY", "<stream/>", 1, "action"},
        {"QNQRYBAL", nullptr, 1, "text"},
        {"QNQRYBAL", "<stream/>", 0, "mode"},
    };
    for (const Case& c : cases) {
        char error[256] = {};
        // The odd starting values, 1 and 7, prove that a refused send resets both outputs. A
        // caller that releases the buffer after a failure then passes null, which freeBuffer
        // accepts.
        char* buffer = reinterpret_cast<char*>(1);
        std::uint32_t length = 7;
        EXPECT_FALSE(m.send(c.action, c.text, c.mode, &buffer, &length, error)) << c.named;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(Lines(false, error).lines, (std::vector<std::string>{safecom::code::kBadArgument, c.named}));
    }
    char error[256] = {};
    EXPECT_FALSE(m.send("QNQRYBAL", "<stream/>", 1, nullptr, nullptr, error));
    EXPECT_EQ(Lines(false, error).Code(), safecom::code::kBadArgument);
    UnInitThread();
}

TEST_F(OfflineChannel, ProxyThatRefusesTheConnection) {
    auto row = Row();
    const std::string proxy = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
    // The setting holds the proxy's address, the user and the password, separated by semicolons.
    // The bank's port is closed too, so the proxy's own code shows which of the two was dialled.
    row["PROXY"] = proxy + ";user;secret;";
    ASSERT_TRUE(InitCom(row).ok);
    ASSERT_TRUE(InitThread().ok);
    const Outcome outcome = Send("QNQRYBAL", "<stream/>");
    EXPECT_EQ(outcome.Code(), safecom::code::kProxyRefused);
    ASSERT_GE(outcome.lines.size(), 2u);
    EXPECT_EQ(outcome.lines[1], proxy);
    // The error may name the proxy's address, but the password must not appear in any of its
    // lines.
    for (const auto& line : outcome.lines) EXPECT_EQ(line.find("secret"), std::string::npos);
    UnInitThread();
}

TEST_F(OfflineChannel, AFailedRestartKeepsTheWorkingSettings) {
    auto row = Row();
    row["CryptoMode"] = "1";
    ASSERT_TRUE(InitCom(row).ok);
    // Mode 7 is refused, and the settings of the first start must stay in force as a whole. The
    // mode still reads 1, and a send gets as far as the network instead of reporting a channel
    // that was not started.
    row["CryptoMode"] = "7";
    EXPECT_EQ(InitCom(row).Code(), safecom::code::kBadSetting);
    std::int32_t mode = -1;
    SafeComModule::Get().getCryptoMode(&mode);
    EXPECT_EQ(mode, 1);
    ASSERT_TRUE(InitThread().ok);
    EXPECT_EQ(Send("QNQRYBAL", "<stream/>").Code(), safecom::code::kUnreachable);
    UnInitThread();
}

}  // namespace
