#pragma once
// The window messages between the program's windows and a host window that
// shares the configuration store. Here they are Qt events whose types are the
// message numbers: a window sends the first three synchronously to the host
// whose handle the store holds under "APPMAINFORMHANDLE", and reloads its
// skin and fonts when it receives the fourth.

#include <QEvent>
#include <QObject>

inline constexpr int WM_QN_RELOADSKIN = 2025;     // received: reload skin and fonts
inline constexpr int WM_QN_FORMSHOWN = 2084;      // sent: the window was shown
inline constexpr int WM_QN_FORMCLOSED = 2085;     // sent: the window was closed
inline constexpr int WM_QN_FORMACTIVATED = 2086;  // sent: the window was activated

// The store name of the host window's handle.
inline constexpr char kHostWindowHandleName[] = "APPMAINFORMHANDLE";

// One window message: wParam is the window object, lParam the window's Tag.
class TQnFormMessage : public QEvent {
public:
    TQnFormMessage(int message, QObject* form, qintptr tag);

    int Message() const { return static_cast<int>(type()); }
    QObject* Form() const { return form_; }
    qintptr Tag() const { return tag_; }

private:
    QObject* form_;
    qintptr tag_;
};

// A handle found in the store is only an address; the windows send to it only
// while it names a live host object, so a stale or foreign handle is ignored
// the way a send to a closed window is.
namespace formhost {

void RegisterHost(QObject* host);
void UnregisterHost(QObject* host);
// The registered host at that address, or null.
QObject* LiveHost(void* handle);

}  // namespace formhost
