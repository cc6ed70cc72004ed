// The sign-on window over the scripted core and channel: the start-up work,
// the certificate and customer lists, the sign-on with the sealed password,
// the notice, and what happens when a step fails.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "components/zrx/zrx_combo_box.h"
#include "kavrobank/sm_algorithms.h"
#include "ebank/ebstream.h"
#include "intf/Qnutil_globals.h"
#include "server/controls/detecter.h"
#include "server/controls/passguard.h"
#include "server/forms/Qncertnotice.h"
#include "server/forms/Qnpassguardsupport.h"
#include "server/forms/Qnsignonwindows.h"
#include "server/forms/Qnuserlogin.h"
#include "tests/server/signon_test_support.h"

namespace {

using formstest::ModalResponder;
using signontest::Type;

// The tests run the sign-on window against a scripted core and channel that record calls and give
// prepared replies, so both the order of steps and the absence of a step can be checked. The
// fixture prepares one certificate, one customer and empty notice lists; a test changes these
// before it opens the window. From there the path is start-up, customer lookup, key exchange,
// login call and result. Dialogs are answered by a responder that must exist before the window
// acts. Globals such as the machine information and certificate index are compared with what the
// core and channel received.
constexpr char kSubject[] = "C=CN,O=QnBank Demo,CN=alice";
// The key file's bytes: no log may show them.
constexpr char kKeyBytes[] = "\x01PRIVATE-KEY-BYTES\x02";
// Expected when the sign-on button is pressed while no customer is offered.
constexpr char kChooseCertificate[] = "请选择一个有效的证书及客户";

// The arguments of one QnLogin call of the scripted core.
struct LoginCall {
    // The order of the fields is that of the call's arguments, and ParseLogin fills them by
    // position, so neither can be reordered alone.
    std::string version, userName, password, computerId, cstNo, cstId, fileCert, mode;
};

// The machine information holds "|" itself: it is what lies between the
// first three arguments and the last four.
LoginCall ParseLogin(const std::string& call) {
    // Splits at each bar, then counts from both ends. With machine information a|b|c|d the call
    // has 3 + 4 + 4 = 11 parts: parts 0 to 2 come first, parts 7 to 10 are the last four, and
    // parts 3 to 6 are joined again.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar = call.find('|'); bar != std::string::npos; bar = call.find('|', start)) {
        // Two bars in a row give an empty part. It must be kept, since an empty customer id still
        // holds its place in the count from the end.
        parts.push_back(call.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(call.substr(start));
    EXPECT_GE(parts.size(), 8u) << call;
    // The expectation above does not stop the function, so this guard keeps the indices counted
    // from the end in range. Eight is the least possible: three, one part of machine information,
    // and four.
    if (parts.size() < 8) return {};
    const std::size_t n = parts.size();
    std::string computerId = parts[3];
    // Puts back the bars that the split removed. With 11 parts it runs for 4, 5 and 6; with 8
    // parts it does not run.
    for (std::size_t i = 4; i + 4 < n; ++i) computerId += "|" + parts[i];
    return {parts[0], parts[1], parts[2], computerId, parts[n - 4], parts[n - 3], parts[n - 2], parts[n - 1]};
}

std::vector<std::string> ItemTexts(const QComboBox& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.count(); ++i) texts.push_back(box.itemText(i).toStdString());
    return texts;
}

class SignonWindowTest : public signontest::SignonTest {
protected:
    // Sets the defaults for a sign-on that succeeds. The base class goes first because the lines
    // after it write into the store, folders and channel it provides.
    void SetUp() override {
        SignonTest::SetUp();
        SetText("UI63104", "登录密码长度不能少于6位");
        SetCodeText("ED11103", "通讯初始化失败");
        SetCodeText("ED00084", "证书主题没有对应的客户");
        SetCodeText("ED00067", "密码错误");
        SetCodeText("ET17404", "密码控件尚未完成密钥交换");
        // With the three lists empty there is no notice, so a test that expects no dialog is not
        // disturbed by one.
        for (const char* list : {"CERTINPERIOD", "CERTPASSED", "CERTPERIOD"}) Store().SetList(list, ebank::List());
        WriteCloudCertificate(kSubject, std::string(kKeyBytes));
        // The columns are customer number, name, kind and user name. Kind 0 is a single customer
        // and 1 a group.
        ReplyCustomers({{"C1", "甲公司", "0", "alice"}});
    }

    // The window, shown, once its start-up work ran.
    std::unique_ptr<TfrmUserLogin> Open() {
        auto window = std::make_unique<TfrmUserLogin>(nullptr, usbKeyHelper_.get());
        window->show();
        // An inactive timer alone would also be true before the timer starts. The recorded channel
        // start shows that the start-up work has really begun.
        EXPECT_TRUE(WaitFor([&] { return !core().CallsOf("QnInitCom").empty() && !window->m_tmrInit->isActive(); }));
        return window;
    }

    // The subjects the customer lookups asked for, in order.
    static std::vector<std::string> SubjectsAskedFor() {
        std::vector<std::string> subjects;
        for (const std::string& sent : channel().SentOf("QNCSTLST")) subjects.push_back(ebank::EBStream(sent).GetValue("DN"));
        return subjects;
    }

    // Types the password and presses the sign-on button.
    static void SignOn(TfrmUserLogin& window, const QString& password) {
        // Without this a second attempt in the same window would add to the earlier text.
        window.m_passGuard->ClearSeCtrl();
        Type(window.m_passGuard, password);
        window.m_btnLogin->click();
    }
};

TEST(DropDownWidth, WidensForTheWidestItemAndTheScrollBar) {
    struct Case {
        int box, widest, items, dropDownCount, width;
    };
    // A scroll bar appears once there are more items than the drop-down shows, and it costs 22 in
    // both formulas: 20 becomes 42 and 70 becomes 92. The fourth case shows why the limit moves
    // too: 320 fits a box of 336, but not the 314 left beside the bar, so the width is 320 + 92 =
    // 412.
    const Case cases[] = {
        {336, 300, 3, 8, 356},   // every item shown, the widest fits: box + 20
        {336, 400, 3, 8, 470},   // every item shown, the widest does not fit: widest + 70
        {336, 300, 10, 8, 378},  // a scroll bar: box + 42
        {336, 320, 10, 8, 412},  // a scroll bar and an item wider than box - 22: widest + 92
        {336, 0, 0, 8, 356},     // no items
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DropDownWidth(c.box, c.widest, c.items, c.dropDownCount), c.width)
            << c.box << " " << c.widest << " " << c.items;
    }
}

TEST_F(SignonWindowTest, StartUpOffersTheCloudCertificateAndItsCustomers) {
    SetConfig("User", "CertOrganization", "QnBank Demo");
    // A group between two single customers, so that the first row, the last row and the last
    // single customer can be told apart.
    ReplyCustomers({{"C1", "甲公司", "0", "alice"}, {"G1", "集团", "1", "alice.g"}, {"C2", "乙公司", "0", "alice2"}});
    ModalResponder responder;
    auto window = Open();

    EXPECT_EQ(core().CallsOf("QnInitCom"), std::vector<std::string>{gMachineInfo});
    // Three bars mean four parts, which is why ParseLogin cannot simply split the login call.
    EXPECT_EQ(std::count(gMachineInfo.begin(), gMachineInfo.end(), '|'), 3) << gMachineInfo;
    EXPECT_TRUE(window->m_Detecter->Monitoring());
    EXPECT_EQ(window->m_Detecter->TimerFrequency(), 500);
    // The organisation from the settings becomes the first part of the monitor's filter, and the
    // country is added after it.
    EXPECT_EQ(window->m_Detecter->CertificateFilter().toStdString(), "O=QnBank Demo|C=CN");

    ASSERT_EQ(window->CertList().GetRowCount(), 1u);
    const ebank::Row& certificate = window->CertList().GetRowRefConst(0);
    // The box shows just the common name, while the lookup below must still send the full subject.
    EXPECT_EQ(ItemTexts(*window->m_cbxCert), std::vector<std::string>{"CN=alice"});
    EXPECT_EQ(gCspCode, "5");
    EXPECT_EQ(gCertIndex, certificate.GetField("CertIndex").GetValue());
    const std::vector<std::string> lists = channel().SentOf("QNCSTLST");
    // One certificate leads to exactly one lookup during start-up.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(ebank::EBStream(lists[0]).GetValue("DN"), certificate.GetField("DN").GetValue());

    EXPECT_EQ(ItemTexts(*window->m_cbxCust),
              (std::vector<std::string>{"甲公司:（单一客户）", "集团:（集团客户）", "乙公司:（单一客户）"}));
    // Rows are C1 (single), G1 (group) and C2 (single). The group is passed over and the later
    // single customer replaces the earlier one, while the user name comes from the first row.
    EXPECT_EQ(window->CustNo(), "C2") << "the last single customer is the customer number";
    EXPECT_EQ(window->m_edUserName->text().toStdString(), "alice");

    struct Choice {
        int index;
        const char* userName;
        const char* custId;
    };
    // The order 1, 2, 0 makes each step a real change of selection. Only the group sets a customer
    // id, and the following single customer must clear it again; the customer number stays C2
    // throughout.
    for (const Choice& choice : {Choice{1, "alice.g", "G1"}, Choice{2, "alice2", ""}, Choice{0, "alice", ""}}) {
        window->m_cbxCust->setCurrentIndex(choice.index);
        // Changing the index in code does not emit activated, which Qt keeps for the user's own
        // choice, so the test emits it.
        emit window->m_cbxCust->activated(choice.index);
        EXPECT_EQ(window->m_edUserName->text().toStdString(), choice.userName) << choice.index;
        EXPECT_EQ(window->CustId(), choice.custId) << choice.index;
        EXPECT_EQ(window->CustNo(), "C2");
    }

    const std::string log = LogText();
    // The log does mention the file certificate, so the missing key bytes below are not just the
    // result of an empty log.
    EXPECT_NE(log.find("文件证书返回结果为:"), std::string::npos);
    EXPECT_EQ(log.find("PRIVATE-KEY-BYTES"), std::string::npos) << "the key file is never logged";
    EXPECT_TRUE(responder.Seen().empty());
}

// A certificate beside the key of another download: no row to sign on with,
// and the operator is told to download again.
TEST_F(SignonWindowTest, AKeyOfAnotherCertificateIsRefusedWithItsCode) {
    SetCodeText("ED10504", "云证书与其私钥不属于同一次下载，请重新下载证书");
    TPassGuard control;
    // Taken before the window exists, because the key must be sealed for this machine before
    // start-up reads it.
    const std::string machine = GetMachineInfo(control);
    // A newly generated key cannot belong to the certificate the fixture writes.
    EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, other, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The pointer refers to memory owned by the BIO, so the text is copied before the BIO is
    // freed.
    const std::string otherPem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(other);
    std::string sealed;
    // Sealed properly for this machine, so the key can be opened and the refusal is about the
    // mismatch, not about the seal.
    ASSERT_TRUE(kavro::Sm4EncryptEcb(otherPem, kavro::FoldKeyHalves(kavro::Sm3Digest(machine)), sealed));
    WriteCloudCertificate(kSubject, sealed);

    ModalResponder responder;
    auto window = Open();
    // If the window used other machine information the key would not open, and the test would be
    // checking a different failure.
    ASSERT_EQ(gMachineInfo, machine);
    EXPECT_EQ(window->m_cbxCert->count(), 0);
    const std::vector<std::string> texts = responder.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("ED10504: 云证书与其私钥不属于同一次下载", 0) == 0;
    })) << ::testing::PrintToString(texts);
}

TEST_F(SignonWindowTest, TheKeyMonitorRefreshesTheCertificateList) {
    ModalResponder responder;
    auto window = Open();
    ASSERT_EQ(window->m_cbxCert->count(), 1);
    // The signal carries no data, so the file is removed first and the window has to find the
    // change by reading again.
    std::filesystem::remove(SysProp() + "cloudCer.cer");
    // Emitted by hand instead of waiting for the monitor. The effects are checked straight after,
    // so the window must react within the emit.
    emit window->m_Detecter->OnPullOut();
    EXPECT_EQ(window->m_cbxCert->count(), 0);
    EXPECT_EQ(window->m_cbxCust->count(), 0);
    EXPECT_TRUE(window->m_edUserName->text().isEmpty());
    // The certificate index is global and goes into the later sign-on, so it must be emptied along
    // with the visible boxes.
    EXPECT_TRUE(gCertIndex.empty());

    WriteCloudCertificate(kSubject, "key");
    emit window->m_Detecter->OnPlugIn();
    EXPECT_EQ(window->m_cbxCert->count(), 1);
    EXPECT_EQ(window->m_edUserName->text().toStdString(), "alice");
}

TEST_F(SignonWindowTest, AChannelThatDoesNotStartIsShownAndNothingMoreRuns) {
    core().Set("QnInitCom.error", "ED11103");
    ModalResponder responder;
    // Built here rather than through Open(), since the thing to wait for is the error dialog.
    auto window = std::make_unique<TfrmUserLogin>(nullptr, usbKeyHelper_.get());
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !responder.Seen().empty(); }));
    EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg");
    EXPECT_NE(responder.Seen()[0].text.toStdString().find("通讯初始化失败"), std::string::npos)
        << responder.Seen()[0].detail.toStdString();
    // The lookup, the certificate list and the key monitor all depend on a started channel, so
    // none of them may have run.
    EXPECT_TRUE(channel().SentOf("QNCSTLST").empty());
    EXPECT_EQ(window->m_cbxCert->count(), 0);
    EXPECT_FALSE(window->m_Detecter->Monitoring());
}

// The channel's English detail line goes to the log; the operator reads the
// code's text.
TEST_F(SignonWindowTest, TheChannelsEnglishDetailStaysInTheLog) {
    // The code stands on the first line and the detail after the line break. The code alone is
    // used to find the text, so the detail must not get in the way of that search.
    core().Set("QnInitCom.error", "ED11103\r\nconnect to 127.0.0.1:1 refused");
    ModalResponder responder;
    auto window = std::make_unique<TfrmUserLogin>(nullptr, usbKeyHelper_.get());
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !responder.Seen().empty(); }));
    EXPECT_EQ(responder.Seen()[0].text.toStdString(), "ED11103: 通讯初始化失败");
    EXPECT_EQ(responder.Seen()[0].detail.toStdString(), "ED11103: 通讯初始化失败");
    EXPECT_NE(LogText().find("connect to 127.0.0.1:1 refused"), std::string::npos) << LogText();
}

TEST_F(SignonWindowTest, ARefusedLookupOffersNoCustomerAndShowsNothing) {
    channel().Reply("QNCSTLST", "<stream><status>ED00084</status></stream>");
    ModalResponder responder;
    auto window = Open();
    EXPECT_EQ(channel().SentOf("QNCSTLST").size(), 1u);
    EXPECT_TRUE(responder.Seen().empty()) << "the status is not looked at";
    EXPECT_EQ(window->m_cbxCust->count(), 0);

    // With no customer the attempt ends at the check of the selection, before a key exchange is
    // sent.
    SignOn(*window, QStringLiteral("Abc123"));
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{kChooseCertificate});
    EXPECT_TRUE(channel().SentOf("SYGETKEY").empty());
}

TEST_F(SignonWindowTest, ARefusedKeyExchangeGivesTheControlNoRandom) {
    // The reply has a status but no random. The window hands it on without reading the status, so
    // it is the password control that reports the missing random with its own code.
    channel().Reply("SYGETKEY", "<stream><status>ED00099</status></stream>");
    SetCodeText("ED00099", "交换失败");
    SetCodeText("ET17403", "银行随机数格式错误");
    ModalResponder responder;
    auto window = Open();
    SignOn(*window, QStringLiteral("Abc123"));
    EXPECT_EQ(channel().SentOf("SYGETKEY").size(), 1u);
    EXPECT_TRUE(core().CallsOf("QnLogin").empty()) << "no password leaves without the bank's random";
    ASSERT_EQ(responder.Seen().size(), 1u);
    const std::string shown = responder.Seen()[0].detail.toStdString();
    EXPECT_NE(shown.find("ET17403"), std::string::npos) << "the control finds no random: " << shown;
    EXPECT_EQ(shown.find("交换失败"), std::string::npos) << "the window does not read the status";
}

TEST_F(SignonWindowTest, SignsOnWithTheSealedPasswordAndRemembersTheName) {
    // The core's answer 1 is what the window later holds as its update flag.
    core().Set("QnGetbNeed.result", "1");
    ModalResponder responder;
    auto window = Open();
    SignOn(*window, QStringLiteral("Abc123"));
    ASSERT_EQ(window->result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());

    const std::vector<std::string> logins = core().CallsOf("QnLogin");
    ASSERT_EQ(logins.size(), 1u);
    const LoginCall login = ParseLogin(logins[0]);
    EXPECT_EQ(login.userName, "alice");
    // The password reaches the core sealed, and opening it with the bank's test key must give back
    // the typed text.
    EXPECT_EQ(bankKey_.Open(login.password), "Abc123");
    EXPECT_EQ(login.computerId, gMachineInfo);
    EXPECT_EQ(login.cstNo, "C1");
    // Empty because the chosen customer is a single one; a group would put its number here.
    EXPECT_EQ(login.cstId, "");
    EXPECT_EQ(login.fileCert, "1");
    EXPECT_EQ(login.mode, "login");
    const std::vector<std::string> exchanges = channel().SentOf("SYGETKEY");
    ASSERT_EQ(exchanges.size(), 1u);
    // The random announced in the exchange must be the one inside the sealed password, which ties
    // the password to this exchange.
    EXPECT_EQ(ebank::EBStream(exchanges[0]).GetValue("PASSGUARD_CLIENT_RANDOM"), signontest::ClientRandomOf(login.password));
    // One start belongs to the window's start-up and one to the sign-on.
    EXPECT_EQ(core().CallsOf("QnInitCom").size(), 2u) << "the sign-on starts the channel again";
    EXPECT_EQ(channel().CertIndex(), gCertIndex);
    EXPECT_EQ(channel().Csp(), 5);
    EXPECT_EQ(gLoginMachineInfo, gMachineInfo);
    EXPECT_EQ(window->m_updateFlag, 1);
    EXPECT_TRUE(com_.IsLoggedIn());

    const ebank::EBStream settings(SettingsText());
    EXPECT_EQ(settings.GetValue("LastUserName"), "alice");
    // Remembering the name writes the settings again, so the lists already there must survive.
    EXPECT_EQ(settings.GetList("Server").GetRowCount(), 1u);
    EXPECT_EQ(settings.GetList("WhiteList").GetRowCount(), 1u);
    EXPECT_EQ(LogText().find("Abc123"), std::string::npos);
    EXPECT_TRUE(responder.Seen().empty());

    // The same name again leaves the settings file alone.
    std::filesystem::remove(SysData() + "QNSYSCFG.XML");
    auto again = Open();
    SignOn(*again, QStringLiteral("Abc123"));
    EXPECT_EQ(again->result(), QDialog::Accepted);
    // The file was removed beforehand, so a needless write would bring it back. The second sign-on
    // still succeeds without it.
    EXPECT_FALSE(std::filesystem::exists(SysData() + "QNSYSCFG.XML"));
}

TEST_F(SignonWindowTest, APasswordOfFiveCharactersIsRefusedBeforeAnythingIsSent) {
    ModalResponder responder;
    auto window = Open();
    // Five characters against a minimum of six: the length check comes before the key exchange.
    SignOn(*window, QStringLiteral("Abc12"));
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{"登录密码长度不能少于6位"});
    EXPECT_TRUE(channel().SentOf("SYGETKEY").empty());
    EXPECT_TRUE(core().CallsOf("QnLogin").empty());
    EXPECT_NE(window->result(), QDialog::Accepted);

    // The same window must accept a longer password afterwards, so the refusal may not leave it in
    // a blocked state.
    SignOn(*window, QStringLiteral("Abc123"));
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(SignonWindowTest, AFailedSignOnShowsTheNoticeReleasesTheChannelAndStaysOpen) {
    SetTexts({{"UI12430", "证书"}, {"UI12431", "（类型："}, {"UI12437", "）将于"}, {"UI12433", "年"},
              {"UI12434", "月"}, {"UI12435", "日过期"}});
    // One certificate about to expire. Its date 20240315 is cut into 2024, 03 and 15, and the text
    // pieces set above are placed between them.
    ebank::Row row;
    row.SetField(ebank::Field("CERTNO", "001"));
    row.SetField(ebank::Field("CERTTYPE", "企业"));
    row.SetField(ebank::Field("CERTENDDATE", "20240315"));
    ebank::List inPeriod;
    inPeriod.AddRow(row);
    Store().SetList("CERTINPERIOD", inPeriod);
    core().Set("QnLogin.error", "ED00067");

    ModalResponder responder;
    auto window = Open();
    SignOn(*window, QStringLiteral("Wrong123"));
    // Exactly two dialogs in this order: the notice comes before the login call's error is shown.
    ASSERT_EQ(responder.Seen().size(), 2u);
    EXPECT_EQ(responder.Seen()[0].text.toStdString(), "证书001（类型：企业）将于2024年03月15日过期");
    EXPECT_EQ(responder.Seen()[1].type, "TFrmErrorMsg");
    EXPECT_NE(responder.Seen()[1].text.toStdString().find("密码错误"), std::string::npos);
    // A failed login must give the channel back, or the next attempt would begin on one that is
    // still open.
    EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u);
    EXPECT_FALSE(com_.IsLoggedIn());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->result(), QDialog::Accepted);
}

TEST_F(SignonWindowTest, CryptoModeTwoStillExchangesButCannotSeal) {
    channel().Mode(2);
    ModalResponder responder;
    auto window = Open();
    SignOn(*window, QStringLiteral("Abc123"));
    // The exchange is still sent in this mode, and the attempt fails only when the control is
    // asked to seal. By then the channel is in use, which is why a release is expected as well.
    EXPECT_EQ(channel().SentOf("SYGETKEY").size(), 1u);
    EXPECT_TRUE(core().CallsOf("QnLogin").empty()) << "no password text leaves without a key";
    ASSERT_FALSE(responder.Seen().empty());
    EXPECT_NE(responder.Seen().back().text.toStdString().find("密码控件尚未完成密钥交换"), std::string::npos);
    EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u);
}

TEST_F(SignonWindowTest, AMissingKeyFileOfTheBankIsNamed) {
    SetCodeText("ED10601", "无法读取银行的密码控件公钥文件");
    // Removed after the fixture has set up the folder, so the file is missing only for this
    // window.
    std::filesystem::remove(SysData() + "BankSM2.pub");
    ModalResponder responder;
    auto window = Open();
    SignOn(*window, QStringLiteral("Abc123"));
    ASSERT_EQ(responder.Seen().size(), 1u);
    const std::string detail = responder.Seen()[0].detail.toStdString();
    EXPECT_NE(detail.find("无法读取银行的密码控件公钥文件"), std::string::npos) << detail;
    // The full path is part of the detail, so the operator can tell which file to restore.
    EXPECT_NE(detail.find(SysData() + "BankSM2.pub"), std::string::npos) << detail;
    // The key file is needed before the exchange, so a missing one stops the attempt with nothing
    // sent.
    EXPECT_TRUE(channel().SentOf("SYGETKEY").empty());
    EXPECT_TRUE(core().CallsOf("QnLogin").empty());
}

TEST_F(SignonWindowTest, WithoutCertificateLoginTheTypedSubjectIsAskedForOnceTypingPauses) {
    gCoreConfigRow.SetField(ebank::Field("CertLogin", "N"));
    ModalResponder responder;
    auto window = Open();
    // In this mode the box is editable; without a line edit there would be nowhere to type a
    // subject.
    ASSERT_NE(window->m_cbxCert->lineEdit(), nullptr);
    EXPECT_TRUE(window->CertList().GetRowCount() == 0);
    EXPECT_FALSE(window->m_Detecter->Monitoring());

    // Four key presses follow each other without a pause, so the waiting timer gets no chance to
    // fire between them.
    QTest::keyClicks(window->m_cbxCert->lineEdit(), "CN=x");
    EXPECT_TRUE(SubjectsAskedFor().empty()) << "nothing is asked while typing";
    ASSERT_TRUE(WaitFor([&] { return !SubjectsAskedFor().empty(); }));
    // One request for the final text. A lookup per key would also have asked for C, CN and CN=.
    EXPECT_EQ(SubjectsAskedFor(), std::vector<std::string>{"CN=x"}) << "only the latest text";
    EXPECT_EQ(window->m_cbxCust->count(), 1);
    EXPECT_EQ(window->m_edUserName->text().toStdString(), "alice");

    QTest::keyClick(window->m_cbxCert->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(window->m_cbxCust->count(), 0) << "the customers of the old text go at once";
    EXPECT_TRUE(window->m_edUserName->text().isEmpty());
    // The subject had four characters and one is gone already, so three more presses empty it.
    for (int i = 0; i < 3; ++i) QTest::keyClick(window->m_cbxCert->lineEdit(), Qt::Key_Backspace);
    // Waits for the timer itself, because an empty subject sends no request that could be waited
    // for.
    ASSERT_TRUE(WaitFor([&] { return !window->m_tmrSubject->isActive(); }));
    EXPECT_EQ(SubjectsAskedFor().size(), 1u) << "an empty subject asks nothing";
    EXPECT_EQ(window->m_cbxCust->count(), 0);
    EXPECT_TRUE(responder.Seen().empty());

    // Signing on right after typing looks the subject up first.
    QTest::keyClicks(window->m_cbxCert->lineEdit(), "CN=y");
    // The typing timer is still pending here. The sign-on must do the lookup itself, or it would
    // find no customer for the new subject.
    SignOn(*window, QStringLiteral("Abc123"));
    EXPECT_EQ(SubjectsAskedFor(), (std::vector<std::string>{"CN=x", "CN=y"}));
    EXPECT_EQ(window->result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());
}

TEST_F(SignonWindowTest, TypingASubjectThatIsRefusedOpensNoDialog) {
    gCoreConfigRow.SetField(ebank::Field("CertLogin", "N"));
    channel().Reply("QNCSTLST", "<stream><status>ED00084</status></stream>");
    ModalResponder responder;
    auto window = Open();
    QTest::keyClicks(window->m_cbxCert->lineEdit(), "C=CN,O=Some Company,CN=operator");
    ASSERT_TRUE(WaitFor([&] { return !SubjectsAskedFor().empty(); }));
    // The commas and equals signs of a full subject must arrive unchanged, and in a single
    // request.
    EXPECT_EQ(SubjectsAskedFor(), std::vector<std::string>{"C=CN,O=Some Company,CN=operator"});
    EXPECT_TRUE(responder.Seen().empty());
    EXPECT_EQ(window->m_cbxCust->count(), 0);
}

TEST_F(SignonWindowTest, TheMainWindowLearnsTheOutcomeAndTheUpdateFlag) {
    // Set for both cases on purpose: closing the window must report no update even though the core
    // would answer 1.
    core().Set("QnGetbNeed.result", "1");
    struct Case {
        bool signOn;
        bool ok;
        bool updateFlag;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, false, false}}) {
        ModalResponder responder;
        // ShowUserLogin does not return until the window closes, so the test has to act from
        // inside the responder, which is handed the open dialog.
        responder.OnOtherDialog([&](QWidget& dialog) {
            auto& window = dynamic_cast<TfrmUserLogin&>(dialog);
            // A failed assertion here leaves only this handler, not the test.
            ASSERT_TRUE(WaitFor([&] { return !window.m_tmrInit->isActive(); }));
            if (c.signOn) {
                SignOn(window, QStringLiteral("Abc123"));
            } else {
                window.m_btnClose->click();
            }
        });
        const TQnMainWindows::LoginOutcome outcome = ShowUserLogin(nullptr, usbKeyHelper_.get());
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.updateFlag, c.updateFlag);
    }
}

TEST_F(SignonWindowTest, TheNoticeHasOneLinePerCertificateInItsLanguage) {
    SetTexts({{"UI12430", "证书"}, {"UI12431", "（类型："}, {"UI12432", "）已于"}, {"UI12433", "年"},
              {"UI12434", "月"}, {"UI12435", "日过期"}, {"UI12436", "）已过期超过三个月"}, {"UI12437", "）将于"}});
    // Builds a list from number, type and end date. A null date leaves the field out altogether,
    // which is not the same as an empty one.
    const auto rows = [](std::initializer_list<std::array<const char*, 3>> values) {
        ebank::List list;
        for (const auto& value : values) {
            ebank::Row row;
            row.SetField(ebank::Field("CERTNO", value[0]));
            row.SetField(ebank::Field("CERTTYPE", value[1]));
            if (value[2] != nullptr) row.SetField(ebank::Field("CERTENDDATE", value[2]));
            list.AddRow(row);
        }
        return list;
    };
    // With nothing to report the text is empty.
    EXPECT_EQ(BuildCertNotice(), "") << "three empty lists";

    // The spaces around the type are trimmed. The date 20231 is too short to give a year and a
    // month, so certificate 009 gets no line.
    Store().SetList("CERTINPERIOD", rows({{"001", " 企业 ", "20240315"}, {"009", "短", "20231"}}));
    // Six digits give the year 2023 and month 12, and the day stays blank in the text.
    Store().SetList("CERTPASSED", rows({{"002", "个人", "202312"}}));
    // The wording for this list has no date, so a missing one does not suppress the line.
    Store().SetList("CERTPERIOD", rows({{"003", "企业", nullptr}}));
    // The lines follow the order of the three lists, with a line break between them and none after
    // the last.
    EXPECT_EQ(BuildCertNotice(),
              "证书001（类型：企业）将于2024年03月15日过期\r\n"
              "证书002（类型：个人）已于2023年12月日过期\r\n"
              "证书003（类型：企业）已过期超过三个月");
}

}  // namespace
