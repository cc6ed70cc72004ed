#pragma once
// TPassGuard: the password-entry control. It takes the typed password and
// never hands it out: what the windows read is the password sealed for the
// bank (property 6, "QG1:..." text after the key exchange), the number of
// characters typed (7) and whether they meet the complexity pattern (9).
// The typed characters stay inside the control: no clipboard, no input
// method, no accessible text; they are overwritten when cleared.
//
// The key exchange is shared by every control of one window
// (TPassGuardSession): a window gives the mode and the bank's key to one
// control, sends that control's client random (output37) in "SYGETKEY" and
// hands back the bank's random; then every control of the window seals with
// the same session key.
//
// Properties and operations by the numbers the windows know them by:
//   6 EncryptedText  7 TypedLength  9 ComplexityFlag  204-207 machine parts
//   31 set_maxlength  7 set_BackColor  43 set_CryptoMode  47 set_InputPattern
//   49 set_ComplexityPattern  51 set_ServerRandom  53 set_ServerKey
//   55 set_customborderstyle  57 ClearSeCtrl  60 output37
// Failures are TException with the cipher's code (ET17401 onwards).

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <string>

class TPassGuard : public QWidget {
    Q_OBJECT

public:
    // Dispatch ids of the control's text properties.
    enum PropertyId {
        kEncryptedText = 6,
        kTypedLength = 7,
        kComplexityFlag = 9,
        kMachineHardwareModel = 204,
        kMachineHardwareAddress = 205,
        kMachineUniqueId = 206,
        kMachineHostName = 207,
    };

    explicit TPassGuard(QWidget* owner = nullptr);
    ~TPassGuard() override;
    TPassGuard(const TPassGuard&) = delete;
    TPassGuard& operator=(const TPassGuard&) = delete;

    // A text property by its dispatch id; "" for an id the control lacks.
    QString Property(int dispatchId) const;
    // The typed password sealed for the bank; ET17404 before the window's
    // key exchange is complete.
    QString EncryptedText() const;
    // The number of characters typed, as decimal text.
    QString TypedLength() const;
    // "0" when the typed text meets the complexity pattern, "1" when not.
    QString ComplexityFlag() const;

    // The most characters the control takes (a 32-bit integer); 0 or less: no limit.
    void set_maxlength(const QVariant& length);
    // The background as a colour value (blue, green, red from the high byte down).
    void set_BackColor(int colorValue);
    // The crypto mode of the secure channel as decimal text (0 SM2, 1 RSA).
    void set_CryptoMode(const QString& mode);
    // The characters the control accepts: a typed character is taken only
    // when the whole text then matches this pattern. "" accepts everything.
    void set_InputPattern(const QString& pattern);
    // The pattern that decides the complexity flag (searched in the text).
    void set_ComplexityPattern(const QString& pattern);
    // The bank's random of "SYGETKEY" (32 hex digits): completes the exchange.
    void set_ServerRandom(const QString& serverRandom);
    // The bank's key for the mode given before: SM2 public key (mode 0) or
    // RSA certificate (mode 1), as PEM.
    void set_ServerKey(const QString& key);
    // 0: no frame; anything else: the framed look.
    void set_customborderstyle(const QVariant& style);
    // Empties the control.
    void ClearSeCtrl();
    // A fresh client random for "SYGETKEY" (32 hex digits); starts a new
    // exchange for the window.
    QString output37();

    int MaxLength() const { return maxLength_; }
    QColor BackColor() const { return backColor_; }
    int BorderStyle() const { return borderStyle_; }

    QSize sizeHint() const override;
    // No input method ever composes into the control.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The focus left the control for another control of its window.
    void OnExit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Accepts(const QString& candidate) const;
    int Length() const;
    void RemoveLast();
    void Wipe();

    QString typed_;
    int maxLength_ = 0;
    QColor backColor_ = Qt::white;
    int borderStyle_ = 1;
    QRegularExpression inputPattern_;
    std::string complexityPattern_;
};
