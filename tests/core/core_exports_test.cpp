// The exports' own work: argument checks with their log lines, the refusal
// after a failed start-up, error buffers, reply buffers and QnGetbNeed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Qncoreapi.h"
#include "core/Qncoreapi_channel.h"
#include "core/Qnthreaddata.h"
#include "intf/Qnutil_globals.h"
#include "tests/core/core_api_test_support.h"

namespace {

using coreapi_test::Answer;
using coreapi_test::CoreApiTest;

// One refused call. The code is empty where the call passes no error buffer, because then only the
// log line can tell of the refusal.
struct CheckCase {
    std::string name;
    std::function<int(char* errBuf)> call;  // the call with the error buffer it is given
    std::string code;                       // what the buffer holds afterwards
    std::string logText;
};

// Never dereferenced, only compared. The exports want a null reply pointer on entry and refuse one
// that is already set, so a buffer the caller still holds is not overwritten.
char* const kTaken = reinterpret_cast<char*>(0x1);  // a reply pointer that already points somewhere

std::vector<CheckCase> ArgumentCases() {
    std::vector<CheckCase> cases;
    // QnLogin: each of its nine arguments missing in turn.
    for (int missing = 0; missing < 9; ++missing) {
        cases.push_back({"QnLogin argument " + std::to_string(missing),
                         [missing](char* errBuf) {
                             const char* texts[8] = {"1.0", "demo01", "pw", "PC", "C1", "", "1", "login"};
                             if (missing < 8) texts[missing] = nullptr;
                             return QnLogin(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6],
                                            texts[7], missing == 8 ? nullptr : errBuf);
                         },
                         missing == 8 ? "" : "ED11101", "QnLogin入口参数无效"});
    }
    cases.push_back({"QnLogout user", [](char* errBuf) { return QnLogout(nullptr, errBuf); }, "ED11201",
                     "QnLogout入口参数无效."});
    cases.push_back({"QnLogout buffer", [](char*) { return QnLogout("demo01", nullptr); }, "",
                     "QnLogout入口参数无效."});

    // Makes one QnTrans call from four switches. The inner function copies them, as it runs long
    // after this one has returned.
    const auto trans = [](const char* request, bool withReply, bool withLength, bool replyTaken) {
        return [=](char* errBuf) {
            char* reply = replyTaken ? kTaken : nullptr;
            // -7 is a value the export would not give, so finding it afterwards shows that a
            // refused call left the caller's length alone. The reply pointer must likewise be null
            // or kTaken, as it was before.
            int length = -7;
            const int result = QnTrans(request, withReply ? &reply : nullptr, withLength ? &length : nullptr, errBuf);
            EXPECT_EQ(length, -7);
            EXPECT_TRUE(reply == nullptr || reply == kTaken);
            return result;
        };
    };
    const char* request = "<stream><action>QNQRYBAL</action></stream>";
    cases.push_back({"QnTrans request", trans(nullptr, true, true, false), "ED11301", "QnTrans入口参数无效."});
    cases.push_back({"QnTrans reply", trans(request, false, true, false), "ED11301", "QnTrans入口参数无效."});
    cases.push_back({"QnTrans length", trans(request, true, false, false), "ED11301", "QnTrans入口参数无效."});
    cases.push_back({"QnTrans reply taken", trans(request, true, true, true), "ED11301", "QnTrans入口参数无效."});
    cases.push_back({"QnTrans buffer",
                     [&](char*) {
                         char* reply = nullptr;
                         int length = 0;
                         return QnTrans(request, &reply, &length, nullptr);
                     },
                     "", "QnTrans入口参数无效."});

    // QnInitCom gives two codes, split by a line break: the reason first, then the code that
    // closes its failures.
    cases.push_back({"QnInitCom machine", [](char* errBuf) { return QnInitCom(nullptr, errBuf); },
                     "ED11A01\r\nED11103", "QnInitCom入口参数无效."});
    cases.push_back({"QnInitCom buffer", [](char*) { return QnInitCom("PC", nullptr); }, "",
                     "QnInitCom入口参数无效."});

    // The same switches for QnGetConfig, with the error buffer as a fourth, since it has no
    // request to leave out.
    const auto getConfig = [](bool withReply, bool withLength, bool replyTaken, bool withBuffer) {
        return [=](char* errBuf) {
            char* reply = replyTaken ? kTaken : nullptr;
            int length = -7;
            return QnGetConfig(withReply ? &reply : nullptr, withLength ? &length : nullptr,
                               withBuffer ? errBuf : nullptr);
        };
    };
    cases.push_back({"QnGetConfig reply", getConfig(false, true, false, true), "ED11501", "QnGetConfig入口参数无效"});
    cases.push_back({"QnGetConfig length", getConfig(true, false, false, true), "ED11501", "QnGetConfig入口参数无效"});
    cases.push_back({"QnGetConfig taken", getConfig(true, true, true, true), "ED11501", "QnGetConfig入口参数无效"});
    cases.push_back({"QnGetConfig buffer", getConfig(true, true, false, false), "", "QnGetConfig入口参数无效"});

    cases.push_back({"QnSetConfig request", [](char* errBuf) { return QnSetConfig(nullptr, errBuf); }, "ED11401",
                     "QnSetConfig入口参数无效"});
    cases.push_back({"QnSetConfig buffer", [](char*) { return QnSetConfig("<stream/>", nullptr); }, "",
                     "QnSetConfig入口参数无效"});
    return cases;
}

TEST_F(CoreApiTest, ArgumentChecksRefuseWithTheirCodeAndLogLine) {
    for (const CheckCase& check : ArgumentCases()) {
        SCOPED_TRACE(check.name);
        // Zeroed for each case, so a code left by the case before cannot pass for this one. Where
        // the call ignores the buffer it stays empty, as expected.
        char errBuf[256] = {};
        EXPECT_EQ(check.call(errBuf), 0);
        EXPECT_EQ(std::string(errBuf), check.code);
        // The brackets and the line end are part of the search, so the whole text must match, down
        // to the full stop that some of the exports' texts have and others lack.
        EXPECT_NE(log->Text().find(" * [" + check.logText + "]\r\n"), std::string::npos);
    }
    // The checks come before the pool: none of these calls put a request on the worker.
    EXPECT_TRUE(host.Requests().empty());
}

TEST_F(CoreApiTest, FailedStartupRefusesEveryCallWithItsCode) {
    store_.SetValue("NEEDUPDATE", ebank::Field("Key", "1"));
    // Shows that the flag is set and readable first, so the 0 expected after the recorded failure
    // can only come from that failure.
    ASSERT_EQ(QnGetbNeed(), 1);
    RecordStartup(false, "ED12045");

    // The arguments are valid in every call, which leaves the recorded start-up as the sole reason
    // to refuse. TearDown records a good start-up again.
    const std::vector<std::pair<const char*, std::function<int(char*)>>> calls = {
        {"QnLogin", [](char* e) { return QnLogin("1.0", "u", "p", "PC", "C1", "", "1", "login", e); }},
        {"QnLogout", [](char* e) { return QnLogout("u", e); }},
        {"QnTrans",
         [](char* e) {
             char* reply = nullptr;
             int length = 0;
             return QnTrans("<stream><action>QNQRYBAL</action></stream>", &reply, &length, e);
         }},
        {"QnInitCom", [](char* e) { return QnInitCom("PC", e); }},
        {"QnGetConfig",
         [](char* e) {
             char* reply = nullptr;
             int length = 0;
             return QnGetConfig(&reply, &length, e);
         }},
        {"QnSetConfig", [](char* e) { return QnSetConfig("<stream><LogFlag>Y</LogFlag></stream>", e); }},
    };
    for (const auto& [name, call] : calls) {
        char errBuf[256] = {};
        EXPECT_EQ(call(errBuf), 0) << name;
        // QnInitCom's failure texts all end with its own code.
        EXPECT_STREQ(errBuf, std::string(name) == "QnInitCom" ? "ED12045\r\nED11103" : "ED12045") << name;
        // The same refusal without an error buffer: the code has nowhere to go, and the call must
        // still return 0.
        EXPECT_EQ(call(nullptr), 0) << name;
    }
    EXPECT_EQ(QnGetbNeed(), 0);
    // These two return nothing to compare; they only have to be callable after a failed start-up.
    QnFreeBuffer(nullptr);
    QnReleaseCom();
    EXPECT_TRUE(host.Requests().empty());
}

TEST_F(CoreApiTest, ErrorTextsAreCutTo255BytesAndAZero) {
    // The first line takes 9 bytes, so the text is 309 bytes long. The cut to 255 keeps that line
    // and 246 of the 300 x's.
    const std::string longText = "ET16101\r\n" + std::string(300, 'x');
    host.answer = [&](const ebank::EBStream&) { return Answer{false, longText}; };

    char transBuf[256];
    // Filled with a visible character so that the zero at index 255 must have been written by the
    // export and was not there from the start.
    std::fill(std::begin(transBuf), std::end(transBuf), '#');
    char* reply = nullptr;
    int length = 0;
    EXPECT_EQ(QnTrans("<stream><action>QNQRYBAL</action></stream>", &reply, &length, transBuf), 0);
    EXPECT_EQ(std::string(transBuf, 255), longText.substr(0, 255));
    EXPECT_EQ(transBuf[255], '\0');
    EXPECT_EQ(reply, nullptr);

    // QnLogin passes the worker's error text on as well, and the same cut applies to its buffer.
    const engine_test::Outcome login = Login();
    EXPECT_EQ(login.result, 0);
    EXPECT_EQ(login.text, longText.substr(0, 255));
}

TEST_F(CoreApiTest, ReplyBufferOfQnTransAndQnFreeBuffer) {
    const std::string replyText = coreapi_test::ReplyText({{"status", "AAAAAAA"}, {"balance", "12.50"}});
    host.answer = [&](const ebank::EBStream&) { return Answer{true, replyText}; };
    char errBuf[256] = {};
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(QnTrans("<stream><action>QNQRYBAL</action></stream>", &reply, &length, errBuf), 1) << errBuf;
    // The length counts the text without the zero that follows it, so a caller may use either one
    // to find the end.
    EXPECT_EQ(length, static_cast<int>(replyText.size()));
    EXPECT_EQ(std::string(reply, static_cast<std::size_t>(length)), replyText);
    EXPECT_EQ(reply[length], '\0');
    EXPECT_STREQ(errBuf, "");
    // The reply belongs to the caller until it is handed back here. Null is accepted, so a caller
    // may free without checking whether the call succeeded.
    QnFreeBuffer(reply);
    QnFreeBuffer(nullptr);
}

TEST_F(CoreApiTest, QnTransWithoutPoolFailsCleanly) {
    // Takes away the pool that SetUp installed. TearDown releases it once more, so releasing must
    // also work when none is installed.
    ReleaseThreadManager();
    char errBuf[256] = {};
    char* reply = nullptr;
    int length = -1;
    EXPECT_EQ(QnTrans("<stream><action>QNQRYBAL</action></stream>", &reply, &length, errBuf), 0);
    EXPECT_STREQ(errBuf, "ED11320");
    EXPECT_EQ(reply, nullptr);
    // On failure neither output is touched: the length keeps its -1 and the reply stays null.
    EXPECT_EQ(length, -1);
}

TEST_F(CoreApiTest, QnGetbNeedIsOneOnlyForExactlyOne) {
    // The export has no error buffer to report through, so an unreadable store must come out as 0,
    // the same as a flag that is not set.
    gPubInfoIntf = nullptr;  // a store that cannot be read
    EXPECT_EQ(QnGetbNeed(), 0);
    gPubInfoIntf = &store_;
    // The value is compared as text, not trimmed or read as a number: " 1" and "01" would both
    // count as one otherwise.
    for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
             {"1", 1}, {"0", 0}, {"", 0}, {" 1", 0}, {"01", 0}, {"1 ", 0}, {"2", 0}}) {
        store_.SetValue("NEEDUPDATE", ebank::Field("Key", value));
        EXPECT_EQ(QnGetbNeed(), expected) << "'" << value << "'";
    }
}

TEST_F(CoreApiTest, SettingsCallsOverTheStore) {
    ebank::Ini config;
    config.SetValue("APPLICATION.LANG", "Language", "English");
    config.SetValue("APPLICATION.PROXY", "Proxy", "10.0.0.1:3128;proxyuser;Pr0xy-Secret;");
    config.SetValue("APPLICATION.COMM", "HOST0", "127.0.0.1:8443");
    store_.SetIni("SYSCONFIG_DATA", config);

    char errBuf[256] = {};
    char* reply = nullptr;
    int length = 0;
    ASSERT_EQ(QnGetConfig(&reply, &length, errBuf), 1) << errBuf;
    // The message is built from a copy of the reply, so the buffer can be freed before the fields
    // are read.
    const ebank::EBStream settings(std::string(reply, static_cast<std::size_t>(length)));
    QnFreeBuffer(reply);
    EXPECT_EQ(settings.GetValue("HOST0"), "127.0.0.1:8443");
    EXPECT_EQ(settings.GetValue("Proxy"), "10.0.0.1:3128;proxyuser;Pr0xy-Secret;");
    // LogFlag was never stored. Its field must still be in the reply, so presence is checked here
    // and not the value.
    EXPECT_TRUE(settings.GetFields().count("LogFlag"));  // absent settings come back empty

    // Two stages of refusal: text that cannot be read as a message gives ED11403, and a
    // well-formed message with a field that is no setting gives ED11404.
    for (const auto& [request, code] : std::vector<std::pair<std::string, std::string>>{
             {"not a message", "ED11403"}, {"<stream><Unknown>1</Unknown></stream>", "ED11404"}}) {
        char setBuf[256] = {};
        EXPECT_EQ(QnSetConfig(request.c_str(), setBuf), 0) << request;
        EXPECT_STREQ(setBuf, code.c_str()) << request;
    }
    // The settings reply shows the proxy; the day log never its password.
    EXPECT_EQ(log->Text().find("Pr0xy-Secret"), std::string::npos);
}

// Blanks around the number are ignored, but the rest must be a number as a whole, so "4x" falls
// back to 10. So does 99999999999, which is beyond a 32-bit int. "0" is a valid number and is
// kept, not replaced by the default.
TEST(WorkerCount, MinThreadCountOrTen) {
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
             {"4", 4}, {" 4 ", 4}, {"0", 0}, {"", 10}, {"four", 10}, {"4x", 10}, {"99999999999", 10}}) {
        ebank::Ini config;
        config.SetValue("APPLICATION.COMM", "MinThreadCount", text);
        EXPECT_EQ(ConfiguredWorkerCount(config), expected) << "'" << text << "'";
    }
    // A missing key counts the same as an empty value.
    EXPECT_EQ(ConfiguredWorkerCount(ebank::Ini()), 10);
}

}  // namespace
