// The main program's side end to end: TQnCom over the real libQnCore of a
// staged tree, the settings of that tree, and the listener in front of it,
// against banksim.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "ebank/xml_format.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qncom.h"
#include "server/Qnhttp_text.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "server/Qnsettings.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/server/raw_caller.h"
#include "tests/server/server_test_support.h"

namespace {

// The account the requests in these tests ask about, except those taken from the guide, which
// carry their own values.
const std::string kAccount = "6222020000000001";

class MainProgramRun : public e2e::CoreRun {
protected:
    // The wrappers are bound to their globals before LoadConfig, which reads the encrypted
    // settings file through them, and the core library is loaded before it because LoadConfig also
    // asks the core for its settings. The listener starts last, when everything a request needs is
    // in place.
    void SetUp() override {
        CoreRun::SetUp();
        // ASSERT in the base SetUp leaves only that function, so without this check the lines
        // below would run on a tree that may not exist.
        if (HasFatalFailure()) return;
        // The main program writes its day log into the tree's log folder, so
        // the secrets check of the run covers it too.
        gLogFolder = tree->Root() + "log/";
        errors_ = std::make_unique<ErrorIntf>(gPubInfoIntf->GetHandle("HANDLE_ERROR"));
        errors_->Init(gPubInfoIntf->Module());
        gErrorIntf = errors_.get();
        crypt_ = std::make_unique<CryptIntf>(gPubInfoIntf->GetHandle("HANDLE_CRYPT"));
        gCryptIntf = crypt_.get();

        ASSERT_TRUE(com_.LoadCoreLibrary(tree->CoreLibrary()));
        settings_ = LoadConfig(com_);
        listener_.SetBindAddress("127.0.0.1");
        // Port 0 lets the system pick a free port, so a run doesn't collide with a program already
        // on the configured one. The tests ask listener_.Port() for the real number.
        listener_.SetPort(0);
        std::string error;
        ASSERT_TRUE(listener_.Start(error)) << error;
    }
    // Goes against the order of SetUp: the listener stops first, so that no request is still using
    // com_ while it logs out and lets go of the library. The global pointers are set to null
    // before their owners are reset, so they never point to a destroyed wrapper.
    void TearDown() override {
        listener_.Stop();
        com_.Logout();
        com_.ReleaseCoreLibrary();
        gErrorIntf = nullptr;
        gCryptIntf = nullptr;
        errors_.reset();
        crypt_.reset();
        CoreRun::TearDown();
        gLogFolder.clear();
        gCoreConfigRow.Clear();
        gSysCfgRow.Clear();
        gWhiteList.Clear();
        gEnableWhiteList = false;
        // The listener works from a published copy of the settings, so clearing the globals isn't
        // enough. Without this call the next test would start with this one's whitelist.
        PublishListenerSettings();
    }

    // The sign-on window's part: channel, password control, login.
    void SignOnThroughTheClient() {
        // The channel comes first, then the password is sealed with the tree's key folder, and
        // only the sealed form is given to Login.
        com_.InitCom(e2e::kMachineInfo);
        const std::string sealed = main->SealPassword(e2e::kPassword, tree->SysData());
        // Noted before Login, so the value is on the list of texts that must not turn up in the
        // logs even if Login throws.
        secrets.push_back(sealed);
        com_.Login(e2e::kUser, sealed, e2e::kCustomer, "");
        // Login leaves this value in the store for a later relogin. It is a secret as well and can
        // be read only after the login.
        secrets.push_back(main->StoredValue("ENCRYPTPASSWD"));
    }

    // A GBK request of the company's software, posted to the listener; the
    // reply read back from GBK.
    ebank::EBStream Post(const std::string& fields) {
        const std::string body = platform::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?><stream>" + fields +
                                                     "</stream>");
        httplib::Client client("127.0.0.1", listener_.Port());
        client.set_read_timeout(120, 0);
        auto result = client.Post("/", body, "text/xml");
        EXPECT_TRUE(result) << httplib::to_string(result.error());
        if (!result) return ebank::EBStream();
        // GBK for the bank's replies, GB2312 (a part of GBK) for error replies.
        EXPECT_EQ(result->get_header_value("Content-Type"),
                  "text/xml; charset=" + platform::NormalizedEncodingName(ebank::XmlDeclaredEncoding(result->body)));
        return ebank::EBStream(platform::GbkToUtf8(result->body));
    }

    std::unique_ptr<ErrorIntf> errors_;
    std::unique_ptr<CryptIntf> crypt_;
    // Declared before the processor, handler and listener, which hold references to it or to each
    // other. Members are destroyed in reverse, so each one outlives those that refer to it.
    TQnCom com_;
    LoadedSettings settings_;
    TQnHttpReq processor_{com_};
    TQnRequestHandler handler_{processor_, com_};
    TQnListener listener_{handler_};
};

TEST_F(MainProgramRun, TheInstallationsSettingsLoad) {
    // This is the port from the settings file. The fixture's listener doesn't use it, as SetUp
    // asks for port 0.
    EXPECT_EQ(settings_.port, 9876);
    EXPECT_FALSE(settings_.https);
    EXPECT_TRUE(gEnableWhiteList);
    EXPECT_EQ(gSysCfgRow.GetField("Version").GetValue(), "3");
    EXPECT_EQ(gCoreConfigRow.GetField("HOST0").GetValue(), bank->Host0());
    EXPECT_EQ(gWhiteList.GetRowRefConst(0).GetField("ip").GetValue(), "127.0.0.1");
}

TEST_F(MainProgramRun, CompanyRequestsThroughTheListener) {
    // Before sign-on the listener already answers, with the status for a program that isn't logged
    // in. The same request succeeds below.
    EXPECT_EQ(Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>").GetValue("status"), "ED10002");

    SignOnThroughTheClient();
    ASSERT_TRUE(com_.IsLoggedIn());
    const ebank::EBStream balance = Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>");
    EXPECT_EQ(balance.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(balance.GetValue("balance"), "1234567.89");
    EXPECT_EQ(balance.GetEncoding(), "GBK");

    const ebank::EBStream payment = Post("<action>QNPAYMNT</action><payAcct>" + kAccount +
                                         "</payAcct><recAcct>6222020000000002</recAcct>"
                                         "<recName>示范贸易有限公司</recName><amount>100.00</amount>");
    // Only the leading letter is checked, since the rest of the number is given out per payment.
    EXPECT_EQ(payment.GetValue("transNo").substr(0, 1), "P") << payment.ToString();

    // The core's own checks come back as error replies with their texts.
    const ebank::EBStream refused = Post("<action>QNQRYBAL</action>");
    EXPECT_NE(refused.GetValue("status"), "AAAAAAA");
    EXPECT_FALSE(refused.GetValue("statusText").empty());
    // The refusal declares GB2312 where the balance above declares GBK. Post has already checked
    // that the HTTP header names GBK for both.
    EXPECT_EQ(refused.GetEncoding(), "GB2312");

    EXPECT_TRUE(com_.QueryLoginStatus());
    // The program's own day log is written, and so checked for secrets.
    EXPECT_NE(tree->LogText().find("收到的报文:"), std::string::npos);
}

TEST_F(MainProgramRun, AnExpiredSessionSignsOnAgainOnce) {
    SignOnThroughTheClient();
    // Counted after the sign-on, so the comparisons below measure relogins only.
    const int logins = bank->Count("QNUSRLGN");
    ASSERT_TRUE(bank->ExpireSessions());
    const ebank::EBStream balance = Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>");
    EXPECT_EQ(balance.GetValue("status"), "AAAAAAA") << balance.ToString();
    // The first request finds its session expired, logs in once and is sent again; the caller sees
    // only the good reply.
    EXPECT_EQ(bank->Count("QNUSRLGN"), logins + 1);
    secrets.push_back(main->StoredValue("ENCRYPTPASSWD"));

    // A bank whose new sessions expire at once gets one relogin per request.
    ASSERT_TRUE(bank->SetSessionsExpireAtOnce(true));
    // The switch affects sessions opened from now on, so the current one has to be expired
    // separately to make the next request log in again.
    ASSERT_TRUE(bank->ExpireSessions());
    EXPECT_EQ(Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>").GetValue("status"), "FRNF009");
    // The relogin works but its session is expired at once, so the repeated request fails and the
    // bank's status goes to the caller. The total is one relogin for each of the two requests, not
    // a loop.
    EXPECT_EQ(bank->Count("QNUSRLGN"), logins + 2);
    secrets.push_back(main->StoredValue("ENCRYPTPASSWD"));
}

TEST_F(MainProgramRun, AfterLogoutRequestsAreRefused) {
    SignOnThroughTheClient();
    ASSERT_TRUE(com_.Logout());
    EXPECT_EQ(bank->Count("QNLOGOUT"), 1);
    // The listener is still running after the logout, so the caller gets an error reply and not a
    // broken connection.
    EXPECT_EQ(Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>").GetValue("status"), "ED10002");
    com_.ReleaseCom();
    EXPECT_FALSE(com_.ChannelStarted());
}

// The company's own reference through the signed-on program: a resend with
// the same clientRef is paid once, QNQRYPAY tells the outcome, and what the
// transaction rules refuse never reaches the bank.
TEST_F(MainProgramRun, APaymentResentWithItsClientRefIsPaidOnce) {
    SignOnThroughTheClient();
    ASSERT_TRUE(com_.IsLoggedIn());
    const auto payment = [&](const std::string& clientRef) {
        return Post("<action>QNPAYMNT</action><payAcct>" + kAccount +
                    "</payAcct><recAcct>6222020000000002</recAcct><recName>示范贸易有限公司</recName>"
                    "<amount>100.00</amount>" +
                    (clientRef.empty() ? std::string() : "<clientRef>" + clientRef + "</clientRef>"));
    };
    const auto number = [](const ebank::EBStream& reply) { return std::stoi(reply.GetValue("transNo").substr(1)); };
    const auto query = [&](const std::string& clientRef) {
        return Post("<action>QNQRYPAY</action><clientRef>" + clientRef + "</clientRef>");
    };

    EXPECT_EQ(query("ERP-0001").GetValue("status"), "ED00022") << "not paid yet";
    const ebank::EBStream first = payment("ERP-0001");
    ASSERT_EQ(first.GetValue("status"), "AAAAAAA") << first.ToString();
    const ebank::EBStream again = payment("ERP-0001");
    EXPECT_EQ(again.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(again.GetValue("transNo"), first.GetValue("transNo"));
    const ebank::EBStream asked = query("ERP-0001");
    EXPECT_EQ(asked.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(asked.GetValue("payStatus"), "AAAAAAA");
    EXPECT_EQ(asked.GetValue("transNo"), first.GetValue("transNo"));
    EXPECT_EQ(number(payment("")), number(first) + 1) << "the repeat paid nothing";

    const int arrivals = bank->Arrivals("QNPAYMNT");
    for (const std::string& bad : {std::string("ERP 0001"), std::string("ERP.0001"), std::string("单号0001"), std::string(33, 'a')}) {
        SCOPED_TRACE(bad);
        const ebank::EBStream refused = payment(bad);
        EXPECT_EQ(refused.GetValue("status").substr(0, 5), "ED113") << refused.ToString();
        EXPECT_FALSE(refused.GetValue("statusText").empty());
    }
    EXPECT_EQ(bank->Arrivals("QNPAYMNT"), arrivals) << "refused before sending";
    EXPECT_EQ(query("ERP 1").GetValue("status"), "ED11319");

    const auto batch = [&](const std::string& batchNo) {
        return Post("<action>QNBATPAY</action><batchNo>" + batchNo +
                    "</batchNo><list name=\"payList\"><row><recAcct>6222020000000002</recAcct>"
                    "<recName>示范贸易有限公司</recName><amount>1.00</amount></row></list>");
    };
    EXPECT_EQ(batch("B20270102").GetValue("status"), "AAAAAAA");
    EXPECT_EQ(batch("B20270102").GetValue("status"), "ED00023");
}

// The guide's figures of the frequency limits are those of the staged file.
TEST(ListenerGuideFigures, FrequencyLimitsAreTheStagedOnes) {
    std::ifstream in(QN_LISTENER_GUIDE, std::ios::binary);
    const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream staged(QN_STAGED_TRANSFRQ, std::ios::binary);
    const ebank::Ini limits(std::string((std::istreambuf_iterator<char>(staged)), std::istreambuf_iterator<char>()));
    const char* classes[] = {"QUERY", "PAYMENT", "ASTRICT"};
    for (const char* name : classes) {
        const auto value = [&](const char* key) { return limits.GetField(name, key).GetValue(); };
        ASSERT_FALSE(value("cycle").empty()) << name;
        const std::string interval = value("interval");
        const std::string row = std::string(" (`") + name + "`) | " + value("cycle") + " s | " + value("max") + " | " +
                                interval + " s" + (interval == "0" ? " (no limit)" : "") + " |";
        EXPECT_NE(guide.find(row), std::string::npos) << row;
    }
}

// The guide for the company's software: every request it shows, posted to
// the listener of a signed-on program, gets the reply it shows. A value
// written "…" in a shown reply stands for one that differs per call.
struct GuideExample {
    // Both texts are UTF-8 as in the guide, with lines joined by a newline and none at the end.
    std::string request;
    std::string reply;
};

// Walks the guide line by line. A fence line for a request starts a new example, one for a reply
// fills the latest example, and a bare fence ends either. Other code blocks are skipped. A guide
// that can't be opened gives an empty list, which the caller's minimum count turns into a failure.
std::vector<GuideExample> GuideExamples() {
    std::ifstream in(QN_LISTENER_GUIDE, std::ios::binary);
    const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<GuideExample> examples;
    // The text being filled, or null outside a block. It points into the vector, which is sound
    // because push_back runs only while it is null, so no reallocation can happen under it.
    std::string* open = nullptr;
    std::size_t lineStart = 0;
    while (lineStart < guide.size()) {
        std::size_t lineEnd = guide.find('\n', lineStart);
        // The last line may have no newline. Then lineStart ends up beyond the size and the loop
        // stops.
        if (lineEnd == std::string::npos) lineEnd = guide.size();
        const std::string line = guide.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (open == nullptr) {
            if (line == "```xml request") {
                examples.push_back({});
                open = &examples.back().request;
            } else if (line == "```xml reply" && !examples.empty()) {
                open = &examples.back().reply;
            }
        } else if (line == "```") {
            open = nullptr;
        } else {
            *open += (open->empty() ? "" : "\n") + line;
        }
    }
    return examples;
}

// Each field of the shown message matches the real one; lists row by row.
void ExpectSameMessage(const ebank::EBStream& shown, const ebank::EBStream& real, const std::string& where) {
    const auto sameValue = [&](const std::string& expected, const std::string& actual, const std::string& name) {
        if (expected == "…") {
            EXPECT_FALSE(actual.empty()) << where << ": " << name;
        } else {
            EXPECT_EQ(actual, expected) << where << ": " << name;
        }
    };
    // The loop below walks only the shown fields, so without comparing the counts an extra field
    // in the real reply would pass unnoticed. The same holds for the lists.
    EXPECT_EQ(real.GetFields().size(), shown.GetFields().size()) << where << ": " << real.ToString();
    for (const auto& [name, field] : shown.GetFields()) sameValue(field.GetValue(), real.GetValue(name), name);
    EXPECT_EQ(real.GetLists().size(), shown.GetLists().size()) << where;
    for (const auto& [listName, list] : shown.GetLists()) {
        const ebank::List& realList = real.GetList(listName);
        // Stops here on a difference, because the rows are then read by index. It leaves only this
        // function; the caller goes on to its next example.
        ASSERT_EQ(realList.GetRowCount(), list.GetRowCount()) << where << ": " << listName;
        for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
            const ebank::Row shownRow = list.GetRow(i);
            const ebank::Row realRow = realList.GetRow(i);
            EXPECT_TRUE(realRow.SameFields(shownRow)) << where << ": " << listName << "[" << i << "]";
            for (auto field = shownRow.FieldsBegin(); field != shownRow.FieldsEnd(); ++field) {
                sameValue(field->second.GetValue(), realRow.GetField(field->first).GetValue(),
                          listName + "[" + std::to_string(i) + "]." + field->first);
            }
        }
    }
}

TEST_F(MainProgramRun, TheGuidesExamplesAreWhatTheListenerAnswers) {
    const std::vector<GuideExample> examples = GuideExamples();
    // Guards against passing with nothing checked, for instance when the fence lines in the guide
    // are renamed.
    ASSERT_GE(examples.size(), 4u);
    SignOnThroughTheClient();
    ASSERT_TRUE(com_.IsLoggedIn());
    for (const GuideExample& example : examples) {
        ASSERT_FALSE(example.reply.empty()) << "a shown request without its reply:\n" << example.request;
        std::string body;
        // The guide is UTF-8, but each request is sent in the encoding its own XML declaration
        // names, as a real caller would do.
        ASSERT_TRUE(platform::ConvertText(example.request, "UTF-8",
                                          WireEncodingOf(ebank::XmlDeclaredEncoding(example.request)), body));
        httplib::Client client("127.0.0.1", listener_.Port());
        client.set_read_timeout(120, 0);
        auto result = client.Post("/", body, "text/xml");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        const std::string prefix = "text/xml; charset=";
        const std::string contentType = result->get_header_value("Content-Type");
        // Must hold before substr below takes the charset from behind the prefix.
        ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
        std::string replyText;
        ASSERT_TRUE(platform::ConvertText(result->body, contentType.substr(prefix.size()), "UTF-8", replyText));
        SCOPED_TRACE(example.request);
        const ebank::EBStream shown(example.reply);
        const ebank::EBStream real(replyText);
        // Both texts are UTF-8 by now; what is compared is the encoding each one declares.
        EXPECT_EQ(real.GetEncoding(), shown.GetEncoding()) << replyText;
        ExpectSameMessage(shown, real, replyText);
    }
}

// The installation's listener (whitelist 127.0.0.1) with a signed-on
// operator: hostile callers get what they must, with the installation's own
// texts, and the good requests between them reach the bank.
TEST_F(MainProgramRun, TheInstallationsListenerHoldsAgainstHostileCallers) {
    SignOnThroughTheClient();
    ASSERT_TRUE(com_.IsLoggedIn());
    const std::string query = platform::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action><acctNo>" +
                                                  kAccount + "</acctNo></stream>");
    // Builds the request by hand to allow pipelining and a chosen connection header. Each extra
    // header must bring its own line end, as the blank line follows directly.
    const auto post = [](const std::string& body, const std::string& headers) {
        return "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
               "\r\n" + body;
    };
    // Gives the whole reply message, from which the checks pick the field they need.
    const auto statusOf = [](const servertest::RawAnswer& answer) {
        return ebank::EBStream(platform::GbkToUtf8(answer.body));
    };
    constexpr auto kNoHang = std::chrono::seconds(120);

    servertest::RawCaller stranger(listener_.Port(), "127.0.0.2");
    ASSERT_TRUE(stranger.Connected());
    stranger.Send(post(query, "Connection: close\r\n"));
    EXPECT_EQ(stranger.ReadUntilClosed(kNoHang), "") << "not on the whitelist";

    servertest::RawCaller pipelined(listener_.Port());
    // Three requests on one connection: a good one, one with 100000 attributes, and one that only
    // announces a body one byte over the limit. The last body is never sent, so its refusal must
    // come from the header alone.
    pipelined.Send(post(query, "") + post(servertest::RequestWithAttributes(100000), "") +
                   "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(TQnListener::kMaxRequestBytes + 1) +
                   "\r\n\r\n");
    // Ends the sending side only; the answers can still be read until the listener closes.
    pipelined.ShutdownWrite();
    const std::vector<servertest::RawAnswer> answers = servertest::ParseAnswers(pipelined.ReadUntilClosed(kNoHang));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(statusOf(answers[0]).GetValue("balance"), "1234567.89");
    // An unreadable message is still a proper HTTP exchange, so it gets 200 with an error status
    // inside, and the connection goes on to the third request.
    EXPECT_EQ(answers[1].status, 200);
    EXPECT_EQ(statusOf(answers[1]).GetValue("status"), "ED10315");
    EXPECT_EQ(answers[2].status, 413);
    EXPECT_EQ(statusOf(answers[2]).GetValue("status"), "ED10319");
    EXPECT_EQ(statusOf(answers[2]).GetValue("statusText"), "请求报文超过大小上限");
    // A new connection afterwards shows that the listener still serves callers.
    EXPECT_EQ(Post("<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>").GetValue("status"), "AAAAAAA");
}

// With the bank slow, 32 queries hold every request thread; a payment whose
// caller gives up after 1 s and closes its connection never reaches the bank.
TEST_F(MainProgramRun, APaymentWhoseCallerLeftBeforeAThreadTookItIsNotSent) {
    SignOnThroughTheClient();
    ASSERT_TRUE(com_.IsLoggedIn());
    // Far longer than the payment waits before its caller leaves.
    constexpr int kBankDelayMs = 20000;
    const std::string query = "<action>QNQRYBAL</action><acctNo>" + kAccount + "</acctNo>";
    const int queriesBefore = bank->Arrivals("QNQRYBAL");
    ASSERT_TRUE(bank->SetDelay(kBankDelayMs));
    std::vector<std::future<std::string>> held;
    for (int i = 0; i < TQnListener::kRequestThreads; ++i) {
        held.push_back(std::async(std::launch::async, [this, query] { return Post(query).GetValue("status"); }));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bank->Arrivals("QNQRYBAL") < queriesBefore + TQnListener::kRequestThreads &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(bank->Arrivals("QNQRYBAL"), queriesBefore + TQnListener::kRequestThreads);

    const std::string payment = platform::Utf8ToGbk(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNPAYMNT</action><payAcct>" + kAccount +
        "</payAcct><recAcct>6222020000000002</recAcct><recName>示范贸易有限公司</recName><amount>100.00</amount></stream>");
    {
        servertest::RawCaller leaving(listener_.Port());
        ASSERT_TRUE(leaving.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(payment.size()) +
                                 "\r\n\r\n" + payment));
        EXPECT_EQ(leaving.ReadUntilClosed(std::chrono::seconds(1)), "") << "answered while every thread was held";
    }
    while (listener_.AbandonedRequests() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(listener_.AbandonedRequests(), 1u);
    for (auto& query : held) EXPECT_EQ(query.get(), "AAAAAAA");
    ASSERT_TRUE(bank->SetDelay(0));
    EXPECT_EQ(Post(query).GetValue("status"), "AAAAAAA");
    EXPECT_EQ(bank->Arrivals("QNPAYMNT"), 0);
    EXPECT_NE(tree->LogText().find("listen abandoned"), std::string::npos);
}

}  // namespace
