/*
 * Works on distinguished names in two separate directions. AddNameEntries splits the name text at
 * commas, then each piece at "=", and adds what it can use to the caller's X509_NAME.
 * SubjectLineOf parses a PEM certificate, takes libcrypto's one-line subject and rewrites it
 * character by character into the comma form. The OpenSSL objects it creates sit in owning
 * handles, so early returns release them.
 */
#include "kavrobank/distinguished_name.h"

#include "kavrobank/gbk_text.h"
#include "kavrobank/kavrobank_api.h"
#include "kavrobank/openssl_handles.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace kavro {

namespace {

// The parts between separators; empty parts do not count.
std::vector<std::string> SplitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// X509_NAME_oneline allocates the text itself when given no buffer, and such memory must go back
// through OPENSSL_free, not delete.
struct OpenSslTextFree {
    void operator()(char* text) const { OPENSSL_free(text); }
};

}  // namespace

bool AddNameEntries(const char* text, X509_NAME* name) {
    if (text == nullptr || name == nullptr) return false;
    for (const std::string& piece : SplitDroppingEmpty(text, ',')) {
        const std::vector<std::string> parts = SplitDroppingEmpty(piece, '=');
        // Exactly two non-empty parts are needed: "CN=" gives one and "CN=a=b" three, so both are
        // skipped, while "CN==a" still counts as CN and a.
        if (parts.size() != 2) continue;
        std::string value;
        if (!ConvertGbkToUtf8(parts[1], value)) continue;
        // An unknown key is simply absent from the name.
        X509_NAME_add_entry_by_txt(name, parts[0].c_str(), V_ASN1_UTF8STRING,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    }
    // True says only that both arguments were there; the name may have gained no entry.
    return true;
}

int SubjectLineOf(const char* certificatePem, std::string& line) {
    BioPtr stream = TextStream(certificatePem);
    if (!stream) return kNoWorkingObject;
    X509Ptr certificate(PEM_read_bio_X509(stream.get(), nullptr, nullptr, nullptr));
    if (!certificate) return kCertificateUnreadable;
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    if (subject == nullptr) return kSubjectUnavailable;
    const std::unique_ptr<char, OpenSslTextFree> oneLine(X509_NAME_oneline(subject, nullptr, 0));
    if (!oneLine) return kSubjectUnavailable;
    std::string_view text(oneLine.get());
    // When the text is empty or all slashes the search gives npos, and the min turns that into
    // removing the whole text.
    text.remove_prefix(std::min(text.find_first_not_of('/'), text.size()));
    line.clear();
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // libcrypto 3 marks a "/" or "+" inside a value with a backslash;
        // the line carries the value as it is, "/" made a comma like the rest.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '+')) continue;
        line.push_back(text[i] == '/' ? ',' : text[i]);
    }
    return kOk;
}

}  // namespace kavro
