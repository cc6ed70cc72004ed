/*
 * Shows a message box whose size and buttons depend on its text and kind. SetText has to come
 * before SetKind, because SetKind first calls AdjustHeight, which measures the stored text, and
 * then places the buttons in the resulting window. Each call of AdjustHeight changes the current
 * geometry again, so SetKind is meant to run once per box.
 */
#include "server/forms/Qncommsg.h"

#include <QStyle>

#include <algorithm>
#include <climits>

#include "ebank/string_vector.h"
#include "platform/text_codec.h"
#include "ui_FrmComMsg.h"

namespace {

// Icons of the kinds, in the list.
constexpr int kWarningIcon = 0;
constexpr int kInformationIcon = 1;
constexpr int kQuestionIcon = 2;
// Room between the two buttons of a question.
constexpr int kButtonGap = 20;

}  // namespace

TFrmComMsg::TFrmComMsg(QWidget* owner) : TBaseForm(owner), ui_(std::make_unique<Ui::FrmComMsg>()) {
    ui_->setupUi(this);
    m_Img = ui_->m_Img;
    m_lblInfo = ui_->m_lblInfo;
    m_btnOk = ui_->m_btnOk;
    m_btnNo = ui_->m_btnNo;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(size());
    m_imgList = {style()->standardIcon(QStyle::SP_MessageBoxWarning),
                 style()->standardIcon(QStyle::SP_MessageBoxInformation),
                 style()->standardIcon(QStyle::SP_MessageBoxQuestion)};
    connect(m_btnOk, &QPushButton::clicked, this, &TFrmComMsg::m_btnOkClick);
    connect(m_btnNo, &QPushButton::clicked, this, &TFrmComMsg::m_btnNoClick);
    FinishConstruction();
    // Closing by the title bar runs neither button handler, so this 0 stands as the answer, the
    // same as No.
    SetTag(0);
    m_lblInfo->setWordWrap(true);
    m_lblInfo->setAutoFillBackground(false);
    m_btnOk->setFixedHeight(19);
    m_btnNo->setFixedHeight(m_btnOk->height());
}

TFrmComMsg::~TFrmComMsg() = default;

void TFrmComMsg::SetText(const std::string& text) {
    // The original is kept because AdjustHeight splits at "\r\n", while the label gets plain "\n".
    text_ = text;
    m_lblInfo->setText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TFrmComMsg::AdjustHeight() {
    const int lines = static_cast<int>(ebank::StringVector(text_, "\r\n", true).size());
    // The text's length as the ANSI (GBK) form counts it: two bytes per
    // Chinese character, not the three of UTF-8.
    const int bytes = static_cast<int>(std::min<std::size_t>(platform::GbkLength(text_), INT_MAX / 2));
    // Allows 14 pixels per line plus 14 for each full 44 bytes, less the two lines that already
    // fit. One line of 44 bytes gives 14 * 2 - 28 = 0; three lines with 100 bytes give 14 * 5 - 28
    // = 42.
    const int grow = 14 * (lines + bytes / 44) - 28;
    if (grow > 0) {
        setFixedHeight(height() + grow);
        m_lblInfo->resize(m_lblInfo->width(), m_lblInfo->height() + grow);
        m_btnOk->move(m_btnOk->x(), m_btnOk->y() + grow);
    }
    // The lift of 5 applies without growth too, and the No button then takes its row from OK.
    m_btnOk->move(m_btnOk->x(), m_btnOk->y() - 5);
    m_btnNo->move(m_btnNo->x(), m_btnOk->y());
}

void TFrmComMsg::SetKind(int kind) {
    AdjustHeight();
    switch (kind) {
        case Information:
        case Warning:
            setWindowTitle(QString::fromLatin1(kind == Information ? "UI12013" : "UI12014"));
            m_btnOk->setText(QStringLiteral("UI12002"));
            m_btnNo->setVisible(false);
            ShowIcon(kind == Information ? kInformationIcon : kWarningIcon);
            m_btnOk->move((width() - m_btnOk->width()) / 2, m_btnOk->y());
            break;
        case Question:
            setWindowTitle(QStringLiteral("UI12015"));
            m_btnOk->setText(QStringLiteral("UI12016"));
            m_btnNo->setText(QStringLiteral("UI12017"));
            m_btnOk->setVisible(true);
            m_btnNo->setVisible(true);
            ShowIcon(kQuestionIcon);
            // Centres both buttons and their gap as one block: in a window 300 wide with buttons
            // of 75, OK starts at 65 and No at 160.
            m_btnOk->move((width() - 2 * m_btnOk->width() - kButtonGap) / 2, m_btnOk->y());
            m_btnNo->move(m_btnOk->x() + m_btnOk->width() + kButtonGap, m_btnOk->y());
            break;
        // An unknown kind changes only the height.
        default:
            break;
    }
}

void TFrmComMsg::ShowIcon(int index) { m_Img->setPixmap(m_imgList.at(index).pixmap(32, 32)); }

void TFrmComMsg::AfterShow() {
    m_btnOk->setDefault(true);
    m_btnOk->setFocus();
}

void TFrmComMsg::m_btnOkClick() {
    SetTag(1);
    close();
}

void TFrmComMsg::m_btnNoClick() {
    SetTag(0);
    close();
}
