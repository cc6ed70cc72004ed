/*
 * Puts three password controls in the places of three hidden edits, rates each entry when the
 * focus leaves it, and changes the password through an action shared by the OK button and the
 * popup menu. Carrying out the change needs a fixed order: the channel is initialised, its crypto
 * mode is given to all three controls, the randoms are exchanged, and only then are the encrypted
 * texts read and compared. A refused entry or a failed change leaves the window open; success ends
 * it with Accepted.
 */
#include "server/forms/Qnchangepwd.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "ebank/exception.h"
#include "ebank/main/base64.h"
#include "ebank/main/conversions.h"
#include "ebank/string_vector.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "platform/thread_info.h"
#include "server/Qncom.h"
#include "server/controls/detecter.h"
#include "server/controls/init_tool.h"
#include "server/controls/passguard.h"
#include "server/controls/text_edit.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qnpassguardsupport.h"
#include "server/forms/Qnwindowsupport.h"
#include "ui_Qnchangepwd.h"

namespace {

constexpr char kPasswordChanged[] = "登录密码修改成功，请重新登录银企直联！";
// The x position every strength mark is moved to, whatever place the form gave it.
constexpr int kMarkLeft = 279;

// How a strength mark looks for one rating: the code of its text, its background colour and its
// width in pixels. The width works as a bar, 120 for an entry that meets the rules and 30 for a
// weak one.
struct StrengthLook {
    const char* code;
    QColor colour;
    int width;
};

const StrengthLook kMeetsRules{"UI64110", QColor(68, 141, 9), 120};
const StrengthLook kWeak{"UI64107", QColor(255, 84, 50), 30};

// The complexity pattern of a new password: Base64 in the configuration.
QString ComplexityPattern() {
    return QString::fromStdString(ebank::Base64Decode(SysConfigSetting("Check", "RegularExpression")));
}

}  // namespace

TfrmChangePassword::TfrmChangePassword(QWidget* owner)
    : TBaseForm(owner), ui_(std::make_unique<Ui::frmChangePassword>()) {
    ui_->setupUi(this);
    m_pctlModify = ui_->m_pctlModify;
    m_tshtPswd = ui_->m_tshtPswd;
    m_lbOldPswd = ui_->m_lbOldPswd;
    m_lbNewPswd = ui_->m_lbNewPswd;
    m_lbNewPswdAgain = ui_->m_lbNewPswdAgain;
    m_lbPswdTip = ui_->m_lbPswdTip;
    m_lbPswdTip2 = ui_->m_lbPswdTip2;
    m_lbAsterisk1 = ui_->m_lbAsterisk1;
    m_lbAsterisk2 = ui_->m_lbAsterisk2;
    m_lbAsterisk3 = ui_->m_lbAsterisk3;
    m_lbOldPswdFlag = ui_->m_lbOldPswdFlag;
    m_lbNewPswdFlag1 = ui_->m_lbNewPswdFlag1;
    m_lbNewPswdFlag2 = ui_->m_lbNewPswdFlag2;
    m_edOldPswd = ui_->m_edOldPswd;
    m_edNewPswd = ui_->m_edNewPswd;
    m_edNewPswdAgain = ui_->m_edNewPswdAgain;
    m_Init_Tool_GD = ui_->m_Init_Tool_GD;
    m_Init_Tool_FT = ui_->m_Init_Tool_FT;
    m_btnOK = ui_->m_btnOK;
    m_btnCancel = ui_->m_btnCancel;
    m_actOK = ui_->m_actOK;
    m_actCancel = ui_->m_actCancel;
    m_Detecter = new TDetecter(this);
    setFixedSize(size());
    // The marks stay hidden until a first rating. Their size is pinned here, and ShowStrength
    // later changes only the width, so the height remains that of the form.
    for (QLabel* mark : {m_lbOldPswdFlag, m_lbNewPswdFlag1, m_lbNewPswdFlag2}) {
        mark->setVisible(false);
        mark->setFixedSize(mark->size());
    }

    // The buttons and the popup menu run the two actions.
    m_pmuCustomerPswd = new QMenu(this);
    m_pmuCustomerPswd->addAction(m_actOK);
    m_pmuCustomerPswd->addAction(m_actCancel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in window coordinates, while popup expects screen coordinates,
    // hence the mapping.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_pmuCustomerPswd->popup(mapToGlobal(at)); });
    connect(m_btnOK, &QPushButton::clicked, m_actOK, &QAction::trigger);
    connect(m_btnCancel, &QPushButton::clicked, m_actCancel, &QAction::trigger);
    // Actions do not pass their state on to buttons that are merely connected to them. These two
    // connections do it, so disabling m_actOK during a change greys the OK button along with the
    // menu entry.
    connect(m_actOK, &QAction::changed, this, [this] { m_btnOK->setEnabled(m_actOK->isEnabled()); });
    connect(m_actCancel, &QAction::changed, this, [this] { m_btnCancel->setEnabled(m_actCancel->isEnabled()); });

    connect(m_actOK, &QAction::triggered, this, Guarded(this, &TfrmChangePassword::m_actOKExecute));
    connect(m_actCancel, &QAction::triggered, this, Guarded(this, &TfrmChangePassword::m_actCancelExecute));

    FinishConstruction();
    // The three pointers are null until this call, so the OnExit connections must follow it.
    // SetCaptions, run by FinishConstruction just before, touches none of the password controls.
    CreatePassGuards();
    connect(m_oldPassGuard, &TPassGuard::OnExit, this, Guarded(this, &TfrmChangePassword::OnOldPswdExit));
    connect(m_newPassGuard, &TPassGuard::OnExit, this, Guarded(this, &TfrmChangePassword::OnNewPswd1Exit));
    connect(m_againPassGuard, &TPassGuard::OnExit, this, Guarded(this, &TfrmChangePassword::OnNewPswd2Exit));
}

TfrmChangePassword::~TfrmChangePassword() = default;

void TfrmChangePassword::SetCaptions() {
    setWindowTitle(Translate(QStringLiteral("UI64000")));
    m_lbOldPswd->setText(Translate(QStringLiteral("UI64003")));
    m_lbNewPswd->setText(Translate(QStringLiteral("UI64004")));
    m_lbNewPswdAgain->setText(Translate(QStringLiteral("UI64005")));
    m_btnOK->setText(Translate(QStringLiteral("UI64011")));
    m_btnCancel->setText(Translate(QStringLiteral("UI64012")));
    m_lbPswdTip->setText(Translate(QStringLiteral("UI64115")));
    m_lbPswdTip2->setText(Translate(QStringLiteral("UI64116")));
    m_pctlModify->setTabText(m_pctlModify->indexOf(m_tshtPswd), Translate(QStringLiteral("UI64001")));
}

void TfrmChangePassword::CreatePassGuards() {
    // The two arrays run in parallel: the edit at an index lends its geometry to the control
    // stored through the pointer at the same index. A new entry must be added to both at the same
    // position.
    TTextEdit* const edits[] = {m_edOldPswd, m_edNewPswd, m_edNewPswdAgain};
    TPassGuard** const controls[] = {&m_oldPassGuard, &m_newPassGuard, &m_againPassGuard};
    for (TTextEdit* edit : edits) edit->setVisible(false);
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        auto* control = new TPassGuard(this);
        ConfigurePassGuard(*control);
        // Changing the parent hides a widget and resets its position, so the geometry and the
        // visibility have to be set after this step, not before.
        control->setParent(m_tshtPswd);
        control->setGeometry(edits[i]->geometry());
        control->setVisible(true);
        // Chains the focus from old to new to confirmation; the call after the loop continues the
        // chain to the OK button.
        if (previous != nullptr) setTabOrder(previous, control);
        control->ClearSeCtrl();
        *controls[i] = control;
        previous = control;
    }
    setTabOrder(previous, m_btnOK);
}

void TfrmChangePassword::ConfigurePassGuard(TPassGuard& control) {
    ConfigurePassGuardBase(control);
    control.set_ComplexityPattern(ComplexityPattern());
}

void TfrmChangePassword::AfterShow() {
    TBaseForm::AfterShow();
    ClearEdits(true);
    // The OK action does nothing unless this page is in front, so each showing brings it back.
    m_pctlModify->setCurrentWidget(m_tshtPswd);
    m_Init_Tool_FT->setVisible(false);
    m_Init_Tool_GD->setVisible(false);
}

void TfrmChangePassword::ClearEdits(bool withOld) {
    m_edNewPswd->SetText(QString());
    m_edNewPswdAgain->SetText(QString());
    if (withOld) m_edOldPswd->SetText(QString());
}

void TfrmChangePassword::m_actOKExecute() {
    if (m_pctlModify->currentWidget() == m_tshtPswd) DoChangePassword();
}

void TfrmChangePassword::m_actCancelExecute() { close(); }

void TfrmChangePassword::OnOldPswdExit() { ShowStrength(*m_oldPassGuard, *m_lbOldPswdFlag); }

void TfrmChangePassword::OnNewPswd1Exit() { ShowStrength(*m_newPassGuard, *m_lbNewPswdFlag1); }

void TfrmChangePassword::OnNewPswd2Exit() { ShowStrength(*m_againPassGuard, *m_lbNewPswdFlag2); }

void TfrmChangePassword::ShowStrength(const TPassGuard& control, QLabel& mark) {
    const std::int32_t flag = ebank::StringToLong(control.ComplexityFlag().toStdString());
    const std::int32_t length = ebank::StringToLong(control.TypedLength().toStdString());
    // Nothing typed means nothing to rate, so a mark from an earlier entry disappears when the
    // field is emptied.
    if (length == 0) {
        mark.setVisible(false);
        return;
    }
    mark.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The left edge is fixed and the width varies, so the bar grows to the right: from 279 it
    // reaches 399 when the rules are met and 309 when the entry is weak.
    mark.move(kMarkLeft, mark.y());
    mark.setVisible(true);
    // For a flag other than 0 or 1 the text, colour and width stay as they were.
    if (flag != 0 && flag != 1) return;
    const StrengthLook& look = flag == 0 ? kMeetsRules : kWeak;
    mark.setText(Translate(QString::fromLatin1(look.code)));
    QPalette palette = mark.palette();
    palette.setColor(QPalette::Window, look.colour);
    mark.setPalette(palette);
    // A skin makes labels transparent; the mark's own sheet keeps its colour.
    mark.setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(look.colour.name()));
    mark.setFixedWidth(look.width);
}

void TfrmChangePassword::SetPassGuardMode(TPassGuard& control, int mode) {
    control.set_CryptoMode(QString::number(mode));
}

void TfrmChangePassword::DoChangePassword() {
    Log("通讯库及密码控件初始化...", "");
    TQnCom& com = QnCom();
    com.InitCom(gLoginMachineInfo);
    SafeComIntf& channel = SafeCom();
    channel.InitThread(platform::CurrentThreadId());
    const int mode = channel.GetCryptoMode();
    // All three controls need the same mode, since their encrypted texts are compared with each
    // other below.
    for (TPassGuard* control : {m_oldPassGuard, m_newPassGuard, m_againPassGuard}) SetPassGuardMode(*control, mode);
    ExchangePassGuardRandom(*m_oldPassGuard);

    const std::string oldText = m_oldPassGuard->EncryptedText().toStdString();
    const std::string newText = m_newPassGuard->EncryptedText().toStdString();
    const std::string againText = m_againPassGuard->EncryptedText().toStdString();
    const std::int32_t length = ebank::StringToLong(m_oldPassGuard->TypedLength().toStdString());
    // The texts of one exchange are equal exactly when the passwords are.
    const char* refusal = nullptr;
    // The first matching test picks the message. An old password of 5 characters is refused and
    // one of 6 passes; the length of the new one is not tested here, only its complexity flag,
    // which must be exactly "0".
    if (length <= 5) {
        refusal = "UI64118";
    } else if (oldText == newText) {
        refusal = "UI64112";
    } else if (newText != againText) {
        refusal = "UI64102";
    } else if (m_newPassGuard->ComplexityFlag() != QLatin1String("0")) {
        refusal = "UI64117";
    }
    if (refusal != nullptr) {
        ShowInfoMessage(Translate(std::string(refusal)));
        return;
    }

    // Keeps a second change from being started while this one runs. The steps above can throw
    // before this point, and OK is then still enabled. Success enables it again before closing; a
    // false result or a caught failure reaches the last line of the method.
    m_actOK->setEnabled(false);
    try {
        if (com.ChangePassword(oldText, newText)) {
            ShowWarningMessage(kPasswordChanged);
            m_actOK->setEnabled(true);
            done(QDialog::Accepted);
            return;
        }
    } catch (const ebank::TException& failure) {
        // Splits the joined failure text again to show its first item only: "A\r\nB" leads to the
        // text for "A". The empty check matters because front() on an empty vector is undefined.
        const ebank::StringVector items(failure.Message("\r\n", false), "\r\n", true);
        ShowErrorText(ErrorTextOf(items.empty() ? std::string() : items.front()));
    }
    m_actOK->setEnabled(true);
}
