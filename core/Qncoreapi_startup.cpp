// The start-up and take-down that the library's entry runs at load and unload.

#include "core/Qncoreapi.h"

#include "core/Cfcaekavrointf.h"
#include "core/Qninit.h"
#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Errorintf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"

namespace {

constexpr char kSuccess[] = "AAAAAAA";
constexpr std::uint8_t kPlainText = 0;

constexpr char kUnInitReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
    "<stream><status>AAAAAAA</status><statusText>OK</statusText></stream>";

bool Usable(char** reply, int* replyLen) { return reply != nullptr && replyLen != nullptr && *reply == nullptr; }

void HandOut(const std::string& text, char** reply, int* replyLen) {
    *reply = NewReplyBuffer(text);
    *replyLen = static_cast<int>(text.size());
}

// The text of a code that a failed start-up reports; "" while the error
// component cannot give one.
std::string FailureText(const std::string& code) {
    if (gErrorIntf == nullptr || !gErrorIntf->CanLookUp()) return std::string();
    try {
        return gErrorIntf->GetText(code, kPlainText);
    } catch (...) {
        return std::string();
    }
}

std::string FirstItem(const ebank::TException& failure) {
    const ebank::StringVector items = failure.GetErrors();
    return items.empty() ? std::string(kUnexpectedCallFailure) : items.front();
}

}  // namespace

bool QnInit(char** reply, int* replyLen) {
    const bool usable = Usable(reply, replyLen);
    std::string code;
    std::string message;
    bool ok = true;
    try {
        if (!usable) throw ebank::TException("ED11801");
        CInit init;
        if (init.LoadAll(code, message, ok)) {
            code = kSuccess;
            if (gErrorIntf == nullptr) throw ebank::TException("CF23001");
            message = gErrorIntf->GetErrorText(code, kPlainText);
        }
    } catch (const ebank::TException& failure) {
        code = FirstItem(failure);
        message = FailureText(code);
        ok = false;
    } catch (...) {
        code = kUnexpectedCallFailure;
        message.clear();
        ok = false;
    }
    if (!usable) return ok;
    RecordStartup(ok, code);
    try {
        ebank::EBStream status;
        status.SetField("status", ebank::CodeOf(code));
        status.SetField("statusText", message);
        HandOut(status.ToString(), reply, replyLen);
    } catch (...) {
        // No reply then; the outcome is kept all the same.
    }
    return ok;
}

bool QnUnInit(char** reply, int* replyLen) {
    const bool usable = Usable(reply, replyLen);
    try {
        if (!usable) {
            LogA2("QnUnInit parameter invalid.");
            throw ebank::TException("ED11901");
        }
        // No worker may still run on a component about to go.
        ReleaseThreadManager();
        CInit init;
        std::string code;
        std::string message;
        bool ok = true;
        init.UnloadAll(code, message, ok);
        // The token library stays started and mapped; only its wrapper goes
        // with the core, so that no load leaves it behind.
        delete gCFCAEkavroIntf;
        gCFCAEkavroIntf = nullptr;
    } catch (const ebank::TException& failure) {
        LogA2(failure.Message("\r\n", false));
    } catch (...) {
        LogA2(kUnexpectedCallFailure);
    }
    LogA2(kUnInitReply);
    if (usable) {
        try {
            HandOut(kUnInitReply, reply, replyLen);
        } catch (...) {
        }
    }
    return true;
}
