// QnServer: the main program. It normally sits in the notification area;
// everything starts while the main window is created.

#include <exception>

#include "server/forms/Qnapplication.h"
#include "server/forms/Qnmainbackend.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qnmainwindows.h"
#include "platform/version_note.h"

// The about box reads the program's version from this file.
QN_DEFINE_VERSION_NOTE(QN_PROGRAM_VERSION_TEXT);

int main(int argc, char** argv) {
    TQnApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QnServer"));
    // The window hides in the tray: only its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        TQnMainBackend backend;
        TQnMainWindowSet windows(backend);
        TfrmQnMain window(backend, windows);
        backend.SetLoginNotice([&window] { window.NoticeListenerLogin(); });
        QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit);
        if (window.FormCreate()) {
            window.show();
            QApplication::exec();
        }
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
    return 0;
}
