// The entry points of libSafeCom. No exception leaves them: every failure
// becomes the error text of the caller's buffer.

#include "components/safecom/safecom_api.h"

#include "components/common/call_convention.h"
#include "components/safecom/channel.h"
#include "components/safecom/channel_failure.h"
#include "components/safecom/client_signature.h"
#include "components/safecom/thread_context.h"
#include "platform/export.h"
#include "platform/module_path.h"
#include "platform/thread_info.h"

#include <atomic>
#include <new>
#include <string>

namespace {

std::atomic<std::int32_t> gCspCode{0};

// An action code travels in a header: letters, digits and "_-." only.
bool IsActionCode(const char* action) {
    // Null and empty are refused first, so the loop below has at least one character to judge.
    if (action == nullptr || *action == '\0') return false;
    for (const char* p = action; *p != '\0'; ++p) {
        const char c = *p;
        // Plain ranges keep the answer independent of the locale. Spaces, line breaks and the
        // bytes of non-ASCII letters fall outside them, so a code cannot break its header line:
        // "QNSYNFIL" passes, "QN SYN" is refused at the space.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Runs an entry point's body and turns the outcome into a boolean: true when the body reached its
// end, false after an exception, with the text in errorBuffer. On success the buffer is not
// written here. Callers bind these functions through a C interface, so an exception must end here
// and not unwind into them.
template <typename Body>
bool Guarded(char* errorBuffer, Body body) {
    try {
        body();
        return true;
    } catch (const safecom::Failure& failure) {
        component::WriteErrorText(errorBuffer, failure.Text());
    } catch (const std::bad_alloc&) {
        component::WriteErrorText(errorBuffer, safecom::Failure(safecom::code::kInternal, {"out of memory"}).Text());
    } catch (...) {
        component::WriteErrorText(errorBuffer, safecom::code::kInternal);
    }
    return false;
}

}  // namespace

extern "C" {

QN_EXPORT bool SafeComInitCom(const char* initRowXml, char* errorBuffer) {
    return Guarded(errorBuffer, [&] {
        if (initRowXml == nullptr) throw safecom::Failure(safecom::code::kBadArgument, {"init row"});
        // The function's own address identifies this library, so the folder is looked up for the
        // module and not for the host program.
        const std::string moduleFolder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&SafeComInitCom));
        safecom::Channel::Start(safecom::SettingsFromRow(safecom::ReadInitRow(initRowXml), moduleFolder));
    });
}

QN_EXPORT bool SafeComInitThread(std::uint32_t threadId, char* errorBuffer) {
    return Guarded(errorBuffer, [&] {
        // Contexts belong to the calling thread; another thread's id is a mistake.
        if (threadId != platform::CurrentThreadId()) {
            throw safecom::Failure(safecom::code::kBadArgument, {"thread id"});
        }
        // Each successful call adds one count and needs its own SafeComUnInitThread on the same
        // thread.
        safecom::ThreadContext::Acquire();
    });
}

// True even when the thread holds no context, because Release then does nothing.
QN_EXPORT bool SafeComUnInitThread() {
    safecom::ThreadContext::Release();
    return true;
}

QN_EXPORT void SafeComFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

QN_EXPORT bool SafeComSend(const char* action, const char* text, std::int32_t mode, char** buffer,
                           std::uint32_t* length, char* errorBuffer) {
    // Both outputs are cleared before the checks, each on its own, so a call the checks refuse
    // leaves null and 0 in whichever output was supplied.
    if (buffer != nullptr) *buffer = nullptr;
    if (length != nullptr) *length = 0;
    return Guarded(errorBuffer, [&] {
        if (buffer == nullptr || length == nullptr) throw safecom::Failure(safecom::code::kBadArgument, {"reply"});
        if (!IsActionCode(action)) throw safecom::Failure(safecom::code::kBadArgument, {"action"});
        if (text == nullptr) throw safecom::Failure(safecom::code::kBadArgument, {"text"});
        if (mode != safecom::kMessageMode) throw safecom::Failure(safecom::code::kBadArgument, {"mode"});
        // The hand-out comes last, once the send has returned a reply; the caller gives the buffer
        // back through SafeComFreeBuffer.
        component::HandOut(safecom::Channel::Send(action, text), buffer, length);
    });
}

QN_EXPORT bool SafeComReserved6() { return false; }
QN_EXPORT bool SafeComReserved7() { return false; }
QN_EXPORT bool SafeComReserved9() { return false; }
QN_EXPORT bool SafeComReserved10() { return false; }
QN_EXPORT bool SafeComReserved11() { return false; }
QN_EXPORT bool SafeComReserved15() { return false; }

QN_EXPORT void SafeComGetTime(std::int64_t* time) {
    if (time != nullptr) *time = safecom::Channel::BankTime();
}

QN_EXPORT bool SafeComSetCertIndex(const char* index, std::uint32_t length) {
    // Null is accepted only with length 0, which stands for an empty index.
    if (index == nullptr && length != 0) return false;
    try {
        // Pointer and length together keep zeros inside the index; the empty case does not pass a
        // null pointer to std::string.
        safecom::ClientSignature::SetIndex(length == 0 ? std::string() : std::string(index, length));
        return true;
    } catch (...) {
        return false;
    }
}

QN_EXPORT bool SafeComGetCryptoMode(std::int32_t* mode) {
    if (mode == nullptr) return false;
    *mode = safecom::Channel::CryptoMode();
    return true;
}

QN_EXPORT bool SafeComSetCsp(std::int32_t code) {
    gCspCode.store(code);
    return true;
}

}  // extern "C"

#include "platform/ordinal_table_define.inc"
