#pragma once
// The main program's settings: its own file "QNSYSCFG.XML" (listener, TLS
// files, IP whitelist, client version, bank servers, last login name) and the
// core's settings, read at start-up and after every confirmed change.

#include <cstdint>
#include <string>

#include "server/Qnlistener.h"

class TQnCom;

inline constexpr const char* kSettingsFileName = "QNSYSCFG.XML";

// What the loaded settings ask of the listener and the keep-alive timer.
struct LoadedSettings {
    int port = TQnListener::kDefaultPort;
    bool https = false;
    std::string keyFile;
    std::string crtFile;
    // HTTPS with a key or certificate file that does not exist: the window
    // warns "证书或私钥文件缺失，请检查设置！" and sets the listener up anyway.
    bool tlsFilesMissing = false;
    // HTTPS with a key file that its group or others may read: a log line,
    // and the window warns.
    bool tlsKeyReadableByOthers = false;
    // 0 switches the keep-alive query off.
    int keepAliveMinutes = 0;
    std::int64_t KeepAliveIntervalMs() const { return std::int64_t{keepAliveMinutes} * 60000; }
};

// Whether the file's group or others may read it; false for no file.
bool ReadableByOthers(const std::string& path);

// Reads the settings file into gSysCfgRow, gServerList and gWhiteList, the
// core's settings into gCoreConfigRow, sets gEnableWhiteList and the client
// version of the core client, and publishes what the listener reads. Failures
// pass on; nothing after the failing step is applied.
LoadedSettings LoadConfig(TQnCom& com);

// The listener port of a "ListionPort" text: 9876 unless it is a decimal
// number from 1 to 65535.
int ListenerPortOf(const std::string& text);

// Writes the whole settings file from gSysCfgRow, gServerList and gWhiteList;
// "ED10402 <path>" when it could not be written.
void SaveSettingsFile();
