// qnsnapshots: opens every window of the program and writes a PNG of each
// window and state, for review:
//   <stage>/Bin/qnsnapshots <output dir>
// On an X screen with a window manager (tests/tools/x_desktop.sh) each
// picture holds the window with its frame as the screen shows it, and the
// frame, read with xwininfo and the manager's frame extents, must lie on the
// screen ("frame <name> x y w h on WxH" lines on standard output). Offscreen
// the client area is drawn alone.
// It runs as the program does, from the Bin folder of a staged tree (the
// test copies it into a scratch copy of the tree): the start-up of the main
// window loads the core library, the components, the settings, the texts
// and the skin of that tree. The listener is never started and no bank is
// asked. Dialogs the start-up raises are answered and listed. Exits 1 when
// the start-up fails, a window could not be drawn or written, or a picture
// is missing.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ebank/row.h"
#include "intf/Qnutil_globals.h"
#include "server/Qnhttpcheck.h"
#include "server/controls/passguard.h"
#include "server/forms/Qnaboutform.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qncertmanage.h"
#include "server/forms/Qnchangepwd.h"
#include "server/forms/Qncommsg.h"
#include "server/forms/Qnerrormsg.h"
#include "server/forms/Qnmainbackend.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qntray.h"
#include "server/forms/Qnnetcheck.h"
#include "server/forms/Qnsetconfig.h"
#include "server/forms/Qnuserlogin.h"
#include "components/zrx/zrx_combo_box.h"

namespace {

// The program's back end, without a listener; whether it runs is set here.
class StagedServices : public TQnMainBackend {
public:
    bool PortIsFree(int) override { return true; }
    void ActivateListener() override {}
    bool ListenerActive() const override { return listenerActive; }
    bool listenerActive = true;
};

// The main window opens nothing here.
class NoWindows : public TQnMainWindows {
public:
    LoginOutcome UserLogin(QWidget*) override { return {}; }
    bool ChangePassword(QWidget*) override { return false; }
    void CertManage(QWidget*) override {}
    bool SystemInfo(QWidget*) override { return false; }
    void NetInfo(QWidget*) override {}
    void About(QWidget*) override {}
};

// Answers the modal dialogs that open while it lives and lists their texts.
class DialogAnswerer {
public:
    DialogAnswerer() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    // While a picture of a dialog is taken, that dialog is left open.
    void Pause(bool paused) { paused_ = paused; }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (paused_ || modal == nullptr || modal == last_.data() || !modal->isVisible()) return;
        last_ = modal;
        QString text;
        if (auto* box = qobject_cast<TFrmComMsg*>(modal)) text = box->m_lblInfo->text();
        if (auto* error = qobject_cast<TFrmErrorMsg*>(modal)) text = error->m_lblInfo->text();
        if (auto* plain = qobject_cast<QMessageBox*>(modal)) text = plain->text();
        std::fprintf(stderr, "qnsnapshots: answered %s: %s\n", modal->metaObject()->className(), text.toUtf8().constData());
        modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    bool paused_ = false;
};

DialogAnswerer* gAnswerer = nullptr;

// A command's standard output; "" when it cannot run.
QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int Number(const QString& text, const QString& label) {
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : INT_MIN;
}

class Snapshots {
public:
    explicit Snapshots(QString folder)
        : folder_(std::move(folder)), onX_(QGuiApplication::platformName() == QStringLiteral("xcb")) {}

    // Shows the window (when it is not shown yet), lets it settle and writes
    // it; on X with its frame, which must lie on the screen.
    void Take(QWidget& window, const char* name) {
        if (!window.isVisible()) window.show();
        Settle(window);
        if (!onX_) {
            Save(window.grab(), name);
            return;
        }
        CheckFrame(window, name);
        const qreal ratio = window.screen()->devicePixelRatio();
        const QRect frame(qRound(lastFrame_.x() / ratio), qRound(lastFrame_.y() / ratio),
                          qRound(lastFrame_.width() / ratio), qRound(lastFrame_.height() / ratio));
        Save(window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), name);
    }

    // The whole screen, for states where several windows show together.
    void TakeScreen(const char* name) {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        QScreen* screen = QGuiApplication::primaryScreen();
        Save(onX_ ? screen->grabWindow(0) : QPixmap(), name);
    }

    // Runs `open`, which shows a modal dialog; `onModal` gets the dialog
    // once it is up and closes it.
    void WithModal(const std::function<void()>& open, const std::function<void(QWidget&)>& onModal) {
        bool seen = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (seen || modal == nullptr || !modal->isVisible()) return;
            seen = true;
            onModal(*modal);
            modal->close();
        });
        look.start();
        if (gAnswerer != nullptr) gAnswerer->Pause(true);
        open();
        if (gAnswerer != nullptr) gAnswerer->Pause(false);
        look.stop();
        Expect(seen, "the dialog did not show");
    }

    bool OnX() const { return onX_; }

    void Expect(bool condition, const std::string& what) {
        if (!condition) Fail(what);
    }

    int Result() const { return failures_ == 0 ? 0 : 1; }

    // Events until the window manager framed the window and the window
    // settled on the screen (bounded: a window that never does is reported).
    void Settle(QWidget& window) const {
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents();
            QThread::msleep(10);
        } while (onX_ && window.isVisible() && window.frameGeometry() == window.geometry() && waited.elapsed() < 5000);
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
    }

private:
    // The frame as the X server has it: the client's place from xwininfo,
    // widened by the frame extents the window manager announces.
    // The window manager applies a place a little later than it is asked
    // for: the frame is read again (events running) until it lies on the
    // screen, for at most 10 s.
    void CheckFrame(const QWidget& window, const char* name) {
        QElapsedTimer waited;
        waited.start();
        while (!ReadFrame(window, name, false) && waited.elapsed() < 10000) {
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
        }
        // Where it stays once the window painted there: what is checked and drawn.
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        ReadFrame(window, name, true);
    }

    // True when the frame lies on the screen; with `report` it is printed and
    // any fault counted.
    bool ReadFrame(const QWidget& window, const char* name, bool report) {
        const QString id = QString::number(window.winId());
        const QString info = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const QString root = Output(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
        const QString extents =
            Output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        const QRegularExpressionMatch sides =
            QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
        const int x = Number(info, QStringLiteral("Absolute upper-left X"));
        const int y = Number(info, QStringLiteral("Absolute upper-left Y"));
        const int width = Number(info, QStringLiteral("Width"));
        const int height = Number(info, QStringLiteral("Height"));
        const int screenWidth = Number(root, QStringLiteral("Width"));
        const int screenHeight = Number(root, QStringLiteral("Height"));
        if (x == INT_MIN || y == INT_MIN || width == INT_MIN || screenWidth == INT_MIN || !sides.hasMatch()) {
            if (report) Fail(std::string(name) + ": no frame geometry from xwininfo/xprop");
            return false;
        }
        const int left = sides.captured(1).toInt();
        const int right = sides.captured(2).toInt();
        const int top = sides.captured(3).toInt();
        const int bottom = sides.captured(4).toInt();
        const int frameX = x - left;
        const int frameY = y - top;
        const int frameWidth = width + left + right;
        const int frameHeight = height + top + bottom;
        lastFrame_ = QRect(frameX, frameY, frameWidth, frameHeight);
        const bool onScreen = top > 0 && frameX >= 0 && frameY >= 0 && frameX + frameWidth <= screenWidth &&
                              frameY + frameHeight <= screenHeight;
        if (!report) return onScreen;
        std::printf("frame %s %d %d %d %d on %dx%d\n", name, frameX, frameY, frameWidth, frameHeight, screenWidth,
                    screenHeight);
        Expect(top > 0, std::string(name) + ": no title bar");
        Expect(onScreen || top == 0, std::string(name) + ": the frame leaves the screen");
        return onScreen;
    }

    void Save(const QPixmap& picture, const char* name) {
        const QString path = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path)) Fail(std::string("cannot write ") + path.toStdString());
    }

    void Fail(const std::string& what) {
        std::fprintf(stderr, "qnsnapshots: %s\n", what.c_str());
        ++failures_;
    }

    QString folder_;
    bool onX_;
    QRect lastFrame_;  // device pixels, from xwininfo
    int failures_ = 0;
};

bool HasPicture(const QLabel* label) { return label != nullptr && !label->pixmap().isNull(); }

void Type(QWidget* control, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(control, &release);
    }
}

void Leave(QWidget* control) {
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(control, &leave);
}

void SignOnWindows(Snapshots& shots, TfrmQnMain& main, TQnMainServices& services) {
    TfrmUserLogin signOn(&main, services.UsbKeyHelper());
    signOn.show();
    signOn.m_tmrInit->stop();  // no bank channel: the lists are filled by hand
    signOn.m_cbxCert->AddItem(QStringLiteral("1"), QStringLiteral("CN=operator,OU=财务部"));
    signOn.m_cbxCert->setCurrentIndex(0);
    signOn.m_cbxCust->AddItem(QStringLiteral("C1"), QStringLiteral("示例贸易有限公司:（单一客户）"));
    signOn.m_cbxCust->setCurrentIndex(0);
    signOn.m_edUserName->setText(QStringLiteral("operator"));
    Type(signOn.m_passGuard, QStringLiteral("Abc123"));
    shots.Take(signOn, "signon");

    TfrmChangePassword password(&main);
    password.show();
    Type(password.m_oldPassGuard, QStringLiteral("Old123"));
    Leave(password.m_oldPassGuard);
    Type(password.m_newPassGuard, QStringLiteral("abcdefg"));
    Leave(password.m_newPassGuard);
    Type(password.m_againPassGuard, QStringLiteral("Abc123"));
    Leave(password.m_againPassGuard);
    shots.Expect(password.m_lbNewPswdFlag1->isVisible() && password.m_lbNewPswdFlag2->isVisible(),
                 "the strength marks do not show");
    shots.Take(password, "password-change");

    TCertManageForm certificate(&main, services.ProgramFolder());
    certificate.show();
    certificate.m_tmrInit->stop();
    shots.Take(certificate, "certificate");
}

void SettingsPages(Snapshots& shots, TfrmQnMain& main) {
    TfrmQnSystemInfo settings(&main);
    settings.show();
    for (int page = 0; page < settings.m_pgcSetting->count(); ++page) {
        settings.m_pgcSetting->setCurrentIndex(page);
        shots.Take(settings, ("settings-" + std::to_string(page + 1)).c_str());
    }
    // The listener over HTTPS: the key and certificate files show.
    settings.m_pgcSetting->setCurrentIndex(0);
    settings.m_rbHttps->click();
    shots.Take(settings, "settings-https");
}

void NetworkCheck(Snapshots& shots, TfrmQnMain& main) {
    // The staged server is most likely not running: the check says so quickly.
    auto http = std::make_unique<TQnHttp>();
    http->SetTimeouts(2000, 4000);
    TfrmQnNetInfo check(&main, GetNetworkInformation, std::move(http));
    shots.Take(check, "network-check");
}

void About(Snapshots& shots, TfrmQnMain& main) {
    TFrmAbout about(&main);
    shots.Take(about, "about");
    shots.Expect(HasPicture(about.m_imgabout) && HasPicture(about.m_imgbank) && HasPicture(about.m_imgQendo),
                 "the about box misses a picture");
}

void Dialogs(Snapshots& shots, TfrmQnMain& main) {
    const struct {
        int kind;
        const char* text;
        const char* name;
    } boxes[] = {
        {TFrmComMsg::Information, "证书下载成功", "message-information"},
        {TFrmComMsg::Warning, "请先下载证书再登录，如已下载证书，请联系客户经理进行处理", "message-warning"},
        {TFrmComMsg::Question, "UI60051", "message-question"},
    };
    for (const auto& box : boxes) {
        TFrmComMsg dialog(&main);
        dialog.SetText(box.text);
        dialog.SetKind(box.kind);
        shots.Take(dialog, box.name);
    }

    // The error dialog as the program shows it.
    shots.WithModal([&main] { ShowErrorMessage("ED11103: 通讯初始化失败\r\nED00067: 密码错误", &main); },
                    [&shots](QWidget& dialog) {
                        auto& error = dynamic_cast<TFrmErrorMsg&>(dialog);
                        shots.Take(error, "error");
                        shots.Expect(HasPicture(error.m_img), "the error dialog misses its picture");
                        error.m_btnDetailClick();
                        shots.Take(error, "error-detail");
                    });
}

// The bank ended the session: without a notification area the window comes
// back with the dialog; with one the window stays in the tray and the
// dialog comes alone.
void SessionEnded(Snapshots& shots, TfrmQnMain& main) {
    for (const bool tray : {false, true}) {
        SetTrayAvailabilityCheck([tray] { return tray; });
        main.SetLoginMenuState(true);
        main.ShowLoginStatus();
        if (tray) {
            main.hide();
            main.m_trayIcon->show();
        } else {
            main.showMinimized();
        }
        const char* name = tray ? "session-ended-tray" : "session-ended-no-tray";
        shots.WithModal([&main] { main.EnterSignedOffState("ED00064\r\nbank session expired"); },
                        [&shots, name](QWidget& dialog) {
                            shots.Take(dialog, name);
                            shots.TakeScreen((std::string(name) + "-screen").c_str());
                        });
        shots.Expect(!main.SignedOn(), "the ended session left the window signed on");
    }
    SetTrayAvailabilityCheck({});
    main.m_trayIcon->hide();
    main.showNormal();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: <stage>/Bin/qnsnapshots <output dir>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TQnApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QnServer"));
    const QString output = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "qnsnapshots: cannot make %s\n", argv[1]);
        return 1;
    }
    Snapshots shots(output);
    DialogAnswerer answerer;
    gAnswerer = &answerer;

    StagedServices services;
    NoWindows windows;
    {
        TfrmQnMain main(services, windows);
        if (!main.FormCreate()) {
            std::fprintf(stderr, "qnsnapshots: the start-up failed\n");
            return 1;
        }
        // On X the window keeps the size the start-up gave it for the screen.
        if (!shots.OnX()) main.resize(1000, 640);
        shots.Take(main, "main");
        shots.Expect(HasPicture(main.m_imgMain), "the main window misses its picture");
        if (shots.OnX()) {
            // Pushed half off the screen, minimised and restored: it comes back whole.
            main.move(-400, -200);
            shots.Settle(main);
            main.showMinimized();
            shots.Settle(main);
            main.showNormal();
            shots.Take(main, "main-restored");
        }
        main.SetLoginMenuState(true);
        main.ShowLoginStatus();
        shots.Take(main, "main-signed-on");

        SignOnWindows(shots, main, services);
        SettingsPages(shots, main);
        NetworkCheck(shots, main);
        About(shots, main);
        Dialogs(shots, main);
        SessionEnded(shots, main);
        main.SetLoginMenuState(false);
        services.listenerActive = false;
        main.ShowListenerState();
        shots.Take(main, "main-listener-off");
    }
    return shots.Result();
}
