#include "server/forms/Qnmessages.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

#include "ebank/string_vector.h"
#include "intf/Qnlog.h"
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

bool IsCodeItem(const std::string& item) {
    // A code opens the item: capitals, then capitals and digits with at least
    // one digit ("ED10001", "FRNF009"), up to a blank, ":" or ";".
    const std::size_t end = std::min(item.find_first_of(" :;"), item.size());
    if (end == 0 || item[0] < 'A' || item[0] > 'Z') return false;
    bool digit = false;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = item[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return digit;
}

std::string OperatorErrorText(const std::string& text) {
    const ebank::StringVector items(text, "\r\n", true);
    ebank::StringVector shown;
    for (const std::string& item : items) {
        const bool ascii = std::all_of(item.begin(), item.end(), [](char c) { return (c & 0x80) == 0; });
        if (IsCodeItem(item) || !ascii) shown.push_back(item);
    }
    if (shown.empty()) return text;
    return shown.Join("\r\n", false);
}

void ShowErrorText(const std::string& text, QWidget* owner) {
    Log("错误信息:", text);
    ShowErrorMessage(OperatorErrorText(text), owner);
}

std::string MainErrorLine(const std::string& text) {
    const ebank::StringVector items(text, "\r\n", true);
    // The parameter lines that follow a code explain it and are no message of their own.
    for (std::size_t i = items.size(); i-- > 0;) {
        if (IsCodeItem(items[i])) return items[i];
    }
    return items.empty() ? std::string() : items.back();
}

void ShowErrorMessage(const std::string& text, QWidget* owner) {
    const ebank::StringVector items(text, "\r\n", true);
    ShowErrorMsg(MainErrorLine(text), items.Join("\r\n", false), owner);
}

void ShowErrorMsg(const std::string& message, const std::string& detail, QWidget* owner) {
    // Centred on the main window when no owner is given.
    TFrmErrorMsg dialog(owner != nullptr ? owner : TBaseForm::MainForm());
    dialog.m_lblInfo->setText(QString::fromStdString(message));
    dialog.m_memo->appendPlainText(QString::fromStdString(detail).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.exec();
}
