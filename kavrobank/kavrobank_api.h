#pragma once
// What a caller of libkavrobank.so needs: the ordinals it binds, the types of
// the entry points behind them and the result codes they return.
//
// Every buffer an entry point hands out belongs to the caller, who gives it
// back through FreeMemory.

namespace kavro {

#define QN_ORDINAL(number, entry) inline constexpr unsigned kOrdinal##entry = number;
#include "kavrobank/ordinals.inc"
#undef QN_ORDINAL

extern "C" {
using InitializeProc = void (*)();
using UninitializeProc = void (*)();
using FreeMemoryProc = void (*)(void* buffer);
using GenerateSM2KeyPairProc = int (*)(char** publicKeyPem, char** privateKeyPem);
using GenerateCertRequestProc = int (*)(const char* publicKeyPem, const char* privateKeyPem, const char* dn,
                                        const char* digestName, char** requestPem);
using SignDataByPfxProc = int (*)(int type, const char* algorithmName, const char* data, int dataLen,
                                  const char* pfxPath, const char* pfxPassword, const char* digestName,
                                  char** signature);
using SignDataProc = int (*)(int type, const char* algorithmName, const char* data, int dataLen,
                             const char* certificatePem, const char* privateKeyPem, const char* digestName,
                             char** signature);
using SM3HashDataProc = int (*)(const char* data, int dataLen, char** digest, int* digestLen);
using SM4CipherProc = int (*)(const char* data, int dataLen, const char* key, int keyLen, int mode, int reserved,
                              char** output, int* outputLen);
using SM4EncryptDataProc = SM4CipherProc;
using SM4DecryptDataProc = SM4CipherProc;
using GetDnByCertProc = int (*)(const char* certificatePem, char** dn);
using base64_decodeProc = char* (*)(const char* text);
using base64_encodeProc = char* (*)(int dataLen, const char* data);
using getDecodeLenProc = int (*)(const char* text);
using getEncodeLenProc = int (*)(int dataLen, const char* data);
}

// 0 is success; every other code names the step that failed.
inline constexpr int kOk = 0;
inline constexpr int kBadArgument = 0x1000006;           // an argument check, or an unknown signature type
inline constexpr int kPfxFileUnreadable = 0x1000007;     // the PFX file cannot be opened
inline constexpr int kNoWorkingObject = 0x100000e;       // an object, key container, stream or buffer cannot be made
inline constexpr int kDnBufferUnavailable = 0x1000020;   // the subject-name buffer cannot be allocated
inline constexpr int kSigningFailed = 0x1000032;         // PKCS#7 or raw signing
inline constexpr int kCurveUnavailable = 0x1000034;      // the SM2 curve cannot be created
inline constexpr int kKeyUnusable = 0x1000035;           // key generation failed, or a key cannot be read
inline constexpr int kCurveNotAttached = 0x1000036;      // the curve cannot be set on the new key
inline constexpr int kNameUnusable = 0x1000037;          // the name text, or a type-0 certificate list
inline constexpr int kRequestSigningFailed = 0x1000038;  // signing the certificate request
inline constexpr int kRequestNotVerified = 0x1000039;    // the signed request does not verify
inline constexpr int kPfxNotPkcs12 = 0x100003a;          // the PFX file is no PKCS#12 structure
inline constexpr int kPfxNotOpened = 0x100003b;          // the PKCS#12 structure cannot be opened (password)
inline constexpr int kPkcs7PemFailed = 0x100003c;        // the PKCS#7 structure cannot be written as PEM
inline constexpr int kCertificateUnreadable = 0x1000040; // the certificate PEM cannot be read
inline constexpr int kPrivateKeyUnreadable = 0x1000041;  // the private key PEM of SignData cannot be read
inline constexpr int kSubjectUnavailable = 0x1000042;    // the certificate's subject cannot be written as text
inline constexpr int kPaddedCopyUnavailable = -1;        // SM4EncryptData: no memory for the padded copy

}  // namespace kavro
