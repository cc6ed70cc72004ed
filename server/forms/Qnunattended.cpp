/*
 * Signs on without an operator: it reads the login data from a file or standard input and then
 * works the sign-on windows itself. ReadUnattendedSignOnOption finds the option, has the content
 * read and parsed, and hands back the data, which StartUnattendedSignOn gives to an operator
 * object owned by the main window. There SignOn triggers the menu action, which blocks in modal
 * windows, while a timer keeps calling Answer to fill in or close whichever window is on top. The
 * outcome goes to standard output as one line.
 */
#include "server/forms/Qnunattended.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "components/zrx/zrx_edit.h"
#include "server/controls/passguard.h"
#include "server/forms/Qncertmanage.h"
#include "server/forms/Qncommsg.h"
#include "server/forms/Qnerrormsg.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qnuserlogin.h"

namespace {

// The message in ReadBounded spells this limit out as 4 KiB, so the two change together.
constexpr std::size_t kMaxFileBytes = 4096;
constexpr char kOption[] = "--sign-on-from";

// Overwrites before emptying, because clear alone leaves the characters in the buffer.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// Stripping "\r" lets files with Windows line ends work. Blanks inside the text stay, but a value
// cannot begin or end with one.
std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The whole content of an open descriptor, at most kMaxFileBytes.
bool ReadBounded(int fd, std::string& text, std::string& error) {
    struct stat status {};
    // The checks use the open descriptor and not the path, so they apply to the very file that is
    // read.
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Any group or other permission bit refuses the file: 0640 leaves 040 under the mask, 0600
    // leaves 0. Pipes and sockets are not held to this.
    if (S_ISREG(status.st_mode) && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = "it is open to other users; allow its owner only (chmod 600)";
        return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
        error = "it is not a regular file or a pipe";
        return false;
    }
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        // Exactly 4096 bytes pass; one more is refused. The text gathered so far stays with the
        // caller, which wipes it on failure too.
        if (text.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
            std::memset(buffer, 0, sizeof buffer);
            error = "it is larger than 4 KiB";
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    std::memset(buffer, 0, sizeof buffer);
    return true;
}

// Answers the windows of the sign-on and reports its outcome. Owned by the
// main window: it goes when the window goes.
class UnattendedOperator : public QObject {
public:
    UnattendedOperator(TfrmQnMain& window, UnattendedSignOn signOn)
        : QObject(&window), window_(window), signOn_(std::move(signOn)) {
        connect(&dialogs_, &QTimer::timeout, this, [this] { Answer(); });
        dialogs_.start(20);
        // The sign-on waits for the event loop, so the constructor returns before any window
        // opens.
        QTimer::singleShot(0, this, [this] { SignOn(); });
    }
    // Covers a main window that goes before SignOn has reached its own wipe.
    ~UnattendedOperator() override { Wipe(signOn_.password); }

private:
    // Each click returns when its modal windows are done; meanwhile their event loops keep
    // dialogs_ firing. A first try spent on the download leaves the second for the login, and
    // refused_ ends the loop early.
    void SignOn() {
        // Without a certificate the first try opens the download window.
        for (int attempt = 0; attempt < 2 && !window_.SignedOn() && !refused_; ++attempt) window_.m_miUserLoginClick();
        dialogs_.stop();
        Wipe(signOn_.password);
        if (window_.SignedOn()) {
            std::printf("unattended sign-on: signed on as %s\n", user_.c_str());
        } else {
            std::printf("unattended sign-on: failed: %s\n", seen_.empty() ? "no sign-on window" : seen_.c_str());
        }
        // Output to a pipe is buffered, so without the flush a waiting reader would not see the
        // line yet.
        std::fflush(stdout);
    }

    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing to answer at this moment; the next tick looks again.
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<TFrmComMsg*>(modal)) {
            // The text is noted before the click, which ends the window. "No" is preferred where
            // it is offered, otherwise OK is pressed.
            Seen(box->m_lblInfo->text());
            (box->m_btnNo->isHidden() ? box->m_btnOk : box->m_btnNo)->click();
        } else if (auto* error = qobject_cast<TFrmErrorMsg*>(modal)) {
            Seen(error->m_lblInfo->text() + " / " + error->m_memo->toPlainText());
            error->m_btnOK->click();
        } else if (auto* message = qobject_cast<QMessageBox*>(modal)) {
            Seen(message->text());
            message->reject();
        } else if (auto* download = qobject_cast<TCertManageForm*>(modal)) {
            // The window is still starting up; it is left alone until a later tick.
            if (download->m_tmrInit->isActive()) return;
            if (download == downloaded_) {
                download->reject();  // done: its outcome was seen
                return;
            }
            // One download only: a code issues one certificate.
            if (downloadTried_ || signOn_.orgNo.empty() || signOn_.downCode.empty()) {
                if (!downloadTried_) Seen(QStringLiteral("no certificate, and no org-no and down-code to download one"));
                // Also keeps SignOn from making another try that would end at this same window.
                refused_ = true;
                download->reject();
                return;
            }
            downloadTried_ = true;
            downloaded_ = download;
            download->m_edOrgNo->setText(QString::fromStdString(signOn_.orgNo));
            download->m_edDownCode->setText(QString::fromStdString(signOn_.downCode));
            Press(download->m_btnDownLoad);
        } else if (auto* login = qobject_cast<TfrmUserLogin*>(modal)) {
            if (login->m_tmrInit->isActive()) return;
            // Meeting the same window again means its login was pressed and did not close it.
            // Giving up here sends the password once per window and does not repeat it.
            if (login == typedInto_) {
                refused_ = true;
                login->reject();  // the sign-on was refused; its message was seen
                return;
            }
            typedInto_ = login;
            user_ = login->m_edUserName->text().toStdString();
            Type(*login->m_passGuard);
            Press(login->m_btnLogin);
        } else {
            modal->close();
        }
    }

    void Type(TPassGuard& control) {
        control.ClearSeCtrl();
        const QString password = QString::fromStdString(signOn_.password);
        for (const QChar character : password) {
            // The character travels as the event's text, with key code 0. sendEvent delivers at
            // once, so the event can live on the stack and the control has the whole password
            // before the login button is pressed.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(&control, &press);
        }
    }

    // A button whose work opens dialogs of its own is pressed after this
    // timer's turn: a timer does not fire again while its own handler runs.
    static void Press(QPushButton* button) { QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection); }

    // simplified turns line breaks into blanks, which keeps the final report on one line; " || "
    // separates the windows in the order they were met.
    void Seen(const QString& text) { seen_ += (seen_.empty() ? "" : " || ") + text.simplified().toStdString(); }

    TfrmQnMain& window_;
    UnattendedSignOn signOn_;
    QTimer dialogs_;
    // These become null when their window is deleted, so a new window at the same address is not
    // mistaken for the old one.
    QPointer<QWidget> downloaded_;
    QPointer<QWidget> typedInto_;
    std::string user_;
    std::string seen_;
    bool refused_ = false;
    bool downloadTried_ = false;
};

}  // namespace

bool ParseUnattendedSignOn(const std::string& text, UnattendedSignOn& signOn, std::string& error) {
    const std::map<std::string, std::string UnattendedSignOn::*> keys{
        {"password", &UnattendedSignOn::password},
        {"org-no", &UnattendedSignOn::orgNo},
        {"down-code", &UnattendedSignOn::downCode}};
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++number;
        const std::string content = Trimmed(line);
        Wipe(line);
        if (content.empty() || content[0] == '#') continue;
        // The first "=" splits the line, so "password=a=b" gives the value "a=b". A "#" starts a
        // comment only at the beginning of a line.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(number) + " has no \"=\"";
            return false;
        }
        const auto key = keys.find(Trimmed(content.substr(0, equals)));
        if (key == keys.end()) {
            error = "line " + std::to_string(number) + " has an unknown key";
            return false;
        }
        // A repeated key overwrites the earlier value. Only the password is required at the end.
        signOn.*(key->second) = Trimmed(content.substr(equals + 1));
    }
    if (signOn.password.empty()) {
        error = "no password";
        return false;
    }
    return true;
}

// True with signOn empty means the option was not given; false means it was given but cannot be
// used. The first occurrence decides, and later ones are not looked at.
bool ReadUnattendedSignOnOption(int argc, char** argv, std::optional<UnattendedSignOn>& signOn, std::string& error) {
    signOn.reset();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kOption) != 0) continue;
        if (i + 1 >= argc) {
            error = std::string(kOption) + " needs a file, or - for standard input";
            return false;
        }
        const std::string path = argv[i + 1];
        const bool fromInput = path == "-";
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        const int fd = fromInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        std::string text;
        std::string reason;
        bool read = false;
        if (fd < 0) {
            reason = std::strerror(errno);
        } else {
            read = ReadBounded(fd, text, reason);
            // Standard input was not opened here, so it stays open.
            if (!fromInput) ::close(fd);
        }
        UnattendedSignOn parsed;
        const bool ok = read && ParseUnattendedSignOn(text, parsed, reason);
        // Wiped before the result is tested, so that the failure path clears it as well.
        Wipe(text);
        if (!ok) {
            error = "the sign-on file " + path + " cannot be used: " + reason;
            return false;
        }
        signOn = std::move(parsed);
        return true;
    }
    return true;
}

void StartUnattendedSignOn(TfrmQnMain& window, UnattendedSignOn signOn) {
    // The pointer is not kept: the object makes the window its parent and is deleted with it.
    new UnattendedOperator(window, std::move(signOn));
}
