/*
 * Runs the settings dialog: it copies the shared configuration rows into widgets, lets the
 * operator edit them and writes them back on OK. LoadControls fills the widgets once the signal
 * handlers are connected, so loading already drives some of them. m_btnOKClick goes the other way:
 * it stops the listener, checks the port, the TLS files and the proxy, replaces the whitelist, and
 * changes the other shared rows only after the core has taken its part. The settings file is
 * written last, and the dialog is accepted only when that succeeded.
 */
#include "server/forms/Qnsetconfig.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHostAddress>


#include "components/zrx/zrx_list_box.h"
#include "components/zrx/zrx_panel.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "server/Qncom.h"
#include "server/Qnhttpcheck.h"
#include "server/Qnlistener.h"
#include "server/Qnserver_globals.h"
#include "server/Qnsettings.h"
#include "server/Qnutil_main.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qnmessages.h"
#include "ui_Qnsetconfig.h"

namespace {

// These are the button ids in protocols_ and also the values of ProtocolIndex, so they must keep
// the 0 and 1 the header promises.
constexpr int kHttp = 0;
constexpr int kHttps = 1;

// Refused inputs (parameter: the text as typed, where it helps).
constexpr char kListenerPortInvalid[] = "ED10611";
constexpr char kWhiteListAddressInvalid[] = "ED10612";
constexpr char kProxyAddressInvalid[] = "ED10613";
constexpr char kProxyPortInvalid[] = "ED10614";
constexpr char kProxyUserInvalid[] = "ED10615";

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

void SetFieldOf(ebank::Row& row, const char* name, const std::string& value) {
    row.SetField(ebank::Field(name, value));
}

// PortNumberOf gives 0 for text that is no number, so the lower bound refuses such text together
// with a typed 0; 65536 fails the upper one.
bool IsPortText(const std::string& text) {
    const int port = PortNumberOf(text);
    return port >= 1 && port <= 65535;
}

// The listener compares a caller's address with the list as text, so only
// an address in the form the listener reports can ever match.
bool IsWhiteListAddress(const QString& text) {
    // Parsing alone is not enough: 0:0:0:0:0:0:0:1 is a valid address but prints as ::1, so it is
    // refused, while ::1 is accepted.
    QHostAddress address;
    return address.setAddress(text) && address.toString() == text;
}

// The proxy text keeps its parts apart with ":" and ";".
bool IsProxyAddress(const std::string& text) {
    // An IPv6 address such as ::1 is refused, since its colons would be taken for separators.
    // Empty text, blanks and tabs are refused too.
    return !text.empty() && text.find_first_of(":; \t") == std::string::npos;
}

// The text with its first "%s" replaced by the value.
std::string FormatText(const std::string& pattern, const std::string& value) {
    // For the pattern "port %s busy" and the value 8080, at is 5 and the result is "port 8080
    // busy". A pattern without the mark comes back unchanged and the value is dropped.
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

// Takes a code, optionally followed by a space and a parameter, such as "ED10611 70000", and gets
// its message the way a caught exception would. Nothing is thrown; the exception is only wrapped
// for UncaughtText.
std::string ErrorText(const std::string& errorText) {
    return UncaughtText(std::make_exception_ptr(ebank::TException(errorText)));
}

}  // namespace

// The order matters: widget pointers first, then the connections, then LoadControls, which counts
// on the handlers being connected. A null com falls back to gQnCom, and m_btnOKClick still checks
// the result for null.
TfrmQnSystemInfo::TfrmQnSystemInfo(QWidget* owner, TQnListener* listener, TQnCom* com)
    : TBaseForm(owner),
      ui_(std::make_unique<Ui::frmQnSystemInfo>()),
      listener_(listener),
      com_(com != nullptr ? com : gQnCom) {
    ui_->setupUi(this);
    m_pgcSetting = ui_->m_pgcSetting;
    m_tshtServer = ui_->m_tshtServer;
    m_lbListonPort = ui_->m_lbListonPort;
    m_edListonPort = ui_->m_edListonPort;
    m_rgSelectProtocol = ui_->m_rgSelectProtocol;
    m_rbHttp = ui_->m_rbHttp;
    m_rbHttps = ui_->m_rbHttps;
    m_pnCertPath = ui_->m_pnCertPath;
    m_edKey = ui_->m_edKey;
    btnKeyBrowser = ui_->btnKeyBrowser;
    m_edCer = ui_->m_edCer;
    btnCerBrowser = ui_->btnCerBrowser;
    m_tshtProxy = ui_->m_tshtProxy;
    m_lbServer = ui_->m_lbServer;
    m_cmbServer = ui_->m_cmbServer;
    m_rdProxy = ui_->m_rdProxy;
    m_lbProxyIp = ui_->m_lbProxyIp;
    m_edProxyIp = ui_->m_edProxyIp;
    m_lbProxyPort = ui_->m_lbProxyPort;
    m_edProxyPort = ui_->m_edProxyPort;
    m_rdProxyUser = ui_->m_rdProxyUser;
    m_lbUserName = ui_->m_lbUserName;
    m_edUserName = ui_->m_edUserName;
    m_lbPassword = ui_->m_lbPassword;
    m_edPassword = ui_->m_edPassword;
    m_tshtSysPara = ui_->m_tshtSysPara;
    m_rdLog = ui_->m_rdLog;
    m_tabIPs = ui_->m_tabIPs;
    m_crWhiteIp = ui_->m_crWhiteIp;
    m_edIP = ui_->m_edIP;
    m_btnAdd = ui_->m_btnAdd;
    m_lbxIp = ui_->m_lbxIp;
    m_btnDelete = ui_->m_btnDelete;
    m_btnOK = ui_->m_btnOK;
    m_btnClose = ui_->m_btnClose;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    protocols_ = new QButtonGroup(this);
    protocols_->addButton(m_rbHttp, kHttp);
    protocols_->addButton(m_rbHttps, kHttps);
    // Hidden by hand, because checking a protocol button that is checked already sends no signal,
    // and the panel would then stay as the form left it.
    m_pnCertPath->setVisible(false);

    // The check boxes share one handler, which runs also when the program
    // sets them; the protocol's handler too. The server list reacts to the
    // operator's choice only.
    for (QCheckBox* box : {m_rdProxy, m_rdProxyUser, m_rdLog, m_crWhiteIp}) {
        connect(box, &QCheckBox::toggled, this, [this] { RunGuarded([this] { m_rdProxyClick(); }); });
    }
    connect(protocols_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change of protocol toggles two buttons, one off and one on. Acting on the checked one
        // alone runs the handler once per change.
        if (checked) RunGuarded([this] { m_rgSelectProtocolClick(); });
    });
    connect(m_cmbServer, &QComboBox::activated, this, [this] { RunGuarded([this] { m_cmbServerChange(); }); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { m_btnOKClick(); }); });
    connect(m_btnClose, &QPushButton::clicked, this, &TfrmQnSystemInfo::m_btnCloseClick);
    connect(btnKeyBrowser, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnKeyBrowserClick(); }); });
    connect(btnCerBrowser, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCerBrowserClick(); }); });
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { m_btnAddClick(); }); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { RunGuarded([this] { m_btnDeleteClick(); }); });

    FinishConstruction();
    LoadControls();
}

TfrmQnSystemInfo::~TfrmQnSystemInfo() = default;

void TfrmQnSystemInfo::SetCaptions() {
    setWindowTitle(QStringLiteral("UI62000"));
    m_btnOK->setText(QStringLiteral("UI62030"));
    m_btnClose->setText(QStringLiteral("UI62031"));
    m_pgcSetting->setTabText(m_pgcSetting->indexOf(m_tshtServer), QStringLiteral("UI62001"));
    m_pgcSetting->setTabText(m_pgcSetting->indexOf(m_tshtProxy), QStringLiteral("UI62002"));
    m_lbListonPort->setText(QStringLiteral("UI62012"));
    m_lbServer->setText(QStringLiteral("UI62026"));
    m_rdProxy->setText(QStringLiteral("UI62020"));
    m_lbProxyIp->setText(QStringLiteral("UI62021"));
    m_lbProxyPort->setText(QStringLiteral("UI62022"));
    m_rdProxyUser->setText(QStringLiteral("UI62025"));
    m_lbUserName->setText(QStringLiteral("UI62023"));
    m_lbPassword->setText(QStringLiteral("UI62024"));
    m_rdLog->setText(QStringLiteral("UI62027"));
}

// Meant to run once, from the constructor: the server names are appended to the combo box, so a
// second call would list them twice.
void TfrmQnSystemInfo::LoadControls() {
    const std::string proxy = FieldOf(gCoreConfigRow, "Proxy");
    // Any text other than "NONE", an empty one included, counts as a proxy and ticks the box.
    if (proxy != "NONE") {
        m_rdProxy->setChecked(true);
        const ebank::Row parts = ProxyFromString(proxy);
        m_edProxyIp->setText(QString::fromStdString(FieldOf(parts, "ProxyIp")));
        m_edProxyPort->setText(QString::fromStdString(FieldOf(parts, "ProxyPort")));
        m_edUserName->setText(QString::fromStdString(FieldOf(parts, "ProxyUser")));
        m_edPassword->setText(QString::fromStdString(FieldOf(parts, "ProxyPassword")));
        // The state of the login box is not stored; it is derived from whether a user name is
        // present.
        if (!FieldOf(parts, "ProxyUser").empty()) m_rdProxyUser->setChecked(true);
    } else {
        m_rdProxy->setChecked(false);
    }

    m_edListonPort->setText(QString::fromStdString(FieldOf(gSysCfgRow, "ListionPort")));
    if (FieldOf(gSysCfgRow, "ListionPtcl") == "HTTPS") {
        // Selecting HTTPS can run m_rgSelectProtocolClick at once, which shows the panel and may
        // fill in default paths. The stored paths are set afterwards, so they win.
        SetProtocolIndex(kHttps);
        m_edKey->setText(QString::fromStdString(FieldOf(gSysCfgRow, "KeyFile")));
        m_edCer->setText(QString::fromStdString(FieldOf(gSysCfgRow, "CrtFile")));
    } else {
        SetProtocolIndex(kHttp);
    }

    const std::string host = FieldOf(gCoreConfigRow, "HOST0");
    int selected = -1;
    for (std::size_t i = 0; i < gServerList.GetRowCount(); ++i) {
        const ebank::Row& server = gServerList.GetRowRefConst(i);
        m_cmbServer->addItem(QString::fromStdString(FieldOf(server, "ServerName")));
        // There is no break, so among several rows with the same host the last one is selected.
        // Row i becomes combo item i, and m_cmbServerChange and m_btnOKClick rely on that to find
        // the row again.
        if (FieldOf(server, "Host") == host) selected = static_cast<int>(i);
    }
    // Still -1 when no row has the host. Setting it also undoes the selection a combo box can make
    // by itself on its first item, so OK does not send a server nobody chose.
    m_cmbServer->setCurrentIndex(selected);

    m_rdLog->setChecked(FieldOf(gCoreConfigRow, "LogFlag") == "Y");
    m_crWhiteIp->setChecked(FieldOf(gSysCfgRow, "EnableWhiteList") == "Y");
    for (std::size_t i = 0; i < gWhiteList.GetRowCount(); ++i) {
        m_lbxIp->AddLine(QString::fromStdString(FieldOf(gWhiteList.GetRowRefConst(i), "ip")));
    }
}

int TfrmQnSystemInfo::ProtocolIndex() const { return m_rbHttps->isChecked() ? kHttps : kHttp; }

// Goes through the radio button, so that the toggle handler updates the certificate panel. Any
// index other than 1 selects HTTP.
void TfrmQnSystemInfo::SetProtocolIndex(int index) {
    (index == kHttps ? m_rbHttps : m_rbHttp)->setChecked(true);
}

// --- handlers ----------------------------------------------------------------

void TfrmQnSystemInfo::m_rdProxyClick() {
    // This also runs for the login, logging and whitelist boxes. While the proxy box is unticked,
    // toggling one of them clears the address and port, and the login as well unless its own box
    // is ticked. With the proxy ticked nothing is cleared, so unticking the login box alone keeps
    // the user and password.
    if (m_rdProxy->isChecked()) return;
    m_edProxyIp->clear();
    m_edProxyPort->clear();
    if (m_rdProxyUser->isChecked()) return;
    m_edUserName->clear();
    m_edPassword->clear();
}

void TfrmQnSystemInfo::m_cmbServerChange() {
    const int index = m_cmbServer->currentIndex();
    // The test for -1, nothing selected, must come before the cast, which would turn it into a
    // huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= gServerList.GetRowCount()) return;
    // The logging box follows the flag of the chosen server. The operator can still change it
    // before OK, which stores it back in that server's row.
    m_rdLog->setChecked(FieldOf(gServerList.GetRowRefConst(static_cast<std::size_t>(index)), "LogFlag") == "Y");
}

void TfrmQnSystemInfo::m_rgSelectProtocolClick() {
    if (ProtocolIndex() == kHttp) {
        // Going back to HTTP only hides the paths. They stay in the edits, so a later return to
        // HTTPS does not replace them with defaults.
        m_pnCertPath->setVisible(false);
        return;
    }
    m_pnCertPath->setVisible(true);
    FillDefaultCertPaths();
}

void TfrmQnSystemInfo::FillDefaultCertPaths() {
    std::string folder;
    if (gPubInfoIntf != nullptr) folder = gPubInfoIntf->GetField("ENVIRONMENT", "ENV.MAINDIR").GetValue();
    // For "/opt/qn/Bin/" the cut falls before "Bin", which gives "/opt/qn/SSLCert/". The last
    // occurrence counts, and "bin" is tried only when there is no "Bin". With neither, the folder
    // is used whole and has to end in a slash itself. Without gPubInfoIntf the path is relative to
    // the working directory.
    std::size_t cut = folder.rfind("Bin");
    if (cut == std::string::npos) cut = folder.rfind("bin");
    if (cut != std::string::npos) folder.erase(cut);
    folder += "SSLCert/";
    const std::string keyFile = folder + "Server.key";
    const std::string crtFile = folder + "Server.crt";
    if (FileExists(keyFile) && m_edKey->text().isEmpty()) m_edKey->setText(QString::fromStdString(keyFile));
    if (FileExists(crtFile) && m_edCer->text().isEmpty()) m_edCer->setText(QString::fromStdString(crtFile));
}

// Cancelling leaves the edit as it was. The dialog accepts existing files only, but the edit also
// takes typed text, so HttpsFiles checks the path again on OK.
void TfrmQnSystemInfo::BrowseFile(QLineEdit* edit, const QString& filter, const QString& suffix) {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edit->setText(dialog.selectedFiles().constFirst());
}

void TfrmQnSystemInfo::btnKeyBrowserClick() {
    BrowseFile(m_edKey, QStringLiteral("私钥文件 (*.key)"), QStringLiteral("key"));
}

void TfrmQnSystemInfo::btnCerBrowserClick() {
    BrowseFile(m_edCer, QStringLiteral("证书文件 (*.crt)"), QStringLiteral("crt"));
}

void TfrmQnSystemInfo::m_btnAddClick() {
    const QString address = m_edIP->text();
    if (address.isEmpty()) {
        ShowWarningMessage("添加的ip地址不能为空！", this);
        return;
    }
    if (!IsWhiteListAddress(address)) {
        WarnCoded(std::string(kWhiteListAddressInvalid) + " " + address.toStdString());
        return;
    }
    // This changes the list on screen only. OK builds gWhiteList from it, so closing the dialog
    // drops the addition.
    m_lbxIp->AddLine(address);
}

void TfrmQnSystemInfo::m_btnDeleteClick() {
    if (m_lbxIp->SelectedCount() == 0) {
        ShowWarningMessage("请在列表选择后再删除", this);
        return;
    }
    m_lbxIp->DeleteSelected();
}

void TfrmQnSystemInfo::m_btnCloseClick() { reject(); }

bool TfrmQnSystemInfo::CheckPortFree(const std::string& portText) {
    // The probe needs the port unbound, so a listener of this program on the same port must be
    // stopped before this is called.
    if (TQnListener::PortIsFree(PortNumberOf(portText))) return true;
    ShowWarningMessage(FormatText(Translate(std::string("UI62050")), portText), this);
    return false;
}

void TfrmQnSystemInfo::WarnCoded(const std::string& errorText) { ShowWarningMessage(ErrorText(errorText), this); }

// The outputs are filled as the checks proceed, so they are to be used only when the result is
// true. The key comes first: with both files missing, only its warning appears.
bool TfrmQnSystemInfo::HttpsFiles(std::string& keyFile, std::string& crtFile) {
    keyFile = Text(m_edKey);
    if (!FileExists(keyFile)) {
        ShowWarningMessage("请输入有效的私钥文件路径！", this);
        return false;
    }
    crtFile = Text(m_edCer);
    if (!FileExists(crtFile)) {
        ShowWarningMessage("请输入有效的证书文件路径！", this);
        return false;
    }
    return true;
}

bool TfrmQnSystemInfo::ProxyText(std::string& proxy) {
    // "NONE" is the mark LoadControls tests for, so an unticked box reads back as unticked. Text
    // left in the edits is not looked at.
    if (!m_rdProxy->isChecked()) {
        proxy = "NONE";
        return true;
    }
    const std::string address = Text(m_edProxyIp);
    const std::string port = Text(m_edProxyPort);
    const std::string user = Text(m_edUserName);
    if (!IsProxyAddress(address)) {
        WarnCoded(std::string(kProxyAddressInvalid) + " " + address);
        return false;
    }
    if (!IsPortText(port)) {
        WarnCoded(std::string(kProxyPortInvalid) + " " + port);
        return false;
    }
    // A semicolon separates the parts of the proxy text, so a name holding one could not be read
    // back. Unlike the warnings above, this one does not repeat what was typed.
    if (user.find(';') != std::string::npos) {
        WarnCoded(kProxyUserInvalid);
        return false;
    }
    // The user and password go in whether or not the login box is ticked.
    ebank::Row parts;
    SetFieldOf(parts, "ProxyIp", address);
    SetFieldOf(parts, "ProxyPort", port);
    SetFieldOf(parts, "ProxyUser", user);
    SetFieldOf(parts, "ProxyPassword", Text(m_edPassword));
    proxy = ProxyToString(parts);
    return true;
}

void TfrmQnSystemInfo::m_btnOKClick() {
    // This comes before the port check: a running listener holds its port, and an unchanged port
    // number would otherwise be reported as taken.
    if (listener_ != nullptr) listener_->Stop();
    const std::string portText = Text(m_edListonPort);
    if (!IsPortText(portText)) {
        WarnCoded(std::string(kListenerPortInvalid) + " " + portText);
        return;
    }
    if (!CheckPortFree(portText)) return;

    // A working copy, so a refusal further down returns with gSysCfgRow untouched. Fields not set
    // here are carried over; under HTTP these include KeyFile and CrtFile, so stored paths survive
    // a change of protocol.
    ebank::Row settings = gSysCfgRow;
    SetFieldOf(settings, "ListionPort", portText);
    if (ProtocolIndex() == kHttps) {
        std::string keyFile;
        std::string crtFile;
        if (!HttpsFiles(keyFile, crtFile)) return;
        SetFieldOf(settings, "ListionPtcl", "HTTPS");
        SetFieldOf(settings, "KeyFile", keyFile);
        SetFieldOf(settings, "CrtFile", crtFile);
    } else {
        SetFieldOf(settings, "ListionPtcl", "HTTP");
    }
    SetFieldOf(settings, "EnableWhiteList", m_crWhiteIp->isChecked() ? "Y" : "N");
    std::string proxy;
    if (!ProxyText(proxy)) return;

    // The whitelist applies whenever the listener runs again, even when the
    // core refuses the rest.
    ebank::List whiteList;
    whiteList.SetAttribute("name", "WhiteList");
    for (int line = 0; line < m_lbxIp->LineCount(); ++line) {
        ebank::Row entry;
        SetFieldOf(entry, "ip", m_lbxIp->Line(line).toStdString());
        whiteList.AddRow(entry);
    }
    gWhiteList = whiteList;

    const std::string logFlag = m_rdLog->isChecked() ? "Y" : "N";
    const int chosen = m_cmbServer->currentIndex();
    // With nothing selected, -1 becomes a huge number here, so server may be used as an index only
    // when serverChosen is true.
    const auto server = static_cast<std::size_t>(chosen);
    const bool serverChosen = chosen >= 0 && server < gServerList.GetRowCount();
    const std::string host = serverChosen ? FieldOf(gServerList.GetRowRefConst(server), "Host") : std::string();
    ebank::EBStream request;
    // Left out when no server is chosen, so that the request does not carry an empty host.
    if (serverChosen) request.SetField("HOST0", host);
    request.SetField("LogFlag", logFlag);
    request.SetField("Proxy", proxy);
    // Without a core client, or when the core refuses, the dialog stays open, and the other shared
    // rows and the file keep their old values.
    if (com_ == nullptr || !com_->SetCoreConfig(request.ToString())) return;

    SetFieldOf(settings, "LogFlag", logFlag);
    // SaveSettingsFile takes no arguments, so the shared rows have to hold the new values before
    // it is called.
    gSysCfgRow = settings;
    SetFieldOf(gCoreConfigRow, "Proxy", proxy);
    if (serverChosen) SetFieldOf(gCoreConfigRow, "HOST0", host);
    SetFieldOf(gCoreConfigRow, "LogFlag", logFlag);
    // Keeps the flag with the server as well, where m_cmbServerChange looks it up the next time
    // that server is chosen.
    if (serverChosen) SetFieldOf(gServerList.GetRowRef(server), "LogFlag", logFlag);
    try {
        SaveSettingsFile();
    } catch (const ebank::TException&) {
        // The core has the new settings already; the file keeps the old ones
        // until OK succeeds.
        ShowErrorText(UncaughtText(std::current_exception()), this);
        return;
    }
    accept();
}
