#pragma once
// TFrmComMsg: the common message box in one of three kinds. Its Tag is the
// answer: 1 after OK or Yes, 0 otherwise.

#include <QIcon>
#include <QList>

#include <memory>
#include <string>

#include "server/forms/Qnbaseform.h"

namespace Ui {
class FrmComMsg;
}
class QLabel;
class QPushButton;

class TFrmComMsg : public TBaseForm {
    Q_OBJECT

public:
    enum Kind { Information = 0, Warning = 1, Question = 2 };

    explicit TFrmComMsg(QWidget* owner = nullptr);
    ~TFrmComMsg() override;

    // The message; a text that is itself a code is translated when shown.
    void SetText(const std::string& text);
    // Height for the text, then captions, buttons and icon of the kind.
    void SetKind(int kind);
    void AdjustHeight();

    QLabel* m_Img;
    QLabel* m_lblInfo;
    QPushButton* m_btnOk;
    QPushButton* m_btnNo;
    // Icons in this order: warning, information, question.
    QList<QIcon> m_imgList;

public slots:
    void m_btnOkClick();
    void m_btnNoClick();

protected:
    void SetCaptions() override {}
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;

private:
    void ShowIcon(int index);

    std::unique_ptr<Ui::FrmComMsg> ui_;
    std::string text_;
};
