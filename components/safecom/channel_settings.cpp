/*
 * Turns the init row's text fields into one ChannelSettings and throws at the first field that
 * does not fit, so a row with several bad fields reports one. The helpers read through Value,
 * which makes an absent key and an empty one look the same. A bad setting is reported by its key,
 * a missing CA file by its path.
 */
#include "components/safecom/channel_settings.h"

#include "components/safecom/channel_failure.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace safecom {

namespace {

std::string Value(const InitRow& row, const char* key) {
    auto it = row.find(key);
    return it == row.end() ? std::string() : it->second;
}

bool HasBlankOrControl(const std::string& text) {
    // The bytes must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and count as blanks.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) return true;
    }
    return false;
}

// An absent or empty setting takes its default; anything else must be a
// positive number of milliseconds, so no exchange can run without a limit.
long TimeoutSetting(const InitRow& row, const char* key, long defaultMs) {
    const std::string text = Value(row, key);
    if (text.empty()) return defaultMs;
    long value = 0;
    // The whole text must be consumed: "5000" gives 5000, while "5000ms" stops at the "m" and is
    // refused. A leading space or "+" and a number too large for long are refused as well.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        throw Failure(code::kBadSetting, {key});
    }
    return value;
}

int CryptoModeSetting(const InitRow& row) {
    const std::string text = Value(row, kCryptoModeKey);
    if (text.empty() || text == "0") return 0;
    if (text == "1") return 1;
    throw Failure(code::kBadSetting, {kCryptoModeKey});
}

std::string BankUrl(const InitRow& row) {
    const std::string host = Value(row, "HOST0");
    // These characters would end the host part of the URL or turn it into a user name; ":" passes,
    // so a port may follow the host.
    if (host.empty() || HasBlankOrControl(host) || host.find_first_of("/@?#\\") != std::string::npos) {
        throw Failure(code::kBadSetting, {"HOST0"});
    }
    std::string command = Value(row, "HOSTCMD");
    if (HasBlankOrControl(command)) throw Failure(code::kBadSetting, {"HOSTCMD"});
    if (command.empty() || command.front() != '/') command.insert(command.begin(), '/');
    return "https://" + host + command;
}

std::string WithSlash(std::string folder) {
    // Empty stays empty, so an empty module folder leads to the relative "../SysData/" and not to
    // a path from the file system's root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// ROOTDIR is the installation's root when it names a folder; otherwise the
// module sits in <root>/Bin/.
std::string SysDataFolder(const InitRow& row, const std::string& moduleFolder) {
    const std::string root = Value(row, "ROOTDIR");
    std::error_code ec;
    if (!root.empty() && std::filesystem::is_directory(root, ec)) return WithSlash(root) + "SysData/";
    return WithSlash(moduleFolder) + "../SysData/";
}

}  // namespace

ProxySettings ParseProxy(const std::string& text) {
    ProxySettings proxy;
    if (text.empty() || text == "NONE") return proxy;
    const std::size_t first = text.find(';');
    proxy.hostPort = text.substr(0, first);
    if (proxy.hostPort.empty() || HasBlankOrControl(proxy.hostPort) ||
        proxy.hostPort.find_first_of("/@") != std::string::npos) {
        throw Failure(code::kBadSetting, {"PROXY"});
    }
    if (first == std::string::npos) return proxy;
    const std::size_t second = text.find(';', first + 1);
    // For "h:80;u;p;q;" the separators are at 4 and 6, so the user is the one character at 5, "u".
    // The rest, "p;q;", loses its last ";" and gives the password "p;q".
    proxy.user = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos) return proxy;
    // The password runs to the closing ";", so it may hold ";" itself.
    std::string password = text.substr(second + 1);
    if (!password.empty() && password.back() == ';') password.pop_back();
    proxy.password = password;
    return proxy;
}

ChannelSettings SettingsFromRow(const InitRow& row, const std::string& moduleFolder) {
    ChannelSettings settings;
    settings.url = BankUrl(row);
    settings.proxy = ParseProxy(Value(row, "PROXY"));
    settings.machineInfo = Value(row, "PINPWD");
    settings.connectTimeoutMs = TimeoutSetting(row, kConnectTimeoutKey, kDefaultConnectTimeoutMs);
    settings.exchangeTimeoutMs = TimeoutSetting(row, kExchangeTimeoutKey, kDefaultExchangeTimeoutMs);
    settings.cryptoMode = CryptoModeSetting(row);
    settings.bankCaFile = SysDataFolder(row, moduleFolder) + "BankCA.pem";
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing a
    // filesystem exception. Only the file's presence is checked here, not its content.
    if (!std::filesystem::is_regular_file(settings.bankCaFile, ec)) {
        throw Failure(code::kBankCaMissing, {settings.bankCaFile});
    }
    return settings;
}

}  // namespace safecom
