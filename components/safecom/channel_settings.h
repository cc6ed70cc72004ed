#pragma once
// What the channel needs from the init row that the core hands to
// SafeComInitCom, checked once so that every send can rely on it.

#include <map>
#include <string>

namespace safecom {

using InitRow = std::map<std::string, std::string>;

struct ProxySettings {
    std::string hostPort;  // empty: no proxy
    std::string user;      // empty: no authentication
    std::string password;
};

struct ChannelSettings {
    std::string url;  // https:// + HOST0 + HOSTCMD
    ProxySettings proxy;
    std::string machineInfo;  // PINPWD: the key of the cloud certificate
    std::string bankCaFile;   // <SysData>/BankCA.pem
    long connectTimeoutMs = 0;
    long exchangeTimeoutMs = 0;
    int cryptoMode = 0;
};

// Keys of the installation's settings that the init row carries
// (section APPLICATION.COMM of the system configuration).
inline constexpr const char kConnectTimeoutKey[] = "ConnectTimeoutMs";
inline constexpr const char kExchangeTimeoutKey[] = "ExchangeTimeoutMs";
inline constexpr const char kCryptoModeKey[] = "CryptoMode";
inline constexpr long kDefaultConnectTimeoutMs = 10000;
inline constexpr long kDefaultExchangeTimeoutMs = 60000;

// The field values of the init row's XML; throws Failure kInitRowUnreadable.
InitRow ReadInitRow(const std::string& xml);

// Builds the settings; moduleFolder (ending with "/") is where the installation
// is looked for when ROOTDIR names no folder. Throws Failure for a missing or
// malformed setting and for a missing bank CA.
ChannelSettings SettingsFromRow(const InitRow& row, const std::string& moduleFolder);

// "ip:port;user;password;" or "NONE" (or empty) for none.
ProxySettings ParseProxy(const std::string& text);

}  // namespace safecom
