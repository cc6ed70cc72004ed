// Login, relogin, sessions, locking and the password change, over HTTPS.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bank_fixture.h"
#include "ebank/list.h"
#include "components/password_envelope/crypto_primitives.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim_test {
namespace {

using envelope::CryptoMode;

// Talks to a running bank through the client and checks what login, relogin, logout and the
// password change answer. The BankTest cases each start their own bank on the fixture data, so
// failure counts, locks and changed passwords do not reach the next test. Where a login is written
// out, it exchanges keys, seals the password with them and sends QNUSRLGN; the client then carries
// the session into later requests until a test clears it. The token from a login reply can stand
// in for the sealed password. A missing or expired session shows as HTTP 401, other refusals as a
// status code in the reply.
TEST_F(BankTest, LoginStartsASessionInEitherCryptoMode) {
    for (CryptoMode mode : {CryptoMode::Sm2, CryptoMode::Rsa}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Drops the session of the previous mode, so that the QNLOGSTA below can only succeed with
        // the session this login gave.
        Client().session.clear();
        const HttpReply reply = Login(Client(), "alice", "C1", "Alice1234", mode);
        ASSERT_EQ(reply.error, CURLE_OK);
        EXPECT_EQ(reply.httpStatus, 200);
        EXPECT_EQ(reply.Status(), "AAAAAAA");
        EXPECT_EQ(reply.Header("x-qn-session").size(), 64u);
        EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "alice"}})).Status(), "AAAAAAA");
    }
}

// Not a BankTest case, because that fixture would start a second bank on the tests' own data.
TEST(DemoBank, StagedDemoDataServesItsUsers) {
    banksim::harness::BanksimProcess bank;  // the staged demo data and identity
    ASSERT_TRUE(bank.Start()) << bank.LastError();
    BankClient client(bank);
    const HttpReply login = Login(client, "demo01", "C100001", "Demo1234", CryptoMode::Rsa);
    ASSERT_EQ(login.Status(), "AAAAAAA");
    // The same number of parameter files that ShippedDemoDataReads finds when it loads the demo
    // folder.
    EXPECT_EQ(login.Message().GetList("QNLGSYSFILES").GetRowCount(), 4u);
    const HttpReply balance = client.Send("QNQRYBAL", Message({{"acctNo", "6222"}}));
    EXPECT_EQ(balance.Status(), "AAAAAAA");
    EXPECT_EQ(balance.Message().GetValue("acctNo"), "6222");
}

TEST_F(BankTest, LoginReplyCarriesCertificateStateAndParameterFiles) {
    const HttpReply reply = Login(Client(), "erin", "C4", "Erin12345");
    ASSERT_EQ(reply.Status(), "AAAAAAA");
    const ebank::EBStream message = reply.Message();
    EXPECT_EQ(message.GetValue("LGNNEWFLAG"), "1");
    EXPECT_EQ(message.GetValue("stt"), "1") << "erin's certificate ends within the warning period";
    EXPECT_EQ(message.GetValue("isRetPswd"), "0");
    // Checks the length of a date written like 20240229, not which day it is.
    EXPECT_EQ(message.GetValue("certEndDate").size(), 8u);
    EXPECT_FALSE(message.GetValue("encryptPswd").empty());

    // C4 holds one certificate in each state.
    const struct {
        // One row in each list with a different number also shows that no certificate was put into
        // two of these lists.
        const char* list;
        const char* certNo;
    } groups[] = {{"CERTINPERIOD", "T5"}, {"CERTPASSED", "T6"}, {"CERTPERIOD", "T7"}};
    for (const auto& group : groups) {
        SCOPED_TRACE(group.list);
        ASSERT_TRUE(message.HasList(group.list));
        const ebank::List& list = message.GetList(group.list);
        ASSERT_EQ(list.GetRowCount(), 1u);
        EXPECT_EQ(list.GetRowRefConst(0).GetField("CERTNO").GetValue(), group.certNo);
        EXPECT_EQ(list.GetRowRefConst(0).GetField("CERTENDDATE").GetValue().size(), 8u);
    }

    const ebank::List& files = message.GetList("QNLGSYSFILES");
    ASSERT_EQ(files.GetRowCount(), 2u);
    for (std::size_t i = 0; i < files.GetRowCount(); ++i) {
        const ebank::Row& row = files.GetRowRefConst(i);
        const std::string name = row.GetField("fileName").GetValue();
        std::string content;
        ASSERT_TRUE(std::filesystem::exists(FixtureData() + "/params/" + name)) << name;
        // Read as binary, because the digest covers the file's bytes and a changed line end would
        // give another one.
        std::ifstream file(FixtureData() + "/params/" + name, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(file), {});
        EXPECT_EQ(row.GetField("digest").GetValue(), envelope::HexEncode(kavro::Sm3Digest(content))) << name;
        // The two files have different versions, so a reply that gave both the same number would
        // fail here.
        EXPECT_EQ(row.GetField("version").GetValue(), name == "ERRORDATA.XML" ? "2" : "7");
    }
}

TEST_F(BankTest, EveryCertificateListGoesOutEvenWhenEmpty) {
    const ebank::EBStream message = Login(Client(), "alice", "C1", "Alice1234").Message();
    for (const char* list : {"CERTINPERIOD", "CERTPASSED", "CERTPERIOD"}) {
        // An absent list and an empty one are different answers; a client that looks a list up by
        // name must find it even when the user holds no certificate.
        ASSERT_TRUE(message.HasList(list)) << list;
        EXPECT_EQ(message.GetList(list).GetRowCount(), 0u) << list;
    }
    EXPECT_EQ(message.GetValue("stt"), "0");
}

TEST_F(BankTest, LoginRefusals) {
    struct Case {
        const char* what;
        const char* user;
        const char* cstNo;
        const char* password;
        const char* status;
    };
    // Frank's password is the right one, as the next test shows once he is unlocked, so it is the
    // lock that refuses him. C2 is bob's customer and C9 is unknown, yet both answer ED00065, so
    // the reply does not tell whether a customer number exists.
    const Case cases[] = {
        {"unknown user", "nobody", "C1", "Alice1234", "ED00066"},
        {"wrong password", "alice", "C1", "Wrong1234", "ED00067"},
        {"locked user", "frank", "G1", "Frank1234", "ED00068"},
        {"customer of another user", "alice", "C2", "Alice1234", "ED00065"},
        {"unknown customer", "alice", "C9", "Alice1234", "ED00065"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client().session.clear();
        const HttpReply reply = Login(Client(), c.user, c.cstNo, c.password);
        EXPECT_EQ(reply.Status(), c.status);
        EXPECT_TRUE(reply.Header("x-qn-session").empty());
    }
}

TEST_F(BankTest, LoginOfAGroupCustomerUsesTheCustomerId) {
    // The fixture holds frank as locked, so without this the login would end with ED00068.
    Bank().Unlock("frank");
    auto keys = ExchangeKeys(Client(), CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    // G1, whose group flag is set in the fixture, goes into the argument that the other logins
    // leave empty, while the usual customer argument holds C1. The request is built by hand
    // because the Login calls here pass a single customer number.
    const HttpReply reply = Client().Send("QNUSRLGN", LoginRequest("frank", "C1", "G1", keys->Seal("Frank1234")));
    EXPECT_EQ(reply.Status(), "AAAAAAA");
}

TEST_F(BankTest, ExpiredCertificateRefusesTheLoginWithTheFlag) {
    const HttpReply reply = Login(Client(), "dave", "C3", "Dave12345");
    EXPECT_EQ(reply.Status(), "ED00069");
    // The refusal still has a message body: the flag that is 1 in erin's good login is EEEEEEE
    // here, and a certificate list comes along, but no session does.
    EXPECT_EQ(reply.Message().GetValue("LGNNEWFLAG"), "EEEEEEE");
    EXPECT_TRUE(reply.Message().HasList("CERTPERIOD"));
    EXPECT_TRUE(reply.Header("x-qn-session").empty());
}

TEST_F(BankTest, PasswordTextsThatCannotBeOpened) {
    auto keys = ExchangeKeys(Client(), CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    // Kept unsent until the end. The refusals before it are more than the three failures that lock
    // a user, so its success shows that they were not counted. It also shows that the damaged
    // text, which names the same key exchange, did not use that exchange up.
    const std::string good = keys->Seal("Alice1234");
    std::string otherRandom = good;
    // The text starts with the four characters QG1: and then has the client random as 32
    // characters, so this replaces the random and leaves the sealed part alone.
    otherRandom.replace(4, 32, std::string(32, '0'));  // a client random the bank never saw
    std::string damaged = good;
    // Picks a letter that differs from the present one in either case, so the text is sure to
    // change while its length stays the same.
    damaged.back() = damaged.back() == 'A' ? 'B' : 'A';
    // The last case sends alice's real password unsealed. It is taken for a token and refused with
    // ED00064, the code an ended token gets.
    const struct {
        const char* what;
        std::string text;
        const char* status;
    } cases[] = {
        {"unknown client random", otherRandom, "ED00012"},
        {"layout broken", "QG1:zz", "ED00011"},
        {"sealed part damaged", damaged, "ED00011"},
        {"no password", "", "ED00004"},
        {"not a text of the control nor a token", "Alice1234", "ED00064"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", c.text)).Status(), c.status);
    }
    // None of these counted as a wrong password.
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", good)).Status(), "AAAAAAA");
}

// A captured login sent again finds its key exchange used up, and so does a
// second login with a text of the same exchange; a new exchange logs in.
TEST_F(BankTest, KeyExchangeServesOneRequest) {
    auto keys = ExchangeKeys(Client(), CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    // The bytes are built once, so that the second sending is the same request byte for byte.
    const std::string login = GbkBytes(LoginRequest("alice", "C1", "", keys->Seal("Alice1234")));
    ASSERT_EQ(Client().SendBytes("QNUSRLGN", login).Status(), "AAAAAAA");
    EXPECT_EQ(Client().SendBytes("QNUSRLGN", login).Status(), "ED00012") << "the captured login again";
    // Sealed anew, so this is refused for the spent exchange and not because the bank has seen the
    // same bytes before.
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", keys->Seal("Alice1234"))).Status(), "ED00012");
    EXPECT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
}

TEST_F(BankTest, ServerRandomOfAnotherExchangeIsRefused) {
    auto first = ExchangeKeys(Client(), CryptoMode::Sm2);
    auto second = ExchangeKeys(Client(), CryptoMode::Sm2);
    ASSERT_TRUE(first && second);
    // The first exchange's Rc with the second exchange's Rs inside the wrap.
    const std::string text = second->Seal("Alice1234");
    // Skips the 4 characters of QG1: and the 32 of the second client random, which leaves the
    // second sealed part behind the first random. The bank knows both exchanges, so the answer is
    // ED00011 for a text that does not open and not ED00012 for an unknown random.
    std::string swapped = "QG1:" + first->ClientRandom() + text.substr(4 + 32);
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", swapped)).Status(), "ED00011");
}

// The fixture allows three failures, which FixtureFolderReads checks: the first two answer ED00067
// and the third already answers with the lock's code.
TEST_F(BankTest, RepeatedWrongPasswordsLockTheUser) {
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0001").Status(), "ED00067");
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0002").Status(), "ED00067");
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0003").Status(), "ED00068") << "the third failure locks";
    // The right password does not lift the lock; only Unlock below does.
    EXPECT_EQ(Login(Client(), "gina", "C1", "Gina12345").Status(), "ED00068");
    ASSERT_TRUE(Bank().Unlock("gina"));
    EXPECT_EQ(Login(Client(), "gina", "C1", "Gina12345").Status(), "AAAAAAA");
}

TEST_F(BankTest, SuccessResetsTheFailureCount) {
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0001").Status(), "ED00067");
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0002").Status(), "ED00067");
    EXPECT_EQ(Login(Client(), "gina", "C1", "Gina12345").Status(), "AAAAAAA");
    // Without a reset by the successful login this would be the third failure and answer ED00068.
    EXPECT_EQ(Login(Client(), "gina", "C1", "Wrong0003").Status(), "ED00067");
}

TEST_F(BankTest, ReloginTokenLogsTheSameUserInAgain) {
    const std::string token = Login(Client(), "alice", "C1", "Alice1234").Message().GetValue("encryptPswd");
    // Expiry ends the session but leaves the token valid, unlike the logout in the next test,
    // which ends both.
    ASSERT_TRUE(Bank().ExpireSessions());
    // Makes sure the session is really gone, so that the relogin below is what brings it back.
    EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "alice"}})).httpStatus, 401);

    // Reusable: the client keeps the first login's token for every relogin.
    for (int round = 0; round < 2; ++round) {
        // The token takes the place of the sealed password, so a relogin needs no key exchange.
        const HttpReply relogin = Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", token));
        EXPECT_EQ(relogin.Status(), "AAAAAAA");
        EXPECT_EQ(relogin.Message().GetValue("encryptPswd"), token);
    }
    EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "alice"}})).Status(), "AAAAAAA");
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("gina", "C1", "", token)).Status(), "ED00064")
        << "the token belongs to alice";
}

TEST_F(BankTest, LogoutEndsTheSessionAndItsToken) {
    const std::string token = Login(Client(), "alice", "C1", "Alice1234").Message().GetValue("encryptPswd");
    EXPECT_EQ(Client().Send("QNLOGOUT", Message({{"userName", "alice"}})).Status(), "AAAAAAA");
    EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "alice"}})).httpStatus, 401);
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("alice", "C1", "", token)).Status(), "ED00064");
    // A logout without a session has nothing to end.
    Client().session.clear();
    EXPECT_EQ(Client().Send("QNLOGOUT", Message({{"userName", "alice"}})).Status(), "AAAAAAA");
}

TEST_F(BankTest, RequestsOfAnotherUserThanTheSessionsAreRefused) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "gina"}})).Status(), "ED00073");
    EXPECT_EQ(Client().Send("QNLOGOUT", Message({{"userName", "gina"}})).Status(), "ED00073");
    // The refused logout in gina's name must not have ended alice's session.
    EXPECT_EQ(Client().Send("QNLOGSTA", Message({{"userName", "alice"}})).Status(), "AAAAAAA");
}

TEST_F(BankTest, ActionsThatNeedASessionAnswer401WithoutOne) {
    // QNLOGOUT is not in this list, because it succeeds without a session.
    for (const char* action : {"QNLOGSTA", "QNCHGPWD", "QNSYNFIL", "QNQRYBAL"}) {
        SCOPED_TRACE(action);
        // An unknown token must get the same answer as none at all.
        for (const char* token : {"", "0123456789abcdef"}) {
            Client().session = token;
            // Carries the fields of several actions at once, so that one message serves the whole
            // list.
            const HttpReply reply = Client().Send(action, Message({{"userName", "alice"}, {"acctNo", "1"}}));
            EXPECT_EQ(reply.httpStatus, 401);
            EXPECT_EQ(reply.Status(), "ED00009");
        }
    }
}

TEST_F(BankTest, ExpiredSessionsAnswer401) {
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    // Ends the sessions that exist now; a later login is not affected by it.
    ASSERT_TRUE(Bank().ExpireSessions());
    EXPECT_EQ(Client().Send("QNQRYBAL", Message({{"acctNo", "1"}})).httpStatus, 401);

    // This switch works on sessions made from now on: the login itself still succeeds, but its
    // session is already over at the next request. It stays on until it is switched off below.
    ASSERT_TRUE(Bank().SetSessionsExpireAtOnce(true));
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    EXPECT_EQ(Client().Send("QNQRYBAL", Message({{"acctNo", "1"}})).httpStatus, 401);
    ASSERT_TRUE(Bank().SetSessionsExpireAtOnce(false));
    ASSERT_EQ(Login(Client(), "alice", "C1", "Alice1234").Status(), "AAAAAAA");
    EXPECT_EQ(Client().Send("QNQRYBAL", Message({{"acctNo", "1"}})).httpStatus, 200);
}

// The password change: both texts from one key exchange, as the window's controls share it.
class ChangePasswordTest : public BankTest {
protected:
    // Sends the change under the client's present session, so the test has to log in first.
    HttpReply Change(const std::string& oldPassword, const std::string& newPassword, const std::string& user = "carol") {
        auto keys = ExchangeKeys(Client(), CryptoMode::Sm2);
        // The ASSERT macros of gtest need a function that returns void, so a failed exchange
        // leaves with an empty reply here before keys is dereferenced.
        if (!keys) return HttpReply{};
        return Client().Send("QNCHGPWD", ChangePasswordRequest(*keys, user, oldPassword, newPassword));
    }
};

TEST_F(ChangePasswordTest, ChangeStoresTheNewPassword) {
    const HttpReply login = Login(Client(), "carol", "C1", "Carol1234");
    ASSERT_EQ(login.Status(), "AAAAAAA");
    // The flag is 1 while the fixture asks carol for a new password, and 0 once she has changed
    // it.
    EXPECT_EQ(login.Message().GetValue("isRetPswd"), "1");
    EXPECT_EQ(Change("Carol1234", "Carol5678").Status(), "AAAAAAA");

    Client().session.clear();
    EXPECT_EQ(Login(Client(), "carol", "C1", "Carol1234").Status(), "ED00067");
    const HttpReply again = Login(Client(), "carol", "C1", "Carol5678");
    EXPECT_EQ(again.Status(), "AAAAAAA");
    EXPECT_EQ(again.Message().GetValue("isRetPswd"), "0");
    // Uses the token from the login before the change.
    EXPECT_EQ(Client().Send("QNUSRLGN", LoginRequest("carol", "C1", "", login.Message().GetValue("encryptPswd")))
                  .Status(),
              "ED00064")
        << "tokens of the old password end with it";
}

TEST_F(ChangePasswordTest, CapturedChangeSentAgainIsRefused) {
    ASSERT_EQ(Login(Client(), "carol", "C1", "Carol1234").Status(), "AAAAAAA");
    auto keys = ExchangeKeys(Client(), CryptoMode::Sm2);
    ASSERT_TRUE(keys);
    const std::string captured = GbkBytes(ChangePasswordRequest(*keys, "carol", "Carol1234", "Carol5678"));
    EXPECT_EQ(Client().SendBytes("QNCHGPWD", captured).Status(), "AAAAAAA") << "both texts of one exchange";
    // By now the old password in the captured request is wrong, which alone would give ED00070.
    // ED00012 shows that the spent exchange is noticed first.
    EXPECT_EQ(Client().SendBytes("QNCHGPWD", captured).Status(), "ED00012");
}

TEST_F(ChangePasswordTest, Refusals) {
    ASSERT_EQ(Login(Client(), "carol", "C1", "Carol1234").Status(), "AAAAAAA");
    // The cases share one login and build on each other's failure: as long as each change is
    // refused, Carol1234 stays the right old password for the next. The last one names alice
    // within carol's session.
    const struct {
        const char* what;
        const char* oldPassword;
        const char* newPassword;
        const char* user;
        const char* status;
    } cases[] = {
        {"wrong old password", "Carol0000", "Carol5678", "carol", "ED00070"},
        {"new equals old", "Carol1234", "Carol1234", "carol", "ED00072"},
        {"new too short", "Carol1234", "Ab1", "carol", "ED00071"},
        {"new too long", "Carol1234", "Carol1234567890", "carol", "ED00071"},
        {"another user", "Carol1234", "Carol5678", "alice", "ED00073"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Change(c.oldPassword, c.newPassword, c.user).Status(), c.status);
    }
    // Six characters, but 12 bytes in GBK and 18 in UTF-8. Counted as UTF-8 bytes it would be
    // longer than the 15 characters refused above.
    EXPECT_EQ(Change("Carol1234", "密码一二三四").Status(), "AAAAAAA") << "length counts characters";
}

}  // namespace
}  // namespace banksim_test
