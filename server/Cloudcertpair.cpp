#include "server/Cloudcertpair.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ebank/main/file_io.h"
#include "kavrobank/sm_algorithms.h"
#include "server/Usbkeyhelper.h"

namespace {

constexpr char kMagic[] = "QNCLOUDPAIR 1\n";
// Far above any certificate and sealed key; a larger file is not a pair.
constexpr std::size_t kMaxPairBytes = 256 * 1024;

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

bool ReadNumber(const std::string& bytes, std::size_t& at, char end, std::size_t& value) {
    const char* first = bytes.data() + at;
    const char* last = bytes.data() + bytes.size();
    const auto [stop, error] = std::from_chars(first, last, value);
    if (error != std::errc() || stop == first || stop == last || *stop != end) return false;
    at = static_cast<std::size_t>(stop - bytes.data()) + 1;
    return true;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

BioPtr MemoryOf(const std::string& text) { return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

}  // namespace

std::string CloudCertificatePairPath(const std::string& programFolder) {
    const std::string certificate = CloudCertificatePaths(programFolder).certificate;
    return (std::filesystem::path(certificate).parent_path() / "cloudCert.pair").string();
}

std::string EncodeCloudCertificatePair(const CloudCertificatePair& pair) {
    return kMagic + std::to_string(pair.certificate.size()) + " " + std::to_string(pair.privateKey.size()) + "\n" +
           pair.certificate + pair.privateKey;
}

bool ParseCloudCertificatePair(const std::string& bytes, CloudCertificatePair& pair) {
    constexpr std::size_t magicLength = sizeof(kMagic) - 1;
    if (bytes.size() > kMaxPairBytes || bytes.compare(0, magicLength, kMagic) != 0) return false;
    std::size_t at = magicLength;
    std::size_t certificateLength = 0;
    std::size_t keyLength = 0;
    if (!ReadNumber(bytes, at, ' ', certificateLength) || !ReadNumber(bytes, at, '\n', keyLength)) return false;
    if (certificateLength > kMaxPairBytes || keyLength > kMaxPairBytes ||
        bytes.size() - at != certificateLength + keyLength)
        return false;
    pair.certificate = bytes.substr(at, certificateLength);
    pair.privateKey = bytes.substr(at + certificateLength);
    return true;
}

bool ReadCloudCertificatePair(const std::string& programFolder, CloudCertificatePair& pair) {
    const std::string pairFile = CloudCertificatePairPath(programFolder);
    if (FileExists(pairFile)) {
        std::string bytes;
        return ebank::ReadFileToString(pairFile, bytes, "rb") && ParseCloudCertificatePair(bytes, pair);
    }
    // Each half that reads is kept, so a certificate still shows without its key.
    const CloudCertificateFiles files = CloudCertificatePaths(programFolder);
    const bool certificate = ebank::ReadFileToString(files.certificate, pair.certificate, "rb");
    const bool key = ebank::ReadFileToString(files.privateKey, pair.privateKey, "rb");
    return certificate && key;
}

bool CloudCertificatePresent(const std::string& programFolder) {
    for (const std::string& file : CloudCertificateWatchedFiles(programFolder)) {
        if (!FileExists(file)) return false;
    }
    return true;
}

std::vector<std::string> CloudCertificateWatchedFiles(const std::string& programFolder) {
    const std::string pairFile = CloudCertificatePairPath(programFolder);
    if (FileExists(pairFile)) return {pairFile};
    const CloudCertificateFiles files = CloudCertificatePaths(programFolder);
    return {files.certificate, files.privateKey};
}

bool StoreCloudCertificatePair(const std::string& programFolder, const CloudCertificatePair& pair) {
    if (!ebank::WriteStringToFile(CloudCertificatePairPath(programFolder), EncodeCloudCertificatePair(pair), "wb"))
        return false;
    // The pair file now wins over them; removed so that no stale copy remains.
    const CloudCertificateFiles files = CloudCertificatePaths(programFolder);
    std::error_code ignored;
    std::filesystem::remove(files.certificate, ignored);
    std::filesystem::remove(files.privateKey, ignored);
    return true;
}

bool CloudCertificateKeyMismatch(const CloudCertificatePair& pair, const std::string& machineInfo) {
    std::string keyPem;
    if (!kavro::Sm4DecryptEcb(pair.privateKey, kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo)), keyPem))
        return false;
    const std::string certificatePem = "-----BEGIN CERTIFICATE-----\n" + pair.certificate + "-----END CERTIFICATE-----\n";
    BioPtr certificateBio = MemoryOf(certificatePem);
    BioPtr keyBio = MemoryOf(keyPem);
    if (!certificateBio || !keyBio) return false;
    PkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!key) return false;
    X509Ptr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    return !certificate || X509_check_private_key(certificate.get(), key.get()) != 1;
}
