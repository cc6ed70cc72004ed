#pragma once
// Freshness of signed requests: X-Qn-Nonce (32 hex digits) must not have been
// seen in the last NonceSeconds, X-Qn-Time (Unix seconds) must lie within
// ToleranceSeconds of the bank's clock. The nonces kept are bounded; when the
// bound is reached with none old enough to drop, new requests are refused
// rather than a nonce forgotten early.

#include <array>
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
    // The nonce's 16 bytes: about 64 bytes per nonce held, all told.
    using Nonce = std::array<unsigned char, 16>;
    struct NonceHash {
        std::size_t operator()(const Nonce& nonce) const;
    };
    struct Entry {
        std::chrono::steady_clock::time_point expiry;
        Nonce nonce;
    };

    const std::size_t capacity_;
    std::mutex mutex_;
    std::deque<Entry> order_;  // arrival order, so expiry order too
    std::unordered_set<Nonce, NonceHash> seen_;
};

}  // namespace banksim
