#include "server/forms/Qnorderlyend.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "intf/Qnlog.h"
#include "server/Qnlistener.h"
#include "server/forms/Qnformtexts.h"

static_assert(TQnOrderlyEnd::kListenerStopWait >= TQnListener::kTerminateWait,
              "the end limit must leave the logout its time after the listener's stop");

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler only reads the write end's number.
volatile std::sig_atomic_t gWriteEnd = -1;
int gReadEnd = -1;

extern "C" void OnEndSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (gWriteEnd >= 0) {
        const ssize_t written = ::write(gWriteEnd, &byte, 1);
        static_cast<void>(written);  // a full pipe already holds a request
    }
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kEndSignals) ::sigaction(number, &action, nullptr);
}

}  // namespace

TQnOrderlyEnd::TQnOrderlyEnd(QObject* parent) : QObject(parent) {
    int ends[2] = {-1, -1};
    if (gReadEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // one bridge per process
    gReadEnd = ends[0];
    gWriteEnd = ends[1];
    notifier_ = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TQnOrderlyEnd::ReadSignals);
    dismissTimer_.setInterval(20);
    connect(&dismissTimer_, &QTimer::timeout, this, &TQnOrderlyEnd::DismissDialogsOrEnd);
    SetHandler(OnEndSignal);
}

TQnOrderlyEnd::~TQnOrderlyEnd() {
    if (notifier_ == nullptr) return;
    SetHandler(SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    const int writeEnd = gWriteEnd;
    gWriteEnd = -1;
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
    {
        std::lock_guard lock(limitMutex_);
        limitCancelled_ = true;
    }
    limitWake_.notify_all();
    if (limit_.joinable()) limit_.join();
}

void TQnOrderlyEnd::ReadSignals() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(gReadEnd, bytes, sizeof(bytes))) > 0) {
        if (signalNumber_ == 0) signalNumber_ = bytes[0];
    }
    if (requested_ || signalNumber_ == 0) return;
    requested_ = true;
    StartLimit();
    dismissTimer_.start();
    DismissDialogsOrEnd();
}

void TQnOrderlyEnd::MainLoopStarted() {
    mainLoopLevel_ = QThread::currentThread()->loopLevel();
    if (requested_) DismissDialogsOrEnd();
}

void TQnOrderlyEnd::DismissDialogsOrEnd() {
    // A modal dialog's own loop, the start-up's included: it ends, and the
    // code that opened it returns before the close begins.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    // Before the main loop the start-up looks at Requested() when it is done;
    // a loop inside the main one (no dialog) is waited out.
    if (mainLoopLevel_ == 0 || QThread::currentThread()->loopLevel() > mainLoopLevel_) return;
    dismissTimer_.stop();
    emit EndRequested(signalNumber_);
}

void TQnOrderlyEnd::StartLimit() {
    limit_ = std::thread([this] {
        std::unique_lock lock(limitMutex_);
        if (limitWake_.wait_for(lock, kEndLimit, [this] { return limitCancelled_; })) return;
        // The orderly end overran: whatever holds it up, the program ends,
        // and says that it did not end in order.
        Log(formtext::kLogEndOverran, std::to_string(kEndLimit.count()) + "s");
        static const char kNotice[] = "QnServer: the orderly end did not finish in time; ending now\n";
        const ssize_t written = ::write(STDERR_FILENO, kNotice, sizeof(kNotice) - 1);
        static_cast<void>(written);
        ::_exit(kOverrunStatus);
    });
}
