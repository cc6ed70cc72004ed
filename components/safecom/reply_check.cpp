#include "components/safecom/reply_check.h"

#include "components/safecom/channel_failure.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "platform/text_codec.h"

#include <string>
#include <vector>

namespace safecom {

std::string ReplyAsMessage(const std::string& gbkBody) {
    std::string text;
    if (!platform::ConvertText(gbkBody, "GBK", "UTF-8", text, platform::InvalidInput::Fail)) {
        throw Failure(code::kNotAMessage);
    }
    try {
        // Read as the core reads a reply: a shape that loses a part is no failure.
        std::vector<std::string> dropped;
        const ebank::EBStream message = ebank::EBStream::ReadBankReply(text, dropped);
        if (message.GetName() != "stream") throw Failure(code::kNotAMessage);
    } catch (const ebank::TException&) {
        throw Failure(code::kNotAMessage);
    }
    return text;
}

}  // namespace safecom
