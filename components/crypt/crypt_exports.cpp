// The entry points of libCrypt. No exception leaves them.

#include "components/crypt/crypt_api.h"

#include <string>

#include "components/common/call_convention.h"
#include "components/crypt/sealed_file.h"

namespace {

// The module gives no error texts; this code only names internal failures.
constexpr const char* kInternal = "ET17199";

// Both numbers are compared for equality, so any other pair is refused before a file is touched;
// no other cipher is tried instead.
bool IsKnownScheme(std::int32_t algorithm, std::int32_t flag) {
    return algorithm == filecrypt::kAlgorithm && flag == filecrypt::kFlag;
}

}  // namespace

extern "C" {

// The outputs are reset to null and 0 before the remaining arguments are checked, so a refused
// argument or a failed decryption leaves no stale pointer behind for the caller to free.
QN_EXPORT bool CryptDecryptFile(const char* path, const char* password, std::int32_t algorithm, std::int32_t flag,
                                char** buffer, std::uint32_t* length) {
    if (buffer == nullptr || length == nullptr) return false;
    *buffer = nullptr;
    *length = 0;
    if (path == nullptr || password == nullptr || !IsKnownScheme(algorithm, flag)) return false;
    bool decrypted = false;
    component::Guarded(nullptr, kInternal, [&] {
        std::string plain;
        // Every outcome but Ok becomes a plain false here; the caller can't tell a wrong password
        // from an unreadable file.
        if (filecrypt::DecryptFromFile(path, password, plain) != filecrypt::Outcome::Ok) return;
        component::HandOut(plain, buffer, length);
        // Set last, so an exception from decrypting or from HandOut leaves the result false.
        decrypted = true;
    });
    return decrypted;
}

QN_EXPORT bool CryptEncryptFile(const char* path, const char* password, const char* plainText,
                                std::int32_t algorithm, std::int32_t flag) {
    // An empty text is accepted, unlike a null one. The text is read up to its first zero byte,
    // since it arrives without a length.
    if (path == nullptr || password == nullptr || plainText == nullptr || !IsKnownScheme(algorithm, flag)) {
        return false;
    }
    bool written = false;
    component::Guarded(nullptr, kInternal, [&] {
        written = filecrypt::EncryptToFile(path, password, plainText) == filecrypt::Outcome::Ok;
    });
    return written;
}

QN_EXPORT void CryptFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

}  // extern "C"

#include "platform/ordinal_table_define.inc"
