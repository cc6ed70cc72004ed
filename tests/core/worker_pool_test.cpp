// The worker pool and the hand-over of a request to a worker.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnworkerthread.h"
#include "ebank/exception.h"
#include "platform/event.h"
#include "platform/thread_info.h"
#include "tests/core/engine_test_support.h"

namespace {

// Workers that answer "reply:" + request unless a test says otherwise, and
// remember on which threads they opened and closed their channel.
class FakeHost : public TWorkerHost {
public:
    // Counts every attempt, but records the thread only when the open succeeds. With failOpens at
    // 1 the first attempt returns false and the second one adds the thread id, leaving opens at 2.
    bool OpenChannel(std::string& errorText) override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++opens;
        if (failOpens > 0) {
            --failOpens;
            errorText = "ET16150\r\nno route";
            return false;
        }
        opened.insert(platform::CurrentThreadId());
        return true;
    }

    void CloseChannel() override {
        std::lock_guard<std::mutex> hold(mutex_);
        closed.insert(platform::CurrentThreadId());
    }

    bool Run(const std::string& request, std::string& text) override {
        {
            // The lock covers only this entry. Some tests block inside run until another request
            // arrives, and holding the mutex there would stop the other workers and the test's own
            // RanOn.
            std::lock_guard<std::mutex> hold(mutex_);
            ranOn.push_back(platform::CurrentThreadId());
        }
        if (run) return run(request, text);
        text = "reply:" + request;
        return true;
    }

    // Returns a copy made under the lock, so a test can poll it while workers are still starting.
    std::set<std::uint32_t> Opened() {
        std::lock_guard<std::mutex> hold(mutex_);
        return opened;
    }
    std::set<std::uint32_t> Closed() {
        std::lock_guard<std::mutex> hold(mutex_);
        return closed;
    }
    std::vector<std::uint32_t> RanOn() {
        std::lock_guard<std::mutex> hold(mutex_);
        return ranOn;
    }

    int failOpens = 0;  // set before the workers start
    // Changed under the mutex but read by the test without it, so it is read only after
    // ReleaseThreadManager has ended the workers.
    int opens = 0;
    std::function<bool(const std::string&, std::string&)> run;  // set before the workers start

private:
    std::mutex mutex_;
    std::set<std::uint32_t> opened;
    std::set<std::uint32_t> closed;
    std::vector<std::uint32_t> ranOn;
};

using Dispatched = engine_test::Outcome;

Dispatched Dispatch(const std::string& request) { return engine_test::CallEntry(DispatchToWorker, request); }

// What FindIdle raises; a slot it hands out is given back at once.
std::string RaisedCodesOfFindIdle(TThreadManager& manager) {
    _ThreadData* slot = nullptr;
    const std::string codes = engine_test::RaisedCodes([&] { slot = manager.FindIdle(); });
    // Without giving the slot back, a test that calls this in a loop would use up the idle workers
    // one by one.
    if (slot) manager.SetIdle(slot);
    return codes;
}

class WorkerPool : public ::testing::Test {
protected:
    // The workers call into host, so they must end before the fixture's members are destroyed.
    // Several tests have released the pool already or never started one; a further release does
    // nothing then.
    void TearDown() override { ReleaseThreadManager(); }

    // The workers are added before the pool is installed, so the first dispatch meets a filled
    // pool. The returned pointer keeps the manager usable after the release, when tests still ask
    // it for its worker count.
    std::shared_ptr<TThreadManager> Start(int workers) {
        auto manager = std::make_shared<TThreadManager>(host);
        manager->AddWorkers(workers);
        InstallThreadManager(manager);
        return manager;
    }

    FakeHost host;
};

TEST_F(WorkerPool, ReplyAndItsLength) {
    engine_test::A2LogCapture log;
    Start(1);
    const Dispatched outcome = Dispatch("<stream/>");
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "reply:<stream/>");
    EXPECT_EQ(outcome.replyLen, static_cast<int>(outcome.text.size()));
    EXPECT_TRUE(outcome.zeroTerminated);
    ReleaseThreadManager();  // the worker's last lines follow the reply
    // The only worker's thread id, used as a text to find the worker's own lines in the log.
    const std::string worker = std::to_string(*host.Opened().begin());
    // The caller's lines and the worker's, each in their own order.
    EXPECT_TRUE(log.InOrder({"查找一个空线程", "告诉工作线程,开始工作", worker, "工作线程结束", "reply:<stream/>",
                             "处理返回数据", "return"}))
        << log.Text();
    EXPECT_TRUE(log.InOrder({"QnTransEx--begin", worker, "QnTransEx--end", "ResetEvent", "SetEvent", "SetEvent Over"}))
        << log.Text();
}

TEST_F(WorkerPool, ConsecutiveDispatchesTakeTheSmallestThreadId) {
    // All five must have opened their channel before the first dispatch; otherwise a worker with a
    // smaller id could still appear and the expected one would change midway.
    const auto manager = Start(5);
    while (host.Opened().size() < 5) std::this_thread::yield();  // every worker has started
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Dispatch("x").result, 1);
    const std::set<std::uint32_t> opened = host.Opened();
    // The set is sorted, so its first element is the smallest id. Each dispatch returns before the
    // next begins, so the same worker is expected all six times.
    for (std::uint32_t id : host.RanOn()) EXPECT_EQ(id, *opened.begin());
    EXPECT_EQ(manager->WorkerCount(), 5u);
}

TEST_F(WorkerPool, TwoCallersAndOneIdleWorkerGrowThePool) {
    // The first request holds its worker until the second one runs, so the
    // second caller finds no idle worker.
    platform::Event secondRan;
    host.run = [&](const std::string& request, std::string& text) {
        if (request == "first") secondRan.Wait();
        if (request == "second") secondRan.Set();
        text = "reply:" + request;
        return true;
    };
    const auto manager = Start(1);
    Dispatched first;
    // The test waits until "first" is on the worker before it sends "second". In the other order
    // "second" could take the only worker and finish, and the pool would have no need to grow.
    std::thread caller([&] { first = Dispatch("first"); });
    while (host.RanOn().empty()) std::this_thread::yield();
    const Dispatched second = Dispatch("second");
    caller.join();

    EXPECT_EQ(first.text, "reply:first");
    EXPECT_EQ(second.text, "reply:second");
    EXPECT_EQ(manager->WorkerCount(), 2u);
    const std::vector<std::uint32_t> ranOn = host.RanOn();
    ASSERT_EQ(ranOn.size(), 2u);
    // Different threads show that the second request ran on the added worker and did not wait for
    // the first one.
    EXPECT_NE(ranOn[0], ranOn[1]);
    // The pool keeps the worker it grew by.
    EXPECT_EQ(Dispatch("third").result, 1);
    EXPECT_EQ(manager->WorkerCount(), 2u);
}

// Many callers at once on fewer workers than callers: each gets the reply to
// its own request, none another's or an empty one, and every job ran on a
// worker of the pool.
TEST_F(WorkerPool, ConcurrentCallersEachGetTheirOwnReply) {
    const auto manager = Start(4);
    constexpr int kCallers = 16;
    constexpr int kCallsEach = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            for (int call = 0; call < kCallsEach; ++call) {
                // Longer than any short-string buffer, so that the text moves.
                const std::string request = "request-" + std::to_string(caller) + "-" + std::to_string(call) +
                                            std::string(40, 'x');
                const Dispatched reply = Dispatch(request);
                if (reply.result != 1 || reply.text != "reply:" + request) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong, 0);
    const std::vector<std::uint32_t> ranOn = host.RanOn();
    EXPECT_EQ(ranOn.size(), static_cast<std::size_t>(kCallers * kCallsEach));
    const std::set<std::uint32_t> workers(ranOn.begin(), ranOn.end());
    EXPECT_LE(workers.size(), manager->WorkerCount());
    for (std::uint32_t id : workers) EXPECT_EQ(host.Opened().count(id), 1u) << "a job ran off the pool";
}

TEST_F(WorkerPool, ReleaseEndsIdleWorkersOnTheirOwnThreads) {
    engine_test::A2LogCapture log;
    const auto manager = Start(3);
    ReleaseThreadManager();
    const std::string text = log.Text();
    std::size_t exits = 0;
    // Each worker that ends writes this mark once, so three workers give three matches; the search
    // goes on one character after the last match.
    for (std::size_t at = text.find("[Get QuitFlag,Exit]"); at != std::string::npos;
         at = text.find("[Get QuitFlag,Exit]", at + 1)) {
        ++exits;
    }
    EXPECT_EQ(exits, 3u);
    EXPECT_EQ(manager->WorkerCount(), 0u);
    // Equal sets show that each channel was closed on the thread that had opened it, not on the
    // thread calling the release.
    EXPECT_EQ(host.Closed(), host.Opened());
    EXPECT_EQ(host.Closed().size(), 3u);
    manager->ReleaseAll();  // again, as the destructor does: nothing left to end
    EXPECT_EQ(GetThreadManager(), nullptr);
}

TEST_F(WorkerPool, ReleaseLetsTheDispatchInFlightFinish) {
    platform::Event running;
    platform::Event proceed;
    host.run = [&](const std::string& request, std::string& text) {
        running.Set();
        proceed.Wait();
        text = "reply:" + request;
        return true;
    };
    const auto manager = Start(2);
    Dispatched inFlight;
    std::thread caller([&] { inFlight = Dispatch("busy"); });
    // The request must be on its worker before the release starts, or the release could refuse it
    // instead of waiting for it.
    running.Wait();

    // Atomic because the releasing thread sets it while this thread reads it.
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        ReleaseThreadManager();
        released = true;
    });
    // Once the release has begun, the pool takes nothing new: neither on the
    // manager a caller still holds nor through the core's pool.
    while (RaisedCodesOfFindIdle(*manager) != kNoWorkerPoolCode) std::this_thread::yield();
    const Dispatched late = Dispatch("late");
    EXPECT_EQ(late.result, 0);
    EXPECT_EQ(late.text, kNoWorkerPoolCode);
    // Cannot be set yet: the worker is held by proceed, and the release waits for that worker.
    EXPECT_FALSE(released);

    // Must come before both joins. The caller waits for the reply and the releaser for the worker,
    // so joining first would block for good.
    proceed.Set();
    caller.join();
    releaser.join();
    EXPECT_EQ(inFlight.result, 1);
    EXPECT_EQ(inFlight.text, "reply:busy");
    EXPECT_EQ(manager->WorkerCount(), 0u);
    EXPECT_EQ(host.Closed().size(), 2u);
}

TEST_F(WorkerPool, NoPool) {
    // No test step has installed a pool here, so the dispatch itself must answer with the code
    // instead of waiting for a worker.
    const Dispatched outcome = Dispatch("x");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.text, kNoWorkerPoolCode);
}

TEST_F(WorkerPool, ChannelContextThatFailedToOpen) {
    // With one failure the open at the start fails, the retry before the job succeeds and the job
    // runs: 2 opens and a reply. With two failures the retry fails as well, so the job never runs
    // and the caller gets the channel's own error text.
    const struct {
        const char* label;
        int failOpens;  // the first opens fail: one at the start, then one per job
        int result;
        std::string text;
        int opens;
    } cases[] = {
        {"opens at the start", 0, 1, "reply:x", 1},
        {"opens on the retry before the job", 1, 1, "reply:x", 2},
        {"fails again: the channel's failure", 2, 0, "ET16150\r\nno route", 2},
    };
    for (const auto& c : cases) {
        // A host for each case, so that opens and the thread records start empty; it is declared
        // outside the inner block to outlive the manager.
        FakeHost local;
        local.failOpens = c.failOpens;
        {
            auto manager = std::make_shared<TThreadManager>(local);
            manager->AddWorkers(1);
            InstallThreadManager(manager);
            const Dispatched outcome = Dispatch("x");
            EXPECT_EQ(outcome.result, c.result) << c.label;
            EXPECT_EQ(outcome.text, c.text) << c.label;
            ReleaseThreadManager();
        }
        EXPECT_EQ(local.opens, c.opens) << c.label;
        EXPECT_EQ(local.RanOn().size(), c.result == 1 ? 1u : 0u) << c.label;
        // Also holds when both opens fail: nothing was opened, so nothing may be closed and both
        // sets are empty.
        EXPECT_EQ(local.Closed(), local.Opened()) << c.label;
    }
}

TEST_F(WorkerPool, AnyFailureOnTheWorkerReachesTheCaller) {
    // The last entry throws an int, which no handler for std::exception catches, so the worker has
    // to stop every kind of exception.
    const std::function<void()> failures[] = {
        [] { throw std::runtime_error("broken"); },
        [] { throw std::bad_alloc(); },
        [] { throw 42; },
    };
    // Declared outside the loop because run holds a reference to it. It changes only between
    // dispatches, while no request is running.
    std::size_t which = 0;
    host.run = [&](const std::string& request, std::string& text) {
        if (request == "fail") failures[which]();
        text = "reply:" + request;
        return true;
    };
    Start(1);
    for (which = 0; which < std::size(failures); ++which) {
        const Dispatched outcome = Dispatch("fail");
        EXPECT_EQ(outcome.result, 0) << which;
        EXPECT_EQ(outcome.text, kUnexpectedFailureCode) << which;
        // The worker is ready for the next request.
        EXPECT_EQ(Dispatch("next").text, "reply:next") << which;
    }
}

TEST_F(WorkerPool, ErrorTextIsCutTo255Bytes) {
    const std::string longText(300, 'E');
    host.run = [&](const std::string&, std::string& text) {
        text = longText;
        return false;
    };
    Start(1);
    const Dispatched outcome = Dispatch("x");
    EXPECT_EQ(outcome.result, 0);
    // The caller's error buffer has 256 bytes and the terminating zero needs one, so 255 of the
    // 300 characters remain.
    EXPECT_EQ(outcome.text, longText.substr(0, 255));
}

TEST_F(WorkerPool, InvalidArguments) {
    Start(1);
    char errBuf[256] = {};
    char* reply = nullptr;
    char other = 0;
    // A reply pointer that is not null on entry is refused and must come back unchanged, so a
    // buffer the caller still holds is not lost.
    char* taken = &other;
    int replyLen = 0;
    EXPECT_EQ(DispatchToWorker(nullptr, &reply, &replyLen, errBuf), 0);
    EXPECT_STREQ(errBuf, "ED11301");
    EXPECT_EQ(DispatchToWorker("x", nullptr, &replyLen, errBuf), 0);
    EXPECT_EQ(DispatchToWorker("x", &reply, nullptr, errBuf), 0);
    EXPECT_EQ(DispatchToWorker("x", &taken, &replyLen, errBuf), 0);
    EXPECT_EQ(taken, &other);
    EXPECT_EQ(DispatchToWorker("x", &reply, &replyLen, nullptr), 1);  // no error buffer is needed for a reply
    // The reply belongs to the caller and goes back through the core's own release function.
    FreeReplyBuffer(reply);
    // Only the last call was valid, so a single run shows that the four refused ones never reached
    // a worker.
    EXPECT_TRUE(host.RanOn().size() == 1u);
}

}  // namespace
