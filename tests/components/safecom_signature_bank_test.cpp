// The client signature as banksim checks it: a cloud certificate issued by the
// bank (ESCERMNG), its private key stored the way the certificate window
// stores it, and a user whose record demands signatures.

#include "components/safecom/client_signature.h"
#include "kavrobank/cert_request.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm_algorithms.h"
#include "platform/pem_text.h"
#include "tests/components/bank_channel_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace safecom_test;

class SignedChannel : public BankChannel {
protected:
    // The certificate index the sign-on window hands over: the certificate
    // PEM, "|", the SM4-encrypted private key.
    std::string DownloadCloudCertificate(const std::string& orgNo = "91110000MA00DEMO02",
                                         const std::string& downCode = "20240003") {
        std::string publicPem, privatePem, requestPem;
        EXPECT_EQ(kavro::GenerateSm2KeyPair(publicPem, privatePem), 0);
        EXPECT_EQ(kavro::MakeCertRequest(publicPem.c_str(), privatePem.c_str(), "CN=ECSERVER", requestPem), 0);
        const Outcome issued = SendMessage("ESCERMNG", MessageOf({{"action", "ESCERMNG"},
                                                                  {"ORGNO", orgNo},
                                                                  {"DOWNCODE", downCode},
                                                                  {"PKCS10", platform::PemBody(requestPem)}}));
        EXPECT_TRUE(issued.ok) << issued.Code();
        const ebank::EBStream reply = ReplyOf(issued);
        EXPECT_EQ(reply.GetValue("status"), "AAAAAAA");
        std::string encryptedKey;
        EXPECT_TRUE(kavro::Sm4EncryptEcb(privatePem, safecom::PrivateKeyKey(kMachineInfo), encryptedKey));
        return "-----BEGIN CERTIFICATE-----\n" + reply.GetValue("SIGNCERTPEM") + "-----END CERTIFICATE-----\n|" +
               encryptedKey;
    }

    void SetCertIndex(const std::string& index) {
        SafeComModule::Get().setCertIndex(index.data(), static_cast<std::uint32_t>(index.size()));
    }
};

TEST_F(SignedChannel, BankAcceptsTheSignedLoginOfAUserWhoNeedsIt) {
    StartChannel();
    const std::string index = DownloadCloudCertificate();

    // Unsigned, the bank refuses the user.
    Outcome login = Login("demo02", "C100002", "Demo5678");
    ASSERT_TRUE(login.ok) << login.Code();
    EXPECT_EQ(ReplyOf(login).GetValue("status"), "ED00005");

    SetCertIndex(index);
    login = Login("demo02", "C100002", "Demo5678");
    ASSERT_TRUE(login.ok) << login.Code();
    EXPECT_EQ(ReplyOf(login).GetValue("status"), "AAAAAAA");
    EXPECT_EQ(bank_->Stats()["last.signature"], "valid");

    // Every later request is signed too.
    ASSERT_TRUE(SendMessage("QNQRYBAL", MessageOf({{"action", "QNQRYBAL"}, {"acctNo", "6222"}})).ok);
    EXPECT_EQ(bank_->Stats()["last.signature"], "valid");

    // An empty index ends signing.
    SetCertIndex("");
    ASSERT_TRUE(SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}})).ok);
    EXPECT_EQ(bank_->Stats()["last.signature"], "none");
}

// After a failure that may have reached the bank, the company's resend is a
// new signed request (a new nonce): the bank takes it, and the same
// clientRef gets the first payment's reply instead of a second payment.
TEST_F(SignedChannel, ResendAfterAFailureThatMayHaveReachedTheBankIsTaken) {
    StartChannel();
    SetCertIndex(DownloadCloudCertificate());
    const Outcome login = Login("demo02", "C100002", "Demo5678");
    ASSERT_TRUE(login.ok) << login.Code();
    ASSERT_EQ(ReplyOf(login).GetValue("status"), "AAAAAAA");

    const ebank::EBStream payment = MessageOf({{"action", "QNPAYMNT"},
                                              {"payAcct", "6222000000000001"},
                                              {"recAcct", "6222000000000002"},
                                              {"recName", "收款人"},
                                              {"amount", "10.00"},
                                              {"clientRef", "ERP-RESEND-1"}});
    ASSERT_TRUE(bank_->SetDrop("QNPAYMNT", true));
    EXPECT_FALSE(SendMessage("QNPAYMNT", payment).ok) << "the bank got it and dropped the connection";
    ASSERT_TRUE(bank_->SetDrop("QNPAYMNT", false));

    // The dropped request was not carried out: the bank has no such payment.
    const ebank::EBStream query = MessageOf({{"action", "QNQRYPAY"}, {"clientRef", "ERP-RESEND-1"}});
    const Outcome unknown = SendMessage("QNQRYPAY", query);
    ASSERT_TRUE(unknown.ok) << unknown.Code();
    EXPECT_EQ(ReplyOf(unknown).GetValue("status"), "ED00022");

    const Outcome resent = SendMessage("QNPAYMNT", payment);
    ASSERT_TRUE(resent.ok) << resent.Code();
    EXPECT_EQ(ReplyOf(resent).GetValue("status"), "AAAAAAA");
    const std::string transNo = ReplyOf(resent).GetValue("transNo");
    EXPECT_FALSE(transNo.empty());
    EXPECT_EQ(bank_->Stats()["last.signature"], "valid");

    // Resent once more, as after a lost reply: the first reply, no second payment.
    const Outcome again = SendMessage("QNPAYMNT", payment);
    ASSERT_TRUE(again.ok) << again.Code();
    EXPECT_EQ(ReplyOf(again).GetValue("transNo"), transNo);
    const Outcome asked = SendMessage("QNQRYPAY", query);
    ASSERT_TRUE(asked.ok) << asked.Code();
    EXPECT_EQ(ReplyOf(asked).GetValue("payStatus"), "AAAAAAA");
    EXPECT_EQ(ReplyOf(asked).GetValue("transNo"), transNo);
    EXPECT_EQ(bank_->Arrivals("QNPAYMNT"), 3);
}

TEST_F(SignedChannel, AnotherUsersCertificateDoesNotSignForTheUser) {
    StartChannel();
    // demo01's cloud certificate, issued by the same bank.
    SetCertIndex(DownloadCloudCertificate("91110000MA00DEMO01", "20240001"));
    const Outcome login = Login("demo02", "C100002", "Demo5678");
    ASSERT_TRUE(login.ok) << login.Code();
    EXPECT_EQ(ReplyOf(login).GetValue("status"), "ED00007");
    EXPECT_EQ(bank_->Stats()["last.signature"], "foreign");
}

TEST_F(SignedChannel, KeyStoredForAnotherMachineCannotSign) {
    StartChannel();
    const std::string index = DownloadCloudCertificate();
    ASSERT_TRUE(InitCom(Row({{"PINPWD", "another machine"}})).ok);
    SetCertIndex(index);
    const Outcome outcome = SendMessage("SYGETKEY", MessageOf({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}}));
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{safecom::code::kClientCertUnusable, "private key"}));
}

}  // namespace
