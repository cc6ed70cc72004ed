#pragma once
// CerModuleIntf: the main program's binding of the crypto library
// libkavrobank by ordinal. Each method returns the library's result as a
// text or byte string, or raises a TException with the method's fixed code;
// every buffer the library hands out goes back to it through FreeMemory.

#include <string>

#include "kavrobank/kavrobank_api.h"
#include "platform/module_loader.h"

class CerModuleIntf {
public:
    // Binds the ordinals 1 to 11; "ET16029" when one is missing (a null
    // handle included). The library is never unloaded by this object.
    explicit CerModuleIntf(platform::ModuleHandle module);
    virtual ~CerModuleIntf();
    CerModuleIntf(const CerModuleIntf&) = delete;
    CerModuleIntf& operator=(const CerModuleIntf&) = delete;

    // The library's answer is not used.
    void Initialize() const;
    void Uninitialize() const;

    // Public-key PEM + "|" + private-key PEM; "ET16030".
    std::string GenerateSM2KeyPair() const;
    // The request PEM; "ET16030".
    std::string GenerateCertRequest(const std::string& publicKeyPem, const std::string& privateKeyPem,
                                    const std::string& subjectName, const std::string& digestName) const;
    // The 32 digest bytes; "ET16033".
    std::string SM3HashData(const void* data, int length) const;
    // The encrypted bytes; "ET16034".
    std::string SM4EncryptData(const void* data, int length, const void* key, int keyLength, int mode,
                               int reserved) const;
    // The certificate's subject name; "ET16036".
    std::string GetDnByCert(const std::string& certificatePem) const;

    platform::ModuleHandle Module() const { return module_; }

private:
    platform::ModuleHandle module_ = nullptr;
    kavro::InitializeProc initialize_ = nullptr;
    kavro::UninitializeProc uninitialize_ = nullptr;
    kavro::FreeMemoryProc freeMemory_ = nullptr;
    kavro::GenerateSM2KeyPairProc generateSM2KeyPair_ = nullptr;
    kavro::GenerateCertRequestProc generateCertRequest_ = nullptr;
    kavro::SignDataByPfxProc signDataByPfx_ = nullptr;
    kavro::SignDataProc signData_ = nullptr;
    kavro::SM3HashDataProc sm3HashData_ = nullptr;
    kavro::SM4EncryptDataProc sm4EncryptData_ = nullptr;
    kavro::SM4DecryptDataProc sm4DecryptData_ = nullptr;
    kavro::GetDnByCertProc getDnByCert_ = nullptr;
};

// out[i] = s[i] | s[i + h] for h = len(s) / 2; the output holds h bytes. An
// odd last byte is not used.
void FoldKeyHalves(const std::string& s, unsigned char* out);
