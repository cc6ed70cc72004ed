/*
 * Carries one key exchange from the client random to the sealed text. Beginning an exchange draws
 * the client random and drops the last server random and session key; accepting a server random
 * draws a new session key. Sealing also needs a server key, which may be set before or after the
 * server random and outlives a new exchange.
 */
#include "server/controls/password_cipher.h"

#include <openssl/crypto.h>

#include "platform/text_codec.h"
#include "components/password_envelope/cipher_error.h"
#include "components/password_envelope/password_envelope.h"
#include "server/controls/server_key.h"

namespace controls {

using namespace envelope;

PasswordCipherSession::PasswordCipherSession() { BeginExchange(); }

PasswordCipherSession::~PasswordCipherSession() { ForgetSessionKey(); }

const std::string& PasswordCipherSession::BeginExchange() {
    clientRandom_ = RandomBytes(kRandomSize);
    clientRandomHex_ = HexEncode(clientRandom_);
    serverRandom_.clear();
    ForgetSessionKey();
    return clientRandomHex_;
}

void PasswordCipherSession::SetServerKey(int mode, std::string_view keyText) {
    serverKey_ = ServerKey::Read(mode, keyText);
    // The wrapped form was made for the previous server key; the session key itself stays and is
    // wrapped again by the next Seal.
    wrappedKey_.clear();
}

void PasswordCipherSession::SetServerRandom(std::string_view serverRandomHex) {
    Bytes serverRandom;
    if (!ParseRandomHex(serverRandomHex, serverRandom))
        throw CipherError(kErrServerRandom, "server random is not 32 hex digits");
    // Reached only after the text has parsed, so a malformed random leaves the current exchange as
    // it was.
    ForgetSessionKey();
    sessionKey_ = RandomBytes(kSessionKeySize);
    serverRandom_ = std::move(serverRandom);
}

bool PasswordCipherSession::IsReady() const { return serverKey_ != nullptr && !serverRandom_.empty(); }

std::string PasswordCipherSession::Seal(std::string_view utf8Password) {
    if (!IsReady()) throw CipherError(kErrExchangeIncomplete, "key exchange not complete");
    if (!platform::IsValidUtf8(utf8Password)) throw CipherError(kErrPasswordText, "password is not UTF-8");
    if (wrappedKey_.empty()) wrappedKey_ = serverKey_->Wrap(KeyBlock(sessionKey_, serverRandom_));
    PasswordEnvelope envelope;
    envelope.clientRandom = clientRandom_;
    envelope.wrappedKey = wrappedKey_;
    envelope.sealedPassword = SealPassword(sessionKey_, clientRandom_, serverRandom_, utf8Password);
    return FormatEnvelope(envelope);
}

void PasswordCipherSession::ForgetSessionKey() {
    // Overwrites the bytes first, because clear() alone would leave the key readable in the
    // buffer.
    if (!sessionKey_.empty()) OPENSSL_cleanse(sessionKey_.data(), sessionKey_.size());
    sessionKey_.clear();
    wrappedKey_.clear();
}

}  // namespace controls
