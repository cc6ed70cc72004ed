#pragma once
// Failures of the document library and of everything built on it: an ordered
// list of error items, the first being the first code raised. Thrown by
// value, caught by reference to TException.

#include <cstddef>
#include <exception>
#include <string>

#include "ebank/string_vector.h"

namespace ebank {

// A code is seven characters: a status, and the code a caller reads at the
// head of an error item or text.
inline constexpr std::size_t kCodeLength = 7;

inline std::string CodeOf(const std::string& text) { return text.substr(0, kCodeLength); }

class TException : public std::exception {
public:
    explicit TException(const std::string& code);
    // Wraps a lower failure: the inner items in order, then the code last.
    TException(const std::string& code, const TException& inner);
    explicit TException(const StringVector& items);
    TException(const TException&) = default;
    TException& operator=(const TException&) = default;
    ~TException() override = default;

    StringVector GetErrors() const;
    void AddErrors(const StringVector& items);
    // The items joined as by StringVector::Join.
    std::string Message(const std::string& separator, bool trailing) const;
    // The items joined by "\r\n", as the error texts carry them.
    const char* what() const noexcept override;

private:
    void KeepText();

    StringVector errors_;
    std::string text_;
};

class TIOException : public TException {
public:
    TIOException(const std::string& code, const std::string& detail);
    TIOException(const TIOException&) = default;
    TIOException& operator=(const TIOException&) = default;

    std::string& GetDetail() { return detail_; }
    const std::string& GetDetail() const { return detail_; }

private:
    std::string detail_;
};

}  // namespace ebank
