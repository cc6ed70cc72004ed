#pragma once
// TfrmChangePassword: the signed-on operator changes the bank login
// password. Old password, new password and its confirmation are typed into
// three password controls that share one key exchange, so that their texts
// can be compared; each shows its strength when the focus leaves it. OK
// exchanges the randoms with the bank, checks the entries and sends the
// change ("QNCHGPWD"); the window closes with OK once the bank took it.

#include <memory>

#include "server/forms/Qnbaseform.h"

namespace Ui {
class frmChangePassword;
}
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TDetecter;
class TInit_Tool_ft;
class TInit_Tool_gd;
class TPassGuard;
class TTextEdit;

class TfrmChangePassword : public TBaseForm {
    Q_OBJECT

public:
    explicit TfrmChangePassword(QWidget* owner = nullptr);
    ~TfrmChangePassword() override;

    QTabWidget* m_pctlModify;
    QWidget* m_tshtPswd;
    QLabel* m_lbOldPswd;
    QLabel* m_lbNewPswd;
    QLabel* m_lbNewPswdAgain;
    QLabel* m_lbPswdTip;
    QLabel* m_lbPswdTip2;
    QLabel* m_lbAsterisk1;
    QLabel* m_lbAsterisk2;
    QLabel* m_lbAsterisk3;
    QLabel* m_lbOldPswdFlag;
    QLabel* m_lbNewPswdFlag1;
    QLabel* m_lbNewPswdFlag2;
    TTextEdit* m_edOldPswd;
    TTextEdit* m_edNewPswd;
    TTextEdit* m_edNewPswdAgain;
    TInit_Tool_gd* m_Init_Tool_GD;
    TInit_Tool_ft* m_Init_Tool_FT;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
    QAction* m_actOK;
    QAction* m_actCancel;
    QMenu* m_pmuCustomerPswd;
    TDetecter* m_Detecter;

    TPassGuard* m_oldPassGuard = nullptr;
    TPassGuard* m_newPassGuard = nullptr;
    TPassGuard* m_againPassGuard = nullptr;

    void m_actOKExecute();
    void m_actCancelExecute();
    void OnOldPswdExit();
    void OnNewPswd1Exit();
    void OnNewPswd2Exit();
    // Empties the hidden edits: the new ones, and the old one with true.
    void ClearEdits(bool withOld);
    void DoChangePassword();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;

private:
    void CreatePassGuards();
    void ConfigurePassGuard(TPassGuard& control);
    static void SetPassGuardMode(TPassGuard& control, int mode);
    void ShowStrength(const TPassGuard& control, QLabel& mark);

    std::unique_ptr<Ui::frmChangePassword> ui_;
};
