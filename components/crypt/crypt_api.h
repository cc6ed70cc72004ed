#pragma once
// The entry points of libCrypt, for the module itself and for the wrapper
// that binds them by ordinal. Booleans are one byte; paths and text are UTF-8.
// The result alone reports a failure; there is no error text.
//
// Algorithm 4 with flag 1 is the one format this module reads and writes (see
// sealed_format.h); every other algorithm or flag fails.

#include <cstdint>

#include "platform/export.h"

extern "C" {
// 1: the plain text of the encrypted file, in a buffer of this module.
QN_EXPORT bool CryptDecryptFile(const char* path, const char* password, std::int32_t algorithm, std::int32_t flag,
                                char** buffer, std::uint32_t* length);
// 2: encrypts the text into the file; true only when the whole file was
// written and has replaced the old one, which otherwise stays as it was.
QN_EXPORT bool CryptEncryptFile(const char* path, const char* password, const char* plainText,
                                std::int32_t algorithm, std::int32_t flag);
// 3: frees a buffer this module handed out; null is accepted.
QN_EXPORT void CryptFreeBuffer(char* buffer);
}

namespace filecrypt {
using DecryptFileProc = decltype(&CryptDecryptFile);
using EncryptFileProc = decltype(&CryptEncryptFile);
using FreeBufferProc = decltype(&CryptFreeBuffer);

inline constexpr std::int32_t kAlgorithm = 4;
inline constexpr std::int32_t kFlag = 1;
}  // namespace filecrypt
