#include "platform/text_codec.h"

#include <iconv.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>

namespace platform {

namespace {

// Every conversion goes through UTF-32 so that an invalid input sequence
// (first step) can be told apart from a character the target lacks (second).
constexpr const char* kPivot = "UTF-32LE";

class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& entry : converters_) iconv_close(entry.second);
    }

    iconv_t Get(const std::string& from, const std::string& to) {
        auto key = std::make_pair(from, to);
        auto it = converters_.find(key);
        if (it != converters_.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
            return it->second;
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        converters_.emplace(std::move(key), cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
};

// One cache per thread, under a key rather than thread_local: a thread_local
// with a destructor keeps its module mapped until the thread ends, so a
// library that converts on its caller's thread could never be unloaded.
class ThreadConverters {
public:
    ThreadConverters() { ready_ = pthread_key_create(&key_, &Destroy) == 0; }
    // At unload: the unloading thread's cache goes; other threads' caches
    // are left behind rather than destroyed by code no longer mapped.
    ~ThreadConverters() {
        if (!ready_) return;
        Destroy(pthread_getspecific(key_));
        pthread_key_delete(key_);
        ready_ = false;
    }
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;

    iconv_t Get(const std::string& from, const std::string& to) {
        if (!ready_) return reinterpret_cast<iconv_t>(-1);
        auto* cache = static_cast<ConverterCache*>(pthread_getspecific(key_));
        if (cache == nullptr) {
            cache = new ConverterCache;
            if (pthread_setspecific(key_, cache) != 0) {
                delete cache;
                return reinterpret_cast<iconv_t>(-1);
            }
        }
        return cache->Get(from, to);
    }

private:
    static void Destroy(void* cache) { delete static_cast<ConverterCache*>(cache); }

    pthread_key_t key_{};
    bool ready_ = false;
};

// Made at first use, so that conversions during the static start of a
// module work, and gone after everything made later.
ThreadConverters& Converters() {
    static ThreadConverters converters;
    return converters;
}

bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Input to code points.
bool Decode(std::string_view input, const std::string& from, InvalidInput invalid, std::u32string& out) {
    iconv_t cd = Converters().Get(from, kPivot);
    if (!Valid(cd)) return false;
    out.clear();
    out.reserve(input.size());
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char32_t chunk[1024];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        std::size_t outLeft = sizeof(chunk);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, (sizeof(chunk) - outLeft) / sizeof(char32_t));
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: invalid sequence; EINVAL: truncated sequence at the end.
        if (invalid == InvalidInput::Fail) return false;
        out.push_back(U'?');
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = reinterpret_cast<char*>(chunk);
    std::size_t outLeft = sizeof(chunk);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, (sizeof(chunk) - outLeft) / sizeof(char32_t));
    return true;
}

// Code points to the target; what the target lacks becomes "?".
bool Encode(const std::u32string& points, const std::string& to, std::string& out) {
    iconv_t cd = Converters().Get(kPivot, to);
    if (!Valid(cd)) return false;
    out.clear();
    out.reserve(points.size() * 2);
    char* in = reinterpret_cast<char*>(const_cast<char32_t*>(points.data()));
    std::size_t inLeft = points.size() * sizeof(char32_t);
    char chunk[4096];
    while (inLeft > 0) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof(chunk);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, sizeof(chunk) - outLeft);
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // The character cannot be written in the target: write "?" instead.
        in += sizeof(char32_t);
        inLeft -= sizeof(char32_t);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char32_t q = U'?';
        char* qIn = reinterpret_cast<char*>(&q);
        std::size_t qLeft = sizeof(q);
        char qOut[16];
        char* qPtr = qOut;
        std::size_t qOutLeft = sizeof(qOut);
        if (iconv(cd, &qIn, &qLeft, &qPtr, &qOutLeft) == static_cast<std::size_t>(-1)) return false;
        out.append(qOut, sizeof(qOut) - qOutLeft);
    }
    char* outPtr = chunk;
    std::size_t outLeft = sizeof(chunk);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, sizeof(chunk) - outLeft);
    return true;
}

}  // namespace

bool ConvertText(std::string_view input, const std::string& fromEncoding, const std::string& toEncoding,
                 std::string& output, InvalidInput invalid) {
    // The input may view the output, so the output changes only at the end.
    std::u32string points;
    std::string result;
    const bool ok = Decode(input, fromEncoding, invalid, points) && Encode(points, toEncoding, result);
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

bool IsValidUtf8(std::string_view text) {
    std::u32string points;
    return Decode(text, "UTF-8", InvalidInput::Fail, points);
}

bool IsKnownEncoding(const std::string& name) {
    if (name.empty()) return false;
    return Valid(Converters().Get(name, kPivot)) && Valid(Converters().Get(kPivot, name));
}

}  // namespace platform
