// The wire: GBK both ways, content type, paths, actions, keep-alive, the
// fault switches, the request log and a clean stop.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bank_fixture.h"
#include "ebank/exception.h"
#include "platform/text_codec.h"

namespace banksim_test {
namespace {

// The account number is in Chinese because plain ASCII has the same bytes in GBK and UTF-8 and
// would prove nothing.
TEST_F(BankTest, GbkOnTheWireBothWays) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    const std::string account = "账户甲一号";
    const std::string body = GbkBytes(Message({{"acctNo", account}}));
    // This checks the test's own request: unless GBK bytes really go out, the checks on the reply
    // say little about the way in.
    ASSERT_NE(body.find(platform::Utf8ToGbk(account)), std::string::npos);
    const HttpReply reply = Client().SendBytes("QNQRYBAL", body);
    ASSERT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.Header("content-type"), "text/xml; charset=GBK");
    EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u);
    EXPECT_NE(reply.body.find(platform::Utf8ToGbk(account)), std::string::npos) << "GBK bytes in the reply";
    EXPECT_FALSE(platform::IsValidUtf8(reply.body));
    EXPECT_EQ(reply.Message().GetValue("acctNo"), account);
    EXPECT_EQ(reply.Message().GetValue("acctName"), "甲公司");
    EXPECT_FALSE(reply.Header("date").empty());
}

// Two layers refuse here. A wrong content type ends in HTTP 415 with no message to look at, which
// the null status marks. With the right type the answer is HTTP 200 and the fault is in the
// message's status. ED00084 in the quoted case shows that the body was read and the DN looked up.
// In the invalid GBK case, 0x81 opens a two-byte character, but the next byte is 0x3C, below the
// lowest allowed second byte 0x40.
TEST_F(BankTest, BodiesThatAreNotGbkMessages) {
    const struct {
        const char* what;
        std::string body;
        std::string contentType;
        long httpStatus;
        const char* status;
    } cases[] = {
        {"UTF-8 declared", GbkBytes(Message({{"DN", "x"}})), "text/xml; charset=UTF-8", 415, nullptr},
        {"no charset", GbkBytes(Message({{"DN", "x"}})), "text/xml", 415, nullptr},
        {"not XML", GbkBytes(Message({{"DN", "x"}})), "application/json; charset=GBK", 415, nullptr},
        {"quoted charset in capitals", GbkBytes(Message({{"DN", "x"}})), "Text/XML; Charset=\"gbk\"", 200, "ED00084"},
        {"invalid GBK bytes", "<stream><DN>\x81</DN></stream>", "text/xml; charset=GBK", 200, "ED00001"},
        {"not a message", "<stream><DN>", "text/xml; charset=GBK", 200, "ED00001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = Client().SendBytes("QNCSTLST", c.body, c.contentType);
        EXPECT_EQ(reply.httpStatus, c.httpStatus);
        if (c.status != nullptr) {
            EXPECT_EQ(reply.Status(), c.status);
        }
    }
}

// An empty first argument leaves the action to the body. With no action in either place the status
// is ED00002. When both name one, the header decides, even if its action is unknown and the body's
// would have worked.
TEST_F(BankTest, ActionFromTheHeaderOrTheBody) {
    EXPECT_EQ(Client().Send("", Message({{"action", "SYGETKEY"}, {"PASSGUARD_CLIENT_RANDOM", std::string(32, '1')}}))
                  .Status(),
              "AAAAAAA");
    EXPECT_EQ(Client().Send("", Message({{"DN", "x"}})).Status(), "ED00002");
    EXPECT_EQ(Client().Send("QNNOSUCH", Message({{"action", "SYGETKEY"}})).Status(), "ED00003") << "the header wins";
}

// Only the end of the path counts, so a prefix before QnServlet is accepted. Another ending is
// refused with HTTP 404, before there is a message status.
TEST_F(BankTest, AnyApplicationPathEndingInTheServlet) {
    BankClient prefixed(Bank(), "/corporbank/QnServlet");
    EXPECT_EQ(prefixed.Send("QNCSTLST", Message({{"DN", "C=CN,O=Test Bank,CN=alice"}})).Status(), "AAAAAAA");
    BankClient elsewhere(Bank(), "/corporbank/Other");
    EXPECT_EQ(elsewhere.Send("QNCSTLST", Message({{"DN", "x"}})).httpStatus, 404);
}

TEST_F(BankTest, OneConnectionServesManyRequests) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Client().Send("QNCSTLST", Message({{"DN", "C=CN,O=Test Bank,CN=alice"}})).httpStatus, 200);
    }
    EXPECT_EQ(Client().ConnectionsOpened(), 1);
}

// Every request has an account text of its own, such as acct-3-1 for the second request of the
// fourth client. A reply that reached the wrong connection would carry another text and not be
// counted.
TEST_F(BankTest, ConcurrentConnectionsEachGetTheirOwnReplies) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    constexpr int kClients = 64;
    constexpr int kRequests = 5;
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        // The thread's number is captured by value because the loop goes on changing t. Everything
        // else is captured by reference and stays valid because the threads are joined before the
        // test ends. The threads only read the shared client's session.
        threads.emplace_back([&, t] {
            BankClient client(Bank());
            client.session = Client().session;
            for (int i = 0; i < kRequests; ++i) {
                const std::string account = "acct-" + std::to_string(t) + "-" + std::to_string(i);
                const HttpReply reply = client.Send("QNQRYBAL", Message({{"acctNo", account}}));
                if (reply.Status() == "AAAAAAA" && reply.Message().GetValue("acctNo") == account) ++matched;
            }
        });
    }
    // The joins must come before the count is read: 64 clients with 5 requests each have to give
    // 320 matches.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(matched, kClients * kRequests);
}

// Each switch is turned off again before the next is tried, so that one fault can't hide another.
// An empty status and an HTTP status of 0 both mean off, and * stands for all actions.
TEST_F(BankTest, FaultSwitchesOfTheAdminEndpoint) {
    const ebank::EBStream dn = Message({{"DN", "C=CN,O=Test Bank,CN=alice"}});

    ASSERT_TRUE(Bank().SetStatus("QNCSTLST", "ED00099"));
    EXPECT_EQ(Client().Send("QNCSTLST", dn).Status(), "ED00099");
    ASSERT_TRUE(Bank().SetStatus("QNCSTLST", ""));
    EXPECT_EQ(Client().Send("QNCSTLST", dn).Status(), "AAAAAAA");

    ASSERT_TRUE(Bank().SetHttpStatus("*", 503));
    EXPECT_EQ(Client().Send("QNCSTLST", dn).httpStatus, 503);
    ASSERT_TRUE(Bank().SetHttpStatus("*", 0));

    ASSERT_TRUE(Bank().SetGarbage("QNCSTLST", true));
    const HttpReply garbage = Client().Send("QNCSTLST", dn);
    EXPECT_EQ(garbage.httpStatus, 200);
    // The HTTP layer reports success for garbage, so the fault shows only when the body is parsed.
    EXPECT_THROW(garbage.Message(), ebank::TException);
    EXPECT_EQ(Client().Send("SYGETKEY", Message({{"PASSGUARD_CLIENT_RANDOM", std::string(32, '1')}})).Status(),
              "AAAAAAA")
        << "only the named action";
    ASSERT_TRUE(Bank().SetGarbage("QNCSTLST", false));

    ASSERT_TRUE(Bank().SetDrop("QNCSTLST", true));
    const HttpReply dropped = Client().Send("QNCSTLST", dn);
    EXPECT_NE(dropped.error, CURLE_OK);
    EXPECT_TRUE(dropped.body.empty());
    ASSERT_TRUE(Bank().SetDrop("QNCSTLST", false));

    ASSERT_TRUE(Bank().SetRefuseTls(true));
    // A new client has no open connection and must do a TLS handshake, which is where the refusal
    // shows. After the reset the same client gets through.
    BankClient fresh(Bank());
    EXPECT_EQ(fresh.Send("QNCSTLST", dn).error, CURLE_SSL_CONNECT_ERROR);
    ASSERT_TRUE(Bank().Reset());
    EXPECT_EQ(fresh.Send("QNCSTLST", dn).Status(), "AAAAAAA");
}

// The delay is ten times the client's timeout, so the timeout strikes first by a wide margin. The
// last request uses a new client because the first one keeps its 300 ms limit.
TEST_F(BankTest, DelayedReplyOutlastsAShortClientTimeout) {
    ASSERT_TRUE(Bank().SetDelay(3000));
    Client().SetTimeoutMs(300);
    EXPECT_EQ(Client().Send("QNCSTLST", Message({{"DN", "x"}})).error, CURLE_OPERATION_TIMEDOUT);
    ASSERT_TRUE(Bank().SetDelay(0));
    BankClient patient(Bank());
    EXPECT_EQ(patient.Send("QNCSTLST", Message({{"DN", "x"}})).Status(), "ED00084");
}

// Each case starts a bank of its own with the fault already on, so no admin call is needed. A
// value may follow its switch as a separate argument or after an equals sign: --force-http=*=500
// has * as the action and 500 as the status. With TLS refused no HTTP reply arrives, so the HTTP
// status stays 0.
TEST(FaultFlags, CommandLineSwitches) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        long httpStatus;
        const char* status;
        CURLcode error;
    } cases[] = {
        {"forced status", {"--force-status", "QNCSTLST=ED00042"}, 200, "ED00042", CURLE_OK},
        {"forced HTTP status", {"--force-http=*=500"}, 500, nullptr, CURLE_OK},
        {"garbage", {"--garbage", "*"}, 200, "<not a message>", CURLE_OK},
        {"refused TLS", {"--refuse-tls"}, 0, nullptr, CURLE_SSL_CONNECT_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        banksim::harness::BanksimProcess bank({FixtureData(), "", c.arguments});
        ASSERT_TRUE(bank.Start()) << bank.LastError();
        BankClient client(bank);
        const HttpReply reply = client.Send("QNCSTLST", Message({{"DN", "x"}}));
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.httpStatus, c.httpStatus);
        if (c.status != nullptr) {
            EXPECT_EQ(reply.Status(), c.status);
        }
    }
}

// The login itself succeeds, and the session it gives is already over at the next request. That is
// reported as HTTP 401, not as a status in a message.
TEST(FaultFlags, SessionsExpireAtOnce) {
    banksim::harness::BanksimProcess bank({FixtureData(), "", {"--expire-sessions"}});
    ASSERT_TRUE(bank.Start()) << bank.LastError();
    BankClient client(bank);
    ASSERT_EQ(Login(client, "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    EXPECT_EQ(client.Send("QNLOGSTA", Message({{"userName", "alice"}})).httpStatus, 401);
}

TEST_F(BankTest, LogHasOneLinePerRequestAndNoSecrets) {
    const HttpReply login = Login(Client(), "alice", "C1", "Alice1234");
    ASSERT_EQ(login.Status(), "AAAAAAA");
    Client().Send("QNQRYBAL", Message({{"acctNo", "1"}}));
    const std::string log = Bank().ReadLog();
    EXPECT_NE(log.find(" SYGETKEY http=200 status=AAAAAAA"), std::string::npos) << log;
    EXPECT_NE(log.find(" QNUSRLGN http=200 status=AAAAAAA user=alice"), std::string::npos) << log;
    EXPECT_NE(log.find(" QNQRYBAL http=200 status=AAAAAAA user=alice session=valid"), std::string::npos) << log;
    // The session and the encrypted password are taken from the login reply, so the log is
    // searched for the values really used. If one of them came back empty, find would report it at
    // position 0 and the test would fail instead of passing unnoticed.
    for (const std::string& secret : {std::string("QG1:"), std::string("Alice1234"), login.Header("x-qn-session"),
                                      login.Message().GetValue("encryptPswd")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The test sends no SYGETKEY itself; the one counted is the key exchange that Login makes.
    EXPECT_EQ(Bank().Count("QNUSRLGN"), 1);
    EXPECT_EQ(Bank().Count("SYGETKEY"), 1);
}

TEST_F(BankTest, StopsCleanlyWithAnIdleConnectionOpen) {
    ASSERT_EQ(Client().Send("QNCSTLST", Message({{"DN", "x"}})).httpStatus, 200);
    const int status = Bank().Stop();  // the client's connection stays open and idle
    // The exit code has a meaning only after a normal exit, so this has to hold before WEXITSTATUS
    // is read. A bank killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Bank().ReadLog().find("banksim: stopped"), std::string::npos);
}

// One attempt has no token and the other a wrong one, and both get 403. The request at the end
// shows that the refused calls changed nothing, since TLS still works.
TEST_F(BankTest, AdminEndpointWantsItsToken) {
    httplib::Client admin("127.0.0.1", Bank().AdminPort());
    for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{"X-Qn-Admin-Token", "guess"}}}) {
        auto reply = admin.Post("/admin/refuse-tls?on=1", headers, "", "text/plain");
        // The result is empty when no reply arrived, so it must be checked before its status is
        // read.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 403);
    }
    EXPECT_EQ(Client().Send("QNCSTLST", Message({{"DN", "x"}})).httpStatus, 200) << "the switch stayed off";
}

// What "curl -X POST URL" sends: no length, no body.
std::string BodilessPost(int port, const std::string& target, const std::string& token) {
    // A plain socket sends exactly the bytes written here, whereas an HTTP library may add a
    // Content-Length of its own. On a failure the returned text doesn't begin with a status line,
    // so the callers' prefix checks fail.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "no socket";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const timeval patience{10, 0};  // a bank that waits for the body would hang the test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string reply;
    const std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: curl/7.88.1\r\n"
                                "Accept: */*\r\nX-Qn-Admin-Token: " + token + "\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the bank into an error result; otherwise SIGPIPE
    // would end the whole test program. A partly sent request counts as a failure.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[512];
        // Reading stops at the ok line, when the bank closes, on an error or timeout, or once 4096
        // bytes are there. The search covers all the text so far, so an ok split over two reads is
        // still found. The size is tested before each read of up to 512 bytes, so the reply can
        // reach 4607 bytes at most.
        for (ssize_t n; reply.find("ok\n") == std::string::npos && reply.size() < 4096 &&
                        (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// The first call must also take effect, so the forced status is looked for in a real request. The
// other two show that a value that is no number gets 400 and a wrong token 403, again without a
// body.
TEST_F(BankTest, AdminSwitchesTakeAPostWithoutABody) {
    const std::string reply =
        BodilessPost(Bank().AdminPort(), "/admin/status?action=QNCSTLST&status=ED00099", Bank().AdminToken());
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_EQ(Client().Send("QNCSTLST", Message({{"DN", "x"}})).Status(), "ED00099");
    EXPECT_EQ(BodilessPost(Bank().AdminPort(), "/admin/delay?ms=x", Bank().AdminToken()).rfind("HTTP/1.1 400", 0), 0u);
    EXPECT_EQ(BodilessPost(Bank().AdminPort(), "/admin/reset", "guess").rfind("HTTP/1.1 403", 0), 0u);
}

// A request counts as arrived even when the bank never answers it.
TEST_F(BankTest, ArrivalsCountRequestsThatGetNoReply) {
    ASSERT_TRUE(Bank().SetDrop("QNCSTLST", true));
    EXPECT_NE(Client().Send("QNCSTLST", Message({{"DN", "x"}})).error, CURLE_OK);
    ASSERT_TRUE(Bank().Reset());
    EXPECT_EQ(Client().Send("QNCSTLST", Message({{"DN", "x"}})).httpStatus, 200);
    // One dropped and one answered request make 2, so the reset in between turns the switch off
    // but keeps the counts.
    EXPECT_EQ(Bank().Arrivals("QNCSTLST"), 2);
    EXPECT_EQ(Bank().Arrivals("SYGETKEY"), 0);
}

// The second setting names a folder that doesn't exist. Start has to return false with a reason
// that mentions the identity, and leave no process running.
TEST(Harness, StartFailsClearlyWithoutAnIdentity) {
    banksim::harness::BanksimProcess bank({FixtureData(), "/nonexistent", {}});
    EXPECT_FALSE(bank.Start());
    EXPECT_NE(bank.LastError().find("identity"), std::string::npos);
    EXPECT_FALSE(bank.Running());
}

// The user row has a name and nothing else, which the bank must refuse at the start and not at the
// first login. The error has to name the file, so that whoever edits the data knows where to look.
TEST(Harness, StartFailsClearlyWithBadData) {
    DataCopy data;
    data.Write("users.xml", "<iniplus><section name=\"USERS\"><row><userName>x</userName></row></section></iniplus>");
    banksim::harness::BanksimProcess bank({data.Folder(), "", {}});
    EXPECT_FALSE(bank.Start());
    EXPECT_NE(bank.LastError().find("users.xml"), std::string::npos) << bank.LastError();
}

}  // namespace
}  // namespace banksim_test
