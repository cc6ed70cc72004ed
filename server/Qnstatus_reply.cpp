/*
 * Builds status replies and looks up their texts; the two functions are independent, so a caller
 * passes the text from StatusTextOf on to StatusReplyText itself.
 */
#include "server/Qnstatus_reply.h"

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Errorintf.h"
#include "intf/Qnutil_globals.h"

std::string StatusReplyText(const std::string& status, const std::string& statusText) {
    ebank::EBStream reply;
    reply.SetEncoding("GB2312");
    reply.SetField("status", ebank::CodeOf(status));
    reply.SetField("statusText", statusText);
    return reply.ToString();
}

std::string StatusTextOf(const std::string& errorItem) {
    if (gErrorIntf == nullptr) return errorItem;
    try {
        // A TException from the lookup must not cost the caller its reply.
        return gErrorIntf->GetErrorText(errorItem, 0);
    } catch (const ebank::TException&) {
        return errorItem;
    }
}
