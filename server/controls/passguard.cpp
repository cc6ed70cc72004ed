/*
 * Implements a password field that paints mask characters in place of the text and hands the text
 * out encrypted. A key press is tried on a candidate copy, judged by Accepts and then appended to
 * typed_, whose buffer is reserved once so that it can be overwritten in place. Cipher and mode
 * are not kept here but looked up through TPassGuardSession with the enclosing window. The mode
 * has to be set before the server key, which is stored under the mode in force at that moment.
 */
#include "server/controls/passguard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "server/controls/machine_identity.h"
#include "server/controls/passguard_session.h"
#include "server/controls/password_rules.h"

namespace {

// Room kept for the typed text, so that typing never moves it in memory and
// leaves a copy behind.
constexpr int kTypedCapacity = 256;
constexpr QChar kMaskCharacter = QChar(0x25CF);

// Overwrites the bytes of a text that held the password.
void WipeBytes(QByteArray& bytes) {
    // Overwritten first, because clear gives the memory up without changing its bytes. The array
    // must not share its data with another QByteArray, or the fill would detach and work on a new
    // copy.
    bytes.fill('\0');
    bytes.clear();
}

bool IsTypedCharacter(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        // Tab, Escape and Backspace can arrive with a control character as their text; one such
        // character refuses the whole text.
        if (c.category() == QChar::Other_Control || c == QChar::LineFeed || c == QChar::CarriageReturn) return false;
    }
    return true;
}

// Characters as the operator counts them: a surrogate pair is one.
int CharacterCount(const QString& text) {
    int count = 0;
    for (const QChar c : text) {
        // Leaving out the low half counts a pair once: "a" and an emoji outside the basic plane
        // are three QChars but 2 characters.
        if (!c.isLowSurrogate()) ++count;
    }
    return count;
}

// A colour value as the windows give it: red in the low byte.
QColor FromColorValue(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

}  // namespace

TPassGuard::TPassGuard(QWidget* owner) : QWidget(owner) {
    typed_.reserve(kTypedCapacity);
    setFocusPolicy(Qt::StrongFocus);
    // Characters have to arrive as key events, since keyPressEvent is where they are checked and
    // added; composed input would take another route.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_KeyCompression, false);
    setCursor(Qt::IBeamCursor);
}

// Destroying a QString frees its buffer without overwriting it, so the text is zeroed first.
TPassGuard::~TPassGuard() { Wipe(); }

// An unknown id gives a null QString, not an error. The encrypted text can throw, as EncryptedText
// passes cipher failures on.
QString TPassGuard::Property(int dispatchId) const {
    switch (dispatchId) {
        case kEncryptedText: return EncryptedText();
        case kTypedLength: return TypedLength();
        case kComplexityFlag: return ComplexityFlag();
        case kMachineHardwareModel: return controls::MachineHardwareModel();
        case kMachineHardwareAddress: return controls::MachineHardwareAddress();
        case kMachineUniqueId: return controls::MachineUniqueId();
        case kMachineHostName: return controls::MachineHostName();
        default: return QString();
    }
}

QString TPassGuard::EncryptedText() const {
    // This copy holds the password in plain form, so the normal return and the handler both
    // overwrite it before leaving.
    QByteArray utf8 = typed_.toUtf8();
    try {
        const std::string sealed = WithCipherErrors([&] {
            return TPassGuardSession::Of(window()).Cipher().Seal(std::string_view(utf8.constData(), utf8.size()));
        });
        WipeBytes(utf8);
        return QString::fromStdString(sealed);
    } catch (...) {
        WipeBytes(utf8);
        throw;
    }
}

QString TPassGuard::TypedLength() const { return QString::number(Length()); }

QString TPassGuard::ComplexityFlag() const {
    QByteArray utf8 = typed_.toUtf8();
    const int flag = controls::ComplexityFlag(std::string_view(utf8.constData(), utf8.size()), complexityPattern_);
    // Must follow the call, because the view passed to it points into this array.
    WipeBytes(utf8);
    return QString::number(flag);
}

void TPassGuard::set_maxlength(const QVariant& length) {
    // A value that is not a number becomes 0. Zero and negative values mean no limit of their own,
    // which leaves kTypedCapacity as the bound.
    maxLength_ = length.toInt();
    // A shorter limit cuts what was typed.
    while (maxLength_ > 0 && Length() > maxLength_) RemoveLast();
    update();
}

void TPassGuard::set_BackColor(int colorValue) {
    backColor_ = FromColorValue(colorValue);
    update();
}

void TPassGuard::set_CryptoMode(const QString& mode) { TPassGuardSession::Of(window()).SetCryptoMode(mode); }

void TPassGuard::set_InputPattern(const QString& pattern) {
    // Anchoring makes the pattern cover the whole text and not just a part of it. Accepts tests it
    // at each key against the text so far, so it must also allow unfinished input: "[0-9]{0,6}"
    // works, while "[0-9]{6}" would refuse the first digit.
    inputPattern_ = pattern.isEmpty() ? QRegularExpression()
                                      : QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

void TPassGuard::set_ComplexityPattern(const QString& pattern) { complexityPattern_ = pattern.toStdString(); }

void TPassGuard::set_ServerRandom(const QString& serverRandom) {
    WithCipherErrors([&] { TPassGuardSession::Of(window()).Cipher().SetServerRandom(serverRandom.toStdString()); });
}

void TPassGuard::set_ServerKey(const QString& key) {
    TPassGuardSession& session = TPassGuardSession::Of(window());
    // Uses the session's mode as it is now; a later set_CryptoMode does not pass through here
    // again.
    WithCipherErrors([&] { session.Cipher().SetServerKey(session.CryptoMode(), key.toStdString()); });
}

void TPassGuard::set_customborderstyle(const QVariant& style) {
    borderStyle_ = style.toInt();
    update();
}

void TPassGuard::ClearSeCtrl() {
    Wipe();
    update();
}

QString TPassGuard::output37() {
    return WithCipherErrors(
        [&] { return QString::fromStdString(TPassGuardSession::Of(window()).Cipher().BeginExchange()); });
}

QSize TPassGuard::sizeHint() const { return QSize(150, fontMetrics().height() + 8); }

int TPassGuard::Length() const { return CharacterCount(typed_); }

void TPassGuard::RemoveLast() {
    if (typed_.isEmpty()) return;
    // A surrogate pair at the end goes as a whole: "a" and an emoji have size 3, so last is 1 and
    // two units are removed.
    const qsizetype last = typed_.size() - (typed_.size() >= 2 && typed_.back().isLowSurrogate() ? 2 : 1);
    // Zeroed before the cut, since truncate shortens the text but leaves the old units in the
    // buffer.
    for (qsizetype i = last; i < typed_.size(); ++i) typed_[i] = QChar(0);
    typed_.truncate(last);
}

void TPassGuard::Wipe() {
    typed_.fill(QChar(0));
    // Truncating keeps the reserved buffer; clear would drop it, and later typing would reallocate
    // as it grows.
    typed_.truncate(0);
}

bool TPassGuard::Accepts(const QString& candidate) const {
    // The candidate already contains the new key, so with a limit of 6 the sixth character passes
    // and the seventh is refused.
    if (maxLength_ > 0 && CharacterCount(candidate) > maxLength_) return false;
    // No pattern, or one that does not compile, leaves every character to the bank's checks.
    if (inputPattern_.pattern().isEmpty() || !inputPattern_.isValid()) return true;
    return inputPattern_.match(candidate).hasMatch();
}

void TPassGuard::keyPressEvent(QKeyEvent* event) {
    // Copying, cutting and pasting have nothing to work on: the text never
    // leaves the control and nothing comes in but typed keys.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll)) {
        // Accepting the event without acting stops it from travelling on to the parent widget.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        RemoveLast();
        update();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!IsTypedCharacter(text) || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Enter, Escape, arrows and shortcuts belong to the window.
        event->ignore();
        return;
    }
    QString candidate;
    // Room is reserved and the text appended, because assigning typed_ would share its buffer and
    // the next append would allocate another. The candidate is then overwritten whether or not the
    // key was accepted.
    candidate.reserve(kTypedCapacity);
    candidate.append(typed_);
    candidate.append(text);
    const bool accepted = Accepts(candidate);
    candidate.fill(QChar(0));
    // Going past the reserved capacity would move the text to new memory, so such a key is
    // dropped. This bound counts UTF-16 units, whereas maxLength_ counts characters.
    if (accepted && typed_.size() + text.size() <= kTypedCapacity) typed_.append(text);
    update();
    event->accept();
}

void TPassGuard::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TPassGuard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The frame's state and the cursor depend on the focus, so gaining it needs a repaint.
    update();
}

void TPassGuard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    // Leaving the window or opening a menu is no exit from the control.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit OnExit();
}

QVariant TPassGuard::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Reports input methods as disabled to whoever asks, in line with the attribute set in the
    // constructor.
    if (query == Qt::ImEnabled) return false;
    return QWidget::inputMethodQuery(query);
}

void TPassGuard::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    // Border style 0 draws no frame and any other value takes the style's own width. The fill
    // below is inset by the same width, so it leaves the frame visible.
    frame.lineWidth = borderStyle_ == 0 ? 0 : style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.palette.setColor(QPalette::Base, backColor_);
    if (hasFocus()) frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    // A skin paints panels in its own colour; inside the frame the control's wins.
    painter.fillRect(rect().adjusted(frame.lineWidth, frame.lineWidth, -frame.lineWidth, -frame.lineWidth), backColor_);

    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).adjusted(2, 0, -2, 0);
    // Length counts characters, so a surrogate pair shows a single mask character.
    const QString masked(Length(), kMaskCharacter);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, masked);
    if (hasFocus()) {
        // The cursor stands behind the last mask character, the one place where typing and
        // Backspace take effect.
        const int x = area.left() + fontMetrics().horizontalAdvance(masked) + 1;
        painter.drawLine(x, area.top() + 3, x, area.bottom() - 3);
    }
}
