#include "banksim/certificate_issuer.h"

#include <openssl/bn.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <ctime>

#include "components/password_envelope/crypto_primitives.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim {

namespace {

constexpr std::size_t kSerialBytes = 16;
constexpr long kBackdateSeconds = 300;  // tolerates clocks a little behind
constexpr std::size_t kLineLength = 64;

bool AddExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    kavro::X509ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool SetRandomSerial(X509* certificate, std::string& serialHex) {
    envelope::Bytes bytes = envelope::RandomBytes(kSerialBytes);
    bytes[0] = static_cast<char>(static_cast<unsigned char>(bytes[0]) & 0x7f);  // positive
    if (bytes[0] == 0) bytes[0] = 1;
    kavro::BignumPtr number(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                               nullptr));
    if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) == nullptr) return false;
    serialHex = envelope::HexEncode(bytes);
    for (char& c : serialHex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

// The date is taken in UTC, as certificate times are, so it can differ from the local date near
// midnight.
std::string DateOf(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[16];
    std::strftime(text, sizeof(text), "%Y%m%d", &parts);
    return text;
}

std::string DerBase64Lines(X509* certificate) {
    // The first call only measures. The second writes and moves its pointer past the end, hence
    // the separate cursor.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return std::string();
    envelope::Bytes der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(certificate, &cursor) != length) return std::string();
    const std::string base64 = kavro::Base64Encode(der);
    std::string lines;
    // 100 characters of Base64 become a line of 64 and one of 36; the last line gets its line
    // break too.
    for (std::size_t at = 0; at < base64.size(); at += kLineLength) {
        lines += base64.substr(at, kLineLength);
        lines += '\n';
    }
    return lines;
}

}  // namespace

kavro::X509NamePtr ParseSubject(const std::string& subject) {
    kavro::X509NamePtr name(X509_NAME_new());
    if (!name) return nullptr;
    std::size_t start = 0;
    while (start <= subject.size()) {
        std::size_t end = subject.find(',', start);
        if (end == std::string::npos) end = subject.size();
        const std::string piece = subject.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == piece.size()) return nullptr;
        const std::string key = piece.substr(0, equals);
        const std::string value = piece.substr(equals + 1);
        if (X509_NAME_add_entry_by_txt(name.get(), key.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) != 1)
            return nullptr;
    }
    if (X509_NAME_entry_count(name.get()) == 0) return nullptr;
    return name;
}

IssueResult IssueCloudCertificate(const BankIdentity& identity, std::string_view requestBase64,
                                  const std::string& subject, int validDays, IssuedCertificate& issued) {
    issued = IssuedCertificate();
    kavro::X509ReqPtr request = kavro::ReadBase64Der<kavro::X509ReqPtr>(requestBase64, d2i_X509_REQ);
    if (!request) return IssueResult::BadRequest;
    kavro::EvpPkeyPtr publicKey(X509_REQ_get_pubkey(request.get()));
    // Only the signature with the standard identifier counts.
    if (!kavro::VerifyCertRequest(request.get(), publicKey.get())) return IssueResult::BadRequest;

    kavro::X509NamePtr name = ParseSubject(subject);
    kavro::X509Ptr certificate(X509_new());
    if (!name || !certificate) return IssueResult::Failed;
    IssuedCertificate result;
    const std::time_t now = std::time(nullptr);
    const long lifetime = static_cast<long>(validDays) * 24 * 60 * 60;
    if (X509_set_version(certificate.get(), 2) != 1 || !SetRandomSerial(certificate.get(), result.serialHex) ||
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(identity.CaCertificate())) != 1 ||
        X509_set_subject_name(certificate.get(), name.get()) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kBackdateSeconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), lifetime) == nullptr ||
        X509_set_pubkey(certificate.get(), publicKey.get()) != 1)
        return IssueResult::Failed;

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, identity.CaCertificate(), certificate.get(), nullptr, nullptr, 0);
    if (!AddExtension(certificate.get(), &context, NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(certificate.get(), &context, NID_key_usage, "critical,digitalSignature,nonRepudiation") ||
        !AddExtension(certificate.get(), &context, NID_subject_key_identifier, "hash") ||
        !AddExtension(certificate.get(), &context, NID_authority_key_identifier, "keyid:always"))
        return IssueResult::Failed;
    if (X509_sign(certificate.get(), identity.CaKey(), EVP_sha256()) <= 0) return IssueResult::Failed;

    result.base64Body = DerBase64Lines(certificate.get());
    if (result.base64Body.empty()) return IssueResult::Failed;
    result.beginDate = DateOf(now - kBackdateSeconds);
    result.endDate = DateOf(now + lifetime);
    issued = std::move(result);
    return IssueResult::Issued;
}

}  // namespace banksim
