/*
 * Turns an index of the form certificate, bar, encrypted private key into key material and signs
 * request bodies with it. SetIndex and UseMachineInfo may come in either order: the key is derived
 * as soon as both are known, or at the latest in Sign. They share one State behind its mutex,
 * which Sign releases before the signing itself.
 */
#include "components/safecom/client_signature.h"

#include "components/safecom/channel_failure.h"
#include "kavrobank/openssl_handles.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"
#include "platform/pem_text.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace safecom {

namespace {

[[noreturn]] void Unusable(const char* reason) { throw Failure(code::kClientCertUnusable, {reason}); }

// Not changed once BuildMaterial has returned it, so several threads can sign with one instance.
struct Material {
    std::string certificateBase64;
    kavro::EvpPkeyPtr key;
};

// The certificate's DER from its PEM text, or from its bare Base64 lines.
std::string CertificateDer(const std::string& pem) {
    std::string body = platform::PemBody(pem);
    if (body.empty()) body = pem;
    std::string der;
    if (body.empty() || !kavro::Base64DecodeLines(body, der) || der.empty()) Unusable("certificate");
    return der;
}

// Wipes the plain key text however the parse ends.
struct Cleansed {
    std::string& text;
    ~Cleansed() { OPENSSL_cleanse(text.data(), text.size()); }
};

kavro::EvpPkeyPtr DecryptPrivateKey(const std::string& cipher, const std::string& machineInfo) {
    std::string pem;
    // Declared after pem so that it is destroyed first, while the string still exists; this also
    // holds when Unusable throws.
    Cleansed wipe{pem};
    if (cipher.empty() || !kavro::Sm4DecryptEcb(cipher, PrivateKeyKey(machineInfo), pem)) Unusable("private key");
    kavro::EvpPkeyPtr key;
    if (kavro::ReadEcPrivateKey(pem.c_str(), key) != 0 || !kavro::IsSm2Key(key.get())) Unusable("private key");
    return key;
}

std::string FreshNonce() {
    constexpr std::size_t kNonceBytes = 16;
    unsigned char bytes[kNonceBytes];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) Unusable("random");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * kNonceBytes);
    // Each byte gives two digits, high half first: 0xa7 becomes "a7", and 16 bytes make a nonce of
    // 32 digits.
    for (unsigned char byte : bytes) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0f]);
    }
    return hex;
}

std::shared_ptr<const Material> BuildMaterial(const std::string& index, const std::string& machineInfo) {
    // Base64 has no bar in its alphabet, so the first one ends the certificate and the rest is the
    // encrypted key.
    const std::size_t bar = index.find('|');
    if (bar == std::string::npos) Unusable("certificate index");
    const std::string der = CertificateDer(index.substr(0, bar));
    // d2i_X509 advances the pointer it is given, hence a separate cursor.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    kavro::X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) Unusable("certificate");

    auto material = std::make_shared<Material>();
    material->key = DecryptPrivateKey(index.substr(bar + 1), machineInfo);
    // Catches a mismatched pair here, before a signature is made that the sent certificate could
    // not verify.
    if (X509_check_private_key(certificate.get(), material->key.get()) != 1) Unusable("key does not match certificate");
    // Encoded anew from the DER, so PEM and bare Base64 input lead to the same header value.
    material->certificateBase64 = kavro::Base64Encode(der);
    return material;
}

std::string SignBody(EVP_PKEY* key, const std::string& body) {
    std::string signature;
    if (!kavro::Sm2Sign(key, body, signature)) Unusable("signature");
    return kavro::Base64Encode(signature);
}

// The index as handed over, and what was made of it for which machine.
struct State {
    std::mutex mutex;
    std::string index;
    std::string machineInfo;  // of the running channel
    std::string derivedFor;
    // Set for failed attempts too, so an unusable index is not decrypted again at every request;
    // SetIndex clears it.
    bool derived = false;
    std::shared_ptr<const Material> material;
    std::string failure;  // the reason when the index cannot be used
    // Counts attempts, including those that ended in a failure.
    std::size_t derivations = 0;
};

State& TheState() {
    static State state;
    return state;
}

// Decrypts the key for that machine information, once: called with the mutex held.
void DeriveFor(State& state, const std::string& machineInfo) {
    // With an index set, a first call for machine "A" derives, a second for "A" returns here, and
    // one for "B" derives again.
    if (state.index.empty() || (state.derived && state.derivedFor == machineInfo)) return;
    state.derived = true;
    state.derivedFor = machineInfo;
    state.material.reset();
    state.failure.clear();
    ++state.derivations;
    try {
        state.material = BuildMaterial(state.index, machineInfo);
    } catch (const Failure& failure) {
        // Kept instead of thrown, so SetIndex and UseMachineInfo accept an unusable index and Sign
        // throws the reason later.
        state.failure = failure.Details().empty() ? "" : failure.Details().front();
    }
}

}  // namespace

// Depends on the machine information alone, so the key text must have been encrypted under the
// same information.
std::string PrivateKeyKey(const std::string& machineInfo) {
    return kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo));
}

void ClientSignature::SetIndex(std::string index) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.index = std::move(index);
    state.derived = false;
    state.material.reset();  // the old key is freed (and cleared by libcrypto)
    state.failure.clear();
    // With the channel's machine information known, the key is decrypted at hand-over.
    if (!state.machineInfo.empty()) DeriveFor(state, state.machineInfo);
}

void ClientSignature::UseMachineInfo(const std::string& machineInfo) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.machineInfo = machineInfo;
    // Does nothing while no index is set; the information stored above then lets SetIndex derive.
    DeriveFor(state, machineInfo);
}

std::size_t ClientSignature::Derivations() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.derivations;
}

// Time "100", nonce "ab" and body "X" give "100\nab\nX"; the 2 reserves room for the line breaks.
// Sign passes a decimal time and a hex nonce, which hold no line break, so the parts stay distinct
// whatever the body contains.
std::string SignedBytes(const std::string& time, const std::string& nonce, const std::string& body) {
    std::string bytes;
    bytes.reserve(time.size() + nonce.size() + body.size() + 2);
    bytes.append(time).append("\n").append(nonce).append("\n").append(body);
    return bytes;
}

std::optional<SignatureHeaders> ClientSignature::Sign(const std::string& body, const std::string& machineInfo,
                                                      std::int64_t bankTime) {
    // An own reference keeps the key alive if SetIndex drops the shared one while this thread is
    // signing.
    std::shared_ptr<const Material> material;
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        if (state.index.empty()) return std::nullopt;
        // The key is derived once per index and machine information.
        DeriveFor(state, machineInfo);
        // An index that is set but unusable fails the request; only an absent one lets it go
        // unsigned.
        if (!state.material) throw Failure(code::kClientCertUnusable, {state.failure});
        material = state.material;
    }
    // The signature is filled in afterwards because it covers the very time and nonce strings
    // placed in these headers.
    SignatureHeaders headers{material->certificateBase64, FreshNonce(), std::to_string(bankTime), std::string()};
    headers.signature = SignBody(material->key.get(), SignedBytes(headers.time, headers.nonce, body));
    return headers;
}

}  // namespace safecom
