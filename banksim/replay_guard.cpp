/*
 * Decides whether a signed request is fresh, by its time stamp and by whether its nonce is still
 * remembered. Admit parses both texts and checks the time without the lock, then works under the
 * mutex on a set for lookup and a queue for expiry. The two containers hold the same nonces, so
 * entries are added to and removed from both together.
 */
#include "banksim/replay_guard.h"

#include <charconv>

namespace banksim {

namespace {

constexpr std::size_t kNonceDigits = 32;
// Unix seconds: enough digits for any real time, few enough to parse safely.
constexpr std::size_t kMaxTimeDigits = 12;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename Nonce>
bool ParseNonce(std::string_view text, Nonce& nonce) {
    if (text.size() != kNonceDigits) return false;
    for (std::size_t i = 0; i < nonce.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // Two digits make one byte: "a3" becomes 10 << 4 | 3 = 163.
        nonce[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

bool ParseTime(std::string_view text, std::int64_t& time) {
    if (text.empty() || text.size() > kMaxTimeDigits) return false;
    // from_chars would accept a leading minus for a signed type; this loop refuses it.
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), time);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::size_t ReplayGuard::NonceHash::operator()(const Nonce& nonce) const {
    // The bytes are random: any eight of them spread well.
    std::size_t hash = 0;
    for (std::size_t i = 0; i < sizeof(hash); ++i) hash = hash << 8 | nonce[i];
    return hash;
}

Freshness ReplayGuard::Admit(std::string_view nonce, std::string_view time, std::int64_t now,
                             std::chrono::steady_clock::time_point arrival) {
    std::int64_t sent = 0;
    Nonce key{};
    if (!ParseNonce(nonce, key) || !ParseTime(time, sent)) return Freshness::Malformed;
    // Requests refused up to here leave no nonce behind, so they use up no capacity.
    if (sent > now + kToleranceSeconds || sent < now - kToleranceSeconds) return Freshness::TimeOff;

    std::lock_guard lock(mutex_);
    // Expired nonces go first, so that they neither count as seen nor fill the capacity.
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
