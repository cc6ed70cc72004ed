#include "banksim/replay_guard.h"

#include <cctype>
#include <charconv>

namespace banksim {

namespace {

constexpr std::size_t kNonceDigits = 32;
// Unix seconds: enough digits for any real time, few enough to parse safely.
constexpr std::size_t kMaxTimeDigits = 12;

bool IsNonce(std::string_view text) {
    if (text.size() != kNonceDigits) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool ParseTime(std::string_view text, std::int64_t& time) {
    if (text.empty() || text.size() > kMaxTimeDigits) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), time);
    return error == std::errc() && end == text.data() + text.size();
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

}  // namespace

Freshness ReplayGuard::Admit(std::string_view nonce, std::string_view time, std::int64_t now,
                             std::chrono::steady_clock::time_point arrival) {
    std::int64_t sent = 0;
    if (!IsNonce(nonce) || !ParseTime(time, sent)) return Freshness::Malformed;
    if (sent > now + kToleranceSeconds || sent < now - kToleranceSeconds) return Freshness::TimeOff;

    const std::string key = Lowered(nonce);
    std::lock_guard lock(mutex_);
    while (!order_.empty() && order_.front().expiry <= arrival) {
        seen_.erase(order_.front().nonce);
        order_.pop_front();
    }
    if (seen_.count(key) > 0) return Freshness::Seen;
    if (seen_.size() >= capacity_) return Freshness::Full;
    seen_.insert(key);
    order_.push_back(Entry{arrival + std::chrono::seconds(kNonceSeconds), key});
    return Freshness::Fresh;
}

}  // namespace banksim
