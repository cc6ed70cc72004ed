#include "banksim/envelope_opener.h"

#include "platform/text_codec.h"
#include "server/controls/key_wrap.h"
#include "server/controls/password_envelope.h"

namespace banksim {

namespace {

// The text does not say which mode made it; an RSA wrap is exactly as long
// as the RSA key, an SM2 wrap never is.
controls::CryptoMode ModeOfWrap(const BankIdentity& identity, const controls::Bytes& wrapped) {
    EVP_PKEY* rsaKey = identity.EnvelopeKey(controls::CryptoMode::Rsa);
    return static_cast<int>(wrapped.size()) == EVP_PKEY_get_size(rsaKey) ? controls::CryptoMode::Rsa
                                                                         : controls::CryptoMode::Sm2;
}

}  // namespace

OpenResult OpenPasswordText(const BankIdentity& identity, const ServerRandomLookup& lookup, std::string_view text,
                            std::string& utf8Password) {
    utf8Password.clear();
    controls::PasswordEnvelope envelope;
    if (!controls::ParseEnvelope(text, envelope)) return OpenResult::Malformed;
    const std::optional<controls::Bytes> expectedServerRandom = lookup(envelope.clientRandom);
    if (!expectedServerRandom) return OpenResult::UnknownExchange;

    const controls::CryptoMode mode = ModeOfWrap(identity, envelope.wrappedKey);
    controls::Bytes block;
    controls::Bytes sessionKey;
    controls::Bytes serverRandom;
    if (!controls::UnwrapKeyBlock(mode, identity.EnvelopeKey(mode), envelope.wrappedKey, block) ||
        !controls::SplitKeyBlock(block, sessionKey, serverRandom) ||
        !controls::ConstantTimeEquals(serverRandom, *expectedServerRandom))
        return OpenResult::CannotOpen;
    std::string password;
    if (!controls::OpenPassword(sessionKey, envelope.clientRandom, serverRandom, envelope.sealedPassword, password) ||
        !platform::IsValidUtf8(password))
        return OpenResult::CannotOpen;
    utf8Password = std::move(password);
    return OpenResult::Opened;
}

}  // namespace banksim
