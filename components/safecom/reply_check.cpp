/*
 * Converts the reply's bytes to UTF-8 text and proves by a trial parse that the text is a message.
 */
#include "components/safecom/reply_check.h"

#include "components/safecom/channel_failure.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "platform/text_codec.h"

namespace safecom {

std::string ReplyAsMessage(const std::string& gbkBody) {
    std::string text;
    if (!platform::ConvertText(gbkBody, "GBK", "UTF-8", text, platform::InvalidInput::Fail)) {
        throw Failure(code::kNotAMessage);
    }
    try {
        // The parsed object serves only this check; the caller gets the converted text and parses
        // it again.
        const ebank::EBStream message(text);
        if (message.GetName() != "stream") throw Failure(code::kNotAMessage);
    } catch (const ebank::TException&) {
        throw Failure(code::kNotAMessage);
    }
    return text;
}

}  // namespace safecom
