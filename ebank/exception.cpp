/*
 * Keeps the error items in order together with their joined text. Every constructor and AddErrors
 * ends in KeepText, so what() matches the items; new code that changes them must do the same.
 */
#include "ebank/exception.h"

namespace ebank {

TException::TException(const std::string& code) {
    errors_.push_back(code);
    KeepText();
}

// Wrapping items A and B under code C gives A, B, C, so the first item remains the original
// failure.
TException::TException(const std::string& code, const TException& inner) : errors_(inner.errors_) {
    errors_.push_back(code);
    KeepText();
}

TException::TException(const StringVector& items) : errors_(items) { KeepText(); }

StringVector TException::GetErrors() const { return errors_; }

void TException::AddErrors(const StringVector& items) {
    errors_.insert(errors_.end(), items.begin(), items.end());
    KeepText();
}

std::string TException::Message(const std::string& separator, bool trailing) const {
    return errors_.Join(separator, trailing);
}

const char* TException::what() const noexcept { return text_.c_str(); }

// Kept ready: what() may neither allocate nor fail.
void TException::KeepText() { text_ = errors_.Join("\r\n", false); }

// The detail is not an error item: what() and Message leave it out.
TIOException::TIOException(const std::string& code, const std::string& detail) : TException(code), detail_(detail) {}

}  // namespace ebank
