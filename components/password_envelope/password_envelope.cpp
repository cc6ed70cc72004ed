/*
 * Builds and takes apart the password text and does the symmetric half of the work. To seal, the
 * caller makes the block with KeyBlock, wraps it elsewhere, calls SealPassword and hands the three
 * parts to FormatEnvelope. To open, ParseEnvelope comes first, then the unwrap, SplitKeyBlock and
 * OpenPassword. The functions share no state, so the caller carries the randoms and the session
 * key from step to step.
 */
#include "components/password_envelope/password_envelope.h"

#include "components/password_envelope/cipher_error.h"
#include "kavrobank/sm_algorithms.h"

namespace envelope {

namespace {

constexpr std::size_t kIvSize = 16;

}  // namespace

// substr stops at the end of a short text, so "QG" or an empty text simply compares unequal.
bool IsEnvelopeText(std::string_view text) { return text.substr(0, kEnvelopePrefix.size()) == kEnvelopePrefix; }

std::string FormatEnvelope(const PasswordEnvelope& envelope) {
    std::string text(kEnvelopePrefix);
    text += HexEncode(envelope.clientRandom);
    text += ':';
    text += kavro::Base64Encode(envelope.wrappedKey);
    text += ':';
    text += kavro::Base64Encode(envelope.sealedPassword);
    return text;
}

bool ParseEnvelope(std::string_view text, PasswordEnvelope& envelope) {
    envelope = PasswordEnvelope();
    if (!IsEnvelopeText(text)) return false;
    text.remove_prefix(kEnvelopePrefix.size());
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    // Neither hex nor Base64 uses a colon, so exactly two after the prefix mark out the three
    // parts; a third refuses the text.
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) return false;
    PasswordEnvelope parsed;
    if (!ParseRandomHex(text.substr(0, first), parsed.clientRandom)) return false;
    const std::string_view wrapped = text.substr(first + 1, second - first - 1);
    const std::string_view sealed = text.substr(second + 1);
    if (wrapped.empty() || sealed.empty()) return false;
    if (!kavro::Base64DecodeLines(wrapped, parsed.wrappedKey) || !kavro::Base64DecodeLines(sealed, parsed.sealedPassword))
        return false;
    if (parsed.wrappedKey.empty() || parsed.sealedPassword.empty()) return false;
    // Assigned only once every part has passed, so a refused text leaves the caller an empty
    // envelope, not a half-filled one.
    envelope = std::move(parsed);
    return true;
}

bool ParseRandomHex(std::string_view hex, Bytes& random) {
    // HexDecode takes any even count, so the length of 32 digits is checked here.
    if (hex.size() != kRandomSize * 2) {
        random.clear();
        return false;
    }
    return HexDecode(hex, random);
}

// The order is Rc, then Rs; swapping them gives another IV. SM3 yields 32 bytes, of which the
// first 16 fill one SM4 block.
Bytes PasswordIv(std::string_view clientRandom, std::string_view serverRandom) {
    Bytes joined(clientRandom);
    joined += serverRandom;
    return kavro::Sm3Digest(joined).substr(0, kIvSize);
}

Bytes KeyBlock(std::string_view sessionKey, std::string_view serverRandom) {
    Bytes block(sessionKey);
    block += serverRandom;
    return block;
}

// Inverse of KeyBlock. The parts carry no lengths, so only a block of exactly 16 + 16 = 32 bytes
// can be split.
bool SplitKeyBlock(std::string_view block, Bytes& sessionKey, Bytes& serverRandom) {
    if (block.size() != kSessionKeySize + kRandomSize) {
        sessionKey.clear();
        serverRandom.clear();
        return false;
    }
    sessionKey.assign(block.substr(0, kSessionKeySize));
    serverRandom.assign(block.substr(kSessionKeySize));
    return true;
}

Bytes SealPassword(std::string_view sessionKey, std::string_view clientRandom, std::string_view serverRandom,
                   std::string_view utf8Password) {
    Bytes sealed;
    if (!Sm4CbcEncrypt(sessionKey, PasswordIv(clientRandom, serverRandom), utf8Password, sealed))
        throw CipherError(kErrSeal, "SM4 encryption failed");
    return sealed;
}

bool OpenPassword(std::string_view sessionKey, std::string_view clientRandom, std::string_view serverRandom,
                  std::string_view sealedPassword, std::string& utf8Password) {
    return Sm4CbcDecrypt(sessionKey, PasswordIv(clientRandom, serverRandom), sealedPassword, utf8Password);
}

std::size_t PasswordLength(std::string_view utf8Password) {
    std::size_t count = 0;
    for (unsigned char byte : utf8Password) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. For C3 A9 (one accented
        // letter), C3 & C0 is C0 and counts, A9 & C0 is 80 and does not: length 1.
        if ((byte & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace envelope
