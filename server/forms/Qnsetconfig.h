#pragma once
// TfrmQnSystemInfo: the settings window. It shows the listener port and
// protocol with the TLS files, the bank server, the proxy, the logging switch
// and the IP whitelist. OK checks the port and the TLS files, hands the core
// settings (server host, logging switch, proxy) to the core library and, when
// the core accepts them, updates the shared settings and rewrites the
// settings file; the dialog then ends with Accepted and the main window
// reloads the settings and restarts the listener.

#include <memory>
#include <string>

#include "server/forms/Qnbaseform.h"

namespace Ui {
class frmQnSystemInfo;
}
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TQnCom;
class TQnListener;
class TZRXListBox;
class TZRXPanel;

class TfrmQnSystemInfo : public TBaseForm {
    Q_OBJECT

public:
    // The listener is the main window's, stopped by OK before the port is
    // probed (null: none runs); the core client defaults to gQnCom.
    explicit TfrmQnSystemInfo(QWidget* owner = nullptr, TQnListener* listener = nullptr, TQnCom* com = nullptr);
    ~TfrmQnSystemInfo() override;

    // True when a listening socket can be bound on the port of the text (0
    // when it is not a number); otherwise warns "UI62050" with the text.
    bool CheckPortFree(const std::string& portText);
    // Puts <root>/SSLCert/Server.key and Server.crt into the empty path edits
    // when those files exist; the root is "ENV.MAINDIR" cut before its "Bin".
    void FillDefaultCertPaths();

    // The selected protocol: 0 "HTTP", 1 "HTTPS".
    int ProtocolIndex() const;
    void SetProtocolIndex(int index);

    QTabWidget* m_pgcSetting;
    QWidget* m_tshtServer;
    QLabel* m_lbListonPort;
    QLineEdit* m_edListonPort;
    QGroupBox* m_rgSelectProtocol;
    QRadioButton* m_rbHttp;
    QRadioButton* m_rbHttps;
    TZRXPanel* m_pnCertPath;
    QLineEdit* m_edKey;
    QPushButton* btnKeyBrowser;
    QLineEdit* m_edCer;
    QPushButton* btnCerBrowser;
    QWidget* m_tshtProxy;
    QLabel* m_lbServer;
    QComboBox* m_cmbServer;
    QCheckBox* m_rdProxy;
    QLabel* m_lbProxyIp;
    QLineEdit* m_edProxyIp;
    QLabel* m_lbProxyPort;
    QLineEdit* m_edProxyPort;
    QCheckBox* m_rdProxyUser;
    QLabel* m_lbUserName;
    QLineEdit* m_edUserName;
    QLabel* m_lbPassword;
    QLineEdit* m_edPassword;
    QWidget* m_tshtSysPara;
    QCheckBox* m_rdLog;
    QWidget* m_tabIPs;
    QCheckBox* m_crWhiteIp;
    QLineEdit* m_edIP;
    QPushButton* m_btnAdd;
    TZRXListBox* m_lbxIp;
    QPushButton* m_btnDelete;
    QPushButton* m_btnOK;
    QPushButton* m_btnClose;

public slots:
    void m_btnOKClick();
    void m_btnCloseClick();
    void m_rdProxyClick();
    void m_cmbServerChange();
    void m_rgSelectProtocolClick();
    void btnKeyBrowserClick();
    void btnCerBrowserClick();
    void m_btnAddClick();
    void m_btnDeleteClick();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}

private:
    void LoadControls();
    // The proxy text of the edits, or "NONE"; false, after a warning, when
    // the edits cannot make one that reads back the same.
    bool ProxyText(std::string& proxy);
    bool HttpsFiles(std::string& keyFile, std::string& crtFile);
    void BrowseFile(QLineEdit* edit, const QString& filter, const QString& suffix);
    void WarnCoded(const std::string& errorText);

    std::unique_ptr<Ui::frmQnSystemInfo> ui_;
    QButtonGroup* protocols_ = nullptr;
    TQnListener* listener_;
    TQnCom* com_;
};
