#pragma once
// TfrmUserLogin: the sign-on window. It offers the downloaded cloud
// certificate, asks the bank which customers belong to it ("QNCSTLST"), fills
// the login name of the chosen customer, takes the password through the
// password control, exchanges the control's randoms with the bank
// ("SYGETKEY") and signs on through the core library. After a successful
// sign-on it shows the certificate notice, remembers the login name in the
// settings file and closes with OK; m_updateFlag then tells whether the
// certificate expires soon. A failed sign-on leaves the window open with the
// bank channel released.
//
// With the core setting "CertLogin" "Y" the certificate is chosen from the
// list; otherwise the operator types the subject name (DN) into the box, and
// its customers are asked for once the typing pauses.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "ebank/list.h"
#include "server/forms/Qnbaseform.h"

namespace Ui {
class frmUserLogin;
}
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TDetecter;
class TPassGuard;
class TTextEdit;
class TUsbKeyHelper;
class TZRXComboBox;
class TZRXCustomComboBox;
class TZRXPanel;

// The width of a combo box's drop-down list for its widest item: wider than
// the box, with room for a scroll bar when the list does not show every item.
int DropDownWidth(int boxWidth, int widestItem, int itemCount, int dropDownCount);
void SetDropDownWidth(TZRXCustomComboBox& box);

class TfrmUserLogin : public TBaseForm {
    Q_OBJECT

public:
    // The USB-key helper is the main window's; it must outlive this window.
    TfrmUserLogin(QWidget* owner, TUsbKeyHelper* usbKeyHelper);
    ~TfrmUserLogin() override;

    QGroupBox* gbxLoginInfo;
    QLabel* m_lbCert;
    QLabel* Label1;
    TZRXComboBox* m_cbxCert;
    TZRXComboBox* m_cbxCust;
    TZRXPanel* bsSkinPanel1;
    QLabel* m_lblUserName;
    QLabel* m_lblLoginPasswd;
    TTextEdit* m_edLoginPasswd;
    QLineEdit* m_edUserName;
    QPushButton* m_btnRefreshHKey;
    QPushButton* m_btnLogin;
    QPushButton* m_btnClose;
    TDetecter* m_Detecter;
    QTimer* m_tmrInit;
    // Runs the customer lookup once the typing of a subject pauses.
    QTimer* m_tmrSubject;
    TPassGuard* m_passGuard = nullptr;

    // After OK: the core's answer that the certificate expires soon.
    std::uint8_t m_updateFlag = 0;

    const ebank::List& CertList() const { return m_certList; }
    const ebank::List& CustList() const { return m_custList; }
    const std::string& CustNo() const { return m_custNo; }
    const std::string& CustId() const { return m_custId; }

    // "CertLogin" of the core settings is "Y".
    static bool CertLoginMode();

    // The window's work, as its events run it.
    void m_tmrInitTimer();
    void m_btnRefreshHKeyClick();
    void m_cbxCertChange();
    void m_cbxCustChange();
    void m_btnLoginClick();
    void m_btnCloseClick();
    void m_DetecterPlugIn();
    void m_DetecterPullOut();

    std::string GetMachineInfo() const;
    // More than 5 characters typed.
    bool CheckPasswordLength() const;
    void ShowCertNotice();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;

private:
    void CreatePassGuard();
    void ConfigurePassGuard();
    void ClearCustomerChoice();
    void SubjectEdited();
    // The customers of the chosen certificate or typed subject.
    void LookUpCustomers();
    void ListCustomers(const std::string& dn);
    void RememberUserName(const std::string& userName);

    std::unique_ptr<Ui::frmUserLogin> ui_;
    TUsbKeyHelper* m_usbKeyHelper;
    ebank::List m_custList;
    std::string m_custNo;
    std::string m_custId;
    ebank::List m_certList;
};
