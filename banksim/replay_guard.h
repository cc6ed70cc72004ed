#pragma once
// Freshness of signed requests: X-Qn-Nonce (32 hex digits) must not have been
// seen in the last NonceSeconds, X-Qn-Time (Unix seconds) must lie within
// ToleranceSeconds of the bank's clock. The nonces kept are bounded; when the
// bound is reached with none old enough to drop, new requests are refused
// rather than a nonce forgotten early.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace banksim {

enum class Freshness { Fresh, Malformed, Seen, TimeOff, Full };

class ReplayGuard {
public:
    static constexpr int kNonceSeconds = 600;
    static constexpr int kToleranceSeconds = 300;
    static constexpr std::size_t kDefaultCapacity = 1 << 20;

    explicit ReplayGuard(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Checks and, when fresh, remembers the nonce. `now` is the bank's Unix
    // time, `arrival` the steady clock (for how long a nonce is kept).
    Freshness Admit(std::string_view nonce, std::string_view time, std::int64_t now,
                    std::chrono::steady_clock::time_point arrival);

private:
    struct Entry {
        std::chrono::steady_clock::time_point expiry;
        std::string nonce;
    };

    const std::size_t capacity_;
    std::mutex mutex_;
    std::deque<Entry> order_;  // arrival order, so expiry order too
    std::unordered_set<std::string> seen_;
};

}  // namespace banksim
