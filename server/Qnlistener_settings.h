#pragma once
// What the listener's connection threads read of the settings: a copy that
// LoadConfig publishes from gSysCfgRow, gEnableWhiteList and gWhiteList. The
// windows change those shared objects while requests run (the sign-on window
// stores the last user name); the connection threads never read them.

#include <memory>
#include <string>
#include <vector>

struct ListenerSettings {
    int version = 0;  // "Version" as a decimal number, 0 when it is none
    bool enableWhiteList = false;
    std::vector<std::string> whiteList;  // the "ip" of every row, in order
};

// Copies the settings from the shared objects; call it on the thread that
// writes them.
void PublishListenerSettings();
// The last published copy; before any, whitelist off and version 0.
std::shared_ptr<const ListenerSettings> PublishedListenerSettings();
