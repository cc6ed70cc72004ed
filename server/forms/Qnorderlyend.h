#pragma once
// TQnOrderlyEnd: SIGTERM, SIGINT and SIGHUP as a request to end the program
// in order, on the window thread. The signal handler only writes the signal's
// number into a pipe; a socket notifier reads it in whatever loop runs. Open
// modal dialogs are dismissed at once, also those of the start-up before the
// main loop, so that the close runs from the main event loop (or, during the
// start-up, right after it) and no dialog's code runs on over torn-down
// objects. Should the end not finish within its limit (a bank that does not
// answer the logout), that is logged and the process exits with status 1.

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
    // The listener's stop waits up to 10 s for requests still running; the
    // logout then has the rest, so the bank hears it even after a held request.
    static constexpr std::chrono::seconds kListenerStopWait{10};
    static constexpr std::chrono::seconds kLogoutAllowance{20};
    static constexpr std::chrono::seconds kEndLimit = kListenerStopWait + kLogoutAllowance;
    static constexpr int kOverrunStatus = 1;

    // Installs the handlers; needs the application object.
    explicit TQnOrderlyEnd(QObject* parent = nullptr);
    // Puts the default handlers back and stops the limit.
    ~TQnOrderlyEnd() override;
    TQnOrderlyEnd(const TQnOrderlyEnd&) = delete;
    TQnOrderlyEnd& operator=(const TQnOrderlyEnd&) = delete;

    bool Installed() const { return notifier_ != nullptr; }
    // Called from the main loop's first turn: from then on an end request is
    // emitted there. Before, the start-up asks Requested() once it is done.
    void MainLoopStarted();
    bool Requested() const { return requested_; }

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
    int mainLoopLevel_ = 0;  // 0 until the main loop runs

    std::mutex limitMutex_;
    std::condition_variable limitWake_;
    bool limitCancelled_ = false;
    std::thread limit_;
};
