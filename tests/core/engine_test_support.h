#pragma once
// Shared pieces of the transaction engine's tests: services in place of the
// component libraries, a clock the test sets, and rule documents.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "ebank/exception.h"
#include "ebank/list.h"
#include "ebank/row.h"
#include "tests/ebank/test_support.h"

namespace engine_test {

using ebank_test::MakeRow;
using ebank_test::RaisedCodes;

inline ebank::List MakeList(std::initializer_list<ebank::Row> rows) {
    ebank::List list;
    for (const ebank::Row& row : rows) list.AddRow(row);
    return list;
}

// The store, the error texts and the channel as a test wants them.
class FakeTransServices : public TTransServices {
public:
    ebank::List GetIniplusList(const std::string& iniplusName, const std::string& section) override {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto it = transcfg.find(section);
        if (iniplusName != "TRANSCFG" || it == transcfg.end() || failingSections.count(section)) {
            throw ebank::TIOException("ET17008 ;_ ;" + iniplusName + " ;_ ;" + section, "");
        }
        return it->second;
    }

    ebank::Ini GetIni(const std::string& name) override {
        if (failIni || name != "TRANSFRQ") throw ebank::TIOException("ET17005 ;_ ;" + name, "");
        return ebank::Ini();
    }

    std::string GetStatusText(const std::string& status) override {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto it = statusTexts.find(status);
        if (it == statusTexts.end()) throw ebank::TIOException("ET17301", "");
        return it->second;
    }

    ebank::EBStream SendStream(const std::string& action, ebank::EBStream& request) override {
        ++sends;
        request.SetEncoding("GBK");
        if (send) return send(action, request);
        return ebank::EBStream();
    }

    void InitThread(std::uint32_t) override {
        if (failInitThread) throw ebank::TException(ebank::StringVector{"ET16150", "no route"});
    }
    void UnInitThread() override {}

    // Sections of "TRANSCFG": the three classes and one rule list per action.
    std::map<std::string, ebank::List> transcfg;
    std::set<std::string> failingSections;
    bool failIni = false;
    std::atomic<bool> failInitThread{false};
    std::map<std::string, std::string> statusTexts;
    std::function<ebank::EBStream(const std::string&, ebank::EBStream&)> send;
    std::atomic<int> sends{0};

private:
    std::mutex mutex_;
};

// Installs fresh fake services for each test and puts the wrappers back after.
class FakeServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetTransServices(&services);
        services.transcfg["ASTRICT"] = MakeList({MakeRow({{"action", "QNBATPAY"}})});
        services.transcfg["PAYMENT"] = MakeList({MakeRow({{"action", "QNPAYMNT"}})});
        services.transcfg["QUERY"] = MakeList({MakeRow({{"action", "QNQRYBAL"}})});
    }
    void TearDown() override { SetTransServices(previous_); }

    // The rule rows of an action; like every list, its rows share their field names.
    void SetRules(const std::string& action, std::initializer_list<ebank::Row> rules) {
        services.transcfg[action] = MakeList(rules);
    }

    FakeTransServices services;

private:
    TTransServices* previous_ = nullptr;
};

// A clock the test sets; installed for the lifetime of the object.
class TestClock {
public:
    TestClock() : previous_(SetDateTimeClock(&Read)) { Set(EncodeDateTime(2026, 3, 2, 9, 30, 0, 0)); }
    ~TestClock() { SetDateTimeClock(previous_); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    static void Set(TDateTime value) { now_ = value; }
    static void AdvanceMs(long long ms) { now_ = now_ + static_cast<double>(ms) / 86400000.0; }
    static TDateTime Now() { return now_; }

private:
    static TDateTime Read() { return now_.load(); }

    static inline std::atomic<TDateTime> now_{0};
    TClockFunction previous_;
};

}  // namespace engine_test

namespace engine_test {

// What an entry with the reply-buffer contract gave back.
struct Outcome {
    int result = -1;
    std::string text;  // the reply, or the error text
    int replyLen = -1;
    bool zeroTerminated = false;  // the reply buffer ends with a zero byte
};

using ReplyEntry = int (*)(const char* request, char** reply, int* replyLen, char* errBuf);
Outcome CallEntry(ReplyEntry entry, const std::string& request);

// The core's day log switched on into a fresh folder for the lifetime of the
// object; Text() is everything written so far.
class A2LogCapture {
public:
    A2LogCapture();
    ~A2LogCapture();
    A2LogCapture(const A2LogCapture&) = delete;
    A2LogCapture& operator=(const A2LogCapture&) = delete;

    std::string Text() const;
    // Whether the texts appear in this order, each as a whole line body.
    bool InOrder(std::initializer_list<std::string> bodies) const;
    // A text with line breaks as a line of the day log shows it ("\r\n" as
    // the four characters of its escapes).
    static std::string AsLogged(const std::string& text) {
        std::string logged;
        for (const char c : text) logged += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return logged;
    }

private:
    std::string folder_;
};

}  // namespace engine_test
