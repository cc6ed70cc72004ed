#pragma once
// Every message the program shows the operator: information, warning and
// question in the common message box, errors in the error dialog. Each call
// shows its dialog modally and deletes it before it returns; the owner (may
// be null) only places the dialog. Texts are UTF-8.

#include <string>

class QWidget;

void ShowInfoMessage(const std::string& text, QWidget* owner = nullptr);
void ShowWarningMessage(const std::string& text, QWidget* owner = nullptr);
// True for Yes; No and the window's close button give false.
bool AskQuestion(const std::string& text, QWidget* owner = nullptr);
// An error text of lines joined by "\r\n": the last line that is a code is the
// message (the last line when none is), the whole text the detail.
void ShowErrorMessage(const std::string& text, QWidget* owner = nullptr);
// The error dialog's main line of a text: its last item that is a code, the
// last item when none is.
std::string MainErrorLine(const std::string& text);
// Whether the item of an error text opens with a code ("ED11103: ...").
bool IsCodeItem(const std::string& item);
// The error text as the operator reads it: lines of explanation in English
// that came with a code (the channel's details) are left out, the code's
// own text says it in the operator's language. The log keeps the whole text.
std::string OperatorErrorText(const std::string& text);
// ShowErrorMessage of OperatorErrorText, after the whole text went to the log.
void ShowErrorText(const std::string& text, QWidget* owner = nullptr);

void ShowComMsg(int kind, const std::string& text, QWidget* owner);
bool AskComMsg(int kind, const std::string& text, QWidget* owner);
void ShowErrorMsg(const std::string& message, const std::string& detail, QWidget* owner);
