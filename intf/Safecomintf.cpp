/*
 * Wraps the channel library's numbered entry points as methods; where an entry reports failure,
 * its error text is thrown as an exception. The constructor resolves the build's entries first and
 * then reads the language, so the configuration store's wrapper must already exist. Messages go
 * through Send, which SendStream uses after writing the request as text and before parsing the
 * reply. Threads may share the object: the server time sits behind a mutex and the crypto mode is
 * atomic.
 */
#include "intf/Safecomintf.h"

#include "ebank/exception.h"
#include "ebank/string_vector.h"
#include "intf/Componentcall.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr char kMissingOrdinal[] = "ET16024";
constexpr char kTraditionalChinese[] = "Traditional Chinese";
constexpr unsigned char kOutgoing = 0;
constexpr unsigned char kReply = 1;

using ErrorBuffer = std::array<char, componentcall::kErrorBufferSize>;

// Proc is deduced from the field passed in, so the field's declared type fixes the signature its
// ordinal is called with.
template <typename Proc>
void Bind(platform::ModuleHandle module, unsigned ordinal, Proc& proc) {
    proc = componentcall::BindOrdinal<Proc>(module, ordinal);
    if (proc == nullptr) throw ebank::TException(kMissingOrdinal);
}

// The deliverable's other wrappers, or their binding codes when they were never made.
const PubInfoIntf& Store() {
    if (gPubInfoIntf == nullptr) throw ebank::TException("CF15001");
    return *gPubInfoIntf;
}

const TranslateIntf& Translator() {
    if (gTranslateIntf == nullptr) throw ebank::TIOException("CF19001", "");
    return *gTranslateIntf;
}

}  // namespace

SafeComIntf::SafeComIntf(platform::ModuleHandle module) : module_(module) {
    Bind(module_, 1, initCom_);
    Bind(module_, 2, initThread_);
    Bind(module_, 3, unInitThread_);
    Bind(module_, 4, freeBuffer_);
    Bind(module_, 5, send_);
    Bind(module_, 6, reserved6_);
    Bind(module_, 7, reserved7_);
    Bind(module_, 8, getTime_);
    Bind(module_, 9, reserved9_);
    Bind(module_, 10, reserved10_);
    Bind(module_, 11, reserved11_);
    Bind(module_, 12, setCertIndex_);
#ifdef QN_MAIN_PROGRAM
    Bind(module_, 13, getCryptoMode_);
    Bind(module_, 14, setCsp_);
    Bind(module_, 15, reserved15_);
#endif
    // Read once, here: a language changed in the store later does not reach this object.
    language_ = Store().GetIniValue("SYSCONFIG_DATA", "APPLICATION.LANG", "Language");
}

SafeComIntf::~SafeComIntf() { module_ = nullptr; }

void SafeComIntf::ThrowChannelFailure(const char* errorText) const {
    throw ebank::TException(ebank::StringVector(componentcall::ErrorText(errorText), "\r\n", true));
}

void SafeComIntf::InitCom(const ebank::Row& row) {
    // Zero-filled, so the text is empty rather than garbage if the entry fails without writing
    // one.
    ErrorBuffer error{};
    if (!initCom_(row.ToString().c_str(), error.data())) ThrowChannelFailure(error.data());
}

void SafeComIntf::InitThread(std::uint32_t threadId) {
    ErrorBuffer error{};
    if (!initThread_(threadId, error.data())) ThrowChannelFailure(error.data());
    std::int64_t time = 0;
    getTime_(&time);
    {
        // The channel is asked before the lock is taken, so ServerTime callers wait only for the
        // assignment.
        std::lock_guard lock(serverTimeMutex_);
        serverTime_.SetTime(time);
    }
#ifdef QN_MAIN_PROGRAM
    std::int32_t mode = 0;
    getCryptoMode_(&mode);
    cryptoMode_.store(mode);
#endif
}

void SafeComIntf::UnInitThread() { unInitThread_(); }

std::string SafeComIntf::Send(const std::string& action, const std::string& text, std::int32_t mode) {
    ErrorBuffer error{};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    // One test decides both conversions, so request and reply are either both converted or both
    // passed through unchanged.
    const bool traditional = language_ == kTraditionalChinese;
    const std::string outgoing = traditional ? Translator().Convert(text, kOutgoing) : text;
    if (!send_(action.c_str(), outgoing.c_str(), mode, &buffer, &length, error.data())) {
        ThrowChannelFailure(error.data());
    }
    // Copied by length, so zero bytes inside the reply survive, and copied before the buffer goes
    // back to the library. A null buffer gives an empty reply.
    std::string reply = buffer != nullptr ? std::string(buffer, length) : std::string();
    freeBuffer_(buffer);
    return traditional ? Translator().Convert(reply, kReply) : reply;
}

ebank::EBStream SafeComIntf::SendStream(const std::string& action, ebank::EBStream& request) {
    request.SetEncoding("GBK");
    std::vector<std::string> dropped;
    ebank::EBStream reply = ebank::EBStream::ReadBankReply(Send(action, request.ToString(), safecom::kMessageMode), dropped);
    // The bank has acted: its reply is kept, and what could not be read is told.
    for (const std::string& part : dropped) LogA2("银行应答中未能读取的部分 " + action + ": " + part);
    return reply;
}

// Returns a copy made under the lock; until an InitThread has succeeded it is the
// default-constructed time.
ebank::TSysDateTime SafeComIntf::ServerTime() const {
    std::lock_guard lock(serverTimeMutex_);
    return serverTime_;
}

#ifdef QN_MAIN_PROGRAM
// For a 5-byte index, a length of 9 passes 5 and a length of 3 passes 3.
void SafeComIntf::SetCertIndex(const std::string& index, std::uint32_t length) {
    // The length is the caller's; it never reaches past the text.
    setCertIndex_(index.data(), length < index.size() ? length : static_cast<std::uint32_t>(index.size()));
}

int SafeComIntf::GetCryptoMode() {
    std::int32_t mode = 0;
    getCryptoMode_(&mode);
    cryptoMode_.store(mode);
    return mode;
}

void SafeComIntf::SetCsp(int code) { setCsp_(code); }
#endif
