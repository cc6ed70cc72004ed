#pragma once
// Failures of the password-control cipher. Each carries a code of this
// project's range for the cipher (ET17401 onwards) and a short detail.

#include <stdexcept>
#include <string>

namespace envelope {

inline constexpr const char* kErrServerKey = "ET17401";          // server key unreadable or of the wrong kind
inline constexpr const char* kErrCryptoMode = "ET17402";         // crypto mode neither 0 (SM2) nor 1 (RSA)
inline constexpr const char* kErrServerRandom = "ET17403";       // server random is not 32 hex digits
inline constexpr const char* kErrExchangeIncomplete = "ET17404"; // no server key or no server random yet
inline constexpr const char* kErrWrap = "ET17405";               // wrapping the session key failed
inline constexpr const char* kErrSeal = "ET17406";               // encrypting the password failed
inline constexpr const char* kErrRandom = "ET17407";             // the random generator failed
inline constexpr const char* kErrPasswordText = "ET17408";       // password is not valid UTF-8

class CipherError : public std::runtime_error {
public:
    CipherError(std::string code, const std::string& detail);
    const std::string& Code() const { return code_; }

private:
    std::string code_;
};

}  // namespace envelope
