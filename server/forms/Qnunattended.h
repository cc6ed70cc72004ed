#pragma once
// Unattended sign-on, for sandboxes and demonstrations without a display:
//
//   QnServer --sign-on-from FILE      (FILE "-": standard input)
//
// FILE holds key=value lines: "password" (required), "org-no" and
// "down-code" (the certificate download, used only when the installation
// has no cloud certificate yet); "#" starts a comment. A file must be a
// regular file of at most 4 KiB that only its owner may read or write, so the
// password is never on the command line nor readable by others.
//
// Once the main window is up, the sign-on runs through the program's own
// windows as an operator would: the certificate window when there is no
// certificate, then the sign-on window with the password typed into the
// password control and OK pressed. Messages are confirmed, questions
// answered No, any other window closed. The outcome is one line on
// standard output:
//   unattended sign-on: signed on as USER
//   unattended sign-on: failed: TEXTS SHOWN

#include <optional>
#include <string>

class TfrmQnMain;

struct UnattendedSignOn {
    std::string password;
    std::string orgNo;
    std::string downCode;
};

// The settings of a key=value text; false with a reason when the text lacks
// the password, holds an unknown key or a line without "=".
bool ParseUnattendedSignOn(const std::string& text, UnattendedSignOn& signOn, std::string& error);

// The option "--sign-on-from" of the command line: nothing when it is absent;
// false with a reason when it lacks its argument, or the file cannot be read,
// is too large, is open to others, or does not parse.
bool ReadUnattendedSignOnOption(int argc, char** argv, std::optional<UnattendedSignOn>& signOn, std::string& error);

// Starts the sign-on on the window; the driver belongs to the window.
void StartUnattendedSignOn(TfrmQnMain& window, UnattendedSignOn signOn);
