// Payments the company can resend: "clientRef", QNQRYPAY, batch numbers,
// amounts, and what banksim keeps across restarts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bank_fixture.h"
#include "banksim/kept_state.h"
#include "ebank/list.h"
#include "test_crypto.h"

namespace banksim_test {
namespace {

// Sends payments and batches to a running bank and checks that sending one again does not pay
// twice, even after a restart. Payment and Batch build the requests and leave the clientRef field
// out when it is empty; PaymentTest logs alice in before each test. The running number in transNo
// is the evidence: a repeat returns the old number, and the next new payment takes the one after
// it. BankRestart puts a restart in the middle, and the StateFile tests write and read the kept
// state directly, with a bank only for the last check.
ebank::EBStream Payment(const std::string& clientRef, const std::string& amount = "5.00") {
    ebank::EBStream payment = Message({{"payAcct", "1"}, {"amount", amount}});
    if (!clientRef.empty()) payment.SetField("clientRef", clientRef);
    return payment;
}

// Builds a batch with a single row, so the amount given here decides alone whether the batch is
// accepted.
ebank::EBStream Batch(const std::string& batchNo, const std::string& clientRef, const std::string& amount = "1.00") {
    ebank::EBStream batch = Message({{"batchNo", batchNo}});
    if (!clientRef.empty()) batch.SetField("clientRef", clientRef);
    ebank::List payList;
    payList.SetAttribute("name", "payList");
    ebank::Row row;
    row.SetField(ebank::Field("recAcct", "9"));
    row.SetField(ebank::Field("amount", amount));
    // The row is filled before it is added, and the list before the batch takes it, so it does not
    // matter whether adding makes a copy.
    payList.AddRow(row);
    batch.AddList(payList);
    return batch;
}

class PaymentTest : public BankTest {
protected:
    // The base SetUp has to run first, since it creates the bank and the client that the login
    // uses. As gtest calls this before each test, batch numbers and references start unused.
    void SetUp() override {
        BankTest::SetUp();
        ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    }
    // Expects success but goes on after a failure, because a function with a return value cannot
    // use ASSERT. The number returned then comes from whatever the reply held.
    std::string TransNo(const ebank::EBStream& request, const std::string& action = "QNPAYMNT") {
        const HttpReply reply = Client().Send(action, request);
        EXPECT_EQ(reply.Status(), "AAAAAAA");
        return reply.Message().GetValue("transNo");
    }
};

TEST_F(PaymentTest, RepeatWithTheSameClientRefGetsTheFirstReplyAndPaysNothing) {
    const HttpReply first = Client().Send("QNPAYMNT", Payment("ERP-2027_0001"));
    ASSERT_EQ(first.Status(), "AAAAAAA");
    // A letter and a number, such as P4. The check further down drops the letter and adds one, so
    // it would expect P5.
    const std::string transNo = first.Message().GetValue("transNo");
    EXPECT_EQ(first.Message().GetValue("clientRef"), "ERP-2027_0001");
    for (int repeat = 0; repeat < 2; ++repeat) EXPECT_EQ(TransNo(Payment("ERP-2027_0001")), transNo);
    // The reference is known but the amount is 6.00 instead of 5.00, so the bank refuses instead
    // of handing out the reply to a different payment.
    EXPECT_EQ(Client().Send("QNPAYMNT", Payment("ERP-2027_0001", "6.00")).Status(), "ED00021") << "other fields";
    // Only the first was paid: the next payment takes the very next number.
    EXPECT_EQ(TransNo(Payment("")), "P" + std::to_string(std::stoi(transNo.substr(1)) + 1));
    // Counts requests, not payments: the first, two repeats, the one with the other amount and the
    // one without a reference make five, of which two were paid.
    EXPECT_EQ(Bank().Arrivals("QNPAYMNT"), 5);
}

TEST_F(PaymentTest, PaymentQueryTellsWhetherAReferenceWasExecuted) {
    const std::string transNo = TransNo(Payment("REF1"));
    const std::string batchTransNo = TransNo(Batch("B1", "REF2"), "QNBATPAY");
    const struct {
        const char* what;
        ebank::EBStream request;
        // The answer to the query itself; payStatus is the status of the payment it asks about.
        const char* status;
        const char* payStatus;
        std::string transNo;
    } cases[] = {
        {"executed payment", Message({{"clientRef", "REF1"}}), "AAAAAAA", "AAAAAAA", transNo},
        {"executed batch", Message({{"clientRef", "REF2"}}), "AAAAAAA", "AAAAAAA", batchTransNo},
        {"unknown reference", Message({{"clientRef", "REF3"}}), "ED00022", "", ""},
        {"refused payment is not executed", Message({{"clientRef", "BAD-AMOUNT"}}), "ED00022", "", ""},
        {"malformed reference", Message({{"clientRef", "REF 1"}}), "ED00024", "", ""},
        {"no reference", Message({}), "ED00004", "", ""},
    };
    // Has to be sent before the loop: the case for BAD-AMOUNT checks that a refused payment leaves
    // no trace and reads like an unknown reference.
    ASSERT_EQ(Client().Send("QNPAYMNT", Payment("BAD-AMOUNT", "-1e9")).Status(), "ED00020");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = Client().Send("QNQRYPAY", c.request);
        EXPECT_EQ(reply.Status(), c.status);
        EXPECT_EQ(reply.Message().GetValue("payStatus"), c.payStatus);
        EXPECT_EQ(reply.Message().GetValue("transNo"), c.transNo);
    }
    Client().session.clear();
    EXPECT_EQ(Client().Send("QNQRYPAY", Message({{"clientRef", "REF1"}})).httpStatus, 401) << "needs a session";
}

TEST_F(PaymentTest, AmountsMustBePositiveDecimalsWithTwoPlaces) {
    // Digits, a point and exactly two more digits, with a value above zero. The last case has
    // sixteen digits before the point and is refused for its size alone, since its form is right.
    const struct {
        const char* amount;
        const char* status;
    } cases[] = {
        {"0.01", "AAAAAAA"}, {"12345.67", "AAAAAAA"}, {"-1e9", "ED00020"}, {"-5.00", "ED00020"},
        {"0.00", "ED00020"}, {"5", "ED00020"},        {"5.0", "ED00020"},  {"5.000", "ED00020"},
        {".50", "ED00020"},  {"1,00", "ED00020"},     {"+1.00", "ED00020"}, {"1e3.00", "ED00020"},
        {"1234567890123456.00", "ED00020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Client().Send("QNPAYMNT", Payment("", c.amount)).Status(), c.status);
        // The batch number is made from the amount, so that the accepted amounts do not collide
        // with each other and get ED00023.
        EXPECT_EQ(Client().Send("QNBATPAY", Batch(std::string("B-") + c.amount, "", c.amount)).Status(), c.status);
    }
}

TEST_F(PaymentTest, RepeatedBatchNumberIsRefused) {
    const std::string transNo = TransNo(Batch("B7", "BATCH-7"), "QNBATPAY");
    // The reference is looked at before the batch number, otherwise this repeat would be refused
    // because B7 is already used.
    EXPECT_EQ(TransNo(Batch("B7", "BATCH-7"), "QNBATPAY"), transNo) << "the same reference: the first reply";
    EXPECT_EQ(Client().Send("QNBATPAY", Batch("B7", "")).Status(), "ED00023");
    // A new reference does not make a used batch number free again.
    EXPECT_EQ(Client().Send("QNBATPAY", Batch("B7", "BATCH-8")).Status(), "ED00023");
    // Both the reference and the batch number are taken here, and the conflict over the reference
    // is the one reported.
    EXPECT_EQ(Client().Send("QNBATPAY", Batch("B7", "BATCH-7", "2.00")).Status(), "ED00021");
}

TEST_F(PaymentTest, MalformedClientRefIsRefused) {
    // The first is one character longer than the 32 accepted below. The others hold a space,
    // characters outside ASCII and a point, while ERP-2027_0001 above shows that hyphen and
    // underscore are allowed.
    for (const std::string& ref : {std::string(33, 'a'), std::string("a b"), std::string("中文"), std::string("a.b")}) {
        SCOPED_TRACE(ref);
        EXPECT_EQ(Client().Send("QNPAYMNT", Payment(ref)).Status(), "ED00024");
    }
    EXPECT_EQ(Client().Send("QNPAYMNT", Payment(std::string(32, 'a'))).Status(), "AAAAAAA");
}

// Issued certificates, the running number, used download codes, changed
// passwords and executed references outlive a restart.
TEST(BankRestart, KeepsItsWordAcrossRestarts) {
    banksim::harness::BanksimProcess bank({FixtureData(), "", {}});
    ASSERT_TRUE(bank.Start()) << bank.LastError();
    // Held by pointer, because the client is dropped before the restart and built anew for the
    // bank that comes up after it.
    auto client = std::make_unique<BankClient>(bank);
    kavro::EvpPkeyPtr bobKey = MakeSm2Key();
    kavro::EvpPkeyPtr aliceKey = MakeSm2Key();
    // Requests a certificate for the key with an organisation's download code, which can be used
    // once. A failure only records itself here; the ASSERT on both certificates below stops the
    // test.
    auto issue = [&](EVP_PKEY* key, const char* orgNo, const char* code) {
        const HttpReply issued = client->Send(
            "ESCERMNG", Message({{"ORGNO", orgNo}, {"DOWNCODE", code}, {"PKCS10", RequestBody(key, "ECSERVER")}}));
        EXPECT_EQ(issued.Status(), "AAAAAAA");
        return CertificateFromBody(issued.Message().GetValue("SIGNCERTPEM"));
    };
    kavro::X509Ptr bobs = issue(bobKey.get(), "ORG2", "33333333");
    kavro::X509Ptr alices = issue(aliceKey.get(), "ORG1", "11111111");
    ASSERT_TRUE(bobs && alices);
    ASSERT_EQ(Login(*client, "carol", "C1", "Carol1234").Status(), "AAAAAAA");
    {
        auto keys = ExchangeKeys(*client, envelope::CryptoMode::Sm2);
        ASSERT_TRUE(keys);
        ASSERT_EQ(client->Send("QNCHGPWD", ChangePasswordRequest(*keys, "carol", "Carol1234", "Carol5678")).Status(),
                  "AAAAAAA");
    }
    client->session.clear();
    ASSERT_EQ(Login(*client, "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    const std::string transNo = client->Send("QNPAYMNT", Payment("KEPT-1")).Message().GetValue("transNo");
    ASSERT_FALSE(transNo.empty());

    // The client was built on the bank as it ran before, so it goes first and a new one follows
    // the restart.
    client.reset();
    ASSERT_TRUE(bank.Restart()) << bank.LastError();
    client = std::make_unique<BankClient>(bank);

    // Logs bob in with any key and certificate, so the same request can be signed by the right and
    // by the wrong holder. Time and nonce are made for each call.
    auto signedLogin = [&](EVP_PKEY* key, X509* certificate) {
        auto keys = ExchangeKeys(*client, envelope::CryptoMode::Sm2);
        EXPECT_TRUE(keys);
        // Built once, because the signature covers these exact bytes: time, a line break, the
        // nonce, a line break and then the body that is sent.
        const std::string login = GbkBytes(LoginRequest("bob", "C2", "", keys->Seal("Bob12345")));
        const std::string nonce = envelope::HexEncode(envelope::RandomBytes(16));
        const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
        return client
            ->SendBytes("QNUSRLGN", login, "text/xml; charset=GBK",
                        {{"X-Qn-Cert", CertificateHeader(certificate)},
                         {"X-Qn-Nonce", nonce},
                         {"X-Qn-Time", time},
                         {"X-Qn-Sign", kavro::Base64Encode(SignSm2(key, time + "\n" + nonce + "\n" + login))}})
            .Status();
    };
    // Alice's certificate is valid but signs bob's login. The bank can only call it foreign if it
    // still knows after the restart whose certificate it is.
    EXPECT_EQ(signedLogin(aliceKey.get(), alices.get()), "ED00007") << "a foreign certificate stays foreign";
    // Read before the next login, which would replace the last result.
    EXPECT_EQ(bank.Stats()["last.signature"], "foreign");
    EXPECT_EQ(signedLogin(bobKey.get(), bobs.get()), "AAAAAAA") << "the issued certificate is still bob's";
    client->session.clear();
    EXPECT_EQ(client->Send("ESCERMNG", Message({{"ORGNO", "ORG2"}, {"DOWNCODE", "33333333"},
                                                {"PKCS10", RequestBody(bobKey.get(), "ECSERVER")}}))
                  .Status(),
              "ED00081")
        << "the download code stays used";

    client->session.clear();
    EXPECT_EQ(Login(*client, "carol", "C1", "Carol1234").Status(), "ED00067") << "the changed password holds";
    const HttpReply carol = Login(*client, "carol", "C1", "Carol5678");
    EXPECT_EQ(carol.Status(), "AAAAAAA");
    EXPECT_EQ(carol.Message().GetValue("isRetPswd"), "0");

    client->session.clear();
    ASSERT_EQ(Login(*client, "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    // The old number for the old reference shows that the reply was kept, and the payment without
    // a reference below shows that this repeat took no number.
    EXPECT_EQ(client->Send("QNPAYMNT", Payment("KEPT-1")).Message().GetValue("transNo"), transNo);
    EXPECT_EQ(client->Send("QNQRYPAY", Message({{"clientRef", "KEPT-1"}})).Message().GetValue("transNo"), transNo);
    EXPECT_EQ(client->Send("QNPAYMNT", Payment("")).Message().GetValue("transNo"),
              "P" + std::to_string(std::stoi(transNo.substr(1)) + 1))
        << "the running number goes on";
}

// Gives each test its own folder, named after the process and the test, so that tests running at
// the same time do not write to the same state file.
class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("banksim-state-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& content) {
        const std::string path = (folder_ / "state.xml").string();
        // The stream is a temporary that closes at the end of this statement, so the content is in
        // the file before the path is returned. A later call replaces the file.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path folder_;
};

TEST_F(StateFile, KeptStateReadsBackAsWritten) {
    banksim::KeptState state;
    state.serial = 41;
    state.certificates["C=CN,CN=bob"] = {"1A2B", "20270101", "20280101"};
    state.usedCodes.emplace("ORG2", "33333333");
    state.passwords["carol"] = {"pbkdf2-sha256$1$00$00", false};
    // The reply is a whole XML document kept inside another one, so its markup has to be escaped
    // on writing and restored on reading. The test compares the full text for that reason.
    state.payments["REF1"] = {"QNPAYMNT", "abc", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream><transNo>P4</transNo></stream>"};
    state.batches.insert("B7");
    const std::string path = Write(banksim::KeptStateText(state));
    banksim::KeptState read;
    std::string error;
    ASSERT_TRUE(banksim::ReadKeptState(path, read, error)) << error;
    EXPECT_EQ(read.serial, 41u);
    EXPECT_EQ(read.certificates.at("C=CN,CN=bob").certNo, "1A2B");
    EXPECT_EQ(read.usedCodes.count({"ORG2", "33333333"}), 1u);
    EXPECT_EQ(read.passwords.at("carol").passwordHash, "pbkdf2-sha256$1$00$00");
    EXPECT_EQ(read.payments.at("REF1").reply, state.payments.at("REF1").reply);
    EXPECT_EQ(read.batches.count("B7"), 1u);
    EXPECT_TRUE(banksim::ReadKeptState((folder_ / "absent.xml").string(), read, error)) << "no file: nothing kept";
    // The variable still held 41 from the first read, so reading an absent file has to reset it
    // and not just leave it alone.
    EXPECT_EQ(read.serial, 0u);
}

TEST_F(StateFile, HostileStateFilesAreRefusedWithTheirReason) {
    // 12x must not be read as 12, and the long serial has more digits than a 64-bit number can
    // hold. In the case of the kept reply the outer file is good XML; only the unescaped reply
    // inside it is broken. The last case is one byte over the limit.
    const struct {
        const char* what;
        std::string content;
        const char* mentioned;
    } cases[] = {
        {"not XML", "<stream", "not a readable state"},
        {"serial not a number", "<stream><serial>12x</serial></stream>", "serial"},
        {"serial too large", "<stream><serial>99999999999999999999999</serial></stream>", "serial"},
        {"payment row without its reply",
         "<stream><list name=\"payments\"><row><clientRef>R</clientRef><action>QNPAYMNT</action>"
         "<fingerprint>f</fingerprint></row></list></stream>",
         "reply"},
        {"kept reply not a message",
         "<stream><list name=\"payments\"><row><clientRef>R</clientRef><action>QNPAYMNT</action>"
         "<fingerprint>f</fingerprint><reply>&lt;stream</reply></row></list></stream>",
         "not a readable state"},
        {"too large", std::string(banksim::kMaxStateFileBytes + 1, ' '), "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c.content);
        banksim::KeptState state;
        std::string error;
        EXPECT_FALSE(banksim::ReadKeptState(path, state, error));
        // The message has to name the file as well as the fault, so that whoever starts the bank
        // can find it.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentioned), std::string::npos) << error;
    }

    // banksim does not start on such a file.
    banksim::harness::BanksimProcess bank({FixtureData(), "", {"--state", Write("<stream")}});
    // Start has to report failure here, so a broken state is not treated like an absent one, which
    // counts as nothing kept.
    EXPECT_FALSE(bank.Start());
}

}  // namespace
}  // namespace banksim_test
