// The cloud certificate and its key kept as one: a writer killed at any moment
// leaves a whole pair of one download, the separate files of earlier
// installations are still read, and a key of another certificate is told.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "kavrobank/sm_algorithms.h"
#include "server/Cloudcertpair.h"
#include "server/Usbkeyhelper.h"
#include "tests/server/server_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the storing and reading of a certificate and its private key against a temporary folder
// that holds Bin and SysProp side by side: the calls get the Bin path, the files lie in SysProp.
// The first test kills a storing child process at random moments and then reads, the second feeds
// the reader combinations of separate files and pair files, and the third follows the files
// through a store that works and one that fails. The last needs no folder: it issues certificates
// with OpenSSL, encrypts their keys under a key derived from this string and asks whether the
// halves belong together.
constexpr char kMachineInfo[] = "52-54-00-12-34-56|QEMU|3d1219c7c4c5404aaa1f6d2a48adfda4|QNCLIENT01";

class CloudCertPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.Path() / "Bin");
        fs::create_directories(root_.Path() / "SysProp");
    }
    std::string Bin() const { return (root_.Path() / "Bin").string() + "/"; }
    std::string SysProp(const char* name) const { return (root_.Path() / "SysProp" / name).string(); }
    static void Write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    servertest::TempFolder root_;
};

// A pair whose two halves tell which download they came from.
CloudCertificatePair Numbered(int n) {
    // Length and letter both follow n: 0 gives 40000 times 'a', 5 gives 45000 times 'f'. A half
    // cut short or taken from another pair therefore differs from Numbered(n).
    const std::string filler(40000 + n * 1000, static_cast<char>('a' + n));
    return {"CERT" + std::to_string(n) + filler, "KEY" + std::to_string(n) + filler};
}

// Gives -1 when the half does not start with the prefix. atoi stops at the first character that is
// no digit, so the filler has to begin with a letter: "CERT3ddd..." gives 3.
int NumberOf(const std::string& half, const char* prefix) {
    if (half.rfind(prefix, 0) != 0) return -1;
    return std::atoi(half.c_str() + std::strlen(prefix));
}

TEST_F(CloudCertPairTest, AWriterKilledAtAnyMomentLeavesOnePairWhole) {
    // An installation of before: the two separate files.
    const CloudCertificatePair first = Numbered(0);
    Write(SysProp("cloudCer.cer"), first.certificate);
    Write(SysProp("encryptKey.key"), first.privateKey);

    std::mt19937 random(20270102);
    std::uniform_int_distribution<int> delayUs(0, 8000);
    int pairFilesSeen = 0;
    // The folder is not reset between rounds, so what one killed writer leaves behind is the
    // starting point of the next.
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // n runs 1, 2, 3, 4, 5, 1 and so on, so a stored pair never carries the number 0 of
            // the separate files. The loop has no end condition: the child stays here until the
            // signal and does not run the parent's checks.
            for (int n = 1;; n = n % 5 + 1) StoreCloudCertificatePair(Bin(), Numbered(n));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting comes before reading, because until the child is reaped it may still be changing
        // the files.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        CloudCertificatePair left;
        ASSERT_TRUE(ReadCloudCertificatePair(Bin(), left)) << "round " << round;
        const int certificate = NumberOf(left.certificate, "CERT");
        // Rules out -1 first; two unrecognisable halves would otherwise compare equal below.
        ASSERT_GE(certificate, 0) << "round " << round;
        ASSERT_EQ(certificate, NumberOf(left.privateKey, "KEY")) << "round " << round;
        // Equal numbers prove only how the halves begin. Comparing with the rebuilt pair covers
        // their full length.
        ASSERT_EQ(left.certificate, Numbered(certificate).certificate) << "round " << round;
        ASSERT_EQ(left.privateKey, Numbered(certificate).privateKey) << "round " << round;
        ASSERT_TRUE(CloudCertificatePresent(Bin())) << "round " << round;
        if (fs::exists(CloudCertificatePairPath(Bin()))) ++pairFilesSeen;
    }
    // If each child died before its first store, all rounds would read pair 0 and pass without
    // testing a replacement.
    EXPECT_GT(pairFilesSeen, 0) << "the writer never got to replace the pair";
}

TEST_F(CloudCertPairTest, ReadsThePairFileBeforeTheSeparateFilesAndRefusesBrokenOnes) {
    const std::string whole = EncodeCloudCertificatePair({"CERT", "KEY"});
    struct Case {
        const char* what;
        const char* certificate;  // nullptr: no such file
        const char* key;
        std::string pairFile;     // "": none
        bool found;
        const char* certificateRead;
    };
    // A damaged pair file does not fall back to the separate files: the cut case has both in place
    // and still expects a failed read. One byte less and one byte more are both refused. The
    // 20-digit length exceeds 18446744073709551615, the largest unsigned 64-bit value.
    const Case cases[] = {
        {"separate files only", "OLDCERT", "OLDKEY", "", true, "OLDCERT"},
        {"certificate without key", "OLDCERT", nullptr, "", false, ""},
        {"pair file wins over separate files", "OLDCERT", "OLDKEY", whole, true, "CERT"},
        {"pair file alone", nullptr, nullptr, whole, true, "CERT"},
        {"cut pair file", "OLDCERT", "OLDKEY", whole.substr(0, whole.size() - 1), false, ""},
        {"pair file too long", nullptr, nullptr, whole + "X", false, ""},
        {"not a pair file", nullptr, nullptr, "CERTKEY", false, ""},
        {"length beyond the file", nullptr, nullptr, "QNCLOUDPAIR 1\n99999999999999999999 3\nKEY", false, ""},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so the files of the case before must go; removing a missing
        // file is no error.
        for (const char* name : {"cloudCer.cer", "encryptKey.key", "cloudCert.pair"}) fs::remove(SysProp(name));
        if (c.certificate != nullptr) Write(SysProp("cloudCer.cer"), c.certificate);
        if (c.key != nullptr) Write(SysProp("encryptKey.key"), c.key);
        if (!c.pairFile.empty()) Write(SysProp("cloudCert.pair"), c.pairFile);
        CloudCertificatePair read;
        EXPECT_EQ(ReadCloudCertificatePair(Bin(), read), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(read.certificate, c.certificateRead) << c.what;
        }
    }
}

TEST_F(CloudCertPairTest, StoringReplacesBothFilesByOneAndTheMonitorWatchesIt) {
    Write(SysProp("cloudCer.cer"), "OLDCERT");
    Write(SysProp("encryptKey.key"), "OLDKEY");
    EXPECT_EQ(CloudCertificateWatchedFiles(Bin()),
              (std::vector<std::string>{SysProp("cloudCer.cer"), SysProp("encryptKey.key")}));
    ASSERT_TRUE(StoreCloudCertificatePair(Bin(), {"NEWCERT", "NEWKEY"}));
    EXPECT_FALSE(fs::exists(SysProp("cloudCer.cer")));
    EXPECT_FALSE(fs::exists(SysProp("encryptKey.key")));
    EXPECT_EQ(CloudCertificateWatchedFiles(Bin()), std::vector<std::string>{SysProp("cloudCert.pair")});
    EXPECT_EQ(fs::status(SysProp("cloudCert.pair")).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A pair file that cannot be replaced leaves what was there.
    fs::remove(SysProp("cloudCert.pair"));
    Write(SysProp("cloudCer.cer"), "OLDCERT");
    Write(SysProp("encryptKey.key"), "OLDKEY");
    // A folder with something in it cannot be replaced by a file, which makes the store fail even
    // for a user whom permission bits do not stop.
    fs::create_directories(SysProp("cloudCert.pair"));
    fs::create_directories(fs::path(SysProp("cloudCert.pair")) / "inside");
    EXPECT_FALSE(StoreCloudCertificatePair(Bin(), {"NEWCERT", "NEWKEY"}));
    CloudCertificatePair read;
    // The obstacle sits at the pair file's own path, so it has to go before the separate files can
    // be read again.
    fs::remove_all(SysProp("cloudCert.pair"));
    ASSERT_TRUE(ReadCloudCertificatePair(Bin(), read));
    EXPECT_EQ(read.certificate, "OLDCERT");
    EXPECT_EQ(read.privateKey, "OLDKEY");
}

// A self-signed certificate's Base64 body and its key's PEM.
struct Issued {
    std::string body;
    std::string keyPem;
};

Issued Issue() {
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    X509* certificate = X509_new();
    // The version field counts from zero: 2 stands for X.509 version 3.
    X509_set_version(certificate, 2);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("QN"), -1, -1, 0);
    // The name still belongs to the certificate, so the entry above changed it in place and it is
    // not freed here. Issuer equal to subject makes it self-signed.
    X509_set_issuer_name(certificate, name);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(certificate, key, EVP_sha256());
    const auto written = [](const auto& write) {
        BIO* out = BIO_new(BIO_s_mem());
        write(out);
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO
        // is freed.
        std::string text(data, static_cast<std::size_t>(length));
        BIO_free(out);
        return text;
    };
    const std::string pem = written([&](BIO* out) { PEM_write_bio_X509(out, certificate); });
    Issued issued;
    // Keeps what lies between the BEGIN line and the END line, line breaks included.
    const std::size_t bodyStart = pem.find('\n') + 1;
    issued.body = pem.substr(bodyStart, pem.find("-----END") - bodyStart);
    issued.keyPem = written([&](BIO* out) { PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}

std::string Sealed(const std::string& pem) {
    std::string cipher;
    // The 32-byte SM3 digest is folded to the 16 bytes an SM4 key has. EXPECT is used since ASSERT
    // cannot return from a function with a result.
    EXPECT_TRUE(kavro::Sm4EncryptEcb(pem, kavro::FoldKeyHalves(kavro::Sm3Digest(kMachineInfo)), cipher));
    return cipher;
}

TEST(CloudCertificateKey, AKeyOfAnotherCertificateIsToldAndItsOwnIsNot) {
    const Issued a = Issue();
    const Issued b = Issue();
    ASSERT_FALSE(a.body.empty());
    ASSERT_NE(a.keyPem.find("PRIVATE KEY"), std::string::npos);
    struct Case {
        const char* what;
        CloudCertificatePair pair;
        bool mismatch;
    };
    // A certificate that does not parse counts as a mismatch, while a key that was not sealed
    // under this machine string does not: such a key gives no evidence about the pair.
    const Case cases[] = {
        {"its own key", {a.body, Sealed(a.keyPem)}, false},
        {"the key of another download", {a.body, Sealed(b.keyPem)}, true},
        {"a certificate that does not parse", {"NOTACERT\n", Sealed(a.keyPem)}, true},
        {"a key sealed for another machine", {a.body, "0123456789abcdef"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloudCertificateKeyMismatch(c.pair, kMachineInfo), c.mismatch) << c.what;
    }
}

}  // namespace
