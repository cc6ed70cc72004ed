// The certificate window over the scripted core and channel: the input
// checks, the request it sends, the two files it stores, and what it does
// when the bank, the channel or the folder fails it.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/zrx/zrx_edit.h"
#include "ebank/ebstream.h"
#include "kavrobank/sm_algorithms.h"
#include "components/password_envelope/crypto_primitives.h"
#include "server/Cloudcertpair.h"
#include "server/forms/Qncertmanage.h"
#include "tests/server/signon_test_support.h"

namespace {

using formstest::ModalResponder;

// Drives the certificate window through its edits and button, then checks what reached the screen,
// the channel and the disk. The tests create a ModalResponder before they open the window, because
// a modal box would otherwise block the click or check that raised it. SetUp scripts a successful
// ESCERMNG reply, which a test may replace before it downloads. The two codes fill their edits
// exactly, 18 and 8 characters, so they sit on the limit that the input checks still accept.
constexpr char kOrgNo[] = "91110000MA00DEMO01";
constexpr char kDownCode[] = "20240001";
constexpr char kIssued[] = "MIIBCERTBODYLINE1\nMIIBCERTBODYLINE2\n";
constexpr char kWriteFailed[] = "证书写入失败, 请确保以管理员身份下载证书。";

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class CertManageTest : public signontest::SignonTest {
protected:
    // The base class must be set up first, since channel() is used right after it. The scripted
    // reply is a success status with the certificate text, newlines included.
    void SetUp() override {
        SignonTest::SetUp();
        channel().Reply("ESCERMNG", std::string("<stream><status>AAAAAAA</status><SIGNCERTPEM>") + kIssued +
                                        "</SIGNCERTPEM></stream>");
    }

    // Start-up work runs after show(), so the helper waits until the QnInitCom call is recorded
    // and the timer has stopped. Without the wait a download could overlap the start-up. A timeout
    // marks the test as failed but still returns the window.
    std::unique_ptr<TCertManageForm> Open() {
        auto window = std::make_unique<TCertManageForm>(nullptr, Bin());
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !core().CallsOf("QnInitCom").empty() && !window->m_tmrInit->isActive(); }));
        return window;
    }

    // click() runs the whole download before it returns, so the caller can check boxes, requests
    // and files on the next line.
    static void Download(TCertManageForm& window, const QString& orgNo, const QString& downCode) {
        window.m_edOrgNo->setText(orgNo);
        window.m_edDownCode->setText(downCode);
        window.m_btnDownLoad->click();
    }

    std::string CertificateFile() const { return SysProp() + "cloudCer.cer"; }
    std::string KeyFile() const { return SysProp() + "encryptKey.key"; }
    std::string PairFile() const { return SysProp() + "cloudCert.pair"; }
    // A parse failure is reported without ending the test, so the comparisons that follow still
    // run on whatever the pair then holds.
    CloudCertificatePair StoredPair() const {
        CloudCertificatePair pair;
        EXPECT_TRUE(ParseCloudCertificatePair(FileText(PairFile()), pair));
        return pair;
    }
};

TEST_F(CertManageTest, InputChecksTellWhatIsWrongAndWhere) {
    struct Case {
        QString orgNo;
        QString downCode;
        const char* message;  // null: the checks pass
        // Index into edits below. The passing row holds -1, which is never used because the loop
        // continues before the focus check.
        int focus;            // 0 the organisation code, 1 the download code
    };
    // The first row has both fields empty and expects the organisation message, which fixes the
    // order of the checks. The length limits count bytes, not characters: the five characters of
    // the fifth row fit an edit of 8 characters, yet take 10 bytes in GBK and are refused.
    const Case cases[] = {
        {"", "", "组织机构代码不能为空", 0},
        {"", kDownCode, "组织机构代码不能为空", 0},
        {QString(10, QChar(0x4E2D)), "1", "组织机构代码长度不能大于18", 0},  // 20 bytes of text
        {kOrgNo, "", "下载码不能为空", 1},
        {kOrgNo, QStringLiteral("下载码五六"), "下载码不能大于8", 1},
        {kOrgNo, kDownCode, nullptr, -1},
    };
    ModalResponder responder;
    auto window = Open();
    TZRXEdit* const edits[] = {window->m_edOrgNo, window->m_edDownCode};
    for (const Case& c : cases) {
        window->m_edOrgNo->setText(c.orgNo);
        window->m_edDownCode->setText(c.downCode);
        // The responder collects boxes over all rows, so the passing row is judged by the count
        // not growing.
        const std::size_t seen = responder.Seen().size();
        EXPECT_EQ(window->CheckInput(), c.message == nullptr) << c.orgNo.toStdString();
        if (c.message == nullptr) {
            EXPECT_EQ(responder.Seen().size(), seen);
            continue;
        }
        EXPECT_EQ(responder.Texts().back(), c.message);
        EXPECT_EQ(window->focusWidget(), edits[c.focus]) << c.message;
    }

    // The edit is emptied first, as leftover text would use up part of its length. Of the 21 typed
    // characters the first 18 stay.
    window->m_edOrgNo->clear();
    QTest::keyClicks(window->m_edOrgNo, "91110000MA00DEMO01XYZ");
    EXPECT_EQ(window->m_edOrgNo->text().toStdString(), kOrgNo) << "the edit takes 18 characters";
    window->m_edDownCode->clear();
    QTest::keyClicks(window->m_edDownCode, "2024000199");
    EXPECT_EQ(window->m_edDownCode->text().toStdString(), kDownCode);
    // Checking the input alone must not contact the bank.
    EXPECT_TRUE(channel().SentOf("ESCERMNG").empty());
}

TEST_F(CertManageTest, StoresTheIssuedCertificateAndTheKeyUnderTheMachinesKey) {
    ModalResponder responder;
    auto window = Open();
    // Exactly one start-up call, carrying the same machine text from which the storage key is
    // derived further down.
    EXPECT_EQ(core().CallsOf("QnInitCom"), std::vector<std::string>{window->MachineInfo()});
    Download(*window, kOrgNo, kDownCode);
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{"证书下载成功"});
    EXPECT_FALSE(window->isVisible());

    const std::vector<std::string> sent = channel().SentOf("ESCERMNG");
    ASSERT_EQ(sent.size(), 1u);
    const ebank::EBStream request(sent[0]);
    EXPECT_EQ(request.GetValue("ORGNO"), kOrgNo);
    EXPECT_EQ(request.GetValue("DOWNCODE"), kDownCode);
    const std::string body = request.GetValue("PKCS10");
    // The request body is bare Base64 lines: no PEM header or footer, but the newline after the
    // last line is kept.
    EXPECT_EQ(body.find("-----"), std::string::npos);
    EXPECT_EQ(body.back(), '\n');

    // Both in one file, readable by their user only.
    const CloudCertificatePair stored = StoredPair();
    EXPECT_EQ(stored.certificate, kIssued);
    EXPECT_EQ(std::filesystem::status(PairFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(CertificateFile()));
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
    std::string privatePem;
    // An SM3 digest has 32 bytes and an SM4 key 16, so the digest is folded to half its length.
    // Any change to this derivation or to the machine text makes key files already stored
    // unreadable.
    const std::string key = kavro::FoldKeyHalves(kavro::Sm3Digest(window->MachineInfo()));
    ASSERT_TRUE(kavro::Sm4DecryptEcb(stored.privateKey, key, privatePem));

    // The request carries the public half of the stored private key.
    std::string der;
    ASSERT_TRUE(kavro::Base64DecodeLines(body, der));
    // d2i_X509_REQ moves the pointer it is given past the parsed bytes, so it gets a separate
    // cursor.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    X509_REQ* parsed = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(parsed, nullptr);
    // The memory BIO reads straight from privatePem without copying, so the string must stay
    // unchanged until the key is read.
    BIO* bio = BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size()));
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(privateKey, nullptr) << privatePem;
    // EVP_PKEY_eq gives 1 only for a match; a mismatch is 0 and errors are negative, so a plain
    // truth test would not do. The public key still belongs to the request and is not freed
    // separately.
    EXPECT_EQ(EVP_PKEY_eq(X509_REQ_get0_pubkey(parsed), privateKey), 1);
    char subject[64] = {};
    X509_NAME_oneline(X509_REQ_get_subject_name(parsed), subject, sizeof(subject));
    EXPECT_STREQ(subject, "/CN=ECSERVER");
    EVP_PKEY_free(privateKey);
    X509_REQ_free(parsed);

    const std::string log = LogText();
    EXPECT_NE(log.find("生成P10"), std::string::npos);
    // The log may name the request step, but the PEM marker of a private key must not appear in
    // it.
    EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos);
}

TEST_F(CertManageTest, ARefusalOrAChannelFailureWritesNothingAndStaysOpen) {
    struct Case {
        const char* what;
        const char* reply;
        const char* shown;
    };
    const Case cases[] = {
        {"code used up", "<stream><status>ED00081</status></stream>", "下载证书失败"},
        {"channel fails", "@fail:ET16105\r\n503", "ET16105"},
    };
    for (const Case& c : cases) {
        // Replaces the success reply from SetUp for this round; the responder is new in each
        // round, so exactly one box is expected.
        channel().Reply("ESCERMNG", c.reply);
        ModalResponder responder;
        auto window = Open();
        Download(*window, kOrgNo, kDownCode);
        ASSERT_EQ(responder.Seen().size(), 1u) << c.what;
        EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg") << c.what;
        EXPECT_NE(responder.Seen()[0].detail.toStdString().find(c.shown), std::string::npos) << c.what;
        EXPECT_FALSE(std::filesystem::exists(CertificateFile())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(KeyFile())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(PairFile())) << c.what;
        EXPECT_TRUE(window->isVisible()) << c.what;
    }
    // The bank's own code goes to the log, while the dialog's detail is checked for the failure
    // text.
    EXPECT_NE(LogText().find("错误码: [ED00081]"), std::string::npos) << LogText();
}

TEST_F(CertManageTest, WithNoPlaceForTheFilesNoCertificateIsAskedFor) {
    // The folder must go before the download: the window has to notice this before it sends,
    // because a request could spend the code with nowhere to keep the result.
    std::filesystem::remove_all(SysProp());
    ModalResponder responder;
    auto window = Open();
    Download(*window, kOrgNo, kDownCode);
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{kWriteFailed});
    EXPECT_TRUE(channel().SentOf("ESCERMNG").empty()) << "the download code is not used up";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CertManageTest, APairThatCannotBeStoredLeavesTheOldPair) {
    // An installation of before, with its two separate files.
    std::ofstream(CertificateFile()) << "OLD";
    std::ofstream(KeyFile()) << "OLDKEY";
    // The subdirectory makes the target a directory that is not empty, so moving a file onto that
    // name fails as well.
    std::filesystem::create_directories(PairFile() + "/inside");  // a file cannot replace it
    ModalResponder responder;
    auto window = Open();
    Download(*window, kOrgNo, kDownCode);
    EXPECT_EQ(responder.Texts(), std::vector<std::string>{kWriteFailed});
    EXPECT_EQ(FileText(CertificateFile()), "OLD");
    EXPECT_EQ(FileText(KeyFile()), "OLDKEY");
    // Here the window closes after the message, whereas with the folder missing it stays open.
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
