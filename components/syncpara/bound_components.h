#pragma once
// The other components libSyncPara works through, bound by ordinal from the
// module handles the configuration store holds.

#include "components/crypt/crypt_api.h"
#include "components/pubinfo/pubinfo_api.h"
#include "components/safecom/safecom_api.h"
#include "platform/module_loader.h"

#include <optional>
#include <string>

namespace syncpara {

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
    pubinfo::GetHandleProc getHandle_ = nullptr;
    pubinfo::GetInNamedProc getField_ = nullptr;
    pubinfo::FreeBufferProc freeBuffer_ = nullptr;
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
    filecrypt::DecryptFileProc decrypt_ = nullptr;
    filecrypt::EncryptFileProc encrypt_ = nullptr;
    filecrypt::FreeBufferProc freeBuffer_ = nullptr;
};

// libSafeCom's send on the calling thread's channel context.
class BankLink {
public:
    explicit BankLink(platform::ModuleHandle module);  // Failure kChannelUnusable
    // The reply text; throws Failure: the channel's error text, then
    // kFetchFailed with the file's name.
    std::string Send(const std::string& action, const std::string& text, const std::string& fileName) const;

private:
    safecom::SendProc send_ = nullptr;
    safecom::FreeBufferProc freeBuffer_ = nullptr;
};

}  // namespace syncpara
