#pragma once
// The secure channel of the process: its settings, the bank's time and the
// send of one message through the calling thread's context.

#include "components/safecom/channel_settings.h"

#include <cstdint>
#include <string>

namespace safecom {

class Channel {
public:
    // Takes the settings of a (re)started channel; later sends use them.
    static void Start(ChannelSettings settings);

    // Sends one message (UTF-8 text) and returns the bank's reply (UTF-8
    // text). Throws Failure.
    static std::string Send(const std::string& action, const std::string& text);

    // The bank's time from the last reply's Date header, else the local time.
    static std::int64_t BankTime();
    static int CryptoMode();
};

}  // namespace safecom
