// CerModuleIntf over the real libkavrobank.so, and the cloud-certificate row
// TUsbKeyHelper makes from the downloaded files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "banksim/testing/banksim_process.h"
#include "ebank/main/file_io.h"
#include "kavrobank/sm_algorithms.h"
#include "server/Cermoduleintf.h"
#include "server/Qnserver_globals.h"
#include "server/Usbkeyhelper.h"
#include "tests/server/server_test_support.h"

namespace {

using servertest::ThrownBy;

// Writes two lowercase digits a byte, high half first, so byte 0x6c gives "6c".
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a plain char of 0x80 or more could be negative, and c >> 4 would
    // then index outside kDigits.
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Loads the library once for the suite and keeps the handle in a static member. SetUp checks it
// again because an ASSERT in SetUpTestSuite only leaves that function. A derived fixture inherits
// both steps.
class CerModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = platform::LoadModule(KAVROBANK_MODULE);
        ASSERT_NE(module_, nullptr) << platform::LastModuleError();
    }
    void SetUp() override { ASSERT_NE(module_, nullptr); }

    static platform::ModuleHandle module_;
};
platform::ModuleHandle CerModuleTest::module_ = nullptr;

TEST(CerModuleBinding, NeedsAllElevenOrdinals) {
    EXPECT_EQ(ThrownBy([] { CerModuleIntf binding(nullptr); }), "ex:ET16029");
    // This library loads without trouble, so the error has to come from the constructor looking up
    // its ordinals, with the same code as for a null handle.
    platform::ModuleHandle partial = platform::LoadModule(KAVROBANK_WITHOUT_11);
    ASSERT_NE(partial, nullptr) << platform::LastModuleError();
    EXPECT_EQ(ThrownBy([&] { CerModuleIntf binding(partial); }), "ex:ET16029");
    platform::FreeModule(partial);
}

TEST_F(CerModuleTest, KeysRequestsDigestsAndEncryption) {
    CerModuleIntf crypto(module_);
    crypto.Initialize();

    const std::string pair = crypto.GenerateSM2KeyPair();
    // The pair comes as "public|private". PEM text has no '|' in its Base64 alphabet, so the first
    // bar is the right place to split.
    const std::size_t bar = pair.find('|');
    ASSERT_NE(bar, std::string::npos);
    const std::string publicKey = pair.substr(0, bar);
    const std::string privateKey = pair.substr(bar + 1);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(publicKey.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_NE(privateKey.find("PRIVATE KEY-----"), std::string::npos);

    const std::string request = crypto.GenerateCertRequest(publicKey, privateKey, "CN=demo,O=QnBank Demo,C=CN", "SM3");
    EXPECT_EQ(request.rfind("-----BEGIN CERTIFICATE REQUEST-----", 0), 0u);
    EXPECT_EQ(ThrownBy([&] { crypto.GenerateCertRequest("no key", privateKey, "CN=demo", "SM3"); }), "ex:ET16030");

    const std::string digest = crypto.SM3HashData("abc", 3);
    // The published SM3 result for "abc". The digest is returned as 32 raw bytes, hence the
    // conversion before comparing.
    EXPECT_EQ(Hex(digest), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    EXPECT_EQ(ThrownBy([&] { crypto.SM3HashData(nullptr, 3); }), "ex:ET16033");

    unsigned char key[16];
    // The 32 digest bytes fold to 16, which exactly fills the SM4 key.
    FoldKeyHalves(digest, key);
    const std::string plain = "the private key of the cloud certificate";
    // The text is 40 bytes, not a multiple of the 16-byte block, so the round trip covers the
    // padding too.
    const std::string cipher = crypto.SM4EncryptData(plain.data(), static_cast<int>(plain.size()), key, 16, 0, 0);
    std::string decrypted;
    // Decrypting with the kavro function instead of the binding checks the cipher mode and key
    // handling from the other side.
    ASSERT_TRUE(kavro::Sm4DecryptEcb(cipher, std::string(reinterpret_cast<char*>(key), 16), decrypted));
    EXPECT_EQ(decrypted, plain);
    // A key length of 8 is refused, though the buffer itself holds 16 bytes.
    EXPECT_EQ(ThrownBy([&] { crypto.SM4EncryptData(plain.data(), 4, key, 8, 0, 0); }), "ex:ET16034");

    // The armour is well formed, but "AAAA" decodes to three zero bytes, which is no certificate,
    // so the failure comes from the content.
    EXPECT_EQ(ThrownBy([&] { crypto.GetDnByCert("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"); }),
              "ex:ET16036");
    crypto.Uninitialize();
}

TEST(FoldKeyHalvesTest, OrsTheTwoHalves) {
    struct Case {
        std::string input;
        std::string folded;
    };
    // With half = size / 2, out[i] is in[i] | in[half + i]: 01|10 = 11 and 02|20 = 22. Three bytes
    // give half = 1, so 01|02 = 03. The row of 0x40 bytes tells OR from XOR, which would give
    // zeros.
    const Case cases[] = {
        {std::string("\x01\x02\x10\x20", 4), std::string("\x11\x22", 2)},
        {std::string("\x01\x02\x10", 3), std::string("\x03", 1)},  // the odd last byte is not used
        {std::string(32, '\x40') , std::string(16, '\x40')},
        {"", ""},
    };
    for (const Case& c : cases) {
        // One extra byte of 0x7f stands behind the expected output and must survive. For empty
        // input it is the whole buffer.
        std::string out(c.folded.size() + 1, '\x7f');
        FoldKeyHalves(c.input, reinterpret_cast<unsigned char*>(out.data()));
        EXPECT_EQ(out.substr(0, c.folded.size()), c.folded);
        EXPECT_EQ(out.back(), '\x7f') << "written past the half";
    }
}

TEST(CloudCertificateFilesTest, BinSegmentBecomesSysProp) {
    // The first "/Bin/", in either case, is replaced and what follows it stays behind the new
    // text. "/opt/Bin/qn/Bin/" thus becomes "/opt" + "/SysProp/cloudCer.cer" + "qn/Bin/".
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/qn/Bin/", "/opt/qn/SysProp/cloudCer.cer"},
        {"/opt/qn/BIN/", "/opt/qn/SysProp/cloudCer.cer"},
        {"/opt/Bin/qn/Bin/", "/opt/SysProp/cloudCer.cerqn/Bin/"},
        // Never the folder itself: without "/Bin/" the sibling SysProp folder.
        {"/opt/qn/build/", "/opt/qn/build/../SysProp/cloudCer.cer"},
    };
    for (const auto& [folder, certificate] : cases) {
        EXPECT_EQ(CloudCertificatePaths(folder).certificate, certificate) << folder;
    }
    EXPECT_EQ(CloudCertificatePaths("/opt/qn/Bin/").privateKey, "/opt/qn/SysProp/encryptKey.key");
}

// The row of the downloaded certificate, in an installation tree of its own.
class CloudCertificateRowTest : public CerModuleTest {
protected:
    void SetUp() override {
        CerModuleTest::SetUp();
        // Bin and SysProp are siblings because the helper is given the Bin folder and derives the
        // SysProp paths from it.
        std::filesystem::create_directories(tree_.Path() / "Bin");
        std::filesystem::create_directories(tree_.Path() / "SysProp");
        crypto_ = std::make_unique<CerModuleIntf>(module_);
        // The global only borrows the object; crypto_ owns it.
        gCerModuleIntf = crypto_.get();
    }
    // Runs before the fixture's members are destroyed, so the global does not outlive the object
    // it points to.
    void TearDown() override { gCerModuleIntf = nullptr; }

    // The Base64 body of a real certificate, as the download stores it.
    static std::string CertificateBody() {
        std::string pem;
        EXPECT_TRUE(ebank::ReadFileToString(banksim::harness::DefaultIdentityFolder() + "/ca.pem", pem, "rb"));
        const std::string header = "-----BEGIN CERTIFICATE-----\n";
        const std::size_t end = pem.find("-----END CERTIFICATE-----");
        // Cuts the header, which must open the file, and stops before the footer. The newline
        // before the footer stays in the body.
        return pem.substr(header.size(), end - header.size());
    }
    void Put(const char* name, const std::string& bytes) const {
        ASSERT_TRUE(ebank::WriteStringToFile((tree_.Path() / "SysProp" / name).string(), bytes, "wb"));
    }
    ebank::List RowsOf(TUsbKeyHelper& helper) const {
        ebank::List list;
        // A stale row is put in first so that a count of 0 or 1 also proves the list was emptied.
        list.AddRow(ebank::Row());  // whatever it held goes
        helper.AddCloudCertificate(list);
        return list;
    }

    // Must stay declared above binFolder_, whose initializer calls tree_.Path(); members are
    // initialized in the order of declaration.
    servertest::TempFolder tree_;
    std::unique_ptr<CerModuleIntf> crypto_;
    std::string binFolder_ = (tree_.Path() / "Bin").string() + "/";
};

TEST_F(CloudCertificateRowTest, OneRowOnceEnabled) {
    const std::string body = CertificateBody();
    Put("cloudCer.cer", body);
    // The explicit length keeps the zero byte inside the key; without it the string would end at
    // "key".
    Put("encryptKey.key", std::string("key\0bytes", 9));
    TUsbKeyHelper helper(binFolder_);
    EXPECT_EQ(RowsOf(helper).GetRowCount(), 0u) << "not enabled yet";

    helper.EnableCloudCertificate();
    const ebank::List list = RowsOf(helper);
    ASSERT_EQ(list.GetRowCount(), 1u);
    const ebank::Row& row = list.GetRowRefConst(0);
    const std::string dn = row.GetField("DN").GetValue();
    EXPECT_NE(dn.find("QnBank Demo CA"), std::string::npos) << dn;
    // The CN field keeps its "CN=" prefix and runs to the end of the DN.
    EXPECT_EQ(row.GetField("CN").GetValue(), dn.substr(dn.find("CN=")));
    EXPECT_EQ(row.GetField("ID").GetValue(), "1");
    EXPECT_EQ(row.GetField("CSP").GetValue(), "5");
    // CertIndex is the certificate with its armour restored, a bar, and the key file's raw bytes,
    // zero byte included. The footer follows the body directly because the body ends in a newline.
    EXPECT_EQ(row.GetField("CertIndex").GetValue(), "-----BEGIN CERTIFICATE-----\n" + body +
                                                        "-----END CERTIFICATE-----\n|" + std::string("key\0bytes", 9));
}

TEST_F(CloudCertificateRowTest, MissingFiles) {
    TUsbKeyHelper helper(binFolder_);
    helper.EnableCloudCertificate();
    EXPECT_EQ(RowsOf(helper).GetRowCount(), 0u) << "no certificate";

    // The same helper finds the file now, so the files are read at each call and not when the
    // helper is made.
    Put("cloudCer.cer", CertificateBody());
    const ebank::List list = RowsOf(helper);
    ASSERT_EQ(list.GetRowCount(), 1u) << "the key file is not needed for the row";
    const std::string index = list.GetRowRefConst(0).GetField("CertIndex").GetValue();
    // With no key file the part behind the bar is empty, but the bar itself remains.
    EXPECT_EQ(index.back(), '|');

    gCerModuleIntf = nullptr;
    EXPECT_EQ(RowsOf(helper).GetRowCount(), 0u) << "no crypto library";
}

}  // namespace
