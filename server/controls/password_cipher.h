#pragma once
// The client side of the password control's cipher: one key exchange with
// the bank, shared by every password control of one window.
//
//   session.BeginExchange()          -> Rc (32 hex digits), sent by SYGETKEY
//   session.SetServerKey(mode, key)  -> BankSM2.pub (mode 0) or BankRSA.crt (mode 1)
//   session.SetServerRandom(Rs)      -> the bank's answer; draws the session key K
//   session.Seal(password)           -> "QG1:..." text
//
// Within one exchange the same password always gives the same text: K and its
// wrapped form are made once and kept until the next exchange.

#include <memory>
#include <string>
#include <string_view>

#include "components/password_envelope/crypto_primitives.h"
#include "components/password_envelope/key_wrap.h"

namespace controls {

class ServerKey;

class PasswordCipherSession {
public:
    // Begins a first exchange (draws Rc); throws CipherError (ET17407).
    PasswordCipherSession();
    ~PasswordCipherSession();
    PasswordCipherSession(const PasswordCipherSession&) = delete;
    PasswordCipherSession& operator=(const PasswordCipherSession&) = delete;

    // A fresh client random; forgets the server random and the session key.
    const std::string& BeginExchange();
    const std::string& ClientRandom() const { return clientRandomHex_; }

    // Mode 0: the bank's SM2 public key as PEM, or as the hex coordinates
    // "X|Y" (64 digits each). Mode 1: the bank's RSA certificate as PEM.
    // Throws CipherError: ET17402 for another mode, ET17401 for a key that
    // cannot be read or is not of the mode's kind.
    void SetServerKey(int mode, std::string_view keyText);
    // The bank's random as 32 hex digits; draws K. Throws ET17403 or ET17407.
    void SetServerRandom(std::string_view serverRandomHex);

    bool IsReady() const;
    // Throws ET17404 before the exchange is complete, ET17408 for a password
    // that is not UTF-8, ET17405 or ET17406 when the cryptography fails.
    std::string Seal(std::string_view utf8Password);

private:
    void ForgetSessionKey();

    std::unique_ptr<ServerKey> serverKey_;
    envelope::Bytes clientRandom_;
    std::string clientRandomHex_;
    envelope::Bytes serverRandom_;
    envelope::Bytes sessionKey_;
    envelope::Bytes wrappedKey_;
};

}  // namespace controls
