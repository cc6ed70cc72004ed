/*
 * Recovers a password in stages, each depending on the one before: parse the text, find the server
 * random expected for its client random, choose the envelope key, unwrap, compare and decrypt. A
 * failure at any stage leaves the output empty, and the result tells a bad text, an unknown
 * exchange and a failed opening apart.
 */
#include "banksim/envelope_opener.h"

#include "platform/text_codec.h"
#include "components/password_envelope/key_wrap.h"
#include "components/password_envelope/password_envelope.h"

namespace banksim {

namespace {

// The text does not say which mode made it; an RSA wrap is exactly as long
// as the RSA key, an SM2 wrap never is.
envelope::CryptoMode ModeOfWrap(const BankIdentity& identity, const envelope::Bytes& wrapped) {
    // With a 2048-bit RSA key the size is 256, so a wrap of 256 bytes selects RSA.
    EVP_PKEY* rsaKey = identity.EnvelopeKey(envelope::CryptoMode::Rsa);
    return static_cast<int>(wrapped.size()) == EVP_PKEY_get_size(rsaKey) ? envelope::CryptoMode::Rsa
                                                                         : envelope::CryptoMode::Sm2;
}

}  // namespace

OpenResult OpenPasswordText(const BankIdentity& identity, const ServerRandomLookup& lookup, std::string_view text,
                            std::string& utf8Password) {
    utf8Password.clear();
    envelope::PasswordEnvelope envelope;
    if (!envelope::ParseEnvelope(text, envelope)) return OpenResult::Malformed;
    const std::optional<envelope::Bytes> expectedServerRandom = lookup(envelope.clientRandom);
    if (!expectedServerRandom) return OpenResult::UnknownExchange;

    const envelope::CryptoMode mode = ModeOfWrap(identity, envelope.wrappedKey);
    envelope::Bytes block;
    envelope::Bytes sessionKey;
    envelope::Bytes serverRandom;
    // The order matters: the block must be unwrapped before it can be split, and the comparison
    // ties the text to the remembered exchange before the password is decrypted.
    if (!envelope::UnwrapKeyBlock(mode, identity.EnvelopeKey(mode), envelope.wrappedKey, block) ||
        !envelope::SplitKeyBlock(block, sessionKey, serverRandom) ||
        !envelope::ConstantTimeEquals(serverRandom, *expectedServerRandom))
        return OpenResult::CannotOpen;
    std::string password;
    if (!envelope::OpenPassword(sessionKey, envelope.clientRandom, serverRandom, envelope.sealedPassword, password) ||
        !platform::IsValidUtf8(password))
        return OpenResult::CannotOpen;
    utf8Password = std::move(password);
    return OpenResult::Opened;
}

}  // namespace banksim
