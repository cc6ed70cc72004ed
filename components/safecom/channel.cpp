/*
 * Carries one message to the bank and back: Send takes the current settings and session token, has
 * the text converted to GBK and signed, posts it, then updates clock and session from the reply.
 * Start has to run first, since a send without settings throws kNotInitialised. Settings, bank
 * time and crypto mode are shared by all threads.
 */
#include "components/safecom/channel.h"

#include "components/safecom/bank_session.h"
#include "components/safecom/channel_failure.h"
#include "components/safecom/client_signature.h"
#include "components/safecom/http_exchange.h"
#include "components/safecom/reply_check.h"
#include "components/safecom/thread_context.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "platform/text_codec.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

namespace safecom {

namespace {

constexpr char kLogoutAction[] = "QNLOGOUT";

std::mutex gSettingsMutex;
// Replaced as a whole and never edited, so a send that has copied the pointer keeps consistent
// settings while Start puts in others.
std::shared_ptr<const ChannelSettings> gSettings;

// Written by every thread that gets a reply, read by any.
constexpr std::int64_t kNoBankTime = INT64_MIN;
std::atomic<std::int64_t> gBankTime{kNoBankTime};
std::atomic<int> gCryptoMode{0};

std::shared_ptr<const ChannelSettings> CurrentSettings() {
    std::lock_guard lock(gSettingsMutex);
    if (!gSettings) throw Failure(code::kNotInitialised);
    return gSettings;
}

bool HasGbkForm(const std::string& value) {
    std::string gbk;
    return platform::Utf8ToGbkExactly(value, gbk);
}

// The name of the first field whose value GBK cannot hold ("list/field" in a
// list), or "" when the text is no message.
std::string FieldWithoutGbkForm(const std::string& text) {
    try {
        const ebank::EBStream message(text);
        for (const auto& [name, field] : message.GetFields()) {
            if (!HasGbkForm(field.GetValue())) return name;
        }
        for (const auto& [listName, list] : message.GetLists()) {
            for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
                const ebank::Row& row = list.GetRowRefConst(i);
                for (auto field = row.FieldsBegin(); field != row.FieldsEnd(); ++field) {
                    if (!HasGbkForm(field->second.GetValue())) return listName + "/" + field->first;
                }
            }
        }
    } catch (const ebank::TException&) {
    }
    // Also reached when each value converts and the offending character lies elsewhere, such as in
    // a name; the caller then reports the action.
    return "";
}

HttpRequest BuildRequest(const std::string& action, const std::string& text, const ChannelSettings& settings,
                         const std::string& session) {
    HttpRequest request;
    // The bank gets exactly the text it was given or nothing: a character
    // replaced on the way would be carried out under a changed name.
    if (!platform::Utf8ToGbkExactly(text, request.body)) {
        // The name becomes part of the code string, not a detail, so Failure::Text keeps it on the
        // first line, as in "ET16119 list/field".
        const std::string field = FieldWithoutGbkForm(text);
        throw Failure(std::string(code::kNotInBankEncoding) + " " + (field.empty() ? action : field));
    }
    request.headers = {{"Content-Type", "text/xml; charset=GBK"}, {"X-Qn-Action", action}};
    if (!session.empty()) request.headers.emplace_back("X-Qn-Session", session);
    // The signature covers the GBK bytes that are sent, not the UTF-8 text. Without a client
    // certificate index Sign returns nothing and the request goes out unsigned.
    if (auto signature = ClientSignature::Sign(request.body, settings.machineInfo, BankSession::BankNow())) {
        request.headers.emplace_back("X-Qn-Cert", signature->certificate);
        request.headers.emplace_back("X-Qn-Nonce", signature->nonce);
        request.headers.emplace_back("X-Qn-Time", signature->time);
        request.headers.emplace_back("X-Qn-Sign", signature->signature);
    }
    return request;
}

}  // namespace

void Channel::Start(ChannelSettings settings) {
    // The mode and the machine information are read here because the move below empties settings.
    // An unusable client key does not stop the start; Sign reports it at the first send.
    gCryptoMode.store(settings.cryptoMode);
    ClientSignature::UseMachineInfo(settings.machineInfo);
    auto shared = std::make_shared<const ChannelSettings>(std::move(settings));
    std::lock_guard lock(gSettingsMutex);
    gSettings = std::move(shared);
}

std::string Channel::Send(const std::string& action, const std::string& text) {
    CURL* handle = ThreadContext::Handle();
    const auto settings = CurrentSettings();
    // Read once, so the token sent is also the one EndIf compares: a login finishing during this
    // exchange keeps its newer session.
    const std::string session = BankSession::Token();
    const HttpReply reply = PostToBank(handle, *settings, BuildRequest(action, text, *settings, session));

    // Done before the status checks, so a refused request still corrects the clock used for
    // signing the next one.
    if (reply.date) {
        gBankTime.store(*reply.date);
        BankSession::NoteBankDate(*reply.date);
    }
    if (reply.status == 401) {
        BankSession::EndIf(session);
        throw Failure(code::kSessionExpired, {session.empty() ? "no bank session" : "bank session expired"});
    }
    if (reply.status != 200) throw Failure(code::kHttpStatus, {std::to_string(reply.status)});

    // Comes before the session changes: if the body is rejected with an exception, neither a
    // logout nor a new token takes effect.
    std::string message = ReplyAsMessage(reply.body);
    if (action == kLogoutAction) {
        BankSession::EndIf(session);
    } else if (!reply.session.empty()) {
        BankSession::Start(reply.session);
    }
    return message;
}

std::int64_t Channel::BankTime() {
    // Loaded once, so the test and the answer concern the same value. The answer stands still
    // between replies, whereas BankSession::BankNow moves on with the local clock.
    const std::int64_t bankTime = gBankTime.load();
    return bankTime != kNoBankTime ? bankTime : static_cast<std::int64_t>(std::time(nullptr));
}

int Channel::CryptoMode() { return gCryptoMode.load(); }

}  // namespace safecom
