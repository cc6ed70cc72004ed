/*
 * Runs the error dialog, which opens small and unfolds to show the full text. The constructor
 * takes DetailHeight off the full height, and m_btnDetailClick adds or removes the same amount, so
 * the window returns to its exact size. Changes of the memo's text decide whether copy and mail
 * are enabled.
 */
#include "server/forms/Qnerrormsg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyle>

#include "server/forms/Qnpictures.h"
#include "ui_FrmErrorMsg.h"

TFrmErrorMsg::TFrmErrorMsg(QWidget* owner) : TBaseForm(owner), ui_(std::make_unique<Ui::FrmErrorMsg>()) {
    ui_->setupUi(this);
    m_img = ui_->m_img;
    m_lblInfo = ui_->m_lblInfo;
    Bevel1 = ui_->Bevel1;
    m_btnMail = ui_->m_btnMail;
    m_btnCopy = ui_->m_btnCopy;
    m_btnDetail = ui_->m_btnDetail;
    m_btnOK = ui_->m_btnOK;
    m_memo = ui_->m_memo;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_img->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(30, 30));
    ShowSkinPicture(*m_img, "error.svg");
    connect(m_btnDetail, &QPushButton::clicked, this, &TFrmErrorMsg::m_btnDetailClick);
    connect(m_btnCopy, &QPushButton::clicked, this, &TFrmErrorMsg::m_btnCopyClick);
    connect(m_btnMail, &QPushButton::clicked, this, &TFrmErrorMsg::m_btnMailClick);
    connect(m_btnOK, &QPushButton::clicked, this, &TFrmErrorMsg::m_btnOKClick);
    connect(m_memo, &QPlainTextEdit::textChanged, this, &TFrmErrorMsg::m_memoChange);
    FinishConstruction();
    // With a memo 150 high, DetailHeight is 178: the window starts at 177 and opens to 355.
    setFixedSize(451, 355 - DetailHeight());
    m_btnCopy->setVisible(false);
}

TFrmErrorMsg::~TFrmErrorMsg() = default;

void TFrmErrorMsg::SetCaptions() {
    setWindowTitle(QStringLiteral("UI12008"));
    m_btnOK->setText(QStringLiteral("UI12007"));
    m_btnDetail->setText(QStringLiteral("UI12010"));
    m_btnCopy->setText(QStringLiteral("UI12011"));
    m_btnMail->setText(QStringLiteral("UI12012"));
}

// The memo's height must stay the same between two clicks on the detail button, or the window
// would not shrink by what it grew.
int TFrmErrorMsg::DetailHeight() const { return m_memo->height() + 28; }

void TFrmErrorMsg::AfterShow() {
    m_lblInfo->setWordWrap(true);
    m_lblInfo->setAutoFillBackground(false);
    const int top = 160;
    for (QPushButton* button : {m_btnDetail, m_btnOK, m_btnCopy, m_btnMail}) button->move(button->x(), top);
    m_memo->setVisible(false);
}

void TFrmErrorMsg::m_btnDetailClick() {
    // Flipped first, so the lines below all work from the new state.
    detailOpen_ = !detailOpen_;
    m_btnCopy->setVisible(detailOpen_);
    setFixedHeight(height() + (detailOpen_ ? DetailHeight() : -DetailHeight()));
    m_btnDetail->setText(Translate(QString::fromLatin1(detailOpen_ ? "UI12009" : "UI12010")));
    m_memo->setVisible(detailOpen_);
}

void TFrmErrorMsg::m_btnCopyClick() { QGuiApplication::clipboard()->setText(m_memo->toPlainText()); }

void TFrmErrorMsg::m_memoChange() {
    // Text of blanks and line breaks alone counts as empty.
    const bool hasText = !m_memo->toPlainText().trimmed().isEmpty();
    m_btnCopy->setEnabled(hasText);
    m_btnMail->setEnabled(hasText);
}

void TFrmErrorMsg::m_btnOKClick() { accept(); }
