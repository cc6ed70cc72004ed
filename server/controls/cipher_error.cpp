/*
 * Builds an exception text from a code and a detail, and keeps the code separately.
 */
#include "server/controls/cipher_error.h"

#include <utility>

namespace controls {

// The base class is initialised before code_, so code is still intact when the text is put
// together.
CipherError::CipherError(std::string code, const std::string& detail)
    : std::runtime_error(code + " " + detail), code_(std::move(code)) {}

}  // namespace controls
