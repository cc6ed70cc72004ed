// libSafeCom against banksim: exchanges, GBK on the wire, the bank session,
// the failures of a misbehaving bank, contexts on several threads.

#include "tests/components/bank_channel_fixture.h"
#include "tests/components/flooding_bank.h"
#include "tests/components/tls_test_server.h"
#include "components/safecom/http_exchange.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace safecom_test;

// The client ports of the logged requests of one action.
std::multiset<std::string> PeersOf(const std::string& log, const std::string& action) {
    std::multiset<std::string> peers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" 127.0.0.1:");
        if (at == std::string::npos) continue;
        const std::size_t end = line.find(' ', at + 1);
        if (line.compare(end + 1, action.size() + 1, action + " ") == 0) peers.insert(line.substr(at + 1, end - at - 1));
    }
    return peers;
}

TEST_F(BankChannel, PlainExchangeOnOneKeptConnection) {
    StartChannel();
    const std::int64_t before = std::time(nullptr);
    for (int i = 0; i < 3; ++i) {
        const Outcome reply = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}}));
        ASSERT_TRUE(reply.ok) << reply.Code();
        const ebank::EBStream message = ReplyOf(reply);
        EXPECT_EQ(message.GetValue("status"), "AAAAAAA");
        EXPECT_EQ(message.GetValue("PASSGUARD_SERVER_RANDOM").size(), 32u);
    }
    // The bank's time comes from the reply's Date header.
    std::int64_t bankTime = 0;
    SafeComModule::Get().getTime(&bankTime);
    EXPECT_GE(bankTime, before - 2);
    EXPECT_LE(bankTime, static_cast<std::int64_t>(std::time(nullptr)) + 2);
    // The thread's context keeps its connection.
    const auto peers = PeersOf(bank_->ReadLog(), "SYGETKEY");
    EXPECT_EQ(peers.size(), 3u);
    EXPECT_EQ(std::set<std::string>(peers.begin(), peers.end()).size(), 1u);
    EXPECT_EQ(bank_->Stats()["last.content_type"], "text/xml; charset=GBK");
}

TEST_F(BankChannel, ChineseTextTravelsAsGbkBothWays) {
    StartChannel();
    LoginDemo01();
    const Outcome reply = SendMessage("QNQRYBAL", MessageOf({{"action", "QNQRYBAL"}, {"acctNo", "账户甲-6222"}}));
    ASSERT_TRUE(reply.ok) << reply.Code();
    const ebank::EBStream message = ReplyOf(reply);
    EXPECT_EQ(message.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(message.GetValue("acctNo"), "账户甲-6222");           // read by the bank from GBK
    EXPECT_EQ(message.GetValue("acctName"), "演示科技有限公司");   // written by the bank in GBK
}

// Text the bank's encoding cannot hold never leaves: the call names the
// first field that holds it, and the bank sees nothing.
TEST_F(BankChannel, TextWithoutAGbkFormIsRefusedBeforeSending) {
    StartChannel();
    LoginDemo01();
    const int before = bank_->Arrivals("QNPAYMNT");
    ebank::List payList;
    payList.SetAttribute("name", "payList");
    ebank::Row row;
    row.SetField(ebank::Field("recName", "示范\xF0\x9F\x98\x80"));
    payList.AddRow(row);
    ebank::EBStream inList = MessageOf({{"action", "QNPAYMNT"}, {"amount", "1.00"}});
    inList.AddList(payList);
    const struct {
        const char* what;
        ebank::EBStream message;
        std::string code;
    } cases[] = {
        {"a field", MessageOf({{"action", "QNPAYMNT"}, {"recName", "示范\xE3\x90\x80"}}), "ET16119 recName"},
        {"a list field", inList, "ET16119 payList/recName"},
    };
    for (const auto& c : cases) EXPECT_EQ(SendMessage("QNPAYMNT", c.message).Code(), c.code) << c.what;
    EXPECT_EQ(bank_->Arrivals("QNPAYMNT"), before);
}

TEST_F(BankChannel, ExpiredOrMissingSessionGivesFrnf009) {
    StartChannel();
    const auto query = [] { return SendMessage("QNQRYBAL", MessageOf({{"action", "QNQRYBAL"}, {"acctNo", "6222"}})); };
    EXPECT_EQ(query().lines, (std::vector<std::string>{"FRNF009", "no bank session"}));

    LoginDemo01();
    ASSERT_TRUE(query().ok);
    ASSERT_TRUE(bank_->ExpireSessions());
    EXPECT_EQ(query().lines, (std::vector<std::string>{"FRNF009", "bank session expired"}));
    // The dead session is dropped: the next request goes without one.
    EXPECT_EQ(query().lines, (std::vector<std::string>{"FRNF009", "no bank session"}));

    // Logging in again heals it; a logout ends it.
    LoginDemo01();
    EXPECT_TRUE(query().ok);
    ASSERT_TRUE(SendMessage("QNLOGOUT", MessageOf({{"action", "QNLOGOUT"}, {"userName", "demo01"}})).ok);
    EXPECT_EQ(query().lines, (std::vector<std::string>{"FRNF009", "no bank session"}));
}

TEST_F(BankChannel, MisbehavingBankGivesDistinctCodes) {
    StartChannel({{"ExchangeTimeoutMs", "2000"}});
    struct Case {
        const char* what;
        std::function<bool()> fault;
        std::vector<std::string> lines;  // the code, and the second line when it is fixed
    };
    const std::vector<Case> cases = {
        {"garbage", [&] { return bank_->SetGarbage("*", true); }, {safecom::code::kNotAMessage}},
        {"drop", [&] { return bank_->SetDrop("*", true); }, {safecom::code::kConnectionClosed}},
        {"http 503", [&] { return bank_->SetHttpStatus("*", 503); }, {safecom::code::kHttpStatus, "503"}},
        {"http 404", [&] { return bank_->SetHttpStatus("*", 404); }, {safecom::code::kHttpStatus, "404"}},
        {"delay", [&] { return bank_->SetDelay(5000); }, {safecom::code::kNoReplyInTime}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.fault()) << c.what;
        const Outcome outcome = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'b')}}));
        EXPECT_FALSE(outcome.ok) << c.what;
        ASSERT_GE(outcome.lines.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(outcome.lines[i], c.lines[i]) << c.what;
        ASSERT_TRUE(bank_->Reset()) << c.what;
        // Every failure leaves the channel usable.
        EXPECT_TRUE(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'c')}})).ok)
            << c.what;
    }
}

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One call meets a bank that fails it; the call must say whether the bank may
// have the request, and the bank must never get it twice.
TEST_F(BankChannel, EachCallReachesTheBankAtMostOnce) {
    using Bank = banksim::harness::BanksimProcess;
    struct Fault {
        const char* what;
        int timeoutMs;
        std::function<bool(Bank&, const std::string&)> before;  // on the bank, before the call
        // While the call runs, on another thread: the arrivals counted by a
        // bank process it ended.
        std::function<int(Bank&, const std::string&)> during;
        std::function<bool(Bank&, const std::string&)> after;  // once the call has ended
        std::string code;
        int arrivals;
    };
    const auto nothing = [](Bank&, const std::string&) { return true; };
    const std::vector<Fault> faults = {
        // Read, then the connection closed without a word.
        {"drop", 20000, [](Bank& bank, const std::string& action) { return bank.SetDrop(action, true); }, nullptr,
         nothing, safecom::code::kConnectionClosed, 1},
        // The bank holds the request past the caller's limit. The bank runs
        // meanwhile: a stalled (stopped) bank would leave the call to the
        // connection kept from the login, and a kept connection the bank has
        // closed in the meantime would make it a failure of that connection.
        {"stall", 1500, [](Bank& bank, const std::string&) { return bank.SetDelay(60000); }, nullptr,
         [](Bank& bank, const std::string& action) {
             return bank.SetDelay(0) && Eventually([&] { return bank.Arrivals(action) >= 1; });
         },
         safecom::code::kNoReplyInTime, 1},
        // Killed while it holds the request, then started again. The restart
        // is the test thread's: a bank ends with the thread that started it.
        {"kill", 20000, [](Bank& bank, const std::string&) { return bank.SetDelay(60000); },
         [](Bank& bank, const std::string& action) {
             if (!Eventually([&] { return bank.Arrivals(action) >= 1; })) return 0;
             bank.Kill();
             return 1;
         },
         [](Bank& bank, const std::string&) { return bank.Restart(); }, safecom::code::kConnectionClosed, 1},
        // Restarted between calls: the kept connection is dead, the session gone.
        {"restart", 20000, [](Bank& bank, const std::string&) { return bank.Restart(); }, nullptr, nothing,
         safecom::code::kSessionExpired, 1},
        // Not there at all: the request never leaves.
        {"gone", 20000, [](Bank& bank, const std::string&) { return bank.Kill() != -1; }, nullptr,
         [](Bank& bank, const std::string&) { return bank.Restart(); }, safecom::code::kUnreachable, 0},
        // Stalled before the new connection's handshake: nothing was sent.
        {"stall at connect", 1500,
         [](Bank& bank, const std::string&) { return bank.Restart() && bank.Pause(); }, nullptr,
         [](Bank& bank, const std::string&) { return bank.Resume(); }, safecom::code::kTimeout, 0},
    };
    const std::map<std::string, ebank::EBStream> calls = {
        {"QNQRYBAL", MessageOf({{"action", "QNQRYBAL"}, {"acctNo", "6222"}})},
        {"QNPAYMNT", MessageOf({{"action", "QNPAYMNT"}, {"payAcct", "6222"}, {"recAcct", "6228"},
                                {"recName", "收款单位"}, {"amount", "100.00"}})},
    };
    for (const auto& [action, message] : calls) {
        for (const Fault& fault : faults) {
            const std::string what = action + " " + fault.what;
            if (threadStarted_) UnInitThread();
            threadStarted_ = false;
            StartBank();
            StartChannel({{"ExchangeTimeoutMs", std::to_string(fault.timeoutMs)},
                          {"ConnectTimeoutMs", std::to_string(fault.timeoutMs)}});
            // The login leaves this thread's connection open for the call.
            LoginDemo01();
            ASSERT_TRUE(fault.before(*bank_, action)) << what;

            int arrivedAtAnEndedBank = 0;
            std::thread meddler;
            if (fault.during) meddler = std::thread([&] { arrivedAtAnEndedBank = fault.during(*bank_, action); });
            const Outcome outcome = SendMessage(action, message);
            if (meddler.joinable()) meddler.join();
            EXPECT_EQ(outcome.Code(), fault.code) << what;
            ASSERT_TRUE(fault.after(*bank_, action)) << what;

            // The channel is usable again, and the bank got the call's request
            // no more than once.
            EXPECT_TRUE(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'd')}})).ok)
                << what;
            EXPECT_EQ(arrivedAtAnEndedBank + bank_->Arrivals(action), fault.arrivals) << what << "\n"
                                                                                    << bank_->ReadLog();
        }
    }
}

TEST_F(BankChannel, RefusedTlsHandshake) {
    StartChannel();
    ASSERT_TRUE(bank_->SetRefuseTls(true));
    // This thread's connection is up already; a new context makes a new one.
    Outcome outcome;
    std::thread([&] {
        InitThread();
        outcome = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}}));
        UnInitThread();
    }).join();
    EXPECT_EQ(outcome.Code(), safecom::code::kTlsFailed);
}

TEST_F(BankChannel, BankCertificateNotFromTheInstalledCaIsRefused) {
    // Any other CA: the bank's RSA envelope certificate is no issuer of its TLS one.
    StartChannel({}, banksim::harness::ClientSysDataFolder() + "/BankRSA.crt");
    EXPECT_EQ(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}})).Code(),
              safecom::code::kTlsFailed);
}

// Handshakes with a peer that is not banksim: the channel refuses a
// certificate made out to another host, a bank that speaks only TLS 1.1, and
// one that offers only suites without ECDHE or without AEAD; a peer it
// accepts passes the handshake (and then answers no HTTP: it echoes the
// request line reversed). A probe shows that the peer really offers what the
// case says to a client that accepts it.
struct TlsPeerCase {
    const char* what;
    const char* subjectAltName;
    const char* keyAlgorithm;
    std::vector<std::string> serverOptions;
    const char* probeOptions;  // s_client options; "" for no probe
    const char* probeFinds;
    const char* code;
};

void PrintTo(const TlsPeerCase& c, std::ostream* out) { *out << c.what; }

class TlsPeer : public BankChannel, public ::testing::WithParamInterface<TlsPeerCase> {};

constexpr const char* kRsa = "rsa:2048";
constexpr const char* kEcdsa = "ec -pkeyopt ec_paramgen_curve:prime256v1";

TEST_P(TlsPeer, RefusedOrPassedWithItsCode) {
    const TlsPeerCase& c = GetParam();
    TlsTestServer server(c.subjectAltName, c.keyAlgorithm);
    ASSERT_TRUE(server.Start(c.serverOptions));
    if (*c.probeOptions != '\0') {
        const std::string probe =
            openssl_cli::Run("s_client -connect " + server.Host0() + " " + c.probeOptions + " < /dev/null");
        EXPECT_NE(probe.find(c.probeFinds), std::string::npos) << probe;
    }
    StartChannel({{"HOST0", server.Host0()}}, server.CaFile());
    EXPECT_EQ(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}})).Code(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Handshakes, TlsPeer,
    ::testing::Values(
        TlsPeerCase{"certificate for the address", "IP:127.0.0.1", kRsa, {}, "", "", safecom::code::kNotAMessage},
        TlsPeerCase{"certificate for another host name", "DNS:bank.other.example", kRsa, {}, "", "",
                    safecom::code::kTlsFailed},
        TlsPeerCase{"bank offering only TLS 1.1", "IP:127.0.0.1", kRsa, {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"},
                    "-tls1_1 -cipher DEFAULT@SECLEVEL=0", "Protocol  : TLSv1.1", safecom::code::kTlsFailed},
        TlsPeerCase{"bank offering only a CBC suite with SHA-1", "IP:127.0.0.1", kEcdsa,
                    {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, "-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA",
                    "Cipher    : ECDHE-ECDSA-AES128-SHA", safecom::code::kTlsFailed},
        TlsPeerCase{"bank offering only RSA key exchange", "IP:127.0.0.1", kRsa,
                    {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, "-tls1_2 -cipher AES128-GCM-SHA256",
                    "Cipher    : AES128-GCM-SHA256", safecom::code::kTlsFailed},
        TlsPeerCase{"bank offering only ECDHE RSA with AES GCM", "IP:127.0.0.1", kRsa,
                    {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "", "", safecom::code::kNotAMessage},
        TlsPeerCase{"bank offering only ECDHE ECDSA with ChaCha20", "IP:127.0.0.1", kEcdsa,
                    {"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"}, "", "", safecom::code::kNotAMessage},
        TlsPeerCase{"bank offering only TLS 1.3", "IP:127.0.0.1", kRsa, {"-tls1_3"}, "", "",
                    safecom::code::kNotAMessage}),
    [](const ::testing::TestParamInfo<TlsPeerCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// A bank that starts a renegotiation while the call waits for its reply: the
// channel declines, the bank gives up the connection, and the call ends as
// one the bank may have received. Were the renegotiation taken part in, the
// call would wait for a reply until its exchange timeout (ET16118).
TEST_F(BankChannel, RenegotiationStartedByTheBankIsRefused) {
    TlsTestServer server("IP:127.0.0.1");
    ASSERT_TRUE(server.Start({"-tls1_2"}, TlsTestServer::Mode::Interactive));
    // Starting the channel ends any session with a logout; "q" closes its connection.
    std::thread logout([&] {
        if (server.WaitFor("X-Qn-Action: QNLOGOUT")) server.Type("q");
    });
    StartChannel({{"HOST0", server.Host0()}, {"ExchangeTimeoutMs", "120000"}}, server.CaFile());
    logout.join();
    Outcome outcome;
    std::thread call([&] {
        InitThread();
        outcome = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}}));
        UnInitThread();
    });
    // Once the whole request has arrived, the bank asks for a new handshake.
    const bool arrived = server.WaitFor("X-Qn-Action: SYGETKEY") &&
                         server.WaitFor("</stream>", server.Printed().find("X-Qn-Action: SYGETKEY"));
    const bool typed = arrived && server.Type("r");
    if (!typed) server.Type("Q");  // ends s_server, so the call ends too
    call.join();
    ASSERT_TRUE(arrived) << server.Printed();
    ASSERT_TRUE(typed);
    EXPECT_EQ(outcome.Code(), safecom::code::kConnectionClosed) << server.Printed();
    EXPECT_TRUE(server.WaitFor("no renegotiation")) << server.Printed();
}

// The most memory this process has held since the mark was reset, in bytes.
std::uint64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A sanitizer keeps freed blocks in quarantine and maps shadow memory beside
// each one, so resident memory says nothing of the channel's own there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsTheChannels = false;
#else
constexpr bool kResidentMemoryIsTheChannels = true;
#endif

// A bank reply beyond the limit ends the call as one the bank may have
// received, without being held in memory; a reply at the limit is read.
TEST_F(BankChannel, ReplyLargerThanTheLimitEndsTheCall) {
    constexpr std::uint64_t kLarge = 400ull << 20;
    constexpr std::uint64_t kMemoryBound = 200ull << 20;
    const struct {
        const char* what;
        std::uint64_t bytes;
        bool withLength;
        const char* code;
    } cases[] = {
        {"400 MB with its length", kLarge, true, safecom::code::kReplyTooLarge},
        {"400 MB without a length", kLarge, false, safecom::code::kReplyTooLarge},
        {"one byte over without a length", safecom::kMaxReplyBytes + 1, false, safecom::code::kReplyTooLarge},
        {"at the limit (no message)", safecom::kMaxReplyBytes, true, safecom::code::kNotAMessage},
    };
    TlsTestServer certificates("IP:127.0.0.1");
    for (const auto& c : cases) {
        FloodingBank bank(certificates.CertFile(), certificates.KeyFile(), c.bytes, c.withLength);
        ASSERT_TRUE(bank.Listening()) << c.what;
        StartChannel({{"HOST0", bank.Host0()}, {"ExchangeTimeoutMs", "300000"}}, certificates.CaFile());
        ResetPeakResident();
        EXPECT_EQ(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}})).Code(),
                  c.code)
            << c.what;
        if (c.bytes == kLarge && kResidentMemoryIsTheChannels) {
            EXPECT_LT(PeakResident(), kMemoryBound) << c.what;
        }
        UnInitThread();
        threadStarted_ = false;
    }
}

TEST_F(BankChannel, NobodyListeningIsUnreachable) {
    StartChannel({{"HOST0", "127.0.0.1:" + std::to_string(ClosedLoopbackPort())}});
    EXPECT_EQ(SendMessage("SYGETKEY", MessageOf({})).Code(), safecom::code::kUnreachable);
}

TEST_F(BankChannel, ThreadsSendAtOnceEachOnItsOwnContext) {
    StartChannel();
    LoginDemo01();
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            if (!InitThread().ok) return;
            for (int i = 0; i < 5; ++i) {
                const std::string account = "6222-" + std::to_string(t) + "-" + std::to_string(i);
                const Outcome reply = SendMessage("QNQRYBAL", MessageOf({{"action", "QNQRYBAL"}, {"acctNo", account}}));
                if (reply.ok && ReplyOf(reply).GetValue("acctNo") == account) ++succeeded;
            }
            UnInitThread();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), 30);
}

}  // namespace
