#pragma once
// TFrmAbout: the about box. It shows the client version, the version of
// every module in the program and plug-in folders, the operating system, the
// physical memory and the web-site address of the settings, which opens in
// the desktop's browser when clicked.

#include <memory>
#include <string>

#include "ebank/row.h"
#include "server/forms/Qnbaseform.h"

namespace Ui {
class FrmAbout;
}
class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class TFileOptions;
class TZRXLabel;

class TFrmAbout : public TBaseForm {
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget* owner = nullptr);
    ~TFrmAbout() override;

    // Main folder: programs, then libraries; then the plug-in folder's
    // libraries; each group in name order.
    void FillModuleList();
    // One line per field of the row, in name order: file name, version.
    void AddRowToList(const ebank::Row& row);
    bool GetOsName(std::string& name) const;
    bool GetMemorySize(std::string& size) const;

    QLabel* m_imgabout;
    QLabel* m_imgbank;
    QLabel* m_imgQendo;
    TZRXLabel* m_lblname;
    TZRXLabel* m_lblcopyright;
    TZRXLabel* m_lblinfo;
    QTreeWidget* m_ltvmodule;
    TZRXLabel* m_lbladdress;
    TZRXLabel* m_lblsupport;
    TZRXLabel* m_lblos;
    TZRXLabel* m_lblmemory;
    QFrame* m_bvlline;
    TZRXLabel* m_lblwebsite;
    QPushButton* m_btnok;

public slots:
    void m_btnokClick();
    void m_lblwebsiteClick();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    // Web site and module list; the base form's after-show work does not run.
    void AfterShow() override;
    void showEvent(QShowEvent* event) override;

private:
    // The version, system and memory lines, after the base form's show work.
    void FormShow();

    std::unique_ptr<Ui::FrmAbout> ui_;
    std::unique_ptr<TFileOptions> fileOptions_;
};
