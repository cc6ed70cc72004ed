// QnInitCom's own work over the staged store and a stand-in channel: the init
// row, the log switch, the pool it starts and what a failure leaves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Qncoreapi.h"
#include "core/Qnthreaddata.h"
#include "ebank/row.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "platform/module_loader.h"
#include "tests/components/component_test_support.h"
#include "tests/core/core_api_test_support.h"

namespace {

using StubReceivedProc = const char* (*)();

// Runs QnInitCom against the staged store of CoreApiTest and a stub channel module that reports
// the init row it received. SetUp fills config_, a test changes single values, and InitCom stores
// the result before calling the export. The fixture's scripted pool is kept in previous_, so a
// test can tell whether the call replaced the pool or left it in place.
class InitComTest : public coreapi_test::CoreApiTest {
protected:
    void SetUp() override {
        CoreApiTest::SetUp();
        store_.SetIni("SYSCONFIG_DATA", config_);  // the channel wrapper reads its language there
        stub_ = componenttest::LoadStaged(CHANNEL_STUB_MODULE);
        ASSERT_NE(stub_, nullptr);
        channel_ = std::make_unique<SafeComIntf>(stub_);
        // The global merely borrows the wrapper; channel_ owns it. TearDown therefore clears the
        // global before it destroys the wrapper.
        gSafeComIntf = channel_.get();
        received_ = reinterpret_cast<StubReceivedProc>(platform::ProcByName(stub_, "StubReceived"));
        ASSERT_NE(received_, nullptr);
        config_.SetValue("APPLICATION.COMM", "HOST0", "127.0.0.1:9443");
        config_.SetValue("APPLICATION.COMM", "APPSERVER", "/qnbank");
        config_.SetValue("APPLICATION.COMM", "LogFlag", "Y");
        config_.SetValue("APPLICATION.COMM", "MinThreadCount", "3");
        config_.SetValue("APPLICATION.PROXY", "Proxy", "10.0.0.1:3128;;;");
        config_.SetValue("User", "CertLogin", "1");
        config_.SetValue("Application", "Version", "2.0.1");
        config_.SetValue("Application", "InstallPath", "/opt/qn/");
        store_.SetRow("ENVIRONMENT", ebank::Row());
        store_.SetField("ENVIRONMENT", ebank::Field("ENV.MAINDIR", "/opt/qn/Bin/"));
        // A recognisable number in place of a real handle: 0x1234 is 4660, the decimal text
        // expected in the hEKAVRO field.
        store_.SetHandle("HANDLE_EKAVRO", reinterpret_cast<void*>(0x1234));
        // The shared pointer keeps the old pool object alive after QnInitCom has replaced it, so
        // its worker count can still be read.
        previous_ = GetThreadManager();
    }
    void TearDown() override {
        // Goes first so that the pool is released while the channel it was started with is still
        // in place.
        ReleaseThreadManager();
        gSafeComIntf = nullptr;
        channel_.reset();
        gA2LogEnabled = true;  // the capture switches it off with itself
        CoreApiTest::TearDown();
    }

    // QnInitCom over the configuration as the test left it.
    coreapi_test::Call InitCom(const char* machineInfo = "PC-INFO") {
        // Stored again on each call, because the values a test sets after SetUp exist only in
        // config_ until then.
        store_.SetIni("SYSCONFIG_DATA", config_);
        // Zero-filled, so that a call which writes no error gives an empty string.
        char errBuf[256] = {};
        const int result = QnInitCom(machineInfo, errBuf);
        return {result, errBuf};
    }
    std::string Received() const { return received_(); }

    ebank::Ini config_;
    std::shared_ptr<TThreadManager> previous_;  // the fixture's scripted pool

private:
    platform::ModuleHandle stub_ = nullptr;
    std::unique_ptr<SafeComIntf> channel_;
    StubReceivedProc received_ = nullptr;
};

TEST_F(InitComTest, InitRowCarriesTheSectionAndTheSetFields) {
    const coreapi_test::Call call = InitCom();
    ASSERT_EQ(call.result, 1) << call.errBuf;
    const std::string row = Received();
    // Most values are copied from the configuration, some under another name, such as CertLogin as
    // CRTLGN. Others are put together: HOSTCMD is APPSERVER plus "/QnServlet", and DLLFIL is
    // ENV.MAINDIR plus the library name. PINPWD is the machineInfo argument.
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"HOST0", "127.0.0.1:9443"},  {"APPSERVER", "/qnbank"},       {"LogFlag", "Y"},
        {"MinThreadCount", "3"},      {"CRTLGN", "1"},                {"VERSION", "2.0.1"},
        {"ROOTDIR", "/opt/qn/"},      {"DLLFIL", "/opt/qn/Bin/libHttpCom.so"},
        {"hEKAVRO", "4660"},          {"PROXY", "10.0.0.1:3128;;;"},  {"PINPWD", "PC-INFO"},
        {"HOSTCMD", "/qnbank/QnServlet"}, {"HSTFIL", "HOSTS.TXT"},    {"CMPFLG", "1"},
        {"CRYFLG", "0"},
    };
    std::size_t fields = 0;
    // Counts end tags to find the number of fields, stepping past the two characters of each
    // match.
    for (std::size_t at = row.find("</"); at != std::string::npos; at = row.find("</", at + 2)) ++fields;
    for (const auto& [name, value] : expected) {
        EXPECT_NE(row.find("<" + std::string(name) + ">" + value + "</" + name + ">"), std::string::npos)
            << name << " in " << row;
    }
    // The loop above would miss a field too many. With 15 expected fields the row must hold 16 end
    // tags.
    EXPECT_EQ(fields, expected.size() + 1) << row;  // and the row's own end tag
}

// A count above the ceiling of 1024 starts 1024 workers and says so.
TEST_F(InitComTest, PoolOfMinThreadCountWorkersReplacesTheOldOne) {
    // "x" is no number and gives 10 workers. 1024 and 1025 sit on either side of the ceiling: both
    // start 1024 workers, but just the second logs the warning.
    struct Case {
        std::string text;
        std::size_t workers;
        bool clamped;
    };
    for (const Case& c : {Case{"3", 3, false}, Case{"x", 10, false}, Case{"1024", 1024, false},
                          Case{"1025", 1024, true}, Case{"100000", 1024, true}}) {
        const std::string& text = c.text;
        const std::size_t workers = c.workers;
        config_.SetValue("APPLICATION.COMM", "MinThreadCount", text);
        // The old capture must go before the new one is made. In a plain assignment the new object
        // would be constructed first, and the old one's destructor would then switch the log off
        // again.
        log.reset();
        log = std::make_unique<engine_test::A2LogCapture>();
        const coreapi_test::Call call = InitCom();
        ASSERT_EQ(call.result, 1) << call.errBuf;
        EXPECT_EQ(log->Text().find("[MinThreadCount " + text + " 超过上限，按 1024 个工作线程启动]") != std::string::npos,
                  c.clamped)
            << log->Text();
        const std::shared_ptr<TThreadManager> pool = GetThreadManager();
        ASSERT_NE(pool, nullptr);
        EXPECT_NE(pool, previous_) << text;
        EXPECT_EQ(pool->WorkerCount(), workers) << text;
        // Being replaced is not enough: the old pool must have no workers left even though
        // previous_ still refers to it.
        EXPECT_EQ(previous_->WorkerCount(), 0u) << "the replaced pool is ended";
        // The next round has to replace the pool started in this one.
        previous_ = pool;
    }
}

TEST_F(InitComTest, FailuresEndWithED11103AndKeepTheOldPool) {
    struct Case {
        const char* name;
        const char* host;
        const char* workers;
        // The channel's code and message come first and QnInitCom's ED11103 last, separated by
        // line breaks.
        std::string text;
    };
    const Case cases[] = {
        {"channel refuses", "refuse", "3", "ET16101\r\nrefused\r\nED11103"},
    };
    for (const Case& c : cases) {
        config_.SetValue("APPLICATION.COMM", "HOST0", c.host);
        config_.SetValue("APPLICATION.COMM", "MinThreadCount", c.workers);
        const coreapi_test::Call call = InitCom();
        EXPECT_EQ(call.result, 0) << c.name;
        EXPECT_EQ(call.errBuf, c.text) << c.name;
        // The same object, still with its single worker: a refused start must not touch the
        // running pool.
        EXPECT_EQ(GetThreadManager(), previous_) << c.name;
        EXPECT_EQ(previous_->WorkerCount(), 1u) << c.name;
        // The log shows the line breaks inside the text as escapes, so the three parts form one
        // line, and the real "\r\n" after the bracket ends it.
        EXPECT_NE(log->Text().find(" * [" + engine_test::A2LogCapture::AsLogged(c.text) + "]\r\n"), std::string::npos)
            << c.name;
    }
    // The kept pool still serves.
    host.answer = [](const ebank::EBStream&) { return coreapi_test::Answer{true, "<stream><status>AAAAAAA</status></stream>"}; };
    char errBuf[256] = {};
    char* reply = nullptr;
    int length = 0;
    // A full transaction shows that the kept worker still answers, which the worker count alone
    // does not. The reply is handed to the caller, who gives it back through QnFreeBuffer.
    ASSERT_EQ(QnTrans("<stream><action>QNQRYBAL</action></stream>", &reply, &length, errBuf), 1) << errBuf;
    QnFreeBuffer(reply);
}

TEST_F(InitComTest, LogFlagSwitchesTheDayLogFromInitComOn) {
    struct Case {
        const char* flag;
        bool logged;
    };
    // The flag must be exactly "Y"; a small "y" and an empty value switch the log off. The final
    // "Y" shows that a later call can switch it on again.
    for (const Case c : {Case{"Y", true}, Case{"y", false}, Case{"", false}, Case{"Y", true}}) {
        log.reset();
        log = std::make_unique<engine_test::A2LogCapture>();  // a fresh day log, switched on
        config_.SetValue("APPLICATION.COMM", "LogFlag", c.flag);
        ASSERT_EQ(InitCom().result, 1) << c.flag;
        EXPECT_EQ(gA2LogEnabled, c.logged) << c.flag;
        const std::string text = log->Text();
        // The lines before the switch are written while the capture has it on.
        EXPECT_NE(text.find("[参数检查结束]"), std::string::npos) << c.flag;
        // These two lines come after the switch, so they appear just when the flag is "Y".
        EXPECT_EQ(text.find("[InitCom Begin]") != std::string::npos, c.logged) << c.flag;
        EXPECT_EQ(text.find("[InitPool End]") != std::string::npos, c.logged) << c.flag;
    }
}

}  // namespace
