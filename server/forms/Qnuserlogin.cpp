#include "server/forms/Qnuserlogin.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "components/zrx/zrx_combo_box.h"
#include "components/zrx/zrx_panel.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/main/conversions.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "server/Qncom.h"
#include "server/Qnsettings.h"
#include "server/Qnutil_main.h"
#include "server/Cloudcertpair.h"
#include "server/Usbkeyhelper.h"
#include "server/controls/detecter.h"
#include "server/controls/passguard.h"
#include "server/controls/text_edit.h"
#include "server/forms/Qncertnotice.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qnpassguardsupport.h"
#include "server/forms/Qnwindowsupport.h"
#include "ui_Qnuserlogin.h"

namespace {

constexpr int kCertLoginTimerMs = 10;
constexpr int kKeyPollMs = 500;
// A typed subject is looked up once typing pauses, not at every key.
constexpr int kTypingPauseMs = 400;
constexpr char kChooseCertificate[] = "请选择一个有效的证书及客户";
constexpr char kCustomersFailed[] = "根据DN获取客户及用户出错";
constexpr char kSingleCustomer[] = "（单一客户）";
constexpr char kGroupCustomer[] = "（集团客户）";
constexpr char kInputPattern[] = "[\\s\\S]*";

// The certificate rows as the log may show them: the index holds the
// private key, so it is masked.
std::string LoggedCertList(const ebank::List& certificates) {
    ebank::List logged;
    for (std::size_t i = 0; i < certificates.GetRowCount(); ++i) {
        // This is a copy of the row, so masking it leaves the real CertIndex in the caller's list,
        // where LookUpCustomers still needs it.
        ebank::Row row = certificates.GetRow(i);
        if (row.HasField("CertIndex")) row.SetField(ebank::Field("CertIndex", "******"));
        logged.AddRow(row);
    }
    return logged.ToString();
}

// The organisation of the bank's certificates, a setting of the installation.
std::string CertificateOrganisation() { return SysConfigSetting("User", "CertOrganization"); }

}  // namespace

// Take a box 200 wide with 12 items of which 8 show: the limit is 178, so a widest item of 180
// gives 272 and one of 150 gives 242. With 5 items all of them show and the limit is 200: a widest
// item of 210 gives 280, one of 180 gives 220.
int DropDownWidth(int boxWidth, int widestItem, int itemCount, int dropDownCount) {
    if (dropDownCount < itemCount) return widestItem > boxWidth - 22 ? widestItem + 92 : boxWidth + 42;
    return widestItem > boxWidth ? widestItem + 70 : boxWidth + 20;
}

void SetDropDownWidth(TZRXCustomComboBox& box) {
    box.SetDroppedWidth(DropDownWidth(box.width(), box.WidestItemWidth(), box.count(), box.maxVisibleItems()));
}

TfrmUserLogin::TfrmUserLogin(QWidget* owner, TUsbKeyHelper* usbKeyHelper)
    : TBaseForm(owner), ui_(std::make_unique<Ui::frmUserLogin>()), m_usbKeyHelper(usbKeyHelper) {
    ui_->setupUi(this);
    gbxLoginInfo = ui_->gbxLoginInfo;
    m_lbCert = ui_->m_lbCert;
    Label1 = ui_->Label1;
    m_cbxCert = ui_->m_cbxCert;
    m_cbxCust = ui_->m_cbxCust;
    bsSkinPanel1 = ui_->bsSkinPanel1;
    m_lblUserName = ui_->m_lblUserName;
    m_lblLoginPasswd = ui_->m_lblLoginPasswd;
    m_edLoginPasswd = ui_->m_edLoginPasswd;
    m_edUserName = ui_->m_edUserName;
    m_btnRefreshHKey = ui_->m_btnRefreshHKey;
    m_btnLogin = ui_->m_btnLogin;
    m_btnClose = ui_->m_btnClose;
    m_btnRefreshHKey->setVisible(false);
    setFixedSize(size());

    // The key counts as present while the files of the cloud certificate are there.
    m_Detecter = new TDetecter(this);
    m_Detecter->SetWatchedPaths(CloudCertificateWatchedFiles(GetExeFolder()));
    m_tmrInit = new QTimer(this);
    m_tmrInit->setSingleShot(true);
    m_tmrInit->setInterval(100);
    m_tmrSubject = new QTimer(this);
    m_tmrSubject->setSingleShot(true);
    m_tmrSubject->setInterval(kTypingPauseMs);

    FinishConstruction();
    CreatePassGuard();

    const bool certLogin = CertLoginMode();
    m_cbxCert->setEditable(!certLogin);
    m_cbxCust->setEditable(false);
    if (certLogin) m_tmrInit->setInterval(kCertLoginTimerMs);

    connect(m_tmrInit, &QTimer::timeout, this, Guarded(this, &TfrmUserLogin::m_tmrInitTimer));
    connect(m_btnRefreshHKey, &QPushButton::clicked, this, Guarded(this, &TfrmUserLogin::m_btnRefreshHKeyClick));
    connect(m_btnLogin, &QPushButton::clicked, this, Guarded(this, &TfrmUserLogin::m_btnLoginClick));
    connect(m_btnClose, &QPushButton::clicked, this, Guarded(this, &TfrmUserLogin::m_btnCloseClick));
    connect(m_cbxCert, &QComboBox::activated, this, Guarded(this, &TfrmUserLogin::m_cbxCertChange));
    if (m_cbxCert->lineEdit() != nullptr) {
        connect(m_cbxCert->lineEdit(), &QLineEdit::textEdited, this, Guarded(this, &TfrmUserLogin::SubjectEdited));
    }
    connect(m_tmrSubject, &QTimer::timeout, this, Guarded(this, &TfrmUserLogin::LookUpCustomers));
    connect(m_cbxCust, &QComboBox::activated, this, Guarded(this, &TfrmUserLogin::m_cbxCustChange));
    connect(m_Detecter, &TDetecter::OnPlugIn, this, Guarded(this, &TfrmUserLogin::m_DetecterPlugIn));
    connect(m_Detecter, &TDetecter::OnPullOut, this, Guarded(this, &TfrmUserLogin::m_DetecterPullOut));
}

TfrmUserLogin::~TfrmUserLogin() = default;

// The comparison is exact: a value such as "y" or "N" selects the typed-subject mode.
bool TfrmUserLogin::CertLoginMode() { return gCoreConfigRow.GetField("CertLogin").GetValue() == "Y"; }

void TfrmUserLogin::SetCaptions() {
    setWindowTitle(Translate(QStringLiteral("UI63000")));
    m_lblUserName->setText(Translate(QStringLiteral("UI63001")));
    m_lblLoginPasswd->setText(Translate(QStringLiteral("UI63002")));
    m_btnLogin->setText(Translate(QStringLiteral("UI63012")));
    m_btnClose->setText(Translate(QStringLiteral("UI63013")));
    gbxLoginInfo->setTitle(Translate(QStringLiteral("UI63020")));
}

void TfrmUserLogin::CreatePassGuard() {
    m_edLoginPasswd->setVisible(false);
    m_passGuard = new TPassGuard(this);
    ConfigurePassGuard();
    // Qt hides a widget when its parent changes and measures its geometry from the new parent, so
    // position and visibility are set after this call. The plain edit stays hidden and only lends
    // its place.
    m_passGuard->setParent(bsSkinPanel1);
    m_passGuard->setGeometry(m_edLoginPasswd->geometry());
    m_passGuard->setVisible(true);
    setTabOrder(m_edUserName, m_passGuard);
    setTabOrder(m_passGuard, m_btnLogin);
}

void TfrmUserLogin::ConfigurePassGuard() {
    ConfigurePassGuardBase(*m_passGuard);
    m_passGuard->set_InputPattern(QString::fromLatin1(kInputPattern));
}

void TfrmUserLogin::AfterShow() {
    const std::string dayFile = MainLogFileName(LocalLogTime());
    if (!(gLogFileName == dayFile)) gLogFileName = dayFile;
    // The start-up work waits for the timer, so it runs from the event loop after this method has
    // returned and not while the window is still being shown.
    m_tmrInit->start();
}

std::string TfrmUserLogin::GetMachineInfo() const { return ::GetMachineInfo(*m_passGuard); }

// Fills gMachineInfo, which the login handler reads later. When the channel cannot be opened,
// StartBankChannel has already shown the failure and the watcher is not started; in typed-subject
// mode it is not needed either.
void TfrmUserLogin::m_tmrInitTimer() {
    m_tmrInit->stop();
    gMachineInfo = GetMachineInfo();
    if (!StartBankChannel(gMachineInfo) || !CertLoginMode()) return;
    m_Detecter->set_MonitorUsbkey(1);
    m_Detecter->set_TimerFrequency(kKeyPollMs);
    // An organisation "Bank" gives the filter "O=Bank|C=CN"; a setting that cannot be read comes
    // back empty and gives "O=|C=CN".
    m_Detecter->set_CertificateFilter(QString::fromStdString("O=" + CertificateOrganisation() + "|C=CN"));
    // Loads the list at once instead of waiting for the watcher's first event.
    m_DetecterPlugIn();
}

void TfrmUserLogin::m_DetecterPlugIn() { m_btnRefreshHKeyClick(); }

// Removal runs the same reload as insertion. It starts by emptying the list and the box, so rows
// from before the event do not survive.
void TfrmUserLogin::m_DetecterPullOut() { m_DetecterPlugIn(); }

void TfrmUserLogin::m_btnRefreshHKeyClick() {
    m_certList.Clear();
    m_cbxCert->ClearAll();
    if (m_usbKeyHelper != nullptr) {
        m_usbKeyHelper->EnableCloudCertificate();
        std::string refusal;
        m_usbKeyHelper->AddCloudCertificate(m_certList, &refusal);
        if (!refusal.empty()) ShowFailure(ebank::TException(refusal), this);
    }
    Log("文件证书返回结果为:", LoggedCertList(m_certList));

    ebank::Row names;
    for (std::size_t i = 0; i < m_certList.GetRowCount(); ++i) {
        const ebank::Row& certificate = m_certList.GetRowRefConst(i);
        names.SetField(ebank::Field(certificate.GetField("ID").GetValue(), certificate.GetField("CN").GetValue()));
    }
    if (m_certList.GetRowCount() > 0) {
        m_cbxCert->Init(names);
        m_cbxCert->setCurrentIndex(0);
    }
    SetDropDownWidth(*m_cbxCert);
    m_cbxCertChange();
}

// Clears the two globals together with the members, so nothing of the former certificate is left
// when the next lookup finds no match.
void TfrmUserLogin::ClearCustomerChoice() {
    m_edUserName->clear();
    m_cbxCust->ClearAll();
    m_custNo.clear();
    m_custId.clear();
    m_custList.Clear();
    gCspCode.clear();
    gCertIndex.clear();
}

void TfrmUserLogin::SubjectEdited() {
    // The customers of the text before the key are no longer offered; only
    // the latest text is asked for, once typing pauses.
    ClearCustomerChoice();
    m_passGuard->ClearSeCtrl();
    // Starting a running timer begins its 400 ms again: three keys typed 100 ms apart cause one
    // lookup, 400 ms after the third.
    m_tmrSubject->start();
}

void TfrmUserLogin::m_cbxCertChange() {
    // Cleared here and not in LookUpCustomers, since the login handler also calls that method and
    // would lose the password just typed.
    m_passGuard->ClearSeCtrl();
    LookUpCustomers();
}

void TfrmUserLogin::LookUpCustomers() {
    // A lookup started by the login button or a list choice replaces the one still waiting, so the
    // same text is not asked for twice.
    m_tmrSubject->stop();
    ClearCustomerChoice();

    std::string dn;
    if (!CertLoginMode()) {
        dn = m_cbxCert->currentText().toStdString();
    } else {
        // The first row with the box's key supplies the globals and the subject. Without a match
        // the subject stays empty and no request is sent.
        const std::string key = m_cbxCert->GetKey().toStdString();
        for (std::size_t i = 0; i < m_certList.GetRowCount(); ++i) {
            const ebank::Row& certificate = m_certList.GetRowRefConst(i);
            if (certificate.GetField("ID").GetValue() != key) continue;
            gCspCode = certificate.GetField("CSP").GetValue();
            gCertIndex = certificate.GetField("CertIndex").GetValue();
            dn = certificate.GetField("DN").GetValue();
            break;
        }
    }

    // A request that fails leaves the customer list empty, because ListCustomers stores the reply
    // only after SendStream has returned. The steps below then select nothing and the login name
    // stays blank.
    if (!dn.empty()) {
        try {
            ListCustomers(dn);
        } catch (const ebank::TException& failure) {
            Log(kCustomersFailed, failure.Message("\r\n", false));
            ShowFailure(failure);
        } catch (...) {
            Log(kCustomersFailed, "...");
        }
    }
    if (m_custList.GetRowCount() > 0) {
        m_cbxCust->setCurrentIndex(0);
        SetDropDownWidth(*m_cbxCust);
    }
    m_cbxCustChange();
}

void TfrmUserLogin::ListCustomers(const std::string& dn) {
    ebank::EBStream request;
    request.SetField("DN", dn);
    // The reply's status is not looked at: a refusal carries no customers.
    const ebank::EBStream reply = SafeCom().SendStream("QNCSTLST", request);
    m_custList = reply.GetList("CustList");
    for (std::size_t i = 0; i < m_custList.GetRowCount(); ++i) {
        const ebank::Row& customer = m_custList.GetRowRefConst(i);
        std::string kind = kGroupCustomer;
        if (customer.GetField("GroupFlag").GetValue() == "0") {
            kind = kSingleCustomer;
            // Kept whichever row is chosen later: with customers 1001 (flag "0") and 2002 (flag
            // "1"), choosing 2002 signs on with m_custNo 1001 and m_custId 2002.
            m_custNo = customer.GetField("CustNo").GetValue();
        }
        // The customer number is the key that m_cbxCustChange searches for; the text is only for
        // display, such as "ABC:（单一客户）" for a customer ABC with flag "0".
        m_cbxCust->AddItem(QString::fromStdString(customer.GetField("CustNo").GetValue()),
                           QString::fromStdString(customer.GetField("CustName").GetValue() + ":" + kind));
    }
}

// Takes the login name from the row of the selected key. With no matching row it changes nothing,
// so after a lookup without customers the name stays empty and the login handler refuses it.
void TfrmUserLogin::m_cbxCustChange() {
    const std::string key = m_cbxCust->GetKey().toStdString();
    for (std::size_t i = 0; i < m_custList.GetRowCount(); ++i) {
        const ebank::Row& customer = m_custList.GetRowRefConst(i);
        if (customer.GetField("CustNo").GetValue() != key) continue;
        m_edUserName->setText(QString::fromStdString(customer.GetField("LoginName").GetValue()));
        // Only a group customer sets m_custId; choosing a single customer empties it again, so the
        // number of a group chosen before is not sent.
        m_custId = customer.GetField("GroupFlag").GetValue() == "1" ? customer.GetField("CustNo").GetValue()
                                                                     : std::string();
        return;
    }
}

// The control reports the length as text, so the password itself is not read here: "5" is refused
// and "6" passes.
bool TfrmUserLogin::CheckPasswordLength() const { return ebank::StringToLong(m_passGuard->TypedLength().toStdString()) > 5; }

void TfrmUserLogin::m_btnLoginClick() {
    // A subject still waiting for its lookup is looked up first.
    if (m_tmrSubject->isActive()) LookUpCustomers();
    const std::string userName = m_edUserName->text().toStdString();
    if (userName.empty()) {
        ShowWarningMessage(kChooseCertificate);
        return;
    }
    if (!CheckPasswordLength()) {
        ShowWarningMessage(Translate(std::string("UI63104")));
        return;
    }
    try {
        const std::string machine = gMachineInfo;
        Log("开始调用InitCom", "");
        TQnCom& com = QnCom();
        com.InitCom(machine);
        // The randoms are exchanged on the channel just opened and before EncryptedText is read;
        // keep this order.
        ExchangePassGuardRandom(*m_passGuard);
        const std::string password = m_passGuard->EncryptedText().toStdString();
        gLoginMachineInfo = machine;
        gFileCert = "1";
        com.Login(userName, password, m_custNo, m_custId);
        ShowCertNotice();
        // This handles its own TException. If one escaped, the handler below would release the
        // channel of a sign-on that had succeeded.
        RememberUserName(userName);
        // Set before done(), because the caller reads the flag as soon as exec() returns.
        m_updateFlag = com.NeedUpdate() ? 1 : 0;
        done(QDialog::Accepted);
    } catch (const ebank::TException& failure) {
        // The notice is shown after a failed sign-on too. The window stays open, and the next
        // click calls InitCom again after the release below.
        ShowCertNotice();
        ReleaseChannel();
        ShowFailure(failure);
    }
}

void TfrmUserLogin::RememberUserName(const std::string& userName) {
    // An unchanged name returns here, so the settings file is rewritten only when a different name
    // signs on.
    if (gSysCfgRow.GetField("LastUserName").GetValue() == userName) return;
    gSysCfgRow.SetField(ebank::Field("LastUserName", userName));
    // The operator is signed on by now: a name that cannot be remembered is
    // reported, and the sign-on stands.
    try {
        SaveSettingsFile();
    } catch (const ebank::TException& failure) {
        Log("保存登录名失败:", failure.Message("\r\n", false));
        ShowFailure(failure, this);
    }
}

void TfrmUserLogin::m_btnCloseClick() { done(QDialog::Rejected); }

void TfrmUserLogin::ShowCertNotice() {
    const std::string notice = BuildCertNotice();
    if (!notice.empty()) ShowWarningMessage(notice);
}
