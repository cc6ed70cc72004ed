#include "server/forms/Qnapplication.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "ebank/exception.h"
#include "intf/Errorintf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/forms/Qnmessages.h"

namespace {

QString ScreenText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string ErrorItemsText(const ebank::TException& failure) {
    const std::string codes = failure.Message("\r\n", false);
    // Until the error component is bound and able to look up texts, the bare codes are shown.
    if (gErrorIntf == nullptr || !gErrorIntf->CanLookUp()) return codes;
    try {
        return gErrorIntf->GetErrorText(codes, 1);
    } catch (const ebank::TException&) {
        // The lookup can itself fail; the codes still tell the user more than a second error
        // would.
        return codes;
    }
}

}  // namespace

std::string UncaughtText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ebank::TException& exception) {
        return ErrorItemsText(exception);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "";
    }
}

void ReportUncaught(std::exception_ptr failure) noexcept {
    // A failure while the dialog itself is being shown (a broken font
    // setting fails every window) goes to the log only, or it would recurse.
    static bool reporting = false;
    if (reporting) {
        try {
            Log("错误信息:", UncaughtText(failure));
        } catch (...) {
        }
        return;
    }
    reporting = true;
    struct Done {
        ~Done() { reporting = false; }
    } done;
    try {
        // The program's own error dialog, as every other failure is shown.
        ShowErrorText(UncaughtText(failure));
    } catch (...) {
        // Nothing is left that could show it.
    }
}

void ShowPlainMessageBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ScreenText(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TQnApplication::TQnApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's own texts (file dialogs, standard buttons, context menus) in the
    // program's language; "qt_zh_CN" gathers the modules' catalogues.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* translator = new QTranslator(this);
        if (translator->load(QString::fromLatin1(catalogue), folder)) {
            installTranslator(translator);
            qtTranslations_.push_back(catalogue);
        } else {
            delete translator;
        }
    }
}

bool TQnApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUncaught(std::current_exception());
        // Tells Qt that the event was not handled; the program keeps running after the box is
        // closed.
        return false;
    }
}
