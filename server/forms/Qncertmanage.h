#pragma once
// TCertManageForm: gets the company's cloud certificate from the bank. The
// operator types the organisation code and the download code; the window
// makes a fresh SM2 key pair, protects the private key with a key derived
// from this computer's machine information, sends a PKCS#10 request with the
// two codes ("ESCERMNG") and stores the issued certificate and the protected
// key in the installation's SysProp folder, where the sign-on window finds
// them.

#include <memory>
#include <string>

#include "server/forms/Qnbaseform.h"

namespace Ui {
class CertManageForm;
}
class QLabel;
class QPushButton;
class QTimer;
class TPassGuard;
class TZRXEdit;

class TCertManageForm : public TBaseForm {
    Q_OBJECT

public:
    // The files go to the SysProp folder of the program folder's installation.
    explicit TCertManageForm(QWidget* owner = nullptr);
    TCertManageForm(QWidget* owner, std::string programFolder);
    ~TCertManageForm() override;

    QLabel* m_lblOrgNo;
    QLabel* m_lblDownLoadCode;
    TZRXEdit* m_edOrgNo;
    TZRXEdit* m_edDownCode;
    QPushButton* m_btnDownLoad;
    QPushButton* m_close;
    QTimer* m_tmrInit;

    const std::string& MachineInfo() const { return m_machineInfo; }

    void m_tmrInitTimer();
    bool CheckInput();
    void m_btnDownLoadClick();
    void m_closeClick();
    std::string GetMachineInfo() const;

protected:
    void SetCaptions() override {}
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;

private:
    bool StoreFiles(const std::string& certificate, const std::string& protectedKey) const;

    std::unique_ptr<Ui::CertManageForm> ui_;
    std::string programFolder_;
    std::string m_machineInfo;
    // Never shown: it only reads the machine information.
    std::unique_ptr<TPassGuard> m_passGuard;
};
