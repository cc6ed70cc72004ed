#include "server/Cloudkeyupgrade.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "ebank/main/file_io.h"
#include "kavrobank/kavrobank_api.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm_algorithms.h"

namespace {

// A sealed SM2 key is well under a kilobyte; a larger file is not one and is
// not worth deciphering twice.
constexpr std::size_t kMaxSealedBytes = 64 * 1024;

std::string KeyOf(const std::string& machineInfo) { return kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo)); }

// The private key's PEM when the bytes open with the machine information.
bool Opens(const std::string& sealed, const std::string& machineInfo, std::string& pem) {
    kavro::EvpPkeyPtr key;
    return kavro::Sm4DecryptEcb(sealed, KeyOf(machineInfo), pem) && kavro::ReadEcPrivateKey(pem.c_str(), key) == kavro::kOk &&
           kavro::IsSm2Key(key.get());
}

}  // namespace

std::string UpgradedPrivateKey(const std::string& sealed, const std::string& machineInfo,
                               const std::function<std::string()>& earlierMachineInfo,
                               const std::function<void(const std::string&)>& store) {
    if (sealed.empty() || sealed.size() > kMaxSealedBytes || machineInfo.empty()) return sealed;
    std::string pem;
    if (Opens(sealed, machineInfo, pem) || !Opens(sealed, earlierMachineInfo(), pem)) return sealed;
    std::string resealed;
    if (!kavro::Sm4EncryptEcb(pem, KeyOf(machineInfo), resealed)) return sealed;
    store(resealed);
    return resealed;
}

std::string UpgradedPrivateKey(const std::string& path, const std::string& sealed, const std::string& machineInfo,
                               const std::function<std::string()>& earlierMachineInfo) {
    return UpgradedPrivateKey(sealed, machineInfo, earlierMachineInfo, [&path](const std::string& resealed) {
        // Owner only before the write, so that the replacement takes that mode.
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ignored);
        // Should the file not take it, this run still signs; the next one tries again.
        ebank::WriteStringToFile(path, resealed, "wb");
    });
}
