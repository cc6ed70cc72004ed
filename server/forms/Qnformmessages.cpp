/*
 * Carries window messages as Qt events and keeps the list of hosts against which a stored handle
 * is checked before use.
 */
#include "server/forms/Qnformmessages.h"

#include <QPointer>
#include <QVector>

TQnFormMessage::TQnFormMessage(int message, QObject* form, qintptr tag)
    : QEvent(static_cast<QEvent::Type>(message)), form_(form), tag_(tag) {}

namespace formhost {
namespace {

// Window thread only.
QVector<QPointer<QObject>>& Hosts() {
    static QVector<QPointer<QObject>> hosts;
    return hosts;
}

}  // namespace

void RegisterHost(QObject* host) {
    if (host != nullptr && LiveHost(host) == nullptr) Hosts().append(host);
}

void UnregisterHost(QObject* host) {
    // Entries whose object has been destroyed are swept out too.
    Hosts().removeIf([host](const QPointer<QObject>& entry) { return entry.isNull() || entry.data() == host; });
}

QObject* LiveHost(void* handle) {
    if (handle == nullptr) return nullptr;
    for (const QPointer<QObject>& entry : Hosts()) {
        // Only addresses are compared; the handle itself is never dereferenced, so a stale one
        // simply finds no match.
        if (!entry.isNull() && static_cast<void*>(entry.data()) == handle) return entry.data();
    }
    return nullptr;
}

}  // namespace formhost
