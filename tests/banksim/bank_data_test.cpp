// Reading the data folder, password hashes and dates, without a server.

#include <gtest/gtest.h>

#include <filesystem>

#include "bank_fixture.h"
#include "banksim/bank_data.h"
#include "banksim/certificate_issuer.h"
#include "banksim/file_util.h"
#include "banksim/password_hash.h"

namespace banksim_test {
namespace {

// Checks what the bank does without a server: loading a data folder, hashing passwords, resolving
// dates and parsing certificate subjects. The folder tests go through LoadBankData, which returns
// a bool, fills a BankData and puts the reason for a failure into a string. Two of them load
// complete folders and look up known entries; a table then changes one file at a time in a private
// copy and expects the error to name the fault. The other tests call single functions with good
// and bad input.
TEST(BankData, FixtureFolderReads) {
    banksim::BankData data;
    std::string error;
    // Asserted rather than expected, because the at() lookups below throw for a missing key when
    // the folder did not load.
    ASSERT_TRUE(banksim::LoadBankData(FixtureData(), data, error)) << error;
    EXPECT_EQ(data.settings.maxPasswordFailures, 3);
    EXPECT_EQ(data.settings.sessionSeconds, 1800) << "absent settings keep their defaults";
    EXPECT_EQ(data.users.size(), 7u);
    EXPECT_TRUE(data.users.at("bob").needSign);
    EXPECT_TRUE(data.users.at("frank").locked);
    EXPECT_EQ(data.customers.at("G1").groupFlag, "1");
    EXPECT_EQ(data.transactions.count("QNQRYBAL"), 1u);
    EXPECT_FALSE(data.transactions.at("QNPUBRAT").needsSession);
    EXPECT_EQ(data.transactions.at("QNQRYBAL").echo.at("acctNo"), "acctNo");
    // login_test.cpp expects the same number of rows in the login reply's QNLGSYSFILES list, so a
    // parameter file added to the fixture changes both.
    ASSERT_EQ(data.parameterFiles.size(), 2u);
}

TEST(BankData, ShippedDemoDataReads) {
    banksim::BankData data;
    std::string error;
    ASSERT_TRUE(banksim::LoadBankData(BANKSIM_DEMO_DATA, data, error)) << error;
    for (const char* action : {"QNQRYBAL", "QNQRYDTL", "QNPAYMNT", "QNBATPAY"}) {
        EXPECT_EQ(data.transactions.count(action), 1u) << action;
    }
    ASSERT_EQ(data.parameterFiles.size(), 4u);
    for (const banksim::ParameterFile& file : data.parameterFiles) {
        EXPECT_TRUE(std::filesystem::exists(data.parameterFolder + "/" + file.fileName)) << file.fileName;
    }
}

TEST(BankData, BrokenFoldersNameTheirFault) {
    const struct {
        const char* what;
        const char* file;
        std::string content;
        // Part of the error text to look for. An empty string turns the case round: the folder
        // must then load.
        const char* mentioned;
    } cases[] = {
        {"password in the clear", "users.xml",
         "<iniplus><section name=\"USERS\"><row><userName>x</userName><cstNo>C1</cstNo><password>secret</password>"
         "<locked>0</locked><needSign>0</needSign><changePassword>0</changePassword></row></section></iniplus>",
         "salted hash"},
        {"row without a field", "customers.xml",
         "<iniplus><section name=\"CUSTOMERS\"><row><CustNo>C1</CustNo><CustName>a</CustName></row></section></iniplus>",
         "GroupFlag"},
        {"section missing", "downloadcodes.xml", "<iniplus></iniplus>", "DOWNLOADCODES"},
        {"not XML", "bank.xml", "<ini", "bank.xml"},
        {"setting not a number", "bank.xml", "<ini><section name=\"BANK\"><MaxPasswordFailures>x</MaxPasswordFailures></section></ini>",
         "MaxPasswordFailures"},
        {"certificate of an unknown customer", "certificates.xml",
         "<iniplus><section name=\"CERTIFICATES\"><row><CERTNO>1</CERTNO><CERTTYPE>a</CERTTYPE><DN>d</DN><cstNo>C9</cstNo>"
         "<userName>u</userName><beginDate>-1</beginDate><endDate>+1</endDate></row></section></iniplus>",
         "unknown customer"},
        {"bad date", "certificates.xml",
         "<iniplus><section name=\"CERTIFICATES\"><row><CERTNO>1</CERTNO><CERTTYPE>a</CERTTYPE><DN>d</DN><cstNo>C1</cstNo>"
         "<userName>u</userName><beginDate>20241301</beginDate><endDate>+1</endDate></row></section></iniplus>",
         "date"},
        {"transaction claiming a built-in action", "transactions/QNUSRLGN.xml", "<stream/>", "QNUSRLGN"},
        {"transaction claiming the payment query", "transactions/QNQRYPAY.xml", "<stream/>", "QNQRYPAY"},
        {"file larger than banksim reads", "users.xml",
         "<iniplus>" + std::string(banksim::kMaxDataFileBytes, ' ') + "</iniplus>", "larger than"},
        {"parameter file outside the folder", "bank.xml",
         "<ini><section name=\"PARAMFILES\"><a.xml>1</a.xml></section><section name=\"x\"/></ini>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that one broken file is the only difference from the
        // fixture and does not stay for the next case.
        DataCopy data;
        data.Write(c.file, c.content);
        banksim::BankData loaded;
        std::string error;
        const bool ok = banksim::LoadBankData(data.Folder(), loaded, error);
        // find() would report an empty text at position 0 of any error, so these cases branch off
        // before the checks for a failure.
        if (std::string(c.mentioned).empty()) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.mentioned), std::string::npos) << error;
    }
}

// Equal passwords give different texts, yet VerifyPassword gets only the password and one text, so
// the salt has to be stored inside it.
TEST(PasswordHash, SaltedAndVerified) {
    const std::string first = banksim::HashPassword("Secret12", 1000);
    const std::string second = banksim::HashPassword("Secret12", 1000);
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_EQ(first.find("Secret12"), std::string::npos);
    EXPECT_TRUE(banksim::VerifyPassword("Secret12", first));
    EXPECT_TRUE(banksim::VerifyPassword("Secret12", second));
    EXPECT_FALSE(banksim::VerifyPassword("Secret13", first));
    EXPECT_FALSE(banksim::VerifyPassword("", first));
    // Near misses of a stored hash: plain text, a zero count, digits that are not hex, another
    // scheme name, and three fields instead of four. The plain text equals the password tried
    // below and must still not verify.
    for (const std::string& stored : {std::string("Secret12"), std::string("pbkdf2-sha256$0$00$00"),
                                      std::string("pbkdf2-sha256$10$zz$00"), std::string("md5$10$00$00"),
                                      std::string("pbkdf2-sha256$10$00")}) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(banksim::IsPasswordHash(stored));
        EXPECT_FALSE(banksim::VerifyPassword("Secret12", stored));
    }
}

TEST(BankDates, RelativeAndAbsolute) {
    std::string date;
    ASSERT_TRUE(banksim::ResolveDate("+0", date));
    EXPECT_EQ(date, banksim::TodayDate());
    ASSERT_TRUE(banksim::ResolveDate("-30", date));
    EXPECT_EQ(banksim::DaysBetween(date, banksim::TodayDate()), 30);
    ASSERT_TRUE(banksim::ResolveDate("20240229", date));
    EXPECT_EQ(date, "20240229");
    // One day to 1 January, 31 through January and 29 through the leap February make 61.
    EXPECT_EQ(banksim::DaysBetween("20231231", "20240301"), 61);
    // 20230229 has the right shape but 2023 is no leap year, while 20240229 passed above.
    for (const char* bad : {"", "+", "20230229", "2024-01-01", "+x", "1"}) {
        EXPECT_FALSE(banksim::ResolveDate(bad, date)) << bad;
    }
}

TEST(CertificateSubject, PiecesOfKeyAndValue) {
    EXPECT_NE(banksim::ParseSubject("C=CN,O=Test Bank,CN=alice"), nullptr);
    EXPECT_NE(banksim::ParseSubject(",CN=a,,"), nullptr) << "empty pieces are skipped";
    // Empty pieces may be skipped, but a subject with no piece at all is refused, as are a missing
    // value, a missing key and an unknown key.
    for (const char* bad : {"", "CN", "CN=", "=a", "NOSUCHKEY=a"}) {
        EXPECT_EQ(banksim::ParseSubject(bad), nullptr) << bad;
    }
}

}  // namespace
}  // namespace banksim_test
