#pragma once
// The key exchange of the password controls of one window: every control of
// the window seals with the same session, so the window makes the exchange
// once (on any of its controls) and compares the texts its controls give.
// The session lives as a child of the window and ends with it.

#include <QObject>
#include <QString>

#include <memory>

#include "ebank/exception.h"
#include "components/password_envelope/cipher_error.h"
#include "server/controls/password_cipher.h"

class QWidget;

class TPassGuardSession : public QObject {
    Q_OBJECT

public:
    // The session of the window, made on first use.
    static TPassGuardSession& Of(QWidget* window);

    // The crypto mode as the secure channel reports it, as decimal text;
    // anything else leaves no mode (-1).
    void SetCryptoMode(const QString& modeText);
    int CryptoMode() const { return mode_; }

    // The cipher session, made on first use. Throws TException with the
    // cipher's code (ET17407 when no random can be drawn).
    controls::PasswordCipherSession& Cipher();

private:
    explicit TPassGuardSession(QWidget* window);

    std::unique_ptr<controls::PasswordCipherSession> cipher_;
    int mode_ = -1;
};

// Runs a call of the cipher library and gives its failures as a TException
// whose item is the cipher's code, as every other failure of the windows.
template <typename Call>
auto WithCipherErrors(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const envelope::CipherError& failure) {
        throw ebank::TException(failure.Code());
    }
}
