// Throughput of the crypto library's exports against the same libcrypto calls
// made directly: SM3 and SM4 at 64 bytes, 4 KiB and 1 MiB, SM2 key pairs,
// certificate requests, and SM2 signatures of a request body: signed through
// the export (which reads the key from its text on every call), signed as the
// channel signs each request (key kept once made), and checked as the bank
// checks them, each against EVP's own sign or verify with a parsed key. Each pair runs in alternating rounds of a fixed
// number of calls; the run ends with the ratios (1.00: as fast as libcrypto).

#include "kavrobank/kavrobank_api.h"

#include "components/safecom/client_signature.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"
#include "platform/module_loader.h"

#include "bench/common/interleaved_comparison.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Library {
    kavro::FreeMemoryProc FreeMemory;
    kavro::GenerateSM2KeyPairProc GenerateSM2KeyPair;
    kavro::GenerateCertRequestProc GenerateCertRequest;
    kavro::SM3HashDataProc SM3HashData;
    kavro::SM4EncryptDataProc SM4EncryptData;
    kavro::SignDataProc SignData;
};

// The cast is unchecked: the caller has to pair each ordinal with its own function type. A missing
// export ends the program here rather than at the first call through a null pointer.
template <class Proc>
Proc Bind(platform::ModuleHandle module, unsigned ordinal) {
    auto proc = reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
    if (proc == nullptr) {
        std::fprintf(stderr, "ordinal %u is missing from %s\n", ordinal, KAVROBANK_MODULE);
        std::exit(1);
    }
    return proc;
}

const Library& Kavro() {
    static const Library library = [] {
        platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
        if (module == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", KAVROBANK_MODULE, platform::LastModuleError().c_str());
            std::exit(1);
        }
        return Library{Bind<kavro::FreeMemoryProc>(module, kavro::kOrdinalFreeMemory),
                       Bind<kavro::GenerateSM2KeyPairProc>(module, kavro::kOrdinalGenerateSM2KeyPair),
                       Bind<kavro::GenerateCertRequestProc>(module, kavro::kOrdinalGenerateCertRequest),
                       Bind<kavro::SM3HashDataProc>(module, kavro::kOrdinalSM3HashData),
                       Bind<kavro::SM4EncryptDataProc>(module, kavro::kOrdinalSM4EncryptData),
                       Bind<kavro::SignDataProc>(module, kavro::kOrdinalSignData)};
    }();
    return library;
}

// Both SM4 roads use this same 16-byte key, so they do the same work.
const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

std::string Payload(std::size_t size) { return std::string(size, '\x5a'); }

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "bench_kavrobank: %s failed\n", what);
    std::exit(1);
}

// The digest is allocated by the library and must go back through its own FreeMemory, so the cost
// of that pair is part of the export's time.
void Sm3Export(const std::string& data) {
    char* digest = nullptr;
    int length = 0;
    if (Kavro().SM3HashData(data.data(), static_cast<int>(data.size()), &digest, &length) != kavro::kOk) Broken("SM3");
    Kavro().FreeMemory(digest);
}

// Writes the digest to the stack, so the base carries no allocation for its result.
void Sm3Direct(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sm3(), nullptr) != 1) Broken("EVP SM3");
}

void Sm4Export(const std::string& data) {
    char* cipher = nullptr;
    int length = 0;
    if (Kavro().SM4EncryptData(data.data(), static_cast<int>(data.size()), reinterpret_cast<const char*>(kKey), 16, 0,
                               0, &cipher, &length) != kavro::kOk)
        Broken("SM4");
    Kavro().FreeMemory(cipher);
}

// The output buffer is the caller's, as a direct caller would keep one.
void Sm4Direct(const std::string& data, std::vector<unsigned char>& cipher) {
    // A new context for each call, so its setup and the key schedule count in the base time as
    // well.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    int tail = 0;
    EVP_EncryptInit_ex(context, EVP_sm4_ecb(), nullptr, kKey, nullptr);
    // Without padding the input must be whole 16-byte blocks, or the final step fails. The sizes
    // used in main, 64, 4096 and 1048576, all are.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, cipher.data(), &length, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    if (EVP_EncryptFinal_ex(context, cipher.data() + length, &tail) != 1) Broken("EVP SM4");
    EVP_CIPHER_CTX_free(context);
}

// BIO_get_mem_data gives a pointer into the stream's own buffer, so the text is copied out and
// stays valid after the stream is freed.
std::string MemoryText(BIO* stream) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(stream, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Yields two separate buffers, each of which is released on its own.
void KeyPairExport() {
    char* publicPem = nullptr;
    char* privatePem = nullptr;
    if (Kavro().GenerateSM2KeyPair(&publicPem, &privatePem) != kavro::kOk) Broken("GenerateSM2KeyPair");
    Kavro().FreeMemory(publicPem);
    Kavro().FreeMemory(privatePem);
}

// A fresh SM2 key written in the same two text forms.
void KeyPairDirect() {
    {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
        BIO* privateStream = BIO_new(BIO_s_mem());
        BIO* publicStream = BIO_new(BIO_s_mem());
        // The traditional writer gives the key type's own PEM form instead of PKCS#8; no cipher is
        // passed, so the text is not encrypted.
        PEM_write_bio_PrivateKey_traditional(privateStream, key, nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_PUBKEY(publicStream, key);
        // Looks at the texts instead of at each call: a step that wrote nothing leaves its stream
        // empty. Copying both texts out also matches the export, which hands over finished
        // strings.
        if (MemoryText(privateStream).empty() || MemoryText(publicStream).empty()) Broken("EVP key pair");
        BIO_free(privateStream);
        BIO_free(publicStream);
        EVP_PKEY_free(key);
    }
}

struct KeyTexts {
    std::string publicPem;
    std::string privatePem;
};

// One key pair serves all the request benchmarks, so both roads read the same PEM texts and key
// generation stays out of their times.
const KeyTexts& BenchKey() {
    static const KeyTexts texts = [] {
        char* publicPem = nullptr;
        char* privatePem = nullptr;
        Kavro().GenerateSM2KeyPair(&publicPem, &privatePem);
        // Copies both texts into strings before the library's buffers are released.
        KeyTexts made{publicPem, privatePem};
        Kavro().FreeMemory(publicPem);
        Kavro().FreeMemory(privatePem);
        return made;
    }();
    return texts;
}

void RequestExport() {
    const KeyTexts& key = BenchKey();
    char* request = nullptr;
    if (Kavro().GenerateCertRequest(key.publicPem.c_str(), key.privatePem.c_str(), "CN=ECSERVER", "SM3", &request) !=
        kavro::kOk)
        Broken("GenerateCertRequest");
    Kavro().FreeMemory(request);
}

// Reading both keys, a request with the same subject signed with SM3, its
// PEM, and the check of its signature.
void RequestDirect() {
    const KeyTexts& key = BenchKey();
    {
        // A length of -1 makes OpenSSL measure the text itself. The stream reads the string in
        // place without copying it, which works because the static key texts outlive it.
        BIO* publicStream = BIO_new_mem_buf(key.publicPem.c_str(), -1);
        BIO* privateStream = BIO_new_mem_buf(key.privatePem.c_str(), -1);
        EVP_PKEY* publicKey = PEM_read_bio_PUBKEY(publicStream, nullptr, nullptr, nullptr);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(privateStream, nullptr, nullptr, nullptr);
        X509_REQ* request = X509_REQ_new();
        X509_NAME* name = X509_NAME_new();
        X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>("ECSERVER"),
                                   -1, -1, 0);
        X509_REQ_set_version(request, 3);
        X509_REQ_set_subject_name(request, name);
        // The private key object also holds the public half, so it serves for both the request's
        // key and the signature. The separate public key is read only so that this road parses the
        // same two texts.
        X509_REQ_set_pubkey(request, privateKey);
        // The signature covers version, subject and public key, so all three have to be set before
        // it.
        X509_REQ_sign(request, privateKey, EVP_sm3());
        BIO* output = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_REQ(output, request);
        if (X509_REQ_verify(request, privateKey) != 1 || MemoryText(output).empty()) Broken("EVP request");
        BIO_free(output);
        // The request took its own copy of the name and its own hold on the key, so each object
        // here still has to be freed.
        X509_NAME_free(name);
        X509_REQ_free(request);
        EVP_PKEY_free(privateKey);
        EVP_PKEY_free(publicKey);
        BIO_free(privateStream);
        BIO_free(publicStream);
    }
}

// A request body of the size the company's software sends, and an SM2 key
// with a certificate of its own, in the forms each road takes them.
struct SigningSetting {
    std::string body;
    std::string certificatePem;
    std::string privatePem;
    kavro::EvpPkeyPtr key;
    std::string signatureDer;  // of the body, for the checks
};

constexpr char kMachineInfo[] = "00-0C-29-3A-5B-7C|192.168.10.20|WD-WCC4E1234567|QNCLIENT01";

std::string CertificatePem(EVP_PKEY* key) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    if (X509_sign(certificate, key, EVP_sm3()) <= 0) Broken("self-signed certificate");
    BIO* stream = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(stream, certificate);
    const std::string pem = MemoryText(stream);
    BIO_free(stream);
    X509_free(certificate);
    return pem;
}

const SigningSetting& Signing() {
    static const SigningSetting setting = [] {
        SigningSetting made;
        made.body = "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action>"
                    "<userName>operator01</userName><acctNo>6222020200001234567</acctNo></stream>";
        made.privatePem = BenchKey().privatePem;
        if (kavro::ReadEcPrivateKey(made.privatePem.c_str(), made.key) != 0) Broken("reading the key");
        made.certificatePem = CertificatePem(made.key.get());
        if (!kavro::Sm2Sign(made.key.get(), made.body, made.signatureDer)) Broken("Sm2Sign");
        // The channel's index: certificate, "|", the key sealed for this machine.
        std::string sealed;
        if (!kavro::Sm4EncryptEcb(made.privatePem, safecom::PrivateKeyKey(kMachineInfo), sealed)) Broken("sealing");
        safecom::ClientSignature::SetIndex(made.certificatePem + "|" + sealed);
        return made;
    }();
    return setting;
}

// EVP's own SM2 signature with SM3 and the default identifier, key parsed once.
void Sm2SignDirect() {
    const SigningSetting& s = Signing();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    unsigned char signature[128];
    std::size_t length = sizeof signature;
    if (EVP_DigestSignInit_ex(context, &keyContext, "SM3", nullptr, nullptr, s.key.get(), nullptr) != 1 ||
        EVP_PKEY_CTX_set1_id(keyContext, kavro::kSm2DefaultId.data(), static_cast<int>(kavro::kSm2DefaultId.size())) != 1 ||
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(s.body.data()),
                       s.body.size()) != 1)
        Broken("EVP SM2 sign");
    EVP_MD_CTX_free(context);
}

void Sm2VerifyDirect() {
    const SigningSetting& s = Signing();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    if (EVP_DigestVerifyInit_ex(context, &keyContext, "SM3", nullptr, nullptr, s.key.get(), nullptr) != 1 ||
        EVP_PKEY_CTX_set1_id(keyContext, kavro::kSm2DefaultId.data(), static_cast<int>(kavro::kSm2DefaultId.size())) != 1 ||
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(s.signatureDer.data()), s.signatureDer.size(),
                         reinterpret_cast<const unsigned char*>(s.body.data()), s.body.size()) != 1)
        Broken("EVP SM2 verify");
    EVP_MD_CTX_free(context);
}

// The export's raw signature (r and s in Base64) from the texts.
void Sm2SignExport() {
    const SigningSetting& s = Signing();
    char* signature = nullptr;
    if (Kavro().SignData(2, "SM2", s.body.data(), static_cast<int>(s.body.size()), s.certificatePem.c_str(),
                         s.privatePem.c_str(), "SM3", &signature) != kavro::kOk)
        Broken("SignData");
    Kavro().FreeMemory(signature);
}

// As the channel signs every request: the certificate and signature headers.
void Sm2SignChannel() {
    const auto headers = safecom::ClientSignature::Sign(Signing().body, kMachineInfo, std::time(nullptr));
    if (!headers || headers->signature.empty()) Broken("ClientSignature::Sign");
}

void Sm2VerifyLibrary() {
    const SigningSetting& s = Signing();
    if (!kavro::Sm2Verify(s.key.get(), s.body, s.signatureDer)) Broken("Sm2Verify");
}

// An empty bytes text leaves that field out, as for the key operations, which have no payload
// size. A line reads like "crypto operation=sm3 bytes=64 ratio=0.98".
void PrintRatio(const std::string& operation, const std::string& bytes, double ratio) {
    std::vector<std::string> fields = {"crypto", qnbench::Field("operation", operation)};
    if (!bytes.empty()) fields.push_back(qnbench::Field("bytes", bytes));
    fields.push_back(qnbench::Field("ratio", ratio));
    qnbench::PrintSummary(fields);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = qnbench::SmokeRun(argc, argv);
    const int calls = smoke ? 4 : 2000;
    constexpr int kRounds = 10;
    for (const std::size_t size : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
        const std::string data = Payload(size);
        std::vector<unsigned char> cipher(size + 16);
        // Short calls are many more, so that each round lasts long enough to time.
        const int count = smoke ? calls : static_cast<int>(std::max<std::size_t>(2000, (std::size_t{1} << 26) / size));
        const std::string bytes = std::to_string(size);
        PrintRatio("sm3", bytes,
                   qnbench::ThroughputRatio(count, kRounds, [&] { Sm3Direct(data); }, [&] { Sm3Export(data); }));
        PrintRatio("sm4-encrypt", bytes,
                   qnbench::ThroughputRatio(
                       count, kRounds, [&] { Sm4Direct(data, cipher); }, [&] { Sm4Export(data); }));
    }
    BenchKey();
    PrintRatio("sm2-key-pair", "", qnbench::ThroughputRatio(calls, kRounds, KeyPairDirect, KeyPairExport));
    PrintRatio("sm2-certificate-request", "", qnbench::ThroughputRatio(calls, kRounds, RequestDirect, RequestExport));
    Signing();
    PrintRatio("sm2-sign-export", "", qnbench::ThroughputRatio(calls, kRounds, Sm2SignDirect, Sm2SignExport));
    PrintRatio("sm2-sign-channel", "", qnbench::ThroughputRatio(calls, kRounds, Sm2SignDirect, Sm2SignChannel));
    PrintRatio("sm2-verify", "", qnbench::ThroughputRatio(calls, kRounds, Sm2VerifyDirect, Sm2VerifyLibrary));
    return 0;
}
