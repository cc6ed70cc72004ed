#pragma once
// The framing of PEM texts: the Base64 lines between a "-----BEGIN ...-----"
// line and its "-----END ...-----" line. Decoding the lines is the crypto
// library's.

#include <string>
#include <string_view>

namespace platform {

// The lines after the BEGIN line up to the END line, each with its line feed;
// empty unless the text starts with a BEGIN line and has an END line.
std::string PemBody(std::string_view pem);

// A certificate's PEM text around its Base64 lines (each ending in a line feed).
std::string CertificatePem(std::string_view body);

}  // namespace platform
