#pragma once
// The other components libSyncPara works through, bound by ordinal from the
// module handles the configuration store holds.

#include "components/safecom/safecom_api.h"
#include "platform/module_loader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace syncpara {

// The entry points of libPubInfo and libCrypt that are used here.
using PubInfoGetHandleProc = platform::ModuleHandle (*)(const char* name);
using PubInfoGetFieldProc = bool (*)(char** buffer, std::uint32_t* length, const char* row, const char* field,
                                     char* errorBuffer);
using PubInfoFreeBufferProc = void (*)(char* buffer);
using CryptDecryptFileProc = bool (*)(const char* path, const char* password, std::int32_t algorithm,
                                      std::int32_t flag, char** buffer, std::uint32_t* length);
using CryptEncryptFileProc = bool (*)(const char* path, const char* password, const char* plain,
                                      std::int32_t algorithm, std::int32_t flag);
using CryptFreeBufferProc = void (*)(char* buffer);

// libPubInfo, reached through the handle given to SyncParaInit.
class ConfigStore {
public:
    // Throws Failure kStoreUnusable when the handle lacks an entry point.
    explicit ConfigStore(platform::ModuleHandle module);
    // The module handle stored under the name; null when there is none.
    platform::ModuleHandle Handle(const std::string& name) const;
    // The text of a stored row's field; nullopt when the store has none.
    std::optional<std::string> FieldValue(const std::string& row, const std::string& field) const;

private:
    PubInfoGetHandleProc getHandle_ = nullptr;
    PubInfoGetFieldProc getField_ = nullptr;
    PubInfoFreeBufferProc freeBuffer_ = nullptr;
};

// libCrypt: the configuration files' own encryption.
class FileCipher {
public:
    explicit FileCipher(platform::ModuleHandle module);  // Failure kCryptUnusable
    // The plain text; nullopt when the file is missing or does not decrypt.
    std::optional<std::string> Decrypt(const std::string& path, const std::string& password) const;
    // True exactly when the file was written whole.
    bool Encrypt(const std::string& path, const std::string& password, const std::string& plain) const;

private:
    CryptDecryptFileProc decrypt_ = nullptr;
    CryptEncryptFileProc encrypt_ = nullptr;
    CryptFreeBufferProc freeBuffer_ = nullptr;
};

// libSafeCom's send on the calling thread's channel context.
class BankLink {
public:
    explicit BankLink(platform::ModuleHandle module);  // Failure kChannelUnusable
    // The reply text; throws Failure: the channel's lines, then kFetchFailed.
    std::string Send(const std::string& action, const std::string& text) const;

private:
    safecom::SendProc send_ = nullptr;
    safecom::FreeBufferProc freeBuffer_ = nullptr;
};

}  // namespace syncpara
