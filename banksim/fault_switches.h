#pragma once
// The switches tests use to make the bank misbehave. Each may name one
// action or "*" for every action. Safe to use from several threads.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace banksim {

inline constexpr const char* kEveryAction = "*";

struct FaultPlan {
    int delayMs = 0;
    bool drop = false;     // close the connection without a reply
    bool garbage = false;  // answer bytes that are not a message
    int httpStatus = 0;    // answer this HTTP status instead (0: none)
    std::string status;    // answer a message with this status instead ("": none)
};

class FaultSwitches {
public:
    void SetDelay(int milliseconds);
    void SetDrop(const std::string& action, bool on);
    void SetGarbage(const std::string& action, bool on);
    void SetHttpStatus(const std::string& action, int code);      // 0 clears
    void SetStatus(const std::string& action, const std::string& status);  // "" clears
    void SetRefuseTls(bool on) { refuseTls_ = on; }
    bool RefuseTls() const { return refuseTls_; }
    // Clears every switch.
    void Reset();

    FaultPlan PlanFor(const std::string& action) const;

private:
    static bool Applies(const std::set<std::string>& actions, const std::string& action);
    template <typename Value>
    static const Value* Find(const std::map<std::string, Value>& byAction, const std::string& action);

    mutable std::mutex mutex_;
    int delayMs_ = 0;
    std::set<std::string> drop_;
    std::set<std::string> garbage_;
    std::map<std::string, int> httpStatus_;
    std::map<std::string, std::string> status_;
    std::atomic<bool> refuseTls_{false};
};

}  // namespace banksim
