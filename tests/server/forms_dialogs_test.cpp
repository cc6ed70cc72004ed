// The common message box and the error dialog: kinds, texts, layout,
// answers, detail and clipboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ebank/exception.h"
#include "ebank/string_vector.h"

#include "server/forms/Qncommsg.h"
#include "server/forms/Qnerrormsg.h"
#include "server/forms/Qnformmessages.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qnwindowsupport.h"
#include "tests/server/forms_test_support.h"

namespace {

using formstest::ModalResponder;
using Answer = formstest::ModalResponder::Answer;

// Runs the message box and the error dialog against a text store filled in SetUp, so captions can
// be compared with known strings. The layout tests build a dialog themselves and read its widgets.
// The other tests call functions such as AskQuestion or ShowErrorMessage, which block until the
// box is closed, so a ModalResponder, or a timer in the last test, must exist before the call to
// record and answer it. Where boxes are counted, a new responder starts the count at zero.
class DialogTest : public formstest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        SetTexts({
            {"UI12002", "确定"}, {"UI12007", "确定"}, {"UI12008", "错误"},     {"UI12009", "隐藏详细信息"},
            {"UI12010", "详细信息"}, {"UI12011", "复制"}, {"UI12012", "发送邮件"}, {"UI12013", "提示"},
            {"UI12014", "警告"}, {"UI12015", "询问"}, {"UI12016", "是"},       {"UI12017", "否"},
            {"UI90100", "这是翻译后的消息"},
        });
    }
};

TEST_F(DialogTest, EachKindHasItsCaptionButtonsAndIcon) {
    struct Case {
        int kind;
        const char* title;
        const char* ok;
        bool noShown;
        // A single button sits at (345 - 75) / 2 = 135. Two buttons with their gap take 75 + 20 +
        // 75 = 170, so the left one starts at (345 - 170) / 2 = 87, rounded down, and the right
        // one at 87 + 75 + 20 = 182. The -1 is not compared, as the second button is then hidden.
        int okLeft;
        int noLeft;
    };
    // Window 345 wide, buttons 75: one centred, or two with 20 between them.
    const Case cases[] = {
        {TFrmComMsg::Information, "提示", "确定", false, 135, -1},
        {TFrmComMsg::Warning, "警告", "确定", false, 135, -1},
        {TFrmComMsg::Question, "询问", "是", true, 87, 182},
    };
    for (const Case& c : cases) {
        TFrmComMsg box;
        box.SetText("短消息");
        box.SetKind(c.kind);
        // A child widget counts as visible only once its window is shown, so the check on the
        // second button needs this call.
        box.show();
        EXPECT_EQ(box.windowTitle().toStdString(), c.title) << c.kind;
        EXPECT_EQ(box.m_btnOk->text().toStdString(), c.ok) << c.kind;
        EXPECT_EQ(box.m_btnNo->isVisible(), c.noShown) << c.kind;
        EXPECT_EQ(box.m_btnOk->x(), c.okLeft) << c.kind;
        if (c.noShown) {
            EXPECT_EQ(box.m_btnNo->text().toStdString(), "否");
            EXPECT_EQ(box.m_btnNo->x(), c.noLeft);
        }
        EXPECT_FALSE(box.m_Img->pixmap().isNull());
        EXPECT_TRUE(box.m_btnOk->isDefault());
        // Before a button is pressed the Tag is 0, the same value that later stands for a box
        // without a positive answer.
        EXPECT_EQ(box.Tag(), 0);
        box.close();
    }
    TFrmComMsg other;
    other.SetText("x");
    // Kind 7 matches none of the three kinds, so the caption remains the raw code, although the
    // store has a text for it.
    other.SetKind(7);
    EXPECT_EQ(other.windowTitle().toStdString(), "UI12013") << "an unknown kind keeps the resource captions";
}

TEST_F(DialogTest, BoxGrowsWithTheLinesAndLengthOfItsText) {
    struct Case {
        const char* what;
        std::string text;
        // The expected sizes fit a growth of 14 for each line plus 14 for each full 44 bytes, less
        // 28 and never below zero. For three lines of 100 bytes that is (3 + 2) * 14 - 28 = 42.
        // The window and the label grow by this amount, and the buttons stand at 80 plus the
        // growth less 5.
        int height;
        int labelHeight;
        int buttonTop;
    };
    // The first two lines with their breaks take 20 bytes, and 80 more make up the 100.
    const std::string hundred = "line one\r\nline two\r\n" + std::string(100 - 20, 'x');
    std::string chinese;
    // At 88 GBK bytes the growth is (1 + 2) * 14 - 28 = 14. Counting the 132 bytes of UTF-8 would
    // give 28 and fail the row.
    for (int i = 0; i < 44; ++i) chinese += "中";  // 132 bytes of UTF-8, 88 of GBK
    const Case cases[] = {
        {"one short line", "短", 111, 35, 75},  // 14 - 28 < 0: the buttons move up by 5
        {"empty text", "", 111, 35, 75},
        {"three lines of 100 bytes", hundred, 111 + 42, 35 + 42, 80 + 42 - 5},
        {"two lines of 44 bytes", "0123456789012345678901\r\n012345678901234567890", 111 + 14, 35 + 14, 80 + 14 - 5},
        {"44 Chinese characters count their GBK bytes", chinese, 111 + 14, 35 + 14, 80 + 14 - 5},
    };
    for (const Case& c : cases) {
        TFrmComMsg box;
        box.SetText(c.text);
        // The question kind is used because it has both buttons, whose tops must agree.
        box.SetKind(TFrmComMsg::Question);
        EXPECT_EQ(box.height(), c.height) << c.what;
        EXPECT_EQ(box.m_lblInfo->height(), c.labelHeight) << c.what;
        EXPECT_EQ(box.m_btnOk->y(), c.buttonTop) << c.what;
        EXPECT_EQ(box.m_btnNo->y(), c.buttonTop) << c.what;
    }
}

TEST_F(DialogTest, QuestionIsYesOnlyWhenYesWasPressed) {
    struct Case {
        Answer answer;
        bool result;
    };
    // Closing the window without choosing counts as No, so a caller may act on true as an explicit
    // consent.
    for (const Case& c : {Case{Answer::Yes, true}, Case{Answer::No, false}, Case{Answer::Close, false}}) {
        ModalResponder responder(c.answer);
        EXPECT_EQ(AskQuestion("继续吗？"), c.result);
        ASSERT_EQ(responder.Seen().size(), 1u);
        EXPECT_EQ(responder.Seen()[0].title.toStdString(), "询问");
        EXPECT_EQ(responder.Seen()[0].text.toStdString(), "继续吗？");
    }
}

TEST_F(DialogTest, BoxClosedWithOkTellsTheHostItsAnswer) {
    formstest::RecordingHost host;
    // The boxes find the host through this handle in the store, so it is set before the first box
    // opens.
    Store().SetHandle(kHostWindowHandleName, &host);
    {
        // An information box has one button, and the Yes answer presses it. The braces end this
        // responder before the next one starts, so that two never answer the same box.
        ModalResponder responder(Answer::Yes);
        ShowInfoMessage("好");
    }
    {
        ModalResponder responder(Answer::No);
        AskQuestion("问");
    }
    // The host is a local object, so the handle is cleared before the checks: a failing ASSERT
    // leaves the test at once and would otherwise leave the store pointing to a destroyed host.
    Store().SetHandle(kHostWindowHandleName, nullptr);
    ASSERT_EQ(host.received.size(), 1u) << "a box with Tag 0 sends nothing";
    EXPECT_EQ(host.received[0].message, WM_QN_FORMCLOSED);
    EXPECT_EQ(host.received[0].tag, 1);
}

TEST_F(DialogTest, MessagesShowTheirTextTranslatedWhenItIsACode) {
    ModalResponder responder;
    ShowInfoMessage("UI90100");
    // Text that is not a code passes through untranslated, with its CRLF shown as a single line
    // feed.
    ShowWarningMessage("端口已被占用\r\n第二行");
    ASSERT_EQ(responder.Seen().size(), 2u);
    EXPECT_EQ(responder.Seen()[0].title.toStdString(), "提示");
    EXPECT_EQ(responder.Seen()[0].text.toStdString(), "这是翻译后的消息");
    EXPECT_EQ(responder.Seen()[1].title.toStdString(), "警告");
    EXPECT_EQ(responder.Seen()[1].text.toStdString(), "端口已被占用\n第二行");
}

// The last item that is a code is the message; parameter lines after it
// explain it and are skipped. The whole text is the detail.
TEST_F(DialogTest, ErrorTextGivesItsLastCodeAsMessageAndAllAsDetail) {
    struct Case {
        std::string text;
        const char* message;
        const char* detail;
    };
    // In the third row the path and the line after it are not codes, so the message falls back to
    // ED11103, the last item that is one. FRNF009 shows that a code need not follow the two
    // letters and five digits of the others. Text without any code is its own message, and empty
    // text still opens the dialog.
    const Case cases[] = {
        {"ED10001", "ED10001", "ED10001"},
        {"ED11103: 通讯初始化失败\r\nED11309: 与银行通讯失败", "ED11309: 与银行通讯失败",
         "ED11103: 通讯初始化失败\nED11309: 与银行通讯失败"},
        {"ED11103: 通讯初始化失败\r\n/x/encryptKey.key\r\nprivate key", "ED11103: 通讯初始化失败",
         "ED11103: 通讯初始化失败\n/x/encryptKey.key\nprivate key"},
        {"ET16115 ;/x/y\r\nTLS handshake\r\nFRNF009", "FRNF009", "ET16115 ;/x/y\nTLS handshake\nFRNF009"},
        {"证书写入失败", "证书写入失败", "证书写入失败"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        ModalResponder responder;
        ShowErrorMessage(c.text);
        ASSERT_EQ(responder.Seen().size(), 1u) << c.text;
        EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg");
        EXPECT_EQ(responder.Seen()[0].title.toStdString(), "错误");
        EXPECT_EQ(responder.Seen()[0].text.toStdString(), c.message) << c.text;
        EXPECT_EQ(responder.Seen()[0].detail.toStdString(), c.detail) << c.text;
    }
}

// A failure whose items carry lines of explanation: the last code's text is
// the message, English explanation lines stay in the log, not in the dialog,
// and no explanation is taken for an unknown code.
TEST_F(DialogTest, FailureWithExplanationItemsShowsTheCodesText) {
    // The error component's layout: a section per code prefix, a key per code.
    errors_.SetValue("ET16", "ET16115", "客户端证书不可用");
    // The section is the first four characters of the code, so ED11103 is looked up under ED11. A
    // value stored under another section would not be found.
    errors_.SetValue("ED11", "ED11103", "通讯初始化失败");
    Store().SetIni("ERROR_DATA", errors_);
    struct Case {
        ebank::TException failure;
        const char* message;
        const char* detail;
    };
    // Whether an explanation is shown depends on its language: "private key" is dropped from the
    // detail, while the line with Chinese text stays. Neither becomes the message, even as the
    // last item. In the second row the later code, ED11103, wins over ET16115.
    const Case cases[] = {
        {ebank::TException(ebank::StringVector{"ET16115", "private key"}), "ET16115: 客户端证书不可用",
         "ET16115: 客户端证书不可用"},
        {ebank::TException(ebank::StringVector{"ET16115", "cannot read /x/encryptKey.key", "ED11103"}),
         "ED11103: 通讯初始化失败", "ET16115: 客户端证书不可用\nED11103: 通讯初始化失败"},
        {ebank::TException(ebank::StringVector{"ET16115", "证书文件: /x"}), "ET16115: 客户端证书不可用",
         "ET16115: 客户端证书不可用\n证书文件: /x"},
    };
    for (const Case& c : cases) {
        ModalResponder responder;
        ShowFailure(c.failure);
        ASSERT_EQ(responder.Seen().size(), 1u) << c.message;
        EXPECT_EQ(responder.Seen()[0].text.toStdString(), c.message);
        EXPECT_EQ(responder.Seen()[0].detail.toStdString(), c.detail);
        // The word means "unknown" and would appear if an explanation line had been looked up as
        // an error code.
        EXPECT_EQ(responder.Seen()[0].detail.indexOf(QStringLiteral("未知")), -1);
    }
}

TEST_F(DialogTest, DetailOpensAndClosesAndCanBeCopied) {
    TFrmErrorMsg dialog;
    dialog.m_memo->appendPlainText(QStringLiteral("ED11103\nED11309"));
    dialog.show();
    const int closedHeight = dialog.height();
    // Closing the detail takes 105 + 28 = 133 off the full height of 355, which leaves 222.
    EXPECT_EQ(closedHeight, 355 - (105 + 28));
    EXPECT_FALSE(dialog.m_btnCopy->isVisible());
    EXPECT_FALSE(dialog.m_memo->isVisible());
    EXPECT_FALSE(dialog.m_btnMail->isVisible());
    EXPECT_EQ(dialog.m_btnDetail->y(), 160);
    EXPECT_EQ(dialog.m_btnOK->y(), 160);
    EXPECT_EQ(dialog.m_btnDetail->text().toStdString(), "详细信息");

    // The second round proves that opening and closing restores the same heights and captions,
    // with no shift adding up from one round to the next.
    for (int round = 0; round < 2; ++round) {
        dialog.m_btnDetail->click();
        EXPECT_TRUE(dialog.DetailOpen());
        EXPECT_EQ(dialog.height(), 355);
        EXPECT_TRUE(dialog.m_btnCopy->isVisible());
        EXPECT_TRUE(dialog.m_memo->isVisible());
        EXPECT_EQ(dialog.m_btnDetail->text().toStdString(), "隐藏详细信息");
        dialog.m_btnDetail->click();
        EXPECT_FALSE(dialog.DetailOpen());
        EXPECT_EQ(dialog.height(), closedHeight);
        EXPECT_FALSE(dialog.m_btnCopy->isVisible());
        EXPECT_EQ(dialog.m_btnDetail->text().toStdString(), "详细信息");
    }

    // Emptied first, so that text left over from elsewhere cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    // The handler is called while the detail is closed: the whole memo is copied whether or not it
    // is on screen.
    dialog.m_btnCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ED11103\nED11309");
}

TEST_F(DialogTest, CopyIsOfferedOnlyForADetailWithText) {
    TFrmErrorMsg dialog;
    // The order matters: going from blank to text and back to empty shows that the buttons are
    // switched on and off again as the memo changes. White space alone counts as no text.
    for (const char* detail : {" \t\n", "ED10001", ""}) {
        dialog.m_memo->setPlainText(QString::fromUtf8(detail));
        const bool hasText = QString::fromUtf8(detail).trimmed().size() > 0;
        EXPECT_EQ(dialog.m_btnCopy->isEnabled(), hasText) << detail;
        EXPECT_EQ(dialog.m_btnMail->isEnabled(), hasText) << detail;
    }
}

TEST_F(DialogTest, OkClosesTheErrorDialogWithOk) {
    TFrmErrorMsg dialog;
    dialog.show();
    dialog.m_btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    // The dialog was opened with show(), so its result is read from the object and not from a
    // return value.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Every box the operator can meet, with the interface texts the installation
// ships and Qt's own translations: each visible button reads in Chinese.
TEST_F(DialogTest, EachMessageBoxsButtonsReadInChinese) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QN_DATA_DIR) + "/ui-texts")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            // With tabs at 7 and 10 the text has 10 - 7 - 1 = 2 bytes. If there is no second tab,
            // the computed length is huge and substr stops at the end of the line.
            const std::size_t second = line.find('\t', tab + 1);
            // Only the UI120 entries are taken over, and they replace the texts that SetUp put
            // under the same codes.
            if (tab != std::string::npos && line.rfind("UI120", 0) == 0) SetText(line.substr(0, tab), line.substr(tab + 1, second - tab - 1));
        }
    }
    struct Case {
        const char* what;
        // Each box is wrapped in a function so that it opens only after the timer below is
        // running.
        std::function<void()> show;
    };
    const Case cases[] = {
        {"information", [] { ShowInfoMessage("消息"); }},
        {"warning", [] { ShowWarningMessage("消息"); }},
        {"question", [] { AskQuestion("消息"); }},
        {"error dialog", [] { ShowErrorMessage("ED10001"); }},
        {"plain box of the start-up", [] { ShowPlainMessageBox("ED10001"); }},
    };
    for (const Case& c : cases) {
        QStringList buttons;
        QTimer look;
        // The box runs its own event loop inside c.show(), and the timer fires there. It looks
        // every 10 ms, skips rounds in which no modal window is visible yet, then notes the
        // buttons.
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) return;
            for (const QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
                if (button->isVisible()) buttons << button->text();
            }
            // Closing the box is what lets the blocked c.show() return; without it the test would
            // hang.
            modal->close();
        });
        look.start(10);
        c.show();
        look.stop();
        // With no button collected, the loop below would pass without checking anything.
        ASSERT_FALSE(buttons.isEmpty()) << c.what;
        for (const QString& text : buttons) {
            // Keyboard shortcuts are removed first: "是(&Y)" becomes "是". Otherwise the shortcut's
            // Latin letter would fail the next check.
            const QString bare = QString(text).remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
            EXPECT_FALSE(bare.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << c.what << ": " << text.toStdString();
            // The check for Latin letters alone would accept an empty caption or one of digits, so
            // at least one Chinese character is required too.
            EXPECT_TRUE(bare.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << c.what << ": " << text.toStdString();
        }
    }
}

}  // namespace
