/*
 * Builds the backend, the window set and the main window, links their notices and signals, and
 * runs the event loop until the window finishes. A failed start-up skips the loop.
 */
#include "server/forms/Qnmainprogram.h"

#include <exception>

#include "server/forms/Qnapplication.h"
#include "server/forms/Qnmainbackend.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qnmainwindows.h"
#include "server/forms/Qnorderlyend.h"

int RunMainProgram(int argc, char** argv, const std::function<void(TfrmQnMain&)>& started) {
    TQnApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QnServer"));
    // The window hides in the tray: only its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Outlives the window, so that its limit covers the whole close.
    TQnOrderlyEnd orderlyEnd;
    try {
        // Declared before the window, which holds references to both objects, so that it is
        // destroyed after it.
        TQnMainBackend backend;
        TQnMainWindowSet windows(backend);
        TfrmQnMain window(backend, windows);
        // Set before FormCreate starts the listener, whose threads may call them.
        backend.SetLoginNotice([&window] { window.NoticeListenerLogin(); });
        backend.SetSessionEndedNotice([&window](const std::string& reason) { window.NoticeSessionEnded(reason); });
        QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit);
        QObject::connect(&orderlyEnd, &TQnOrderlyEnd::EndRequested, &window, &TfrmQnMain::CloseWithoutQuestion);
        if (window.FormCreate()) {
            window.show();
            if (started) started(window);
            QApplication::exec();
        }
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
    // Also the status after a failed start-up.
    return 0;
}
