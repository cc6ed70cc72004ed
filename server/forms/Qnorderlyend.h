#pragma once
// TQnOrderlyEnd: SIGTERM, SIGINT and SIGHUP as a request to end the program
// in order, on the window thread. The signal handler only writes the signal's
// number into a pipe; a socket notifier reads it in the event loop. Open
// modal dialogs are dismissed first, so that the close runs from the main
// event loop and no dialog's code runs on over torn-down objects. Should the
// end not finish within its limit (a bank that does not answer the logout),
// the process exits with status 0 anyway.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSocketNotifier;

class TQnOrderlyEnd : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kEndLimit{10};

    // Installs the handlers; needs the application object.
    explicit TQnOrderlyEnd(QObject* parent = nullptr);
    // Puts the default handlers back and stops the limit.
    ~TQnOrderlyEnd() override;
    TQnOrderlyEnd(const TQnOrderlyEnd&) = delete;
    TQnOrderlyEnd& operator=(const TQnOrderlyEnd&) = delete;

    bool Installed() const { return notifier_ != nullptr; }

signals:
    // Once, from the main event loop with no modal dialog left.
    void EndRequested(int signalNumber);

private:
    void ReadSignals();
    void DismissDialogsOrEnd();
    void StartLimit();

    QSocketNotifier* notifier_ = nullptr;
    QTimer dismissTimer_;
    int signalNumber_ = 0;
    bool requested_ = false;

    std::mutex limitMutex_;
    std::condition_variable limitWake_;
    bool limitCancelled_ = false;
    std::thread limit_;
};
