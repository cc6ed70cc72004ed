#include "components/syncpara/bound_components.h"

#include "components/safecom/channel_failure.h"
#include "components/safecom/error_buffer.h"
#include "components/syncpara/sync_codes.h"
#include "ebank/exception.h"
#include "ebank/field.h"
#include "ebank/string_vector.h"

#include <array>
#include <utility>
#include <vector>

namespace syncpara {

using safecom::Failure;

namespace {

// The configuration files' algorithm and flag at every call site.
constexpr std::int32_t kAlgorithm = 4;
constexpr std::int32_t kFlag = 1;

constexpr unsigned kPubInfoFreeBuffer = 3;
constexpr unsigned kPubInfoGetField = 24;
constexpr unsigned kPubInfoGetHandle = 123;
constexpr unsigned kCryptDecryptFile = 1;
constexpr unsigned kCryptEncryptFile = 2;
constexpr unsigned kCryptFreeBuffer = 3;
constexpr unsigned kSafeComFreeBuffer = 4;

template <typename Proc>
Proc Bind(platform::ModuleHandle module, unsigned ordinal) {
    return reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
}

using ErrorBuffer = std::array<char, safecom::kErrorBufferSize>;

}  // namespace

ConfigStore::ConfigStore(platform::ModuleHandle module)
    : getHandle_(Bind<PubInfoGetHandleProc>(module, kPubInfoGetHandle)),
      getField_(Bind<PubInfoGetFieldProc>(module, kPubInfoGetField)),
      freeBuffer_(Bind<PubInfoFreeBufferProc>(module, kPubInfoFreeBuffer)) {
    if (!getHandle_ || !getField_ || !freeBuffer_) throw Failure(code::kStoreUnusable);
}

platform::ModuleHandle ConfigStore::Handle(const std::string& name) const { return getHandle_(name.c_str()); }

std::optional<std::string> ConfigStore::FieldValue(const std::string& row, const std::string& field) const {
    ErrorBuffer error{};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    const bool ok = getField_(&buffer, &length, row.c_str(), field.c_str(), error.data());
    std::string xml = ok && buffer ? std::string(buffer, length) : std::string();
    freeBuffer_(buffer);
    if (!ok) return std::nullopt;
    try {
        return ebank::Field(xml).GetValue();
    } catch (const ebank::TException&) {
        return std::nullopt;
    }
}

FileCipher::FileCipher(platform::ModuleHandle module)
    : decrypt_(Bind<CryptDecryptFileProc>(module, kCryptDecryptFile)),
      encrypt_(Bind<CryptEncryptFileProc>(module, kCryptEncryptFile)),
      freeBuffer_(Bind<CryptFreeBufferProc>(module, kCryptFreeBuffer)) {
    if (!decrypt_ || !encrypt_ || !freeBuffer_) throw Failure(code::kCryptUnusable);
}

std::optional<std::string> FileCipher::Decrypt(const std::string& path, const std::string& password) const {
    char* buffer = nullptr;
    std::uint32_t length = 0;
    const bool ok = decrypt_(path.c_str(), password.c_str(), kAlgorithm, kFlag, &buffer, &length);
    std::optional<std::string> plain;
    if (ok) plain = buffer ? std::string(buffer, length) : std::string();
    freeBuffer_(buffer);
    return plain;
}

bool FileCipher::Encrypt(const std::string& path, const std::string& password, const std::string& plain) const {
    return encrypt_(path.c_str(), password.c_str(), plain.c_str(), kAlgorithm, kFlag);
}

BankLink::BankLink(platform::ModuleHandle module)
    : send_(Bind<safecom::SendProc>(module, safecom::kSendOrdinal)),
      freeBuffer_(Bind<safecom::FreeBufferProc>(module, kSafeComFreeBuffer)) {
    if (!send_ || !freeBuffer_) throw Failure(code::kChannelUnusable);
}

std::string BankLink::Send(const std::string& action, const std::string& text) const {
    ErrorBuffer error{};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    if (!send_(action.c_str(), text.c_str(), safecom::kMessageMode, &buffer, &length, error.data())) {
        // The channel's own lines come first, this step's code after them.
        const ebank::StringVector lines(error.data(), "\r\n", true);
        if (lines.empty()) throw Failure(code::kFetchFailed);
        std::vector<std::string> rest(lines.begin() + 1, lines.end());
        rest.push_back(code::kFetchFailed);
        throw Failure(lines.front(), std::move(rest));
    }
    std::string reply(buffer, length);
    freeBuffer_(buffer);
    return reply;
}

}  // namespace syncpara
