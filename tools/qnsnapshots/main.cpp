// qnsnapshots: opens every window of the program offscreen and writes a PNG
// of each window and state, for review:
//   <stage>/Bin/qnsnapshots <output dir>
// It runs as the program does, from the Bin folder of a staged tree (the
// test copies it into a scratch copy of the tree): the start-up of the main
// window loads the core library, the components, the settings, the texts
// and the skin of that tree. The listener is never started and no bank is
// asked. Dialogs the start-up raises are answered and listed. Exits 1 when
// the start-up fails, a window could not be drawn or written, or a picture
// is missing.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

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
#include "server/forms/Qnnetcheck.h"
#include "server/forms/Qnsetconfig.h"
#include "server/forms/Qnuserlogin.h"
#include "components/zrx/zrx_combo_box.h"

namespace {

// The program's back end, without a listener.
class StagedServices : public TQnMainBackend {
public:
    bool PortIsFree(int) override { return true; }
    void ActivateListener() override {}
    bool ListenerActive() const override { return true; }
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

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == last_.data() || !modal->isVisible()) return;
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
};

class Snapshots {
public:
    explicit Snapshots(QString folder) : folder_(std::move(folder)) {}

    // Shows the window (when it is not shown yet), lets it settle and writes it.
    void Take(QWidget& window, const char* name) {
        if (!window.isVisible()) window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString path = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!window.grab().save(path)) Fail(std::string("cannot write ") + path.toStdString());
    }

    void Expect(bool condition, const std::string& what) {
        if (!condition) Fail(what);
    }

    int Result() const { return failures_ == 0 ? 0 : 1; }

private:
    void Fail(const std::string& what) {
        std::fprintf(stderr, "qnsnapshots: %s\n", what.c_str());
        ++failures_;
    }

    QString folder_;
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

    TFrmErrorMsg error(&main);
    error.m_lblInfo->setText(QStringLiteral("ED00067 密码错误"));
    error.m_memo->appendPlainText(QStringLiteral("ED11103 通讯初始化失败\r\nED00067 密码错误"));
    shots.Take(error, "error");
    shots.Expect(HasPicture(error.m_img), "the error dialog misses its picture");
    error.m_btnDetailClick();
    shots.Take(error, "error-detail");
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

    StagedServices services;
    NoWindows windows;
    {
        TfrmQnMain main(services, windows);
        if (!main.FormCreate()) {
            std::fprintf(stderr, "qnsnapshots: the start-up failed\n");
            return 1;
        }
        main.resize(1000, 640);
        shots.Take(main, "main");
        shots.Expect(HasPicture(main.m_imgMain), "the main window misses its picture");
        main.SetLoginMenuState(true);
        main.ShowLoginStatus();
        shots.Take(main, "main-signed-on");

        SignOnWindows(shots, main, services);
        SettingsPages(shots, main);
        NetworkCheck(shots, main);
        About(shots, main);
        Dialogs(shots, main);
        main.SetLoginMenuState(false);
    }
    return shots.Result();
}
