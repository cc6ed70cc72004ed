/*
 * Puts texts before the operator in two modal dialogs, the common message box and the error
 * dialog. The information, warning and question calls all end in RunComMsg, which reads the answer
 * after the box has closed and before it is destroyed. Error texts take another path: the first
 * line becomes the message, and the lines joined again become the detail. No state is kept between
 * calls.
 */
#include "server/forms/Qnmessages.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "ebank/string_vector.h"
#include "server/forms/Qncommsg.h"
#include "server/forms/Qnerrormsg.h"

namespace {

// The answer of the box: its Tag once it closed.
qintptr RunComMsg(int kind, const std::string& text, QWidget* owner) {
    TFrmComMsg box(owner);
    box.SetText(text);
    box.SetKind(kind);
    box.exec();
    return box.Tag();
}

}  // namespace

void ShowInfoMessage(const std::string& text, QWidget* owner) { ShowComMsg(TFrmComMsg::Information, text, owner); }

void ShowWarningMessage(const std::string& text, QWidget* owner) { ShowComMsg(TFrmComMsg::Warning, text, owner); }

bool AskQuestion(const std::string& text, QWidget* owner) { return AskComMsg(TFrmComMsg::Question, text, owner); }

void ShowComMsg(int kind, const std::string& text, QWidget* owner) { RunComMsg(kind, text, owner); }

// Only a Tag of 1 counts as yes; whatever else the box holds once it has closed gives false.
bool AskComMsg(int kind, const std::string& text, QWidget* owner) { return RunComMsg(kind, text, owner) == 1; }

void ShowErrorMessage(const std::string& text, QWidget* owner) {
    const ebank::StringVector items(text, "\r\n", true);
    const std::string message = items.empty() ? std::string() : items.front();
    ShowErrorMsg(message, items.Join("\r\n", false), owner);
}

void ShowErrorMsg(const std::string& message, const std::string& detail, QWidget* owner) {
    // Centred on the main window when no owner is given.
    TFrmErrorMsg dialog(owner != nullptr ? owner : TBaseForm::MainForm());
    dialog.m_lblInfo->setText(QString::fromStdString(message));
    dialog.m_memo->appendPlainText(QString::fromStdString(detail).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.exec();
}
