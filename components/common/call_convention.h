#pragma once
// The component call convention, module side: data handed out in buffers that
// only the same module frees, error texts in the caller's 256-byte buffer, and
// no exception ever leaving an entry point.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace component {

inline constexpr std::size_t kErrorBufferSize = 256;

// Separates a code from its parameters inside one error item ("ET17001 ;_ ;NAME"),
// the form the system's own items use.
inline constexpr const char* kParameterSeparator = " ;_ ;";

// A failure an entry point reports through the caller's error buffer.
class Failure {
public:
    Failure(std::string code, std::initializer_list<std::string> parameters = {}) : text_(std::move(code)) {
        for (const std::string& parameter : parameters) {
            text_ += kParameterSeparator;
            text_ += parameter;
        }
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Writes at most 255 bytes and the terminating zero, never cutting a UTF-8
// character in two. A null buffer is left alone.
inline void WriteErrorText(char* errorBuffer, const std::string& text) {
    if (errorBuffer == nullptr) return;
    std::size_t length = text.size() < kErrorBufferSize - 1 ? text.size() : kErrorBufferSize - 1;
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(errorBuffer, text.data(), length);
    errorBuffer[length] = '\0';
}

// Hands a copy of the text to the caller: a buffer of this module (with a
// terminating zero the length does not count) that FreeHandedOut releases.
inline void HandOut(const std::string& text, char** buffer, std::uint32_t* length) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    *buffer = copy;
    *length = static_cast<std::uint32_t>(text.size());
}

inline void FreeHandedOut(char* buffer) { delete[] buffer; }

// A text argument; a null pointer is refused with the module's code for a
// missing argument.
inline std::string TextArgument(const char* text, const char* missingCode, const char* what) {
    if (text == nullptr) throw Failure(missingCode, {what});
    return text;
}

// Runs the body of an entry point: true when it returns, false with the error
// text written when it throws. internalCode names every failure that is not a
// Failure of the module itself.
template <typename Body>
bool Guarded(char* errorBuffer, const char* internalCode, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const Failure& failure) {
        WriteErrorText(errorBuffer, failure.Text());
    } catch (const std::bad_alloc&) {
        WriteErrorText(errorBuffer, Failure(internalCode, {"out of memory"}).Text());
    } catch (...) {
        WriteErrorText(errorBuffer, internalCode);
    }
    return false;
}

// A data call: clears the out-parameters, runs the body that produces the text
// and hands it out.
template <typename Producer>
bool GuardedData(char** buffer, std::uint32_t* length, char* errorBuffer, const char* internalCode,
                 const char* missingCode, Producer&& produce) noexcept {
    return Guarded(errorBuffer, internalCode, [&] {
        if (buffer == nullptr || length == nullptr) throw Failure(missingCode, {"buffer"});
        *buffer = nullptr;
        *length = 0;
        HandOut(produce(), buffer, length);
    });
}

}  // namespace component
