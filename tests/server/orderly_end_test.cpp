// The end signals as a request of the window thread: once, from the main
// event loop, after an open modal dialog was dismissed; the default handlers
// back afterwards.

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <vector>

#include "server/forms/Qnorderlyend.h"
#include "tests/server/forms_test_support.h"

namespace {

bool HasDefaultHandler(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Runs a main event loop of its own until the end is requested (or a limit
// that only a broken bridge reaches).
struct EndRun {
    std::vector<int> requests;
    std::vector<int> levelsAtRequest;
    bool dialogDismissed = false;
};

TEST(OrderlyEndTest, EachEndSignalIsOneRequestFromTheMainLoop) {
    formstest::App();
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        EndRun run;
        {
            TQnOrderlyEnd end;
            ASSERT_TRUE(end.Installed());
            EXPECT_FALSE(HasDefaultHandler(number));
            QEventLoop loop;
            QObject::connect(&end, &TQnOrderlyEnd::EndRequested, [&](int signal) {
                run.requests.push_back(signal);
                run.levelsAtRequest.push_back(QThread::currentThread()->loopLevel());
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
            QTimer::singleShot(0, [number] {
                std::raise(number);
                std::raise(number);  // a second signal asks nothing more
            });
            QTimer::singleShot(0, &end, &TQnOrderlyEnd::MainLoopStarted);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(run.requests, std::vector<int>{number});
        EXPECT_EQ(run.levelsAtRequest, std::vector<int>{1});
        EXPECT_TRUE(HasDefaultHandler(number)) << number;
    }
}

TEST(OrderlyEndTest, AnOpenModalDialogIsDismissedFirst) {
    formstest::App();
    EndRun run;
    {
        TQnOrderlyEnd end;
        QEventLoop loop;
        QObject::connect(&end, &TQnOrderlyEnd::EndRequested, [&](int signal) {
            run.requests.push_back(signal);
            run.levelsAtRequest.push_back(QThread::currentThread()->loopLevel());
            loop.quit();
        });
        QTimer::singleShot(0, [&run] {
            QDialog dialog;
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            run.dialogDismissed = dialog.exec() == QDialog::Rejected;
            EXPECT_TRUE(run.requests.empty()) << "not while the dialog's code runs";
        });
        QTimer::singleShot(0, &end, &TQnOrderlyEnd::MainLoopStarted);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(run.dialogDismissed);
    EXPECT_EQ(run.requests, std::vector<int>{SIGTERM});
    EXPECT_EQ(run.levelsAtRequest, std::vector<int>{1});
}

// A dialog of the start-up, before any main loop: it is dismissed at once,
// nothing is emitted, and the start-up finds the request when it is done.
TEST(OrderlyEndTest, ADialogOfTheStartUpIsDismissedAndTheRequestWaitsForIt) {
    formstest::App();
    TQnOrderlyEnd end;
    bool emitted = false;
    QObject::connect(&end, &TQnOrderlyEnd::EndRequested, [&emitted] { emitted = true; });
    QDialog dialog;
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A bound that only a dialog left open reaches.
    QTimer::singleShot(20000, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(end.Requested());
    EXPECT_FALSE(emitted) << "no main loop to close from yet";

    // Once the main loop runs, the request is emitted there.
    QEventLoop loop;
    QObject::connect(&end, &TQnOrderlyEnd::EndRequested, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &end, &TQnOrderlyEnd::MainLoopStarted);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(emitted);
}

}  // namespace
