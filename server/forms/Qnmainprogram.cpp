#include "server/forms/Qnmainprogram.h"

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

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started) {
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
        if (!window.FormCreate()) return window.ListenerNotStarted() ? kListenerNotStartedStatus : 0;
        window.show();
        if (started) started(window);
        QApplication::exec();
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
    return 0;
}
