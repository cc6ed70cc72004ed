/*
 * Wraps the C entry points of three modules in classes that speak strings, optionals and
 * exceptions. Each constructor looks up its functions by ordinal and throws if one is missing, so
 * the methods call the pointers without testing them. Returned text sits in a buffer of the module
 * that made it: it is copied into a string, then given back through that module's own free
 * function. The modules are neither loaded nor released here and must stay loaded while these
 * objects are used.
 */
#include "components/syncpara/bound_components.h"

#include "components/common/call_convention.h"
#include "components/syncpara/sync_codes.h"
#include "ebank/exception.h"
#include "ebank/field.h"

namespace syncpara {

using component::Failure;

namespace {

// Ordinals of the entry points used here.
constexpr unsigned kPubInfoGetField = 24;
constexpr unsigned kPubInfoGetHandle = 123;
constexpr unsigned kCryptDecryptFile = 1;
constexpr unsigned kCryptEncryptFile = 2;
constexpr unsigned kCryptFreeBuffer = 3;
constexpr unsigned kSafeComFreeBuffer = 4;

// The cast cannot check the signature: a wrong pairing of ordinal and Proc compiles and goes wrong
// only at the call. A null result passes through for the constructors to catch.
template <typename Proc>
Proc Bind(platform::ModuleHandle module, unsigned ordinal) {
    return reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
}

std::string BufferText(const char* buffer, std::uint32_t length) {
    // The explicit length keeps zero bytes inside the data; a null buffer gives empty text
    // whatever the length says.
    return buffer != nullptr ? std::string(buffer, length) : std::string();
}

}  // namespace

ConfigStore::ConfigStore(platform::ModuleHandle module)
    : getHandle_(Bind<pubinfo::GetHandleProc>(module, kPubInfoGetHandle)),
      getField_(Bind<pubinfo::GetInNamedProc>(module, kPubInfoGetField)),
      freeBuffer_(Bind<pubinfo::FreeBufferProc>(module, pubinfo::kFreeBufferOrdinal)) {
    if (!getHandle_ || !getField_ || !freeBuffer_) throw Failure(code::kStoreUnusable);
}

platform::ModuleHandle ConfigStore::Handle(const std::string& name) const { return getHandle_(name.c_str()); }

std::optional<std::string> ConfigStore::FieldValue(const std::string& row, const std::string& field) const {
    char error[component::kErrorBufferSize] = {};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    const bool ok = getField_(&buffer, &length, row.c_str(), field.c_str(), error);
    const std::string xml = ok ? BufferText(buffer, length) : std::string();
    // Freed on failure too, and before the parse, which may throw; xml already holds its own copy.
    freeBuffer_(buffer);
    if (!ok) return std::nullopt;
    try {
        return ebank::Field(xml).GetValue();
    } catch (const ebank::TException&) {
        return std::nullopt;
    }
}

FileCipher::FileCipher(platform::ModuleHandle module)
    : decrypt_(Bind<filecrypt::DecryptFileProc>(module, kCryptDecryptFile)),
      encrypt_(Bind<filecrypt::EncryptFileProc>(module, kCryptEncryptFile)),
      freeBuffer_(Bind<filecrypt::FreeBufferProc>(module, kCryptFreeBuffer)) {
    if (!decrypt_ || !encrypt_ || !freeBuffer_) throw Failure(code::kCryptUnusable);
}

std::optional<std::string> FileCipher::Decrypt(const std::string& path, const std::string& password) const {
    char* buffer = nullptr;
    std::uint32_t length = 0;
    const bool ok = decrypt_(path.c_str(), password.c_str(), filecrypt::kAlgorithm, filecrypt::kFlag, &buffer, &length);
    std::optional<std::string> plain;
    // Set only on success, so empty content gives an empty string while a failed decryption stays
    // nullopt.
    if (ok) plain = BufferText(buffer, length);
    freeBuffer_(buffer);
    return plain;
}

bool FileCipher::Encrypt(const std::string& path, const std::string& password, const std::string& plain) const {
    // No length travels with the text, so it ends at its first zero byte; callers must not pass
    // text that holds one.
    return encrypt_(path.c_str(), password.c_str(), plain.c_str(), filecrypt::kAlgorithm, filecrypt::kFlag);
}

BankLink::BankLink(platform::ModuleHandle module)
    : send_(Bind<safecom::SendProc>(module, safecom::kSendOrdinal)),
      freeBuffer_(Bind<safecom::FreeBufferProc>(module, kSafeComFreeBuffer)) {
    if (!send_ || !freeBuffer_) throw Failure(code::kChannelUnusable);
}

std::string BankLink::Send(const std::string& action, const std::string& text, const std::string& fileName) const {
    char error[component::kErrorBufferSize] = {};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    if (!send_(action.c_str(), text.c_str(), safecom::kMessageMode, &buffer, &length, error)) {
        // The channel's own lines come first, this step's code after them.
        const std::string channel(error);
        // With channel text "A" the lines are "A", then ET16211; without any, ET16211 comes first
        // and no blank line precedes it.
        throw Failure((channel.empty() ? "" : channel + "\r\n") + code::kFetchFailed, {fileName});
    }
    std::string reply = BufferText(buffer, length);
    freeBuffer_(buffer);
    return reply;
}

}  // namespace syncpara
