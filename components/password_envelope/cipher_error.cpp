/*
 * Builds the exception's message from code and detail, and keeps the code separately.
 */
#include "components/password_envelope/cipher_error.h"

#include <utility>

namespace envelope {

// The base class is initialised first, so the code is copied into the message before it is moved.
CipherError::CipherError(std::string code, const std::string& detail)
    : std::runtime_error(code + " " + detail), code_(std::move(code)) {}

}  // namespace envelope
