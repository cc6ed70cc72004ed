/*
 * Holds the fault settings and turns them into one plan per action. Setters and PlanFor share a
 * lock, so a plan is a consistent copy that later changes do not touch; the TLS switch is atomic
 * and read without the lock.
 */
#include "banksim/fault_switches.h"

namespace banksim {

namespace {

void Toggle(std::set<std::string>& actions, const std::string& action, bool on) {
    if (on) actions.insert(action);
    else actions.erase(action);
}

}  // namespace

void FaultSwitches::SetDelay(int milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative delay counts as none.
    delayMs_ = milliseconds > 0 ? milliseconds : 0;
}

void FaultSwitches::SetDrop(const std::string& action, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    Toggle(drop_, action, on);
}

void FaultSwitches::SetGarbage(const std::string& action, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    Toggle(garbage_, action, on);
}

void FaultSwitches::SetHttpStatus(const std::string& action, int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing removes only this action's entry. With 503 set for "*", setting 0 for one action
    // still leaves it answering 503.
    if (code == 0) httpStatus_.erase(action);
    else httpStatus_[action] = code;
}

void FaultSwitches::SetStatus(const std::string& action, const std::string& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status.empty()) status_.erase(action);
    else status_[action] = status;
}

void FaultSwitches::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    delayMs_ = 0;
    drop_.clear();
    garbage_.clear();
    httpStatus_.clear();
    status_.clear();
    refuseTls_ = false;
}

// The two sets combine by "or", so switching an action off does not exempt it while "*" is on.
bool FaultSwitches::Applies(const std::set<std::string>& actions, const std::string& action) {
    return actions.count(action) > 0 || actions.count(kEveryAction) > 0;
}

// A switch for the action itself wins over one for every action.
template <typename Value>
const Value* FaultSwitches::Find(const std::map<std::string, Value>& byAction, const std::string& action) {
    // The pointer returned refers into the map, so the caller must copy the value while it holds
    // the lock. If "*" maps to 500 and the action to 404, the result is 404.
    auto it = byAction.find(action);
    if (it == byAction.end()) it = byAction.find(kEveryAction);
    return it == byAction.end() ? nullptr : &it->second;
}

FaultPlan FaultSwitches::PlanFor(const std::string& action) const {
    std::lock_guard<std::mutex> lock(mutex_);
    FaultPlan plan;
    plan.delayMs = delayMs_;
    plan.drop = Applies(drop_, action);
    plan.garbage = Applies(garbage_, action);
    if (const int* code = Find(httpStatus_, action)) plan.httpStatus = *code;
    if (const std::string* status = Find(status_, action)) plan.status = *status;
    return plan;
}

}  // namespace banksim
