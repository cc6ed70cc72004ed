// The call-frequency pool, its loading and the limit of each class.

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "tests/core/engine_test_support.h"

namespace {

using engine_test::FakeServicesTest;
using engine_test::RaisedCodes;
using engine_test::TestClock;

// Returns a copy taken under the pool's lock, so its fields belong together. A name not in the
// pool is added by the lookup.
FRQ_INFORMATION PoolEntry(const std::string& name) {
    std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
    return gFrqPool[name];
}

// Leading blanks are skipped, one sign is taken and reading stops at the first other character.
// Text without digits gives 0, and values outside 32 bits stop at the nearest limit.
TEST(ReadDecimal, ReadsLikeAtol) {
    const struct {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"60", 60}, {"  42", 42}, {"\t-7", -7}, {"+8", 8}, {"12s", 12}, {"s12", 0}, {"", 0},
        {"-", 0}, {" - 3", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << "'" << c.text << "'";
}

// Day 0 is 1899-12-30, so noon on 1900-01-01 is two and a half days later. The 999 ms are cut off
// and not rounded up, or 23:59:59 would turn into the next day.
TEST(DateTime, DaysSince1899AndWholeSeconds) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0, 0), 2.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 3, 1, 0, 0, 0, 0), 36586.0);
    EXPECT_EQ(DateTimeToString(EncodeDateTime(2026, 2, 28, 23, 59, 59, 999)), "2026-02-28 23:59:59");
    EXPECT_EQ(DateTimeToString(EncodeDateTime(2024, 2, 29, 7, 5, 3, 0)), "2024-02-29 07:05:03");

    const TDateTime base = EncodeDateTime(2026, 3, 2, 9, 30, 0, 123);
    // Differences are cut towards zero, so -999 ms gives 0. 30000 days are 2,592,000,000 s, more
    // than a signed 32-bit value holds, and stop at 2147483647.
    const struct {
        long long ms;
        std::int32_t seconds;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {10000, 10}, {59999, 59}, {61000, 61}, {3600000, 3600}, {-999, 0}, {-1000, -1},
                 {-3600500, -3600}, {86400000LL * 30000, 2147483647}};
    for (const auto& c : cases) {
        // Whole seconds between two clock readings stay whole, although their
        // difference in days is not exact (10 s reads as 9.9999998 s).
        const TDateTime later = base + static_cast<double>(c.ms) / 86400000.0;
        EXPECT_EQ(SecondsBetween(base, later), c.seconds) << c.ms;
    }
}

TEST(LoadFrqPool, ReadsTheThreeClasses) {
    TestClock clock;
    ebank::Ini frq;
    frq.SetValue("PAYMENT", "cycle", "60");
    frq.SetValue("PAYMENT", "max", "3");
    frq.SetValue("PAYMENT", "interval", "10");
    frq.SetValue("ASTRICT", "cycle", "120s");
    frq.SetValue("ASTRICT", "max", "abc");
    frq.SetValue("ASTRICT", "interval", "-5");
    frq.SetValue("OTHER", "cycle", "1");  // no class of that name
    {
        std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
        // Old state for the load to meet: the count of 9 must go back to 0, while KEPT is no class
        // and must survive. OTHER is erased so that finding it later can only come from the load.
        gFrqPool["PAYMENT"].count = 9;
        gFrqPool.erase("OTHER");
        gFrqPool["KEPT"].count = 4;
    }
    EXPECT_TRUE(LoadFrqPool(frq));

    const struct {
        std::string name;
        std::int32_t cycle, max, interval;
    } cases[] = {{"PAYMENT", 60, 3, 10}, {"QUERY", 0, 0, 0}, {"ASTRICT", 120, 0, -5}};
    for (const auto& c : cases) {
        const FRQ_INFORMATION entry = PoolEntry(c.name);
        EXPECT_EQ(entry.count, 0) << c.name;
        EXPECT_EQ(entry.cycle, c.cycle) << c.name;
        EXPECT_EQ(entry.max, c.max) << c.name;
        EXPECT_EQ(entry.interval, c.interval) << c.name;
        EXPECT_DOUBLE_EQ(entry.beginTime, TestClock::Now()) << c.name;
        EXPECT_DOUBLE_EQ(entry.lastTime, TestClock::Now()) << c.name;
    }
    std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
    EXPECT_EQ(gFrqPool.count("OTHER"), 0u);
    EXPECT_EQ(gFrqPool["KEPT"].count, 4);
    // The pool is global, so the extra entry would outlast this test.
    gFrqPool.erase("KEPT");
}

TEST(LoadFrqPool, AgainRestartsEveryCycle) {
    TestClock clock;
    ebank::Ini frq;
    frq.SetValue("QUERY", "interval", "10");
    LoadFrqPool(frq);
    {
        std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
        gFrqPool["QUERY"].count = 5;
    }
    TestClock::AdvanceMs(30000);
    LoadFrqPool(frq);
    const FRQ_INFORMATION entry = PoolEntry("QUERY");
    EXPECT_EQ(entry.count, 0);
    EXPECT_DOUBLE_EQ(entry.beginTime, TestClock::Now());
    EXPECT_DOUBLE_EQ(entry.lastTime, TestClock::Now());
}

class TimeAllow : public FakeServicesTest {
protected:
    void SetUp() override {
        FakeServicesTest::SetUp();
        SetRules("QNPAYMNT", {});
    }

    void Load(const std::string& cycle, const std::string& max, const std::string& interval) {
        ebank::Ini frq;
        frq.SetValue("PAYMENT", "cycle", cycle);
        frq.SetValue("PAYMENT", "max", max);
        frq.SetValue("PAYMENT", "interval", interval);
        // Loading resets the count and sets both times to the current clock, so a case starts a
        // new cycle wherever the clock stands.
        LoadFrqPool(frq);
    }

    static ebank::EBStream Payment() { return ebank::EBStream("<stream><action>QNPAYMNT</action></stream>"); }

    TestClock clock;
};

// Up to max calls in a cycle are free; after that a call needs more than interval whole seconds
// since the last one that passed. In the first case the fourth call comes after 0.5 s and is
// refused, the fifth passes 11 s after the third, and the next, 5 s later, is refused. A cycle of
// 60 still holds at 60 s, where the count becomes 2, and at 61 s the count starts again at 1. With
// an interval of 0 or below nothing is counted.
TEST_F(TimeAllow, CallsAgainstTheLimit) {
    struct Step {
        long long afterMs;  // since the previous step (the first: since loading)
        bool passes;
        std::int32_t count;
    };
    const struct {
        const char* label;
        std::string cycle, max, interval;
        std::vector<Step> steps;
    } cases[] = {
        {"free calls, then the spacing", "60", "3", "10",
         {{0, true, 1}, {0, true, 2}, {0, true, 3}, {500, false, 3}, {10500, true, 4}, {5000, false, 4}}},
        {"exactly a cycle stays in it", "60", "100", "10", {{0, true, 1}, {60000, true, 2}, {1000, true, 1}}},
        {"exactly the interval is refused", "3600", "1", "10", {{0, true, 1}, {10000, false, 1}, {1000, true, 2}}},
        {"a refusal does not move the last call", "3600", "1", "10",
         {{0, true, 1}, {6000, false, 1}, {4000, false, 1}, {1000, true, 2}}},
        {"max 0 spaces every call", "60", "0", "10",
         {{0, false, 0}, {11000, true, 1}, {5000, false, 1}, {45000, true, 1}, {1000, false, 1}}},
        {"interval 0 switches the limit off", "60", "1", "0", {{0, true, 0}, {0, true, 0}, {0, true, 0}}},
        {"negative interval switches it off", "60", "1", "-5", {{0, true, 0}, {0, true, 0}}},
        {"clock set back", "60", "2", "10",
         {{0, true, 1}, {0, true, 2}, {-3600000, false, 2}, {3610000, false, 2}, {1000, true, 3}}},
    };
    for (const auto& c : cases) {
        Load(c.cycle, c.max, c.interval);
        CDeal deal(Payment());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            TestClock::AdvanceMs(c.steps[i].afterMs);
            EXPECT_EQ(RaisedCodes([&] { deal.TimeAllow(); }), c.steps[i].passes ? "" : "ED11308")
                << c.label << ", step " << i;
            EXPECT_EQ(PoolEntry("PAYMENT").count, c.steps[i].count) << c.label << ", step " << i;
        }
    }
}

TEST_F(TimeAllow, RefusalWritesItsSevenLines) {
    engine_test::A2LogCapture log;
    Load("60", "1", "10");
    CDeal deal(Payment());
    deal.TimeAllow();
    // Two seconds after the one free call the second is refused; the log must show the time of the
    // refused call and the unchanged time of the last one that passed.
    TestClock::AdvanceMs(2000);
    EXPECT_EQ(RaisedCodes([&] { deal.TimeAllow(); }), "ED11308");
    EXPECT_TRUE(log.InOrder({"循环周期:60", "本周期起始时间:2026-03-02 09:30:00", "本周期上次交易时间:2026-03-02 09:30:00",
                             "本次交易时间:2026-03-02 09:30:02", "到达限制后调用间隔:10", "最大无限制调用次数:1",
                             "本周期内已经调用次数:1"}))
        << log.Text();
}

TEST_F(TimeAllow, StoreFailureFailsEvenWithTheLimitOff) {
    Load("60", "1", "0");
    CDeal deal(Payment());
    // Load fills the pool without the services, so this failure hits the TRANSFRQ read made by
    // TimeAllow, although an interval of 0 would let the call pass.
    services.failIni = true;
    EXPECT_EQ(RaisedCodes([&] { deal.TimeAllow(); }), "ET17005 ;_ ;TRANSFRQ");
}

// With the clock still and a spacing of an hour, the loser has no other way to pass. One success
// and a count of 2 require that testing and raising the count happen as one step; a single round
// could miss an overlap, hence the repeats.
TEST_F(TimeAllow, TwoWorkersRaceForTheLastFreeCall) {
    for (int round = 0; round < 50; ++round) {
        Load("3600", "2", "3600");
        CDeal first(Payment());
        first.TimeAllow();  // count 1: one free call left
        std::vector<std::string> outcomes(2);
        std::latch ready(2);
        std::vector<std::thread> workers;
        for (int w = 0; w < 2; ++w) {
            workers.emplace_back([&, w] {
                CDeal deal(Payment());
                // Both deals are built before the latch opens, so the threads meet in TimeAllow.
                // Each writes its own element of outcomes, which is read only after the joins, so
                // no lock is needed.
                ready.arrive_and_wait();
                outcomes[w] = RaisedCodes([&] { deal.TimeAllow(); });
            });
        }
        for (auto& worker : workers) worker.join();
        EXPECT_EQ((outcomes[0].empty() ? 1 : 0) + (outcomes[1].empty() ? 1 : 0), 1) << "round " << round;
        EXPECT_EQ(PoolEntry("PAYMENT").count, 2) << "round " << round;
    }
}

}  // namespace
