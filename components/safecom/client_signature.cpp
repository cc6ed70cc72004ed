#include "components/safecom/client_signature.h"

#include "components/safecom/channel_failure.h"
#include "kavrobank/sm_algorithms.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace safecom {

namespace {

// The signature's user id: SM2's default one.
constexpr char kSm2UserId[] = "1234567812345678";
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----";

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

[[noreturn]] void Unusable(const char* reason) { throw Failure(code::kClientCertUnusable, {reason}); }

struct Material {
    std::string certificateBase64;
    std::unique_ptr<EVP_PKEY, PkeyFree> key;
};

// The certificate's DER from its PEM text; the body between the markers may
// carry line breaks of its own.
std::string CertificateDer(const std::string& pem) {
    std::size_t begin = pem.find(kPemBegin);
    std::size_t end = pem.find(kPemEnd);
    begin = begin == std::string::npos ? 0 : begin + sizeof(kPemBegin) - 1;
    if (end == std::string::npos || end < begin) end = pem.size();
    std::string body;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = pem[i];
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') body += c;
    }
    std::string der;
    if (body.empty() || !kavro::Base64Decode(body, der)) Unusable("certificate");
    return der;
}

std::unique_ptr<EVP_PKEY, PkeyFree> DecryptPrivateKey(const std::string& cipher, const std::string& machineInfo) {
    std::string pem;
    if (cipher.empty() || !kavro::Sm4DecryptEcb(cipher, PrivateKeyKey(machineInfo), pem)) Unusable("private key");
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw Failure(code::kInternal, {"memory"});
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || !EVP_PKEY_is_a(key.get(), "SM2")) Unusable("private key");
    return key;
}

std::shared_ptr<const Material> BuildMaterial(const std::string& index, const std::string& machineInfo) {
    const std::size_t bar = index.find('|');
    if (bar == std::string::npos) Unusable("certificate index");
    const std::string der = CertificateDer(index.substr(0, bar));
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) Unusable("certificate");

    auto material = std::make_shared<Material>();
    material->key = DecryptPrivateKey(index.substr(bar + 1), machineInfo);
    if (X509_check_private_key(certificate.get(), material->key.get()) != 1) Unusable("key does not match certificate");
    material->certificateBase64 = kavro::Base64Encode(der);
    return material;
}

std::string SignBody(EVP_PKEY* key, const std::string& body) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    if (!context || EVP_DigestSignInit_ex(context.get(), &keyContext, "SM3", nullptr, nullptr, key, nullptr) != 1 ||
        EVP_PKEY_CTX_set1_id(keyContext, kSm2UserId, sizeof(kSm2UserId) - 1) != 1) {
        Unusable("signature");
    }
    const auto* data = reinterpret_cast<const unsigned char*>(body.data());
    std::size_t length = 0;
    if (EVP_DigestSign(context.get(), nullptr, &length, data, body.size()) != 1) Unusable("signature");
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                       body.size()) != 1) {
        Unusable("signature");
    }
    signature.resize(length);
    return kavro::Base64Encode(signature);
}

// The index as handed over, and what was made of it for which machine.
struct State {
    std::mutex mutex;
    std::string index;
    std::string derivedFor;
    bool derived = false;
    std::shared_ptr<const Material> material;
    std::string failure;  // the reason when the index cannot be used
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

std::string PrivateKeyKey(const std::string& machineInfo) {
    return kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo));
}

void ClientSignature::SetIndex(std::string index) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.index = std::move(index);
    state.derived = false;
    state.material.reset();
    state.failure.clear();
}

std::optional<SignatureHeaders> ClientSignature::Sign(const std::string& body, const std::string& machineInfo) {
    std::shared_ptr<const Material> material;
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        if (state.index.empty()) return std::nullopt;
        // The key is derived once per index and machine information.
        if (!state.derived || state.derivedFor != machineInfo) {
            state.derived = true;
            state.derivedFor = machineInfo;
            state.material.reset();
            state.failure.clear();
            try {
                state.material = BuildMaterial(state.index, machineInfo);
            } catch (const Failure& failure) {
                state.failure = failure.Details().empty() ? "" : failure.Details().front();
            }
        }
        if (!state.material) throw Failure(code::kClientCertUnusable, {state.failure});
        material = state.material;
    }
    return SignatureHeaders{material->certificateBase64, SignBody(material->key.get(), body)};
}

}  // namespace safecom
