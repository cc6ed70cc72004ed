// The password window over the scripted core and channel: its checks, the
// change with the texts of one key exchange, the bank's refusal and the
// strength marks.

#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "ebank/ebstream.h"
#include "intf/Qnutil_globals.h"
#include "server/controls/init_tool.h"
#include "server/controls/passguard.h"
#include "server/forms/Qnchangepwd.h"
#include "tests/server/signon_test_support.h"

namespace {

using formstest::ModalResponder;
using signontest::ClientRandomOf;
using signontest::Type;

constexpr char kPasswordChanged[] = "登录密码修改成功，请重新登录银企直联！";

class ChangePasswordTest : public signontest::SignonTest {
protected:
    // The texts and the rule are set before any window opens. The login supplies the user name
    // expected in the request, and gLoginMachineInfo the value expected in QnInitCom.
    void SetUp() override {
        SignonTest::SetUp();
        SetTexts({{"UI64118", "密码长度不能少于6位"}, {"UI64112", "新密码不能与原密码相同"},
                  {"UI64102", "两次输入的新密码不一致"}, {"UI64117", "新密码不符合复杂度要求"},
                  {"UI64110", "密码符合要求"}, {"UI64107", "弱"}});
        SetCodeText("ED11309", "与银行通讯失败");
        // Letters and digits, 6 to 12 characters.
        SetConfig("Check", "RegularExpression", "Xig/PS4qWzAtOV0pKD89LipbQS1aYS16XSkuezYsMTJ9JA==");
        com_.Login("alice", "sealed", "C1", "");
        gLoginMachineInfo = "machine-1";
        // Comes last to drop the calls the login recorded, so the counts in the tests start with
        // the window's own calls.
        core().Reset();
    }

    std::unique_ptr<TfrmChangePassword> Open() {
        auto window = std::make_unique<TfrmChangePassword>();
        window->show();
        return window;
    }

    // Each control is cleared before typing because several tests reuse one window; otherwise a
    // second entry would be added to the first.
    static void Enter(TfrmChangePassword& window, const char* old, const char* fresh, const char* again) {
        const std::pair<TPassGuard*, const char*> entries[] = {
            {window.m_oldPassGuard, old}, {window.m_newPassGuard, fresh}, {window.m_againPassGuard, again}};
        for (const auto& [control, text] : entries) {
            control->ClearSeCtrl();
            Type(control, QString::fromUtf8(text));
        }
    }
};

TEST_F(ChangePasswordTest, ChecksRefuseBeforeAnythingIsSent) {
    struct Case {
        const char *old, *fresh, *again, *text;
    };
    // Each row passes the checks before the one it aims at. "Abc12" has 5 characters, equals the
    // new password and has a wrong confirmation, yet only its length is reported. "abcdefg" is
    // long enough, new and confirmed, so only the missing digit can refuse it.
    const Case cases[] = {
        {"Abc12", "Abc12", "Other1", "密码长度不能少于6位"},   // the old length first, whatever follows
        {"Abc123", "Abc123", "Other1", "新密码不能与原密码相同"},  // even when the confirmation differs
        {"Abc123", "Xyz789", "Xyz788", "两次输入的新密码不一致"},
        {"Abc123", "abcdefg", "abcdefg", "新密码不符合复杂度要求"},
    };
    ModalResponder responder;
    auto window = Open();
    for (const Case& c : cases) {
        Enter(*window, c.old, c.fresh, c.again);
        window->m_btnOK->click();
        // The responder is shared by the rows, so the newest dialog is the one to read. All four
        // texts differ, so a row that showed no dialog would be compared with the previous text
        // and fail.
        EXPECT_EQ(responder.Texts().back(), c.text) << c.old << " " << c.fresh << " " << c.again;
        EXPECT_EQ(responder.Seen().back().type, "TFrmComMsg");
    }
    EXPECT_TRUE(core().CallsOf("QnTrans").empty()) << "nothing went to the bank";
    EXPECT_EQ(core().CallsOf("QnInitCom").front(), "machine-1");
    // The length comes back as text. The 7 is from "abcdefg" in the last row, so a refusal must
    // not clear what was typed.
    EXPECT_EQ(window->m_newPassGuard->TypedLength(), QStringLiteral("7")) << "the entries stay";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ChangePasswordTest, ChangesThePasswordWithTheTextsOfOneExchange) {
    // The reply is scripted before the click, because the whole change runs inside it.
    core().Set("QnTrans.reply", "<stream><status>AAAAAAA</status></stream>");
    ModalResponder responder;
    auto window = Open();
    EXPECT_FALSE(window->m_Init_Tool_GD->isVisible());
    EXPECT_FALSE(window->m_Init_Tool_FT->isVisible());
    EXPECT_EQ(window->m_pctlModify->currentWidget(), window->m_tshtPswd);

    Enter(*window, "Abc123", "Xyz789", "Xyz789");
    window->m_btnOK->click();
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{kPasswordChanged});
    EXPECT_EQ(window->result(), QDialog::Accepted);

    const std::vector<std::string> sent = core().CallsOf("QnTrans");
    // Guards the sent[0] below and also proves that one click makes one request.
    ASSERT_EQ(sent.size(), 1u);
    const ebank::EBStream request(sent[0]);
    EXPECT_EQ(request.GetValue("action"), "QNCHGPWD");
    EXPECT_EQ(request.GetValue("userName"), "alice");
    // The two passwords travel in a single row of the MaskField list, not beside userName at the
    // top level.
    const ebank::List& masked = request.GetList("MaskField");
    ASSERT_EQ(masked.GetRowCount(), 1u);
    const std::string oldText = masked.GetRowRefConst(0).GetField("oldPassWord").GetValue();
    const std::string newText = masked.GetRowRefConst(0).GetField("newPassWord").GetValue();
    // Opening the texts with the bank's key shows that each field holds the right password, so
    // swapped old and new values would be caught.
    EXPECT_EQ(bankKey_.Open(oldText), "Abc123");
    EXPECT_EQ(bankKey_.Open(newText), "Xyz789");

    const std::vector<std::string> exchanges = channel().SentOf("SYGETKEY");
    ASSERT_EQ(exchanges.size(), 1u) << "one exchange serves the three controls";
    // The client random sent in the key exchange has to reappear in both password texts. That ties
    // them to this exchange and not to one left from the login or made by another control.
    const std::string random = ebank::EBStream(exchanges[0]).GetValue("PASSGUARD_CLIENT_RANDOM");
    EXPECT_EQ(ClientRandomOf(oldText), random);
    EXPECT_EQ(ClientRandomOf(newText), random);
    EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u) << "the change ends with the channel released";

    const std::string log = LogText();
    // Neither the typed passwords nor their sealed texts may reach the log.
    for (const std::string& secret : {std::string("Abc123"), std::string("Xyz789"), oldText, newText}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
    }
}

TEST_F(ChangePasswordTest, ARefusedOrFailedChangeKeepsTheWindowOpenWithOKEnabled) {
    struct Case {
        const char* what;
        // Names the script entry to fill: QnTrans.reply for an answer from the bank, QnTrans.error
        // for a call that fails.
        const char* key;
        const char* value;
        std::vector<std::string> seen;
    };
    // An empty list means that the responder saw no dialog for the refusal. For the failed
    // exchange the text set for ED11309 in SetUp is shown after the code, in place of the raw
    // "bank unreachable".
    const Case cases[] = {
        {"the bank refuses", "QnTrans.reply", "<stream><status>ED00070</status></stream>", {}},
        {"the exchange fails", "QnTrans.error", "ED11309\r\nbank unreachable", {"ED11309: 与银行通讯失败"}},
    };
    for (const Case& c : cases) {
        // Without this the second round would count the QnReleaseCom of the first as well and find
        // two.
        core().Reset();
        core().Set(c.key, c.value);
        ModalResponder responder;
        auto window = Open();
        Enter(*window, "Abc123", "Xyz789", "Xyz789");
        window->m_btnOK->click();
        std::vector<std::string> seen;
        for (const formstest::SeenDialog& dialog : responder.Seen()) seen.push_back(dialog.detail.toStdString());
        EXPECT_EQ(seen, c.seen) << c.what;
        // The action and the button are checked separately, since the user can retry only if both
        // are usable again.
        EXPECT_TRUE(window->m_actOK->isEnabled()) << c.what;
        EXPECT_TRUE(window->m_btnOK->isEnabled()) << c.what;
        EXPECT_TRUE(window->isVisible()) << c.what;
        // The channel has to be released once on the failing paths too, just as after a successful
        // change.
        EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u) << c.what;
    }
}

TEST_F(ChangePasswordTest, LeavingAControlMarksItsStrength) {
    auto window = Open();
    struct Case {
        TPassGuard* control;
        QLabel* mark;
        const char* typed;
        bool shown;
        const char* text;
        QColor colour;
        int width;
    };
    // Letters alone are weak and give a mark 30 wide; letters with digits meet the rule and give
    // 120. The last row follows one that showed the same mark, so it proves that an emptied
    // control hides it again.
    const Case cases[] = {
        {window->m_newPassGuard, window->m_lbNewPswdFlag1, "abcdefg", true, "弱", QColor(255, 84, 50), 30},
        {window->m_againPassGuard, window->m_lbNewPswdFlag2, "Abc123", true, "密码符合要求", QColor(68, 141, 9), 120},
        {window->m_oldPassGuard, window->m_lbOldPswdFlag, "Abc123", true, "密码符合要求", QColor(68, 141, 9), 120},
        {window->m_oldPassGuard, window->m_lbOldPswdFlag, "", false, "", QColor(), 0},
    };
    for (const Case& c : cases) {
        c.control->ClearSeCtrl();
        Type(c.control, QString::fromLatin1(c.typed));
        // The event is sent directly, so the test does not depend on the window system moving the
        // focus. sendEvent does not take ownership, so it can live on the stack.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(c.control, &leave);
        EXPECT_EQ(c.mark->isVisible(), c.shown) << c.typed;
        // A hidden mark has no text, colour or width to check; those values in its row are only
        // fillers.
        if (!c.shown) continue;
        EXPECT_EQ(c.mark->text().toStdString(), c.text) << c.typed;
        EXPECT_EQ(c.mark->palette().color(QPalette::Window), c.colour) << c.typed;
        // As the skinned window draws it, away from the right-aligned text.
        const QImage drawn = c.mark->grab().toImage();
        // The palette alone does not prove the colour, because a style sheet can paint over it.
        // The grabbed image shows what is really drawn, sampled 2 pixels from the left at half
        // height.
        EXPECT_EQ(drawn.pixelColor(2, drawn.height() / 2), c.colour) << c.typed;
        const QImage box = c.control->grab().toImage();
        EXPECT_EQ(box.pixelColor(box.width() - 4, box.height() / 2), QColor(Qt::white)) << "the password box";
        EXPECT_EQ(c.mark->width(), c.width) << c.typed;
        // The left edge stays at 279 for both widths, so a stronger password extends the mark to
        // the right.
        EXPECT_EQ(c.mark->x(), 279) << c.typed;
    }
}

}  // namespace

namespace {

// This second unnamed namespace is the same one as above within the file, so the fixture is still
// visible.
TEST_F(ChangePasswordTest, EveryShippedSkinShowsTheMarksAndAWhitePasswordBox) {
    for (const char* skin : {"default.qss", "blue.qss"}) {
        // The skin's file name must be in the store before Open(), since the window takes its
        // style sheet from there.
        ebank::Ini pattern;
        pattern.SetValue("PATTERN.STYLES", "SK00_FileName", skin);
        Store().SetIni("PATTERN_DATA", pattern);
        auto window = Open();
        // Stops on an empty style sheet, because the colour checks could pass on an unskinned
        // window and prove nothing about the skin.
        ASSERT_FALSE(window->styleSheet().isEmpty()) << skin << " was not loaded";
        // Both pairs deduce to const char* and QColor, which the list needs to have one element
        // type. Typing the weak password first makes the mark change colour within the same
        // window.
        for (const auto& [typed, colour] : {std::pair{"abcdefg", QColor(255, 84, 50)}, std::pair{"Abc123", QColor(68, 141, 9)}}) {
            window->m_newPassGuard->ClearSeCtrl();
            Type(window->m_newPassGuard, QString::fromLatin1(typed));
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(window->m_newPassGuard, &leave);
            const QImage mark = window->m_lbNewPswdFlag1->grab().toImage();
            EXPECT_EQ(mark.pixelColor(2, mark.height() / 2), colour) << skin << " " << typed;
        }
        // The old password box is never typed into here, so this checks the skin's background on
        // an empty control, near its right edge.
        const QImage box = window->m_oldPassGuard->grab().toImage();
        EXPECT_EQ(box.pixelColor(box.width() - 4, box.height() / 2), QColor(Qt::white)) << skin;
    }
}

}  // namespace
