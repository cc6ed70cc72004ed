#include "server/forms/Qnmainprogram.h"

#include <QTimer>

#include <exception>

#include "server/forms/Qnapplication.h"
#include "server/forms/Qnmainbackend.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qnmainwindows.h"
#include "server/forms/Qnorderlyend.h"

namespace {

// The exit status of an offscreen program whose listener could not start.
constexpr int kListenerNotStartedStatus = 3;

}  // namespace

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started,
                   const std::function<void(TfrmQnMain&)>& created) {
    TQnApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QnServer"));
    // The window hides in the tray: only its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Outlives the window, so that its limit covers the whole close.
    TQnOrderlyEnd orderlyEnd;
    try {
        TQnMainBackend backend;
        TQnMainWindowSet windows(backend);
        TfrmQnMain window(backend, windows);
        backend.SetLoginNotice([&window] { window.NoticeListenerLogin(); });
        backend.SetSessionEndedNotice([&window](const std::string& reason) { window.NoticeSessionEnded(reason); });
        QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit);
        QObject::connect(&orderlyEnd, &TQnOrderlyEnd::EndRequested, &window, &TfrmQnMain::CloseWithoutQuestion);
        // Offscreen nobody sees the window's warning: the program ends.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) window.EndWithoutListener();
        if (created) created(window);
        // An end asked for during the start-up (its warning dismissed) ends
        // here, in order, without the main loop.
        if (window.FormCreate() && !orderlyEnd.Requested()) {
            window.show();
            if (started) started(window);
            QTimer::singleShot(0, &orderlyEnd, &TQnOrderlyEnd::MainLoopStarted);
            QApplication::exec();
        } else if (orderlyEnd.Requested()) {
            window.CloseWithoutQuestion();
        } else if (window.ListenerNotStarted()) {
            return kListenerNotStartedStatus;
        }
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
    return 0;
}
