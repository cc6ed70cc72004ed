// Customer list, key exchange, certificate issue, parameter files, the
// company's transactions and the client signature, over HTTPS.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <iterator>

#include "bank_fixture.h"
#include "ebank/list.h"
#include "components/password_envelope/crypto_primitives.h"
#include "kavrobank/sm_algorithms.h"
#include "test_crypto.h"

namespace banksim_test {
namespace {

TEST_F(BankTest, CustomerListOfACertificateSubject) {
    const HttpReply reply = Client().Send("QNCSTLST", Message({{"DN", "C=CN,O=Test Bank,CN=shared"}}));
    ASSERT_EQ(reply.Status(), "AAAAAAA");
    const ebank::EBStream message = reply.Message();
    const ebank::List& customers = message.GetList("CustList");
    ASSERT_EQ(customers.GetRowCount(), 2u);
    // Collected by customer number, so the test does not depend on the order of the rows.
    std::map<std::string, std::string> loginByCustomer;
    for (std::size_t i = 0; i < customers.GetRowCount(); ++i) {
        const ebank::Row& row = customers.GetRowRefConst(i);
        loginByCustomer[row.GetField("CustNo").GetValue()] = row.GetField("LoginName").GetValue();
        // Without a G1 row these two checks would be skipped unnoticed. The lookup after the loop
        // covers that: operator[] gives an empty login for an absent key, which is not "frank".
        if (row.GetField("CustNo").GetValue() == "G1") {
            EXPECT_EQ(row.GetField("GroupFlag").GetValue(), "1");
            EXPECT_EQ(row.GetField("CustName").GetValue(), "戊集团");
        }
    }
    EXPECT_EQ(loginByCustomer["G1"], "frank");
    EXPECT_EQ(loginByCustomer["C1"], "alice");

    // A subject without customers and a request without a subject are told apart: ED00084 for the
    // first, ED00004 for the missing field.
    EXPECT_EQ(Client().Send("QNCSTLST", Message({{"DN", "C=CN,O=Test Bank,CN=nobody"}})).Status(), "ED00084");
    EXPECT_EQ(Client().Send("QNCSTLST", Message({})).Status(), "ED00004");
}

// The 32 hex digits stand for 16 bytes, and the server's random must decode to the same length.
TEST_F(BankTest, KeyExchangeNeedsA32DigitClientRandom) {
    const HttpReply good = Client().Send("SYGETKEY", Message({{"PASSGUARD_CLIENT_RANDOM", std::string(32, 'a')}}));
    EXPECT_EQ(good.Status(), "AAAAAAA");
    envelope::Bytes serverRandom;
    EXPECT_TRUE(envelope::HexDecode(good.Message().GetValue("PASSGUARD_SERVER_RANDOM"), serverRandom));
    EXPECT_EQ(serverRandom.size(), 16u);
    // Each value breaks the form differently: nothing at all, an odd digit count, 34 digits that
    // decode to 17 whole bytes and so fail on length alone, and the right length with a character
    // that is not hex.
    for (const std::string& random : {std::string(), std::string(31, 'a'), std::string(34, 'a'), std::string(32, 'g')}) {
        SCOPED_TRACE(random);
        EXPECT_EQ(Client().Send("SYGETKEY", Message({{"PASSGUARD_CLIENT_RANDOM", random}})).Status(), "ED00010");
    }
}

// An empty pkcs10 goes in like any other value; the "no request" row below relies on that to get
// ED00004.
ebank::EBStream CertificateRequest(const std::string& orgNo, const std::string& code, const std::string& pkcs10) {
    return Message({{"ORGNO", orgNo}, {"DOWNCODE", code}, {"PKCS10", pkcs10}});
}

// The code 11111111 must be unspent when this test starts, since the first request has to succeed
// before the second can show that the code is used up.
// OnlyTheUsersCurrentCertificateSignsForTheUser spends the same code, so the two cannot share a
// bank's state.
TEST_F(BankTest, CertificateIssueForTheRequestsKeyWithASingleUseCode) {
    kavro::EvpPkeyPtr key = MakeSm2Key();
    const HttpReply reply = Client().Send("ESCERMNG", CertificateRequest("ORG1", "11111111", RequestBody(key.get(), "ECSERVER")));
    ASSERT_EQ(reply.Status(), "AAAAAAA");
    const std::string body = reply.Message().GetValue("SIGNCERTPEM");
    // The client makes the PEM by putting the header and footer lines around the body as it is.
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\n";
    // The BIO reads pem's buffer in place, so pem has to outlive it. The parsed certificate is an
    // object of its own, which is why the BIO can be freed before the result is checked.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    kavro::X509Ptr certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    ASSERT_TRUE(certificate) << body;
    EXPECT_EQ(SubjectOneLine(certificate.get()), "/C=CN/O=Test Bank/CN=alice") << "the subject is the bank's";
    // Compared with 1 and not just tested for truth, because EVP_PKEY_eq returns negative values
    // for keys it cannot compare.
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), key.get()), 1);

    // Issued by BankCA.
    kavro::X509StorePtr store(X509_STORE_new());
    ASSERT_EQ(X509_STORE_load_file(store.get(), Bank().CaFile().c_str()), 1);
    kavro::X509StoreCtxPtr context(X509_STORE_CTX_new());
    // No extra certificates are passed, so the chain has to be completed from the CA file alone.
    // The context uses the store and the certificate without owning them; being declared last, it
    // is destroyed before both.
    X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), nullptr);
    EXPECT_EQ(X509_verify_cert(context.get()), 1);

    // The request is as good as the first one, so the refusal is due to the code. A spent code
    // gives ED00081, an unknown one ED00080.
    EXPECT_EQ(Client().Send("ESCERMNG", CertificateRequest("ORG1", "11111111", RequestBody(key.get(), "ECSERVER"))).Status(),
              "ED00081");
}

TEST_F(BankTest, CertificateIssueRefusals) {
    kavro::EvpPkeyPtr sm2 = MakeSm2Key();
    kavro::EvpPkeyPtr rsa = MakeRsaKey();
    const std::string good = RequestBody(sm2.get(), "ECSERVER");
    std::string tampered = good;
    // Always a real change, as 'A' becomes 'B' and anything else becomes 'A'. The new character is
    // a Base64 digit too, so this row tests damaged content, unlike the "not base64!" row, which
    // fails at decoding.
    tampered[60] = tampered[60] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        const char* orgNo;
        const char* code;
        std::string pkcs10;
        const char* status;
    } cases[] = {
        {"unknown code", "ORG1", "99999999", good, "ED00080"},
        {"code of another organisation", "ORG1", "22222222", good, "ED00080"},
        {"request not Base64", "ORG2", "22222222", "not base64!", "ED00082"},
        {"request damaged", "ORG2", "22222222", tampered, "ED00082"},
        {"request for an RSA key", "ORG2", "22222222", RequestBody(rsa.get(), "ECSERVER"), "ED00082"},
        {"request signed with the empty identifier", "ORG2", "22222222", EmptyIdRequestBody(sm2.get(), "ECSERVER"),
         "ED00082"},
        {"no request", "ORG2", "22222222", "", "ED00004"},
    };
    // The rows with ORG2's own code send it again and again. If one refusal spent the code, the
    // later rows would get ED00081 instead of their own status, and the accepted request after the
    // loop would fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Client().Send("ESCERMNG", CertificateRequest(c.orgNo, c.code, c.pkcs10)).Status(), c.status);
    }
    // A refused request leaves the code usable; a request of the openssl tool
    // with the standard identifier is one the bank takes.
    EXPECT_EQ(Client().Send("ESCERMNG", CertificateRequest("ORG2", "22222222", ToolRequestBody("ECSERVER"))).Status(),
              "AAAAAAA");
}

TEST_F(BankTest, ParameterFileWithItsDigest) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    const HttpReply reply = Client().Send("QNSYNFIL", Message({{"fileName", "TRANSCFG.XML"}}));
    ASSERT_EQ(reply.Status(), "AAAAAAA");
    const ebank::EBStream message = reply.Message();
    envelope::Bytes content;
    ASSERT_TRUE(kavro::Base64DecodeLines(message.GetValue("content"), content));
    // Opened as binary so that line ends stay as they are on disk; the digest below is taken over
    // the file's exact bytes, not over the Base64 text in the reply.
    std::ifstream file(FixtureData() + "/params/TRANSCFG.XML", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named expected.
    const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, expected);
    EXPECT_EQ(message.GetValue("digest"), envelope::HexEncode(kavro::Sm3Digest(expected)));
    EXPECT_EQ(message.GetValue("fileName"), "TRANSCFG.XML");

    // A name that is not offered gets ED00090, be it another file, a path out of the folder or the
    // right name in small letters, so names are matched with their case. The empty name counts as
    // a missing field.
    for (const char* name : {"SECRET.XML", "../users.xml", "transcfg.xml", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Client().Send("QNSYNFIL", Message({{"fileName", name}})).Status(),
                  std::string(name).empty() ? "ED00004" : "ED00090");
    }
}

// Runs its own bank on its own copy of the data, because it rewrites and deletes a file that
// ParameterFileWithItsDigest reads. The copy is declared before the bank and is therefore
// destroyed after it.
TEST(BankDataChange, ChangedParameterFileIsServedAtOnce) {
    DataCopy data;
    banksim::harness::BanksimProcess bank({data.Folder(), "", {}});
    ASSERT_TRUE(bank.Start()) << bank.LastError();
    BankClient client(bank);
    ASSERT_EQ(Login(client, "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    const std::string before = client.Send("QNSYNFIL", Message({{"fileName", "TRANSCFG.XML"}})).Message().GetValue("digest");
    const std::string changed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iniplus/>\n";
    // The bank is not restarted and the client does not log in again, so a file content held since
    // the first request would show up as the old digest.
    data.Write("params/TRANSCFG.XML", changed);
    const HttpReply reply = client.Send("QNSYNFIL", Message({{"fileName", "TRANSCFG.XML"}}));
    EXPECT_EQ(reply.Message().GetValue("digest"), envelope::HexEncode(kavro::Sm3Digest(changed)));
    // Guards the test itself: if the file had held the new text from the start, the check above
    // would prove nothing.
    EXPECT_NE(reply.Message().GetValue("digest"), before);

    // The name is still one the bank offers, so the missing file gives ED00091 and not the ED00090
    // of an unknown name.
    std::filesystem::remove(data.Folder() + "/params/TRANSCFG.XML");
    EXPECT_EQ(client.Send("QNSYNFIL", Message({{"fileName", "TRANSCFG.XML"}})).Status(), "ED00091");
}

TEST_F(BankTest, CompanyTransactionsFromTheTable) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    const ebank::EBStream balance = Client().Send("QNQRYBAL", Message({{"acctNo", "62220001"}})).Message();
    EXPECT_EQ(balance.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(balance.GetValue("acctNo"), "62220001") << "copied from the request";
    EXPECT_EQ(balance.GetValue("balance"), "100.00");
    EXPECT_TRUE(balance.GetAttributes().empty()) << "control attributes stay out of the reply";

    // Two payments with equal fields are two payments: each gets its own number, as nothing but a
    // repeated signed request is to be taken for a repeat.
    const std::string first = Client().Send("QNPAYMNT", Message({{"payAcct", "1"}, {"amount", "5.00"}})).Message().GetValue("transNo");
    const std::string second = Client().Send("QNPAYMNT", Message({{"payAcct", "1"}, {"amount", "5.00"}})).Message().GetValue("transNo");
    // With start position 0, rfind can match only at the beginning, so the result is 0 for a
    // number that starts with P and npos otherwise.
    EXPECT_EQ(first.rfind("P", 0), 0u);
    EXPECT_NE(first, second);

    // One row in payList has to come back as one row in results. The list is found by its name
    // attribute, and the last QNBATPAY row below shows that leaving the list out counts as a
    // missing field.
    ebank::EBStream batch = Message({{"batchNo", "B1"}});
    ebank::List payList;
    payList.SetAttribute("name", "payList");
    ebank::Row row;
    row.SetField(ebank::Field("recAcct", "9"));
    row.SetField(ebank::Field("amount", "1.00"));
    payList.AddRow(row);
    batch.AddList(payList);
    const ebank::EBStream batchReply = Client().Send("QNBATPAY", batch).Message();
    EXPECT_EQ(batchReply.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(batchReply.GetList("results").GetRowCount(), 1u);

    // Missing fields give ED00004. QNUNKNWN and QNREFUSE both give ED00003, so a client cannot
    // tell the two cases apart by status.
    const struct {
        const char* action;
        ebank::EBStream request;
        const char* status;
    } refusals[] = {
        {"QNQRYBAL", Message({}), "ED00004"},
        {"QNPAYMNT", Message({{"payAcct", "1"}}), "ED00004"},
        {"QNBATPAY", Message({{"batchNo", "B1"}}), "ED00004"},
        {"QNUNKNWN", Message({}), "ED00003"},
        {"QNREFUSE", Message({}), "ED00003"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.action);
        EXPECT_EQ(Client().Send(refusal.action, refusal.request).Status(), refusal.status);
    }
}

TEST_F(BankTest, TransactionWithoutSessionWhenTheTableSaysSo) {
    EXPECT_EQ(Client().Send("QNPUBRAT", Message({})).Message().GetValue("rate"), "7.10");
    // There was no login, yet the status is the one a logged-in client gets for the same action in
    // the test above.
    EXPECT_EQ(Client().Send("QNUNKNWN", Message({})).Status(), "ED00003") << "unknown actions need no session";
}

// bob's record demands the client signature.
class SignatureTest : public BankTest {
protected:
    // The base SetUp must come first, as Client() is used right after it. This takes the code
    // 33333333 and leaves 22222222 of the same organisation for the renewal test.
    void SetUp() override {
        BankTest::SetUp();
        key_ = MakeSm2Key();
        const HttpReply issued = Client().Send("ESCERMNG", CertificateRequest("ORG2", "33333333", RequestBody(key_.get(), "ECSERVER")));
        ASSERT_EQ(issued.Status(), "AAAAAAA");
        certificate_ = CertificateFromBody(issued.Message().GetValue("SIGNCERTPEM"));
        ASSERT_TRUE(certificate_);
    }

    // The headers of a signed request: a fresh nonce and the time, offset from now by the seconds given.
    static std::map<std::string, std::string> Signed(const std::string& body, EVP_PKEY* key, X509* certificate,
                                                     long long timeOffset = 0) {
        // Sixteen random bytes make the 32 hex digits a nonce needs. Each call draws new ones, so
        // calling Signed twice for one body gives two separate requests, while reusing its result
        // gives a replay.
        const std::string nonce = envelope::HexEncode(envelope::RandomBytes(16));
        const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)) + timeOffset);
        // The signature covers time, nonce and body in this order, joined by line feeds, so a
        // change to any of them breaks it. The separators also fix where the time ends and the
        // nonce begins, as both can hold decimal digits.
        return {{"X-Qn-Cert", CertificateHeader(certificate)},
                {"X-Qn-Nonce", nonce},
                {"X-Qn-Time", time},
                {"X-Qn-Sign", kavro::Base64Encode(SignSm2(key, time + "\n" + nonce + "\n" + body))}};
    }
    // Takes the headers by value, so the caller's set stays as it was and can serve several rows.
    // An empty value removes the header instead of sending it empty.
    static std::map<std::string, std::string> With(std::map<std::string, std::string> headers, const std::string& name,
                                                   const std::string& value) {
        if (value.empty()) headers.erase(name);
        else headers[name] = value;
        return headers;
    }

    // The password is sealed with keys exchanged by the same client, and the signature is made
    // over the GBK bytes that are sent, not over the text before conversion. When the key exchange
    // fails, an empty reply is returned and the caller's status check reports it.
    HttpReply SignedLogin() {
        auto keys = ExchangeKeys(Client(), envelope::CryptoMode::Sm2);
        if (!keys) return HttpReply{};
        const std::string login = GbkBytes(LoginRequest("bob", "C2", "", keys->Seal("Bob12345")));
        return Client().SendBytes("QNUSRLGN", login, "text/xml; charset=GBK", Signed(login, key_.get(), certificate_.get()));
    }

    kavro::EvpPkeyPtr key_;
    kavro::X509Ptr certificate_;
};

TEST_F(SignatureTest, SignedRequestsOfAUserWhoNeedsThem) {
    auto keys = ExchangeKeys(Client(), envelope::CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    const std::string login = GbkBytes(LoginRequest("bob", "C2", "", keys->Seal("Bob12345")));
    const HttpReply reply = Client().SendBytes("QNUSRLGN", login, "text/xml; charset=GBK",
                                               Signed(login, key_.get(), certificate_.get()));
    ASSERT_EQ(reply.Status(), "AAAAAAA");
    EXPECT_EQ(Bank().Stats()["last.signature"], "valid");

    const std::string query = GbkBytes(Message({{"acctNo", "1"}}));
    EXPECT_EQ(Client().SendBytes("QNQRYBAL", query, "text/xml; charset=GBK", Signed(query, key_.get(), certificate_.get()))
                  .Status(),
              "AAAAAAA");

    kavro::EvpPkeyPtr stranger = MakeSm2Key();
    kavro::X509Ptr selfSigned = SelfSignedCertificate(stranger.get());
    // A base for the rows that change one header; it is not sent unchanged. Several of those rows
    // share its nonce, and one carries the time "1", yet all expect ED00006: a bad signature is
    // reported ahead of a used nonce or a time that is off.
    const auto good = Signed(query, key_.get(), certificate_.get());
    const struct {
        const char* what;
        std::map<std::string, std::string> headers;
        const char* status;
    } cases[] = {
        {"unsigned", {}, "ED00005"},
        {"signature of other bytes", Signed(query + " ", key_.get(), certificate_.get()), "ED00006"},
        {"signature of the body alone",
         With(good, "X-Qn-Sign", kavro::Base64Encode(SignSm2(key_.get(), query))), "ED00006"},
        {"nonce changed after signing", With(good, "X-Qn-Nonce", std::string(32, '0')), "ED00006"},
        {"time changed after signing", With(good, "X-Qn-Time", "1"), "ED00006"},
        {"without nonce", With(good, "X-Qn-Nonce", ""), "ED00006"},
        {"without time", With(good, "X-Qn-Time", ""), "ED00006"},
        {"signed by another key", Signed(query, stranger.get(), certificate_.get()), "ED00006"},
        {"signed with the empty identifier",
         {{"X-Qn-Cert", CertificateHeader(certificate_.get())},
          {"X-Qn-Sign", kavro::Base64Encode(SignSm2EmptyId(key_.get(), query))}},
         "ED00006"},
        {"certificate only", {{"X-Qn-Cert", CertificateHeader(certificate_.get())}}, "ED00006"},
        {"nonce of 31 digits", [&] {
             // Signed as it stands, so only the nonce's form is wrong.
             auto headers = Signed(query, key_.get(), certificate_.get());
             const std::string nonce = headers["X-Qn-Nonce"].substr(1);
             headers["X-Qn-Nonce"] = nonce;
             headers["X-Qn-Sign"] = kavro::Base64Encode(
                 SignSm2(key_.get(), headers["X-Qn-Time"] + "\n" + nonce + "\n" + query));
             return headers;
         }(), "ED00006"},
        {"certificate no bank issued", Signed(query, stranger.get(), selfSigned.get()), "ED00007"},
    };
    // The rows run in the session opened by the signed login above. The last one is signed
    // correctly with the key of its own certificate, so ED00007 there is about who issued the
    // certificate and not about the signature.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Client().SendBytes("QNQRYBAL", query, "text/xml; charset=GBK", c.headers).Status(), c.status);
    }
}

// Only the certificate the bank issued to the user, its current one, signs
// for the user: another user's certificate from the same CA does not, nor
// the user's own once a renewal replaced it.
TEST_F(SignatureTest, OnlyTheUsersCurrentCertificateSignsForTheUser) {
    // Each attempt has its own key exchange, sealed password and nonce, so a refusal cannot be
    // mistaken for that of a repeated request.
    auto signedLogin = [&](EVP_PKEY* key, X509* certificate) {
        auto keys = ExchangeKeys(Client(), envelope::CryptoMode::Sm2);
        EXPECT_TRUE(keys);
        const std::string login = GbkBytes(LoginRequest("bob", "C2", "", keys->Seal("Bob12345")));
        return Client().SendBytes("QNUSRLGN", login, "text/xml; charset=GBK", Signed(login, key, certificate)).Status();
    };
    // Checks with EXPECT because ASSERT macros return without a value and do not compile in a
    // lambda that returns one; the callers assert the certificate instead.
    auto issue = [&](EVP_PKEY* key, const char* orgNo, const char* code) {
        const HttpReply issued = Client().Send("ESCERMNG", CertificateRequest(orgNo, code, RequestBody(key, "ECSERVER")));
        EXPECT_EQ(issued.Status(), "AAAAAAA");
        return CertificateFromBody(issued.Message().GetValue("SIGNCERTPEM"));
    };

    kavro::EvpPkeyPtr aliceKey = MakeSm2Key();
    kavro::X509Ptr alices = issue(aliceKey.get(), "ORG1", "11111111");
    ASSERT_TRUE(alices);
    EXPECT_EQ(signedLogin(aliceKey.get(), alices.get()), "ED00007");
    EXPECT_EQ(Bank().Stats()["last.signature"], "foreign");

    kavro::EvpPkeyPtr renewedKey = MakeSm2Key();
    // The code belongs to ORG2, like the one SetUp used for bob. From this issue on, key_ and
    // certificate_ still match each other but no longer count as bob's.
    kavro::X509Ptr renewed = issue(renewedKey.get(), "ORG2", "22222222");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(signedLogin(key_.get(), certificate_.get()), "ED00007") << "replaced by the renewal";
    EXPECT_EQ(signedLogin(renewedKey.get(), renewed.get()), "AAAAAAA");
    EXPECT_EQ(Bank().Stats()["last.signature"], "valid");
}

// A captured request sent again, headers and body as they were, is refused;
// the company's own resend is a new request with a new nonce and goes through.
TEST_F(SignatureTest, CapturedSignedRequestsAreRefusedWhenSentAgain) {
    auto keys = ExchangeKeys(Client(), envelope::CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    const std::string login = GbkBytes(LoginRequest("bob", "C2", "", keys->Seal("Bob12345")));
    // Kept in a variable so that both sends carry the same nonce and signature. Calling Signed
    // again would make a new request, which goes through.
    const auto loginHeaders = Signed(login, key_.get(), certificate_.get());
    ASSERT_EQ(Client().SendBytes("QNUSRLGN", login, "text/xml; charset=GBK", loginHeaders).Status(), "AAAAAAA");
    EXPECT_EQ(Client().SendBytes("QNUSRLGN", login, "text/xml; charset=GBK", loginHeaders).Status(), "ED00013");

    // Turns "P7" into 7. Meant for replies to accepted payments: on an empty value substr(1)
    // throws std::out_of_range.
    auto transNo = [](const HttpReply& reply) { return std::stoi(reply.Message().GetValue("transNo").substr(1)); };
    const std::string payment = GbkBytes(Message({{"payAcct", "1"}, {"amount", "5.00"}}));
    const auto paymentHeaders = Signed(payment, key_.get(), certificate_.get());
    const HttpReply paid = Client().SendBytes("QNPAYMNT", payment, "text/xml; charset=GBK", paymentHeaders);
    ASSERT_EQ(paid.Status(), "AAAAAAA");
    // Twice, to show that the nonce stays used after a refused replay as well.
    for (int replay = 0; replay < 2; ++replay)
        EXPECT_EQ(Client().SendBytes("QNPAYMNT", payment, "text/xml; charset=GBK", paymentHeaders).Status(), "ED00013");

    // The next payment is the very next number: the replays paid nothing.
    const HttpReply resent = Client().SendBytes("QNPAYMNT", payment, "text/xml; charset=GBK",
                                                Signed(payment, key_.get(), certificate_.get()));
    ASSERT_EQ(resent.Status(), "AAAAAAA");
    // If the first payment was P7, this one must be P8; two replays that had paid would make it
    // P10.
    EXPECT_EQ(transNo(resent), transNo(paid) + 1);
    // Counts requests that reached the bank, paid or not: the payment, its two replays and the
    // resend.
    EXPECT_EQ(Bank().Arrivals("QNPAYMNT"), 4);
}

TEST_F(SignatureTest, TimeFarFromTheBanksClockIsRefused) {
    ASSERT_EQ(SignedLogin().Status(), "AAAAAAA");
    const std::string query = GbkBytes(Message({{"acctNo", "1"}}));
    // The limit is 300 s, and each offset keeps 10 s away from it because real time passes between
    // signing and checking: a request signed 290 s behind that takes 3 s is 293 s behind. The
    // exact edge is tested with a fixed clock in the ReplayGuard table.
    const struct {
        long long offset;
        const char* status;
    } cases[] = {{-100000, "ED00014"}, {-310, "ED00014"}, {310, "ED00014"}, {-290, "AAAAAAA"}, {290, "AAAAAAA"}};
    // The shifted time is part of the signed text, so the signature holds in each row and the time
    // alone decides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(Client()
                      .SendBytes("QNQRYBAL", query, "text/xml; charset=GBK",
                                 Signed(query, key_.get(), certificate_.get(), c.offset))
                      .Status(),
                  c.status);
    }
}

// The password is the one SignedLogin succeeds with, so ED00005 stands for the missing signature.
// Alice's login takes the same unsigned path and passes, which shows that the demand comes from
// the user's record and not from the action.
TEST_F(SignatureTest, UnsignedLoginOfAUserWhoNeedsSignaturesIsRefused) {
    EXPECT_EQ(Login(Client(), "bob", "C2", "Bob12345").Status(), "ED00005");
    EXPECT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA") << "alice needs none";
}

}  // namespace
}  // namespace banksim_test
