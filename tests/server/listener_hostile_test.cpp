// The listener against hostile and careless callers on loopback, in front of
// the real request handler and a scripted core client: each caller gets what
// it must, and a good request beside it is still answered.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <future>
#include <regex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ebank/ebstream.h"
#include "platform/text_codec.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnrequesthandler.h"
#include "tests/server/listener_fixture.h"
#include "tests/server/raw_caller.h"

namespace {

using namespace std::chrono_literals;
using servertest::ParseAnswers;
using servertest::RawAnswer;
using servertest::RawCaller;

using servertest::kLoopback;
constexpr const char* kBalanceQuery = "<stream><action>QNQRYBAL</action><acctNo>6222</acctNo></stream>";
// Generous limits that only end a failing run instead of hanging it.
constexpr auto kNoHang = 30s;
// The request deadline of these tests, instead of the default 30 s.
constexpr auto kShortDeadline = 1000ms;

std::string Post(const std::string& body, const std::string& extraHeaders = "Connection: close\r\n") {
    return "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
           "\r\n" + body;
}

// A header block with that transfer coding, then a request of its own.
std::string WithCoding(const std::string& coding) {
    return "POST / HTTP/1.1\r\nHost: x\r\n" + coding + "\r\n" + Post(kBalanceQuery);
}

std::string Chunked(const std::string& body) {
    char size[16];
    std::snprintf(size, sizeof(size), "%zx", body.size());
    return "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
           std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

bool IsHttpDate(const std::string& value) {
    static const std::regex kDate("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                                  "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT");
    return std::regex_match(value, kDate);
}

std::string StatusOf(const RawAnswer& answer) {
    return ebank::EBStream(platform::GbkToUtf8(answer.body)).GetValue("status");
}

class ListenerHostileTest : public servertest::ListenerFixture {
protected:
    void SetUp() override {
        ListenerFixture::SetUp();
        listener_.SetRequestDeadline(kShortDeadline);
    }

    // A good request on a connection of its own is answered.
    void ExpectAGoodRequestAnswered(const std::string& beside) {
        httplib::Client client(kLoopback, listener_.Port());
        client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kNoHang).count(), 0);
        auto result = client.Post("/", kBalanceQuery, "text/xml");
        ASSERT_TRUE(result) << beside << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200) << beside;
        EXPECT_EQ(ebank::EBStream(result->body).GetValue("status"), "AAAAAAA") << beside;
    }
};

// What each caller sends in one write (then half-closes when asked) and the
// answers it must get, in order; the listener closes each connection after.
TEST_F(ListenerHostileTest, EachCallerGetsItsAnswers) {
    struct Expected {
        int status;
        std::string body;    // the exact body, or "" to skip
        std::string status7; // the status field of a message body, or ""
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool halfClose;
        std::vector<Expected> answers;
    };
    const std::string bigBody = std::to_string(TQnListener::kMaxRequestBytes + 1);
    const Case cases[] = {
        {"pipelined greetings",
         "GET /?a=1 HTTP/1.1\r\nHost: x\r\n\r\nGET /?a=2 HTTP/1.1\r\nHost: x\r\n\r\n"
         "GET /?a=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         false,
         {{200, "Hello 127.0.0.1 a=1", ""}, {200, "Hello 127.0.0.1 a=2", ""}, {200, "Hello 127.0.0.1 a=3", ""}}},
        {"pipelined posts", Post(kBalanceQuery, "") + Post("<stream/>", "") + Post(kBalanceQuery), false,
         {{200, "", "AAAAAAA"}, {200, "", "AAAAAAA"}, {200, "", "AAAAAAA"}}},
        {"half-closed after its request", Post(kBalanceQuery, ""), true, {{200, "", "AAAAAAA"}}},
        {"two different lengths",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false, {{400, "", ""}}},
        {"length not a number", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4x\r\n\r\nabcd", false,
         {{400, "", ""}}},
        {"negative length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -4\r\n\r\nabcd", false, {{400, "", ""}}},
        {"length and chunked",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
         false,
         {{400, "", ""}}},
        {"header line too long",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(TQnListener::kMaxHeaderBytes, 'a') + "\r\n\r\n", false,
         {{400, "", ""}}},
        {"body beyond the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + bigBody + "\r\n\r\n", false,
         {{413, "", "ED10319"}}},
        {"chunked body beyond the limit",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n" + std::string(4096, 'x'),
         false,
         {{413, "", "ED10319"}}},
        {"attribute bomb", Post(servertest::RequestWithAttributes(100000)), false, {{200, "", "ED10315"}}},
        {"attributes at the limit", Post(servertest::RequestWithAttributes(TQnHttpReq::kMaxAttributesPerElement)), false,
         {{200, "", "AAAAAAA"}}},
        {"encoding name with an option",
         Post("<?xml version=\"1.0\" encoding=\"GBK//X1\"?><stream><action>QNQRYBAL</action></stream>"), false,
         {{200, "", "ED10315"}}},
        {"encoding iconv does not know",
         Post("<?xml version=\"1.0\" encoding=\"GBK-X1\"?><stream><action>QNQRYBAL</action></stream>"), false,
         {{200, "", "ED10315"}}},
        {"other methods are greeted", "OPTIONS /?q HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false,
         {{200, "Hello 127.0.0.1 q", ""}}},
        // Each of these would leave its body, a request of its own, to be
        // read as the next request.
        {"transfer coding gzip", WithCoding("Transfer-Encoding: gzip\r\n"), false, {{400, "", ""}}},
        {"transfer coding xchunked", WithCoding("Transfer-Encoding: xchunked\r\n"), false, {{400, "", ""}}},
        {"chunked then identity", WithCoding("Transfer-Encoding: chunked, identity\r\n"), false, {{400, "", ""}}},
        {"identity", WithCoding("Transfer-Encoding: identity\r\n"), false, {{400, "", ""}}},
        {"chunked twice", WithCoding("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"), false,
         {{400, "", ""}}},
        {"chunked alone is read", Chunked(kBalanceQuery), false, {{200, "", "AAAAAAA"}}},
        {"folded header line",
         "POST / HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\nContent-Length: 9\r\n\r\n<stream/>" + Post(kBalanceQuery),
         false,
         {{400, "", ""}}},
        {"bare line feeds with a fold", "GET / HTTP/1.1\nHost: x\nX-Note: a\n b\n\n" + Post(kBalanceQuery), false,
         {{400, "", ""}}},
        {"header line folded by a tab", "GET / HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n\tb\r\n\r\n" + Post(kBalanceQuery),
         false,
         {{400, "", ""}}},
    };
    StartOrFail();
    for (const Case& c : cases) {
        const std::size_t coreCalls = client_.Received().size();
        RawCaller caller(listener_.Port());
        ASSERT_TRUE(caller.Connected()) << c.name;
        caller.Send(c.bytes);
        if (c.halfClose) caller.ShutdownWrite();
        ExpectAGoodRequestAnswered(c.name);
        const std::vector<RawAnswer> answers = ParseAnswers(caller.ReadUntilClosed(kNoHang));
        ASSERT_EQ(answers.size(), c.answers.size()) << c.name;
        std::size_t posts = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, c.answers[i].status) << c.name << " #" << i;
            if (!c.answers[i].body.empty()) {
                EXPECT_EQ(answers[i].body, c.answers[i].body) << c.name << " #" << i;
            }
            if (!c.answers[i].status7.empty()) {
                EXPECT_EQ(StatusOf(answers[i]), c.answers[i].status7) << c.name << " #" << i;
                EXPECT_EQ(answers[i].contentType.rfind("text/xml; charset=", 0), 0u) << c.name;
                if (c.answers[i].status7 == "AAAAAAA") ++posts;
            }
            EXPECT_TRUE(IsHttpDate(answers[i].date)) << c.name << " #" << i << ": \"" << answers[i].date << "\"";
        }
        // Only what was answered from the core reached it, beside the good request.
        EXPECT_EQ(client_.Received().size(), coreCalls + 1 + posts) << c.name;
    }
}

// HEAD gets the header of the GET answer, its length included, and no body:
// the answer after it on the same connection is read where it begins.
TEST_F(ListenerHostileTest, HeadGetsTheHeaderOfTheGetAnswerAndNoBody) {
    StartOrFail();
    RawCaller caller(listener_.Port());
    ASSERT_TRUE(caller.Connected());
    caller.Send("HEAD /?h HTTP/1.1\r\nHost: x\r\n\r\nGET /?h HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::vector<RawAnswer> answers = ParseAnswers(caller.ReadUntilClosed(kNoHang), {0});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[1].body, "Hello 127.0.0.1 h");
    EXPECT_EQ(answers[0].contentLength, answers[1].body.size());
    EXPECT_EQ(answers[0].contentType, answers[1].contentType);
    EXPECT_TRUE(IsHttpDate(answers[0].date)) << answers[0].date;
}

// A caller the whitelist refuses is closed before anything of it is read and
// costs no thread, however many there are.
TEST_F(ListenerHostileTest, RefusedAddressesAreClosedAtOnce) {
    Whitelist({"127.0.0.1"});
    StartOrFail();
    const int threads = servertest::ThreadCount();
    std::vector<std::unique_ptr<RawCaller>> refused;
    for (int i = 0; i < 300; ++i) {
        refused.push_back(std::make_unique<RawCaller>(listener_.Port(), "127.0.0.2"));
        ASSERT_TRUE(refused.back()->Connected()) << i;
        refused.back()->Send("GET / HTTP/1.1\r\n");
    }
    ExpectAGoodRequestAnswered("refused callers");
    EXPECT_EQ(servertest::ThreadCount(), threads);
    for (auto& caller : refused) {
        EXPECT_EQ(caller->ReadUntilClosed(kNoHang), "");
        ASSERT_TRUE(caller->ClosedWithin(0ms));
    }
    EXPECT_EQ(client_.Received().size(), 1u);
}

// Slow, trickling and idle callers cost no thread each and are closed: the
// trickling one at the request deadline, the kept-alive idle one after the
// keep-alive time; a good request is answered among a thousand idle ones.
TEST_F(ListenerHostileTest, SlowAndIdleCallersAreClosedAndCostNoThread) {
    constexpr int kIdle = 1000;
    ASSERT_GE(servertest::RaiseOpenFileLimit(2 * kIdle + 256), 2 * kIdle + 256) << "open-file limit";
    StartOrFail();
    const int threads = servertest::ThreadCount();

    RawCaller trickling(listener_.Port());
    RawCaller keptAlive(listener_.Port());
    ASSERT_TRUE(keptAlive.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::vector<std::unique_ptr<RawCaller>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawCaller>(listener_.Port()));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    idle.front()->Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n<stream>");
    ExpectAGoodRequestAnswered("a thousand idle callers");
    EXPECT_EQ(servertest::ThreadCount(), threads);

    // One header byte every 100 ms outlasts the 1 s deadline of the test.
    const std::string header = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a');
    std::size_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    while (sent < header.size() && trickling.Send(header.substr(sent, 1)) && !trickling.ClosedWithin(100ms)) ++sent;
    EXPECT_LT(sent, header.size()) << "the trickling caller was never closed";
    EXPECT_LT(std::chrono::steady_clock::now() - start, kNoHang);
    EXPECT_TRUE(idle.front()->ClosedWithin(kNoHang)) << "a body that never comes";

    const std::vector<RawAnswer> kept = ParseAnswers(keptAlive.ReadUntilClosed(kNoHang));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].status, 200);
    EXPECT_TRUE(keptAlive.ClosedWithin(0ms)) << "closed after the keep-alive time";
}

// A stop ends whatever the callers do, and their connections with it.
TEST_F(ListenerHostileTest, StopEndsEveryConnection) {
    listener_.SetRequestDeadline(TQnListener::kRequestDeadline);
    StartOrFail();
    RawCaller idle(listener_.Port());
    RawCaller halfHeader(listener_.Port());
    RawCaller halfBody(listener_.Port());
    halfHeader.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    halfBody.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n<stream>");
    ExpectAGoodRequestAnswered("callers in the middle of their requests");

    auto stopped = std::async(std::launch::async, [this] { listener_.Stop(); });
    ASSERT_EQ(stopped.wait_for(kNoHang), std::future_status::ready);
    EXPECT_FALSE(listener_.IsActive());
    for (RawCaller* caller : {&idle, &halfHeader, &halfBody}) EXPECT_TRUE(caller->ClosedWithin(kNoHang));
}

// A request held in the core does not hold the stop past its wait: the stop
// returns, and the request finishes later on its own.
TEST_F(ListenerHostileTest, StopDoesNotWaitForARequestHeldInTheCore) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    client_.Script({}, [gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        gate->inside = true;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, kNoHang, [&] { return gate->open; });
        return std::string("<stream><status>AAAAAAA</status></stream>");
    });
    StartOrFail();
    RawCaller caller(listener_.Port());
    caller.Send(Post(kBalanceQuery));
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, kNoHang, [&] { return gate->inside; }));
    }
    auto stopped = std::async(std::launch::async, [this] { listener_.Stop(); });
    EXPECT_EQ(stopped.wait_for(kNoHang), std::future_status::ready);
    EXPECT_FALSE(listener_.IsActive());
    EXPECT_TRUE(caller.ClosedWithin(kNoHang));
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
}

// With every request thread held in the core, a request whose caller leaves
// while it waits for a thread is never carried; one whose caller stays is.
TEST_F(ListenerHostileTest, ARequestWhoseCallerLeftWhileItWaitedIsNotCarried) {
    constexpr const char* kPayment = "<stream><action>QNPAYMNT</action><payAcct>6222</payAcct></stream>";
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    client_.Script({}, [gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        ++gate->inside;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, kNoHang, [&] { return gate->open; });
        return std::string("<stream><status>AAAAAAA</status></stream>");
    });
    const auto openGate = [gate] {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };
    struct OpenAtEnd {
        std::function<void()> open;
        ~OpenAtEnd() { open(); }
    } openAtEnd{openGate};
    StartOrFail();
    std::vector<std::unique_ptr<RawCaller>> held;
    for (int i = 0; i < TQnListener::kRequestThreads; ++i) {
        held.push_back(std::make_unique<RawCaller>(listener_.Port()));
        ASSERT_TRUE(held.back()->Send(Post(kBalanceQuery))) << i;
    }
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, kNoHang, [&] { return gate->inside == TQnListener::kRequestThreads; }));
    }
    RawCaller staying(listener_.Port());
    ASSERT_TRUE(staying.Send(Post(kBalanceQuery)));
    {
        RawCaller leaving(listener_.Port());
        ASSERT_TRUE(leaving.Send(Post(kPayment)));
    }
    const auto until = std::chrono::steady_clock::now() + kNoHang;
    while (listener_.AbandonedRequests() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(listener_.AbandonedRequests(), 1u);
    openGate();
    for (auto& caller : held) {
        const std::vector<RawAnswer> answers = ParseAnswers(caller->ReadUntilClosed(kNoHang));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(StatusOf(answers[0]), "AAAAAAA");
    }
    const std::vector<RawAnswer> stayed = ParseAnswers(staying.ReadUntilClosed(kNoHang));
    ASSERT_EQ(stayed.size(), 1u);
    EXPECT_EQ(StatusOf(stayed[0]), "AAAAAAA");
    ExpectAGoodRequestAnswered("after the abandoned request");
    listener_.Stop();  // every queued request has been taken or dropped by now
    const std::vector<std::string> received = client_.Received();
    EXPECT_EQ(received.size(), static_cast<std::size_t>(TQnListener::kRequestThreads) + 2);
    for (const std::string& request : received) EXPECT_EQ(request.find("QNPAYMNT"), std::string::npos);
}

// Bodies being read share one budget: with it taken by chunked bodies that
// do not end (each counts as the body limit), the next request gets 503 with
// its status reply; a body given up returns its share.
TEST_F(ListenerHostileTest, BodiesBeyondTheBudgetGet503UntilTheBudgetIsBack) {
    listener_.SetRequestDeadline(TQnListener::kRequestDeadline);
    StartOrFail();
    const std::size_t holders = TQnListener::kMaxBodyBytesInFlight / TQnListener::kMaxRequestBytes;
    ASSERT_GT(holders, 0u);
    std::vector<std::unique_ptr<RawCaller>> holding;
    for (std::size_t i = 0; i < holders; ++i) {
        holding.push_back(std::make_unique<RawCaller>(listener_.Port()));
        ASSERT_TRUE(holding.back()->Send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                         "Expect: 100-continue\r\n\r\n"));
    }
    // The interim answer comes once the body has its share.
    for (std::size_t i = 0; i < holders; ++i) {
        std::string interim;
        const auto until = std::chrono::steady_clock::now() + kNoHang;
        while (interim.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
            interim += holding[i]->ReadUntilClosed(10ms);
        }
        ASSERT_EQ(interim.rfind("HTTP/1.1 100", 0), 0u) << i << ": " << interim;
        holding[i]->Send("10\r\n<stream><action>");
    }
    const std::string small = Post(kBalanceQuery);
    {
        RawCaller refused(listener_.Port());
        refused.Send(small);
        const std::vector<RawAnswer> answers = ParseAnswers(refused.ReadUntilClosed(kNoHang));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 503);
        EXPECT_EQ(StatusOf(answers[0]), "ED10321");
        EXPECT_TRUE(refused.ClosedWithin(0ms));
    }
    EXPECT_TRUE(client_.Received().empty());

    holding.front().reset();  // its share goes back once the listener sees it leave
    std::vector<RawAnswer> answers;
    const auto until = std::chrono::steady_clock::now() + kNoHang;
    do {
        RawCaller caller(listener_.Port());
        caller.Send(small);
        answers = ParseAnswers(caller.ReadUntilClosed(kNoHang));
    } while (!answers.empty() && answers[0].status == 503 && std::chrono::steady_clock::now() < until);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(StatusOf(answers[0]), "AAAAAAA");
}

// A handler that fails gets the listener's own status reply with 500.
TEST_F(ListenerHostileTest, AFailingHandlerGets500WithAStatusReply) {
    TQnListener failing(
        TQnRequestHandler::IsCallerAllowed,
        [](const HttpExchange&) -> HttpAnswer { throw std::runtime_error("handler failed"); },
        TQnRequestHandler::TransportFailure);
    failing.SetBindAddress(kLoopback);
    failing.SetPort(0);
    std::string error;
    ASSERT_TRUE(failing.Start(error)) << error;
    RawCaller caller(failing.Port());
    caller.Send(Post(kBalanceQuery));
    const std::vector<RawAnswer> answers = ParseAnswers(caller.ReadUntilClosed(kNoHang));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 500);
    EXPECT_EQ(StatusOf(answers[0]), "ED10320");
}

}  // namespace
