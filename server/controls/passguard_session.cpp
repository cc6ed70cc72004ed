/*
 * Keeps one cipher session per window by storing it as a named direct child of that window, found
 * again by name and created on the first request.
 */
#include "server/controls/passguard_session.h"

#include <QWidget>

namespace {

constexpr char kSessionName[] = "qn.passguard.session";

}  // namespace

TPassGuardSession::TPassGuardSession(QWidget* window) : QObject(window) {
    setObjectName(QString::fromLatin1(kSessionName));
}

TPassGuardSession& TPassGuardSession::Of(QWidget* window) {
    auto* session = window->findChild<TPassGuardSession*>(QString::fromLatin1(kSessionName), Qt::FindDirectChildrenOnly);
    return session != nullptr ? *session : *new TPassGuardSession(window);
}

void TPassGuardSession::SetCryptoMode(const QString& modeText) {
    bool ok = false;
    const int mode = modeText.trimmed().toInt(&ok);
    // " 1 " gives 1; "" or "x" gives -1, a mode that ServerKey::Read refuses with an error.
    mode_ = ok ? mode : -1;
}

controls::PasswordCipherSession& TPassGuardSession::Cipher() {
    if (!cipher_) cipher_ = WithCipherErrors([] { return std::make_unique<controls::PasswordCipherSession>(); });
    return *cipher_;
}
