#pragma once
// CryptIntf: the wrapper of libCrypt, which decrypts and encrypts the
// configuration files. It reports failure by its results alone.

#include <cstdint>
#include <string>

#include "components/crypt/crypt_api.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "platform/module_loader.h"

class CryptIntf {
public:
    // Binds ordinals 1 to 3; TException "CF22001" when one is missing.
    explicit CryptIntf(platform::ModuleHandle module);
    ~CryptIntf();
    CryptIntf(const CryptIntf&) = delete;
    CryptIntf& operator=(const CryptIntf&) = delete;

    // False when the file does not decrypt; `text` then stays as it was.
    bool DecryptFile(std::string& text, const std::string& path, const std::string& password,
                     std::int32_t algorithm, std::int32_t flag) const;
    // Decrypts and parses; false (document untouched) when the file does not
    // decrypt, the document library's exception when the text does not parse.
    bool DecryptIni(ebank::Ini& ini, const std::string& path, const std::string& password, std::int32_t algorithm,
                    std::int32_t flag) const;
    bool DecryptIniplus(ebank::Iniplus& iniplus, const std::string& path, const std::string& password,
                        std::int32_t algorithm, std::int32_t flag) const;
    // True exactly when the whole file was written; otherwise the file keeps
    // its old content. A text holding a zero byte cannot cross the call whole
    // and is refused.
    bool EncryptFile(const std::string& path, const std::string& password, const std::string& plainText,
                     std::int32_t algorithm, std::int32_t flag) const;

    platform::ModuleHandle Module() const { return module_; }

private:
    template <typename Document>
    bool DecryptDocument(Document& document, const std::string& path, const std::string& password,
                         std::int32_t algorithm, std::int32_t flag) const;

    platform::ModuleHandle module_ = nullptr;
    filecrypt::DecryptFileProc decryptFile_ = nullptr;
    filecrypt::EncryptFileProc encryptFile_ = nullptr;
    filecrypt::FreeBufferProc freeBuffer_ = nullptr;
};
