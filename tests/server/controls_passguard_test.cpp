// The password control: what it takes from the keyboard, what it reports
// without handing the password out, and the key exchange its window shares.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ebank/exception.h"
#include "server/controls/passguard.h"
#include "tests/server/forms_test_support.h"
#include "tests/server/signon_test_support.h"

namespace {

using signontest::BankKey;
using signontest::ClientRandomOf;

// Returns the bare error code of a TException. "no error" equals no code, so an action that fails
// to throw shows up in the comparison. Other exception types pass through and fail the test.
std::string CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ebank::TException& failure) {
        return failure.Message("|", false);
    }
    return "no error";
}

class PassGuardTest : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }

    // One exchange for the window of the control, as the windows make it.
    void Exchange(TPassGuard& control, int mode = 0) {
        // The order counts. The mode comes before the key, which is judged by it. output37 begins
        // a new exchange, so the server random has to follow it; set earlier, it would be lost and
        // sealing would end in ET17404.
        control.set_CryptoMode(QString::number(mode));
        control.set_ServerKey(QString::fromStdString(bank.PublicPem()));
        control.output37();
        control.set_ServerRandom(QString::fromLatin1(signontest::kServerRandom));
    }

    BankKey bank;
};

TEST_F(PassGuardTest, TakesTypedCharactersWithinItsLimitAndPattern) {
    struct Case {
        const char* what;
        int maxLength;
        const char* pattern;
        QString typed;
        const char* length;
    };
    // A limit of 0 means none. Characters the pattern refuses are dropped one at a time, so
    // "12ab34" leaves "1234". The last text takes four UTF-16 units, but its surrogate pair counts
    // as one character, giving 3.
    const Case cases[] = {
        {"no limit", 0, "", QStringLiteral("Abc123"), "6"},
        {"limit of 12 cuts the rest", 12, "", QStringLiteral("Abcdefgh12345678"), "12"},
        {"any character", 12, "[\\s\\S]*", QStringLiteral("密码 a1!"), "6"},
        {"digits only", 12, "[0-9]*", QStringLiteral("12ab34"), "4"},
        {"a pair counts once", 12, "", QString::fromUcs4(U"a\U0001F600b"), "3"},
    };
    for (const Case& c : cases) {
        QWidget window;
        TPassGuard control(&window);
        control.set_maxlength(QVariant(qint32{c.maxLength}));
        control.set_InputPattern(QString::fromUtf8(c.pattern));
        signontest::Type(&control, c.typed);
        EXPECT_EQ(control.TypedLength().toStdString(), c.length) << c.what;
        // The numbered property must agree with the method, as both are ways to ask for the same
        // length.
        EXPECT_EQ(control.Property(TPassGuard::kTypedLength), control.TypedLength()) << c.what;
    }
}

TEST_F(PassGuardTest, EditingKeysAndTheClipboardNeverReachTheText) {
    QWidget window;
    TPassGuard control(&window);
    signontest::Type(&control, QStringLiteral("Abc123"));
    QTest::keyClick(&control, Qt::Key_Backspace);
    EXPECT_EQ(control.TypedLength(), QStringLiteral("5"));

    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(&control, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&control, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(control.TypedLength(), QStringLiteral("5")) << "pasting adds nothing";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pasted")) << "copying takes nothing out";
    // With input methods disabled, no composed text can arrive beside the key events.
    EXPECT_FALSE(control.inputMethodQuery(Qt::ImEnabled).toBool());

    control.ClearSeCtrl();
    EXPECT_EQ(control.TypedLength(), QStringLiteral("0"));
    // Backspace on an empty text must leave the length at 0.
    QTest::keyClick(&control, Qt::Key_Backspace);
    EXPECT_EQ(control.TypedLength(), QStringLiteral("0"));
}

TEST_F(PassGuardTest, ComplexityFlagFollowsThePattern) {
    // Asks for at least one digit, at least one letter and 6 to 12 characters in all.
    const char* pattern = "^(?=.*[0-9])(?=.*[A-Za-z]).{6,12}$";
    struct Case {
        const char* typed;
        const char* pattern;
        const char* flag;
    };
    // "0" means the pattern is met, "1" that it is not. "abcdef" lacks a digit, and "12345" lacks
    // a letter and is one short. An empty pattern accepts anything, while "(" is no valid
    // expression and counts as not met.
    const Case cases[] = {
        {"Abc123", pattern, "0"}, {"abcdef", pattern, "1"}, {"12345", pattern, "1"},
        {"anything", "", "0"},    {"Abc123", "(", "1"},
    };
    for (const Case& c : cases) {
        QWidget window;
        TPassGuard control(&window);
        control.set_ComplexityPattern(QString::fromLatin1(c.pattern));
        signontest::Type(&control, QString::fromLatin1(c.typed));
        EXPECT_EQ(control.ComplexityFlag().toStdString(), c.flag) << c.typed << " / " << c.pattern;
    }
}

TEST_F(PassGuardTest, SealsOnlyAfterTheExchangeAndTheBankOpensIt) {
    QWidget window;
    TPassGuard control(&window);
    signontest::Type(&control, QStringLiteral("Abc123"));
    // Typed text alone is not enough: without keys and randoms there is nothing to seal it with,
    // and the call throws.
    EXPECT_EQ(CodeOf([&] { control.EncryptedText(); }), "ET17404");

    Exchange(control);
    const std::string text = control.Property(TPassGuard::kEncryptedText).toStdString();
    EXPECT_EQ(text.rfind("QG1:", 0), 0u);
    EXPECT_EQ(text.find("Abc123"), std::string::npos);
    EXPECT_EQ(bank.Open(text), "Abc123");
    // Reading the text again must not seal it anew, so the caller gets the same value by either
    // way of asking.
    EXPECT_EQ(control.EncryptedText().toStdString(), text) << "one exchange, one text per password";
}

TEST_F(PassGuardTest, ControlsOfOneWindowShareTheExchange) {
    QWidget window;
    TPassGuard first(&window);
    TPassGuard second(&window);
    auto* page = new QWidget(&window);
    // Its parent is a page inside the window, so it can share the exchange only if that is looked
    // up by window and not by direct parent.
    TPassGuard nested(page);
    // All three hold the same password, so equal sealed texts can show that they use one exchange.
    // Only the first control performs it.
    for (TPassGuard* control : {&first, &second, &nested}) signontest::Type(control, QStringLiteral("Same123"));
    Exchange(first);
    EXPECT_EQ(second.EncryptedText(), first.EncryptedText());
    EXPECT_EQ(nested.EncryptedText(), first.EncryptedText());

    QWidget otherWindow;
    TPassGuard stranger(&otherWindow);
    signontest::Type(&stranger, QStringLiteral("Same123"));
    EXPECT_EQ(CodeOf([&] { stranger.EncryptedText(); }), "ET17404") << "another window has its own exchange";

    // A new client random starts a new exchange for all of them.
    const std::string before = ClientRandomOf(first.EncryptedText().toStdString());
    const QString random = second.output37();
    EXPECT_EQ(CodeOf([&] { first.EncryptedText(); }), "ET17404");
    second.set_ServerRandom(QString::fromLatin1(signontest::kServerRandom));
    // The first control now seals with the random that the second one returned, though only the
    // second was called.
    EXPECT_EQ(ClientRandomOf(first.EncryptedText().toStdString()), random.toStdString());
    EXPECT_NE(random.toStdString(), before);
}

TEST_F(PassGuardTest, RefusesWhatCannotBeExchanged) {
    QWidget window;
    TPassGuard control(&window);
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* code;
    };
    // The cases run on one control in turn. Those about keys set their own mode first, so nothing
    // depends on the mode left by the case before. The fixture's key fits mode 0, which is why
    // mode 1 refuses it.
    const Case cases[] = {
        {"mode 2 has no key", [&] {
             control.set_CryptoMode(QStringLiteral("2"));
             control.set_ServerKey(QString::fromStdString(bank.PublicPem()));
         }, "ET17402"},
        {"no mode given", [&] {
             control.set_CryptoMode(QStringLiteral("x"));
             control.set_ServerKey(QString::fromStdString(bank.PublicPem()));
         }, "ET17402"},
        {"a key of the other mode", [&] {
             control.set_CryptoMode(QStringLiteral("1"));
             control.set_ServerKey(QString::fromStdString(bank.PublicPem()));
         }, "ET17401"},
        {"a random that is no random", [&] { control.set_ServerRandom(QStringLiteral("1234")); }, "ET17403"},
        {"the bank gave no random", [&] { control.set_ServerRandom(QString()); }, "ET17403"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeOf(c.action), c.code) << c.what;
}

TEST_F(PassGuardTest, ReportsLeavingForAnotherControl) {
    QWidget window;
    TPassGuard control(&window);
    QSignalSpy exits(&control, &TPassGuard::OnExit);
    QFocusEvent toNext(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent hands the event over directly, so the window need not be shown or hold the focus.
    QApplication::sendEvent(&control, &toNext);
    QFocusEvent toOtherWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&control, &toOtherWindow);
    // Tab counts as leaving; the change to another window does not, so two events give one signal.
    EXPECT_EQ(exits.count(), 1);
}

TEST_F(PassGuardTest, SettingsOfTheLook) {
    QWidget window;
    TPassGuard control(&window);
    control.set_BackColor(0x3254FF);
    // The number is laid out as 0xBBGGRR: the low byte FF is red 255, 54 is green 84 and 32 is
    // blue 50.
    EXPECT_EQ(control.BackColor(), QColor(255, 84, 50));
    control.set_customborderstyle(QVariant(qint32{2}));
    EXPECT_EQ(control.BorderStyle(), 2);
    signontest::Type(&control, QStringLiteral("Abcdefgh"));
    // Set after typing on purpose: the limit also applies to text already there, cutting 8
    // characters to 4.
    control.set_maxlength(QVariant(qint32{4}));
    EXPECT_EQ(control.TypedLength(), QStringLiteral("4")) << "a shorter limit cuts the text";
}

}  // namespace
