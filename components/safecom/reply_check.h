#pragma once
// The bank's reply bytes as the message text the caller parses.

#include <string>

namespace safecom {

// The GBK reply as UTF-8 text; throws Failure kNotAMessage for bytes that are
// not GBK or not a message (root "stream").
std::string ReplyAsMessage(const std::string& gbkBody);

}  // namespace safecom
