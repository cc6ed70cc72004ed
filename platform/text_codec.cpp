#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/static_order.h"

namespace platform {

namespace {

// Every conversion goes through UTF-32 so that an invalid input sequence
// (first step) can be told apart from a character the target lacks (second).
constexpr const char* kPivot = "UTF-32LE";

bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Open converters, shared by every thread: one thread uses a descriptor at a
// time. At most kMaxPairs pairs of names and kMaxIdlePerPair descriptors of
// each are kept; beyond that a converter is opened for one conversion only,
// so no caller can grow memory by naming encodings.
class ConverterPool {
public:
    static constexpr std::size_t kMaxPairs = 32;
    static constexpr std::size_t kMaxIdlePerPair = 16;

    using Key = std::pair<std::string, std::string>;

    // Closes every kept converter; from then on each one is closed after its
    // conversion, so a thread still converting finds a working pool.
    void CloseAll() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (auto& entry : idle_) {
            for (iconv_t cd : entry.second) iconv_close(cd);
        }
        idle_.clear();
    }

    iconv_t Take(const Key& key) {
        {
            std::lock_guard lock(mutex_);
            auto it = idle_.find(key);
            if (it != idle_.end() && !it->second.empty()) {
                iconv_t cd = it->second.back();
                it->second.pop_back();
                return cd;
            }
        }
        return iconv_open(key.second.c_str(), key.first.c_str());
    }

    void Give(const Key& key, iconv_t cd) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        {
            std::lock_guard lock(mutex_);
            auto it = closed_ ? idle_.end() : idle_.find(key);
            if (!closed_ && it == idle_.end() && idle_.size() < kMaxPairs) it = idle_.emplace(key, std::vector<iconv_t>()).first;
            if (it != idle_.end() && it->second.size() < kMaxIdlePerPair) {
                it->second.push_back(cd);
                return;
            }
        }
        iconv_close(cd);
    }

private:
    std::mutex mutex_;
    std::map<Key, std::vector<iconv_t>> idle_;
    bool closed_ = false;
};

// The pool lives in static storage and is never destroyed, so threads that
// convert during exit still find it; its converters are closed when the
// module unloads (or the process exits), so no unload leaves them open.
ConverterPool& Pool() {
    alignas(ConverterPool) static unsigned char storage[sizeof(ConverterPool)];
    static ConverterPool* pool = new (storage) ConverterPool;
    return *pool;
}

// Before the module's entry, so that closing comes after the entry's detach.
struct ClosePoolAtUnload {
    ~ClosePoolAtUnload() { Pool().CloseAll(); }
} closePoolAtUnload QN_BEFORE_MODULE_ENTRY;

// One converter for the time of one conversion; names already normalised.
class Converter {
public:
    Converter(std::string from, std::string to) : key_(std::move(from), std::move(to)) {
        if (!key_.first.empty() && !key_.second.empty()) cd_ = Pool().Take(key_);
    }
    ~Converter() {
        if (Valid(cd_)) Pool().Give(key_, cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Open() const { return Valid(cd_); }
    iconv_t Handle() const { return cd_; }

private:
    ConverterPool::Key key_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Input to code points, handed to the sink a piece at a time, so that no
// copy of the whole text in code points is made.
template <class Sink>
bool Decode(std::string_view input, const std::string& from, InvalidInput invalid, Sink&& sink) {
    const Converter converter(from, kPivot);
    if (!converter.Open()) return false;
    iconv_t cd = converter.Handle();
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char32_t chunk[1024];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        std::size_t outLeft = sizeof(chunk);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (!sink(chunk, (sizeof(chunk) - outLeft) / sizeof(char32_t))) return false;
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: invalid sequence; EINVAL: truncated sequence at the end.
        if (invalid == InvalidInput::Fail) return false;
        const char32_t question = U'?';
        if (!sink(&question, 1)) return false;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = reinterpret_cast<char*>(chunk);
    std::size_t outLeft = sizeof(chunk);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    return sink(chunk, (sizeof(chunk) - outLeft) / sizeof(char32_t));
}

// The stand-in for a character the target lacks.
std::u32string StandIn(char32_t point, Unmappable unmappable) {
    if (unmappable == Unmappable::Question) return U"?";
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "&#x%X;", static_cast<unsigned>(point));
    return std::u32string(text, text + length);
}

// Code points to the target, a piece at a time through one converter; what
// the target lacks becomes its stand-in.
class Encoder {
public:
    Encoder(const std::string& to, Unmappable unmappable, std::string& out)
        : converter_(kPivot, to), unmappable_(unmappable), out_(out) {}

    bool Open() const { return converter_.Open(); }

    bool Put(const char32_t* points, std::size_t count) {
        iconv_t cd = converter_.Handle();
        char* in = reinterpret_cast<char*>(const_cast<char32_t*>(points));
        std::size_t inLeft = count * sizeof(char32_t);
        char chunk[4096];
        while (inLeft > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof(chunk);
            const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out_.append(chunk, sizeof(chunk) - outLeft);
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (unmappable_ == Unmappable::Fail) return false;
            // The character cannot be written in the target: its stand-in instead.
            char32_t point = 0;
            std::memcpy(&point, in, sizeof(point));
            in += sizeof(char32_t);
            inLeft -= sizeof(char32_t);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            std::u32string q = StandIn(point, unmappable_);
            char* qIn = reinterpret_cast<char*>(q.data());
            std::size_t qLeft = q.size() * sizeof(char32_t);
            char qOut[64];
            char* qPtr = qOut;
            std::size_t qOutLeft = sizeof(qOut);
            if (iconv(cd, &qIn, &qLeft, &qPtr, &qOutLeft) == static_cast<std::size_t>(-1)) return false;
            out_.append(qOut, sizeof(qOut) - qOutLeft);
        }
        return true;
    }

    void Finish() {
        char chunk[64];
        char* outPtr = chunk;
        std::size_t outLeft = sizeof(chunk);
        iconv(converter_.Handle(), nullptr, nullptr, &outPtr, &outLeft);
        out_.append(chunk, sizeof(chunk) - outLeft);
    }

private:
    const Converter converter_;
    const Unmappable unmappable_;
    std::string& out_;
};

}  // namespace

std::string NormalizedEncodingName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxEncodingNameLength) return std::string();
    std::string normal;
    for (char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_' || c == '.' || c == ':';
        if (!allowed) return std::string();
        normal.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return normal;
}

bool ConvertText(std::string_view input, const std::string& fromEncoding, const std::string& toEncoding,
                 std::string& output, InvalidInput invalid, Unmappable unmappable) {
    // The input may view the output, so the output changes only at the end.
    std::string result;
    result.reserve(input.size());
    Encoder encoder(NormalizedEncodingName(toEncoding), unmappable, result);
    bool ok = encoder.Open() &&
              Decode(input, NormalizedEncodingName(fromEncoding), invalid,
                     [&encoder](const char32_t* points, std::size_t count) { return encoder.Put(points, count); });
    if (ok) encoder.Finish();
    output = ok ? std::move(result) : std::string();
    return ok;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    ConvertText(utf8, "UTF-8", "GBK", out, InvalidInput::Replace);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    ConvertText(gbk, "GBK", "UTF-8", out, InvalidInput::Replace);
    return out;
}

std::size_t GbkLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

bool Utf8ToGbkExactly(std::string_view utf8, std::string& gbk) {
    return ConvertText(utf8, "UTF-8", "GBK", gbk, InvalidInput::Fail, Unmappable::Fail);
}

// Read in place: a request body is checked without a decoded copy of it.
bool IsValidUtf8(std::string_view text) {
    const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = byte + text.size();
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (byte < end) {
        const unsigned char lead = *byte;
        if (lead < 0x80) {
            ++byte;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;  // the range of the second byte, which
        unsigned char high = 0xBF; // shuts out overlong forms and surrogates
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - byte) < length || byte[1] < low || byte[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (!continuation(byte[i])) return false;
        }
        byte += length;
    }
    return true;
}

bool IsKnownEncoding(const std::string& name) {
    const std::string normal = NormalizedEncodingName(name);
    return Converter(normal, kPivot).Open() && Converter(kPivot, normal).Open();
}

}  // namespace platform
