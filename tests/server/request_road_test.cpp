// The road of a request through the listener's handler and TQnHttpReq,
// against a scripted core client: the whitelist, the method, root and version,
// the refused login action, the one relogin, the count of wrong user names,
// and the encodings of requests and replies.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/xml_format.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "tests/server/fake_core_client.h"
#include "tests/server/server_test_support.h"

namespace {

using servertest::FakeCoreClient;

constexpr const char* kBalanceQuery = "<stream><action>QNQRYBAL</action><acctNo>6222</acctNo></stream>";
// In GBK, not in GB2312: an error text holding it shows which one was written.
constexpr const char* kGbkOnly = "镕";

// A processor and handler of their own over a client of the test.
struct Road {
    explicit Road(FakeCoreClient& client) : processor(client), handler(processor, client) {}
    // The status of the reply to one POST, read back from the wire's GBK.
    std::string Status(const std::string& body) {
        return ebank::EBStream(platform::GbkToUtf8(handler.HandlePost(body).body)).GetValue("status");
    }
    TQnHttpReq processor;
    TQnRequestHandler handler;
};

class RequestRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ebank::Ini texts;
        texts.SetValue("ED10", "ED10315", std::string("请求报文格式错误") + kGbkOnly);
        texts.SetValue("ED10", "ED10318", "请求报文为空");
        servertest::StagedComponents::Get().SetErrorTexts(texts);
        gSysCfgRow.Clear();
        gSysCfgRow.SetField(ebank::Field("Version", "3"));
        gEnableWhiteList = false;
        gWhiteList.Clear();
        PublishListenerSettings();
    }
    void TearDown() override {
        gSysCfgRow.Clear();
        gEnableWhiteList = false;
        gWhiteList.Clear();
        PublishListenerSettings();
    }

    // The reply of a POST, read back from the bytes on the wire.
    struct Reply {
        int status = 0;
        std::string charset;
        std::string bytes;
        std::string text;
        // Constructed, not assigned: assignment keeps the target's encoding.
        ebank::EBStream Message() const { return ebank::EBStream(text); }
    };
    Reply Post(const std::string& body) {
        const HttpAnswer answer = handler_.HandlePost(body);
        Reply reply;
        reply.status = answer.status;
        reply.bytes = answer.body;
        const std::string prefix = "text/xml; charset=";
        EXPECT_EQ(answer.contentType.rfind(prefix, 0), 0u) << answer.contentType;
        reply.charset = answer.contentType.substr(prefix.size());
        EXPECT_TRUE(platform::ConvertText(answer.body, reply.charset, "UTF-8", reply.text)) << reply.charset;
        return reply;
    }
    std::string StatusOf(const std::string& body) { return Post(body).Message().GetValue("status"); }

    FakeCoreClient client_;
    TQnHttpReq processor_{client_};
    int notices_ = 0;
    TQnRequestHandler handler_{processor_, client_, [this] { ++notices_; }};
};

TEST_F(RequestRoadTest, RefusalsComeBackAsErrorRepliesWithStatus200) {
    struct Case {
        const char* name;
        std::string version;
        std::string body;
        std::string status;
    };
    const Case cases[] = {
        {"empty body", "3", "", "ED10318"},
        {"blanks and controls only", "3", " \t\r\n\x01 ", "ED10318"},
        {"not XML", "3", "action=QNQRYBAL", "ED10315"},
        {"unclosed element", "3", "<stream><action>QNQRYBAL</action>", "ED10315"},
        {"invalid UTF-8", "3", "<stream><memo>\xff\xfe</memo></stream>", "ED10315"},
        {"invalid GBK", "3", "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><memo>\x81</memo></stream>", "ED10315"},
        {"unknown encoding", "3", "<?xml version=\"1.0\" encoding=\"X-NONE\"?><stream/>", "ED10315"},
        {"encoding with an iconv option", "3", "<?xml version=\"1.0\" encoding=\"UTF-8//IGNORE\"?><stream/>",
         "ED10315"},
        {"encoding name too long", "3",
         "<?xml version=\"1.0\" encoding=\"UTF-8" + std::string(40, '-') + "\"?><stream/>", "ED10315"},
        {"too many attributes on one element", "3", servertest::RequestWithAttributes(TQnHttpReq::kMaxAttributesPerElement + 1),
         "ED10315"},
        {"document type", "3", "<!DOCTYPE stream [<!ENTITY e \"x\">]><stream>&e;</stream>", "ED10315"},
        {"unknown root", "3", "<request><action>QNQRYBAL</action></request>", "ED10314"},
        {"prefixed root", "3", "<p:stream xmlns:p=\"urn:p\"><action>QNQRYBAL</action></p:stream>", "ED10314"},
        {"prefixed login action", "3", "<stream xmlns:p=\"urn:p\"><p:action>QNUSRLGN</p:action></stream>", "ED10317"},
        {"version 1 configured 1", "1", "<vrqt><action>QNQRYBAL</action></vrqt>", "ED10312"},
        {"version 2 configured 2", "2", "<KAVROIB/>", "ED10312"},
        {"version 1 configured 3", "3", "<vrqt><action>QNQRYBAL</action></vrqt>", "ED10311"},
        {"no version configured", "", kBalanceQuery, "ED10311"},
        {"version not a number", "3a", kBalanceQuery, "ED10311"},
        {"login action", "3", "<stream><action>QNUSRLGN</action></stream>", "ED10317"},
    };
    for (const Case& c : cases) {
        gSysCfgRow.SetField(ebank::Field("Version", c.version));
        PublishListenerSettings();
        const Reply reply = Post(c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.Message().GetValue("status"), c.status) << c.name;
        EXPECT_EQ(reply.Message().GetEncoding(), "GB2312") << c.name;
    }
    EXPECT_TRUE(client_.Received().empty());
}

TEST_F(RequestRoadTest, CoreFailuresBecomeStatusAndText) {
    client_.Script({FakeCoreClient::Fail("ED10002"), FakeCoreClient::Fail("ED11306 amount\r\nED11307"),
                    FakeCoreClient::FailOtherwise(), FakeCoreClient::Fail("ED10315")});
    EXPECT_EQ(StatusOf(kBalanceQuery), "ED10002");
    EXPECT_EQ(StatusOf(kBalanceQuery), "ED11306");
    EXPECT_EQ(StatusOf(kBalanceQuery), "ED10301");

    const Reply reply = Post(kBalanceQuery);
    EXPECT_EQ(reply.Message().GetValue("statusText"), std::string("请求报文格式错误") + kGbkOnly);
    // Labelled GB2312 and written in it: what GB2312 lacks is a reference.
    EXPECT_EQ(reply.Message().GetEncoding(), "GB2312");
    EXPECT_EQ(reply.charset, "GB2312");
    EXPECT_EQ(reply.bytes.find(platform::Utf8ToGbk(kGbkOnly)), std::string::npos);
    EXPECT_NE(reply.bytes.find("&#x9555;"), std::string::npos) << reply.bytes;
}

TEST_F(RequestRoadTest, SignsOnAgainOnceWhenTheBankAsks) {
    using F = FakeCoreClient;
    struct Case {
        const char* name;
        std::vector<F::Outcome> outcomes;
        std::string reloginFailure;
        std::string status;
        std::size_t transactions;
    };
    const Case cases[] = {
        {"second try succeeds", {F::Fail("FRNF009"), F::Reply("<stream><status>AAAAAAA</status></stream>")}, "",
         "AAAAAAA", 2},
        {"no second relogin", {F::Fail("FRNF009 session"), F::Fail("FRNF009")}, "", "FRNF009", 2},
        {"relogin refused", {F::Fail("FRNF009")}, "ED12001", "ED12001", 1},
        {"other codes pass on", {F::Fail("FRNF010")}, "", "FRNF010", 1},
    };
    for (const Case& c : cases) {
        FakeCoreClient client;
        client.Script(c.outcomes);
        client.reloginFailure = c.reloginFailure;
        EXPECT_EQ(Road(client).Status(kBalanceQuery), c.status) << c.name;
        EXPECT_EQ(client.Received().size(), c.transactions) << c.name;
        EXPECT_EQ(client.relogins, c.status == "FRNF010" ? 0 : 1) << c.name;
    }
}

// Nine wrong user names come back as they are; the tenth and every later one
// signs the operator off, even after a new sign-on. The core gives the bank's
// refusal either as a failure or as a reply holding the status: both count.
TEST_F(RequestRoadTest, WrongUserNamesSignTheOperatorOffFromTheTenth) {
    const FakeCoreClient::Outcome refusals[] = {
        FakeCoreClient::Fail("ED00066"),
        FakeCoreClient::Reply("<stream><status>ED00066</status><statusText>x</statusText></stream>"),
    };
    for (const FakeCoreClient::Outcome& refusal : refusals) {
        FakeCoreClient client;
        client.Script({}, refusal);
        Road road(client);
        const auto status = [&road] { return road.Status(kBalanceQuery); };
        for (int i = 1; i <= 9; ++i) {
            EXPECT_EQ(status(), "ED00066") << i;
            EXPECT_EQ(client.logouts, 0);
        }
        EXPECT_TRUE(client.EndedSessions().empty());
        EXPECT_EQ(status(), "ED11112");
        EXPECT_EQ(client.logouts, 1);
        EXPECT_EQ(client.EndedSessions(), std::vector<std::string>{"ED11112"});
        client.loggedIn = true;
        EXPECT_EQ(status(), "ED11112");
        EXPECT_EQ(client.logouts, 2);
        EXPECT_EQ(road.processor.UserErrorCount(), 11);
    }
}

// What tells the program that the bank no longer holds the operator's
// session, and what does not.
TEST_F(RequestRoadTest, TheSessionEndsWhenTheBankNoLongerHoldsIt) {
    using F = FakeCoreClient;
    const std::string logout = "<stream><action>QNLOGOUT</action></stream>";
    struct Case {
        const char* name;
        std::string request;
        std::vector<F::Outcome> outcomes;
        std::string reloginFailure;
        std::string status;
        std::vector<std::string> ended;
    };
    const Case cases[] = {
        {"relogin refused", kBalanceQuery, {F::Fail("FRNF009")}, "ED00064", "ED00064", {"ED00064"}},
        {"relogin not sent", kBalanceQuery, {F::Fail("FRNF009")}, "ED11001", "ED11001", {}},
        {"relogin's answer lost", kBalanceQuery, {F::Fail("FRNF009")}, "ET16107", "ET16107", {}},
        {"relogin refused with a bank status outside ED00", kBalanceQuery, {F::Fail("FRNF009")}, "FRNF009",
         "FRNF009", {"FRNF009"}},
        {"logout of the company's software", logout, {F::Reply("<stream><status>AAAAAAA</status></stream>")}, "",
         "AAAAAAA", {""}},
        {"logout refused", logout, {F::Reply("<stream><status>ED00073</status></stream>")}, "", "ED00073", {}},
        {"logout failed", logout, {F::Fail("ET16107")}, "", "ET16107", {}},
        {"relogin and second try succeed", kBalanceQuery,
         {F::Fail("FRNF009"), F::Reply("<stream><status>AAAAAAA</status></stream>")}, "", "AAAAAAA", {}},
        {"other refusal", kBalanceQuery, {F::Fail("ED00064")}, "", "ED00064", {}},
    };
    for (const Case& c : cases) {
        FakeCoreClient client;
        client.Script(c.outcomes);
        client.reloginFailure = c.reloginFailure;
        EXPECT_EQ(Road(client).Status(c.request), c.status) << c.name;
        EXPECT_EQ(client.EndedSessions(), c.ended) << c.name;
        EXPECT_EQ(client.loggedIn, c.ended.empty()) << c.name;
    }
}

TEST_F(RequestRoadTest, RepliesUseTheFirstDeclaredEncoding) {
    const std::string bankReply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream><status>AAAAAAA</status><name>银行</name></stream>";
    client_.Script({}, FakeCoreClient::Reply(bankReply));

    // Without any declaration so far, the reply declares none and goes out in UTF-8.
    Reply reply = Post(kBalanceQuery);
    EXPECT_EQ(reply.charset, "UTF-8");
    EXPECT_EQ(reply.bytes.find("encoding="), std::string::npos);

    const std::string gbkRequest = platform::Utf8ToGbk(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action><memo>工资</memo></stream>");
    reply = Post(gbkRequest);
    EXPECT_EQ(reply.Message().GetEncoding(), "GBK");
    EXPECT_EQ(reply.charset, "GBK");
    EXPECT_EQ(reply.Message().GetValue("name"), "银行");
    // The core got the request as text, its declaration kept.
    EXPECT_EQ(ebank::EBStream(client_.Received().back()).GetValue("memo"), "工资");

    reply = Post("<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream><action>QNQRYBAL</action></stream>");
    EXPECT_EQ(reply.Message().GetEncoding(), "GBK");
    EXPECT_EQ(processor_.Encoding(), "GBK");
}

// A reply of the core that does not read as a message is neither counted nor
// re-encoded: it goes out as the core wrote it, and the next one that reads
// is re-encoded again.
TEST_F(RequestRoadTest, AReplyThatDoesNotReadGoesOutAsTheCoreWroteIt) {
    using F = FakeCoreClient;
    const std::string unreadable[] = {"<stream><status>ED00066</status>", "status=ED00066", ""};
    for (const std::string& text : unreadable) {
        client_.Script({F::Reply(text)});
        const HttpAnswer answer = handler_.HandlePost(kBalanceQuery);
        EXPECT_EQ(answer.status, 200) << text;
        EXPECT_EQ(answer.body, text);
    }
    EXPECT_EQ(processor_.UserErrorCount(), 0);

    client_.Script({F::Reply("<?xml version=\"1.0\" encoding=\"GBK\"?><stream><status>ED00066</status></stream>")});
    const Reply reply = Post(kBalanceQuery);
    EXPECT_EQ(reply.charset, "UTF-8");
    EXPECT_EQ(reply.Message().GetEncoding(), "");
    EXPECT_EQ(reply.Message().GetValue("status"), "ED00066");
    EXPECT_EQ(processor_.UserErrorCount(), 1);
}

// The guide: "Replies of the bank are written in the encoding declared by the
// first request since the program started that is well-formed XML and declares
// one, also when that request itself is refused; UTF-8 until then. A request
// that is not well-formed or declares no encoding changes nothing, and no
// later request changes it."
TEST_F(RequestRoadTest, TheFirstWellFormedRequestThatDeclaresOneChoosesTheReplyEncoding) {
    using F = FakeCoreClient;
    const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Sent {
        std::string body;
        std::string status;
    };
    struct Case {
        const char* name;
        std::vector<F::Outcome> outcomes;
        std::vector<Sent> requests;
        std::string encoding;  // the reply encoding afterwards; "" is UTF-8
        std::string charset;
    };
    const Case cases[] = {
        {"UTF-8 until one declares", {}, {{kBalanceQuery, "AAAAAAA"}}, "", "UTF-8"},
        {"carried to the bank", {}, {{gbk + kBalanceQuery, "AAAAAAA"}}, "GBK", "GBK"},
        {"also when the root is unknown", {}, {{latin + "<request/>", "ED10314"}}, "ISO-8859-1", "ISO-8859-1"},
        {"also for the wrong version", {}, {{gbk + "<vrqt/>", "ED10311"}}, "GBK", "GBK"},
        {"also for the sign-on action", {}, {{latin + "<stream><action>QNUSRLGN</action></stream>", "ED10317"}},
         "ISO-8859-1", "ISO-8859-1"},
        {"also when the core refuses it",
         {F::Fail("ED11306")},
         {{utf8 + kBalanceQuery, "ED11306"}, {gbk + kBalanceQuery, "AAAAAAA"}},
         "UTF-8",
         "UTF-8"},
        {"not well-formed changes nothing", {}, {{latin + "<stream>", "ED10315"}, {gbk + kBalanceQuery, "AAAAAAA"}},
         "GBK", "GBK"},
        {"an empty request changes nothing", {}, {{"", "ED10318"}, {gbk + kBalanceQuery, "AAAAAAA"}}, "GBK", "GBK"},
        {"no declaration changes nothing", {}, {{kBalanceQuery, "AAAAAAA"}, {gbk + kBalanceQuery, "AAAAAAA"}}, "GBK",
         "GBK"},
        {"later requests never change it",
         {},
         {{gbk + kBalanceQuery, "AAAAAAA"}, {latin + kBalanceQuery, "AAAAAAA"}, {utf8 + "<request/>", "ED10314"}},
         "GBK",
         "GBK"},
    };
    for (const Case& c : cases) {
        FakeCoreClient client;
        client.Script(c.outcomes);
        Road road(client);
        for (const Sent& sent : c.requests) EXPECT_EQ(road.Status(sent.body), sent.status) << c.name << ": " << sent.body;
        EXPECT_EQ(road.processor.Encoding(), c.encoding) << c.name;
        // The next carried request, declaring nothing, is answered in it.
        const HttpAnswer answer = road.handler.HandlePost(kBalanceQuery);
        EXPECT_EQ(answer.contentType, "text/xml; charset=" + c.charset) << c.name;
        std::string text;
        ASSERT_TRUE(platform::ConvertText(answer.body, c.charset, "UTF-8", text)) << c.name;
        EXPECT_EQ(ebank::EBStream(text).GetEncoding(), c.encoding) << c.name;
    }
}

// What the reply encoding cannot hold is written as character references.
TEST_F(RequestRoadTest, RepliesLoseNothingTheirEncodingLacks) {
    const std::string bankReply =
        "<stream><status>AAAAAAA</status><name>中文 &amp; é</name>"
        "<list name=\"户名\"><row><memo>银行</memo></row></list></stream>";
    client_.Script({}, FakeCoreClient::Reply(bankReply));
    const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

    const Reply reply = Post(latin + kBalanceQuery);
    EXPECT_EQ(processor_.Encoding(), "ISO-8859-1");
    EXPECT_EQ(reply.charset, "ISO-8859-1");
    EXPECT_EQ(reply.bytes.find('?', reply.bytes.find("?>") + 2), std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find("&#x4E2D;&#x6587; &amp; \xE9"), std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find("name=\"&#x6237;&#x540D;\""), std::string::npos) << reply.bytes;
    const ebank::EBStream message = reply.Message();
    EXPECT_EQ(message.GetEncoding(), "ISO-8859-1");
    EXPECT_EQ(message.GetValue("name"), "中文 & é");
    EXPECT_EQ(message.GetList("户名").GetRowRefConst(0).GetField("memo").GetValue(), "银行");

    // An error reply keeps its label and writes what GB2312 lacks as references.
    ebank::Ini texts;
    texts.SetValue("ED10", "ED10315", "한 请求");
    servertest::StagedComponents::Get().SetErrorTexts(texts);
    const Reply error = Post("<stream>");
    EXPECT_EQ(error.charset, "GB2312");
    EXPECT_NE(error.bytes.find("&#xD55C; " + platform::Utf8ToGbk("请求")), std::string::npos) << error.bytes;
    EXPECT_EQ(error.Message().GetValue("statusText"), "한 请求");
    EXPECT_EQ(error.Message().GetEncoding(), "GB2312");
}

// A file of the test's own, removed when it goes.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder != nullptr ? folder : "/tmp") + "/qnreply-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        path_ = pattern;
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!written) path_.clear();
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// What the command wrote to stdout and stderr, and its exit status.
std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"cannot run " + command, -1};
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    return {output, ::pclose(pipe)};
}

// "" when xmllint reads the reply in the encoding it declares without a word,
// Python's codec of that name decodes every byte, and the HTTP label agrees.
std::string UnreadableUnderItsLabel(const HttpAnswer& answer) {
    std::string declared = ebank::XmlDeclaredEncoding(answer.body);
    if (declared.empty()) declared = "UTF-8";
    if (answer.contentType != "text/xml; charset=" + platform::NormalizedEncodingName(declared)) {
        return "labelled " + answer.contentType;
    }
    const TempFile file(answer.body);
    if (file.Path().empty()) return "no file";
    const auto [lint, lintStatus] = RunCommand("xmllint --noout '" + file.Path() + "'");
    if (lintStatus != 0 || !lint.empty()) return "xmllint: " + lint;
    const auto [python, pythonStatus] = RunCommand(
        "python3 -c 'import sys; open(sys.argv[1], \"rb\").read().decode(sys.argv[2]); print(\"decoded\")' '" +
        file.Path() + "' '" + declared + "'");
    if (pythonStatus != 0 || python != "decoded\n") return "python " + declared + ": " + python;
    return "";
}

// Every reply, error or transaction, in every encoding a request may fix,
// holding characters that some of those encodings lack, is read under its
// own label by strict readers.
TEST_F(RequestRoadTest, EveryReplyIsReadableUnderItsLabel) {
    const std::string rare = "喆 € \xF0\x9F\x98\x80 中文";
    ebank::Ini texts;
    texts.SetValue("ED10", "ED10315", "请求" + rare);
    texts.SetValue("ED10", "ED10318", "请求报文为空" + rare);
    texts.SetValue("ED11", "ED11306", "必输字段为空" + rare);
    servertest::StagedComponents::Get().SetErrorTexts(texts);

    const std::string errorBodies[] = {"", "<stream>", "<request/>", "<stream><action>QNUSRLGN</action></stream>"};
    for (const std::string& body : errorBodies) {
        EXPECT_EQ(UnreadableUnderItsLabel(handler_.HandlePost(body)), "") << body;
    }
    client_.Script({FakeCoreClient::Fail("ED11306 acctNo\r\nED11307"), FakeCoreClient::Fail("ET16107")});
    EXPECT_EQ(UnreadableUnderItsLabel(handler_.HandlePost(kBalanceQuery)), "") << "core refusal";
    EXPECT_EQ(UnreadableUnderItsLabel(handler_.HandlePost(kBalanceQuery)), "") << "channel failure";

    const std::string bankReply = "<stream><status>AAAAAAA</status><acctName>" + rare +
                                  "</acctName><list name=\"rows\"><row><memo>" + rare + "</memo></row></list></stream>";
    const char* encodings[] = {"", "UTF-8", "GBK", "GB2312", "gb2312", "BIG5", "ISO-8859-1"};
    for (const char* encoding : encodings) {
        FakeCoreClient client;
        client.Script({}, FakeCoreClient::Reply(bankReply));
        Road road(client);
        const std::string declaration =
            *encoding == '\0' ? "" : std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
        const HttpAnswer answer = road.handler.HandlePost(declaration + kBalanceQuery);
        EXPECT_EQ(UnreadableUnderItsLabel(answer), "") << encoding << "\n" << answer.body;
        // The references give the characters back.
        std::string text;
        ASSERT_TRUE(platform::ConvertText(answer.body, answer.contentType.substr(answer.contentType.find('=') + 1),
                                          "UTF-8", text))
            << encoding;
        EXPECT_EQ(ebank::EBStream(text).GetValue("acctName"), rare) << encoding;
    }
}

// The parse of one request does not wait for the process-wide XML lock, so a
// long parse or error reply elsewhere cannot hold it up.
TEST_F(RequestRoadTest, TheParseTakesNoProcessLock) {
    std::future<int> parsed;
    {
        std::lock_guard held(gXmlLocker);
        parsed = std::async(std::launch::async, [this] { return processor_.ParseRequest(kBalanceQuery); });
        EXPECT_EQ(parsed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    EXPECT_EQ(parsed.get(), TQnHttpReq::kVersionCarried);
    EXPECT_EQ(processor_.ParseRequest(servertest::RequestWithAttributes(TQnHttpReq::kMaxAttributesPerElement)), 3);
}

TEST_F(RequestRoadTest, WhitelistAndMethods) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<std::string> list;
        std::string method;
        std::string params;
        int status;
        std::string body;  // "" for a POST: any reply message
    };
    const Case cases[] = {
        {"off serves everyone", false, {}, "GET", "a=1", 200, "Hello 10.1.2.3 a=1"},
        {"on with an empty list", true, {}, "POST", "", 403, ""},
        {"on, listed", true, {"127.0.0.1", "10.1.2.3"}, "GET", "", 200, "Hello 10.1.2.3 "},
        {"exact text only", true, {"10.1.2.3 "}, "GET", "", 403, ""},
        {"listed POST", true, {"10.1.2.3"}, "POST", "", 200, ""},
        {"method is case-sensitive", false, {}, "post", "x", 200, "Hello 10.1.2.3 x"},
    };
    for (const Case& c : cases) {
        gEnableWhiteList = c.enabled;
        gWhiteList.Clear();
        for (const std::string& ip : c.list) {
            ebank::Row row;
            row.SetField(ebank::Field("ip", ip));
            gWhiteList.AddRow(row);
        }
        PublishListenerSettings();
        const std::size_t before = client_.Received().size();
        const HttpAnswer answer = handler_.CommandGet(HttpExchange{"10.1.2.3", c.method, c.params, kBalanceQuery});
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.status == 403) {
            EXPECT_TRUE(answer.body.empty()) << c.name;
            EXPECT_EQ(client_.Received().size(), before) << c.name;
        } else if (c.method == "POST") {
            EXPECT_EQ(ebank::EBStream(answer.body).GetValue("status"), "AAAAAAA") << c.name;
        } else {
            EXPECT_EQ(answer.body, c.body) << c.name;
        }
    }
}

// A request that found nobody signed on and left the operator signed on (by
// the relogin) tells the window once.
TEST_F(RequestRoadTest, TellsTheWindowWhenARequestSignedTheOperatorOn) {
    client_.loggedIn = false;
    client_.Script({FakeCoreClient::Fail("FRNF009")});
    Post(kBalanceQuery);
    EXPECT_EQ(notices_, 1);
    Post(kBalanceQuery);
    EXPECT_EQ(notices_, 1);
}

}  // namespace
