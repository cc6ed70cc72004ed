#pragma once
// A core client whose answers each test scripts: a queue of outcomes for
// Transact (a reply, or a failure to throw), and counts of everything asked.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ebank/exception.h"
#include "server/Qncoreclient.h"

namespace servertest {

class FakeCoreClient : public QnCoreClient {
public:
    // One scripted outcome of Transact: it may also look at the request.
    using Outcome = std::function<std::string(const std::string& request)>;

    static Outcome Reply(const std::string& text) {
        return [text](const std::string&) { return text; };
    }
    static Outcome Fail(const std::string& code) {
        return [code](const std::string&) -> std::string { throw ebank::TException(code); };
    }
    static Outcome FailOtherwise() {
        return [](const std::string&) -> std::string { throw std::runtime_error("not a TException"); };
    }

    // Outcomes in order; once they run out, every request gets `fallback`.
    void Script(std::vector<Outcome> outcomes, Outcome fallback = Reply("<stream><status>AAAAAAA</status></stream>")) {
        std::lock_guard lock(mutex_);
        outcomes_.assign(outcomes.begin(), outcomes.end());
        fallback_ = std::move(fallback);
    }

    bool IsLoggedIn() const override { return loggedIn; }
    std::string Transact(const std::string& request) override {
        Outcome outcome;
        {
            std::lock_guard lock(mutex_);
            received.push_back(request);
            if (outcomes_.empty()) {
                outcome = fallback_;
            } else {
                outcome = outcomes_.front();
                outcomes_.pop_front();
            }
        }
        return outcome(request);
    }
    void ReLogin() override {
        ++relogins;
        if (!reloginFailure.empty()) throw ebank::TException(reloginFailure);
        loggedIn = true;
    }
    bool Logout() override {
        ++logouts;
        loggedIn = false;
        return true;
    }

    void EndSession(const std::string& reason) override {
        loggedIn = false;
        std::lock_guard lock(mutex_);
        endedSessions.push_back(reason);
    }

    std::vector<std::string> Received() const {
        std::lock_guard lock(mutex_);
        return received;
    }
    // The reasons EndSession was given, in order.
    std::vector<std::string> EndedSessions() const {
        std::lock_guard lock(mutex_);
        return endedSessions;
    }

    std::atomic<bool> loggedIn{true};
    std::atomic<int> relogins{0};
    std::atomic<int> logouts{0};
    std::string reloginFailure;

private:
    mutable std::mutex mutex_;
    std::deque<Outcome> outcomes_;
    Outcome fallback_ = Reply("<stream><status>AAAAAAA</status></stream>");
    std::vector<std::string> received;
    std::vector<std::string> endedSessions;
};

}  // namespace servertest
