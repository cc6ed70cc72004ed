#pragma once
// The staged libkavrobank.so, loaded by path and bound by ordinal as the main
// program binds it, and the buffers it hands out.

#include "kavrobank/kavrobank_api.h"

#include <string>

namespace kavro_test {

struct Exports {
    kavro::InitializeProc Initialize = nullptr;
    kavro::UninitializeProc Uninitialize = nullptr;
    kavro::FreeMemoryProc FreeMemory = nullptr;
    kavro::GenerateSM2KeyPairProc GenerateSM2KeyPair = nullptr;
    kavro::GenerateCertRequestProc GenerateCertRequest = nullptr;
    kavro::SignDataByPfxProc SignDataByPfx = nullptr;
    kavro::SignDataProc SignData = nullptr;
    kavro::SM3HashDataProc SM3HashData = nullptr;
    kavro::SM4EncryptDataProc SM4EncryptData = nullptr;
    kavro::SM4DecryptDataProc SM4DecryptData = nullptr;
    kavro::GetDnByCertProc GetDnByCert = nullptr;
    kavro::base64_decodeProc base64_decode = nullptr;
    kavro::base64_encodeProc base64_encode = nullptr;
    kavro::getDecodeLenProc getDecodeLen = nullptr;
    kavro::getEncodeLenProc getEncodeLen = nullptr;
};

// The library under test, loaded once for the test program; every entry is
// bound by its ordinal.
const Exports& Kavro();

// Takes a text the library handed out and gives it back.
std::string TakeText(char* buffer);
// Takes bytes the library handed out and gives them back.
std::string TakeBytes(char* buffer, int length);

// A key pair from the library: public PEM, private PEM.
struct KeyPair {
    std::string publicPem;
    std::string privatePem;
};
KeyPair NewKeyPair();

}  // namespace kavro_test
