#pragma once
// TFrmErrorMsg: the error dialog. The message is the first line of an error
// text; the whole text is an optional detail that can be copied.

#include <memory>

#include "server/forms/Qnbaseform.h"

namespace Ui {
class FrmErrorMsg;
}
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrmErrorMsg : public TBaseForm {
    Q_OBJECT

public:
    explicit TFrmErrorMsg(QWidget* owner = nullptr);
    ~TFrmErrorMsg() override;

    bool DetailOpen() const { return detailOpen_; }

    QLabel* m_img;
    QLabel* m_lblInfo;
    QFrame* Bevel1;
    QPushButton* m_btnMail;
    QPushButton* m_btnCopy;
    QPushButton* m_btnDetail;
    QPushButton* m_btnOK;
    QPlainTextEdit* m_memo;

public slots:
    void m_btnDetailClick();
    void m_btnCopyClick();
    void m_btnMailClick() {}
    void m_memoChange();
    void m_btnOKClick();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;

private:
    int DetailHeight() const;

    std::unique_ptr<Ui::FrmErrorMsg> ui_;
    bool detailOpen_ = false;
};
