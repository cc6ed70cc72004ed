/*
 * Turns the core's C-style calls into C++ ones: strings go in as C strings, and failures come out
 * as exceptions built from the error buffer. Init must succeed before any entry is used, which
 * RequireBound checks at the start of each call. Calls without a reply run through RunChecked, and
 * those with one through FetchReply, which also returns the core's buffer.
 */
#include "server/Qncoreintf.h"

#include "ebank/exception.h"
#include "ebank/string_vector.h"
#include "intf/Componentcall.h"

namespace {

// The core writes "Bool" results as 32-bit values; only the low byte counts.
bool Succeeded(int result) { return (result & 0xff) != 0; }

// The failure the core wrote into the error buffer. A failure that names no
// code still reaches the caller as one.
[[noreturn]] void ThrowCoreFailure(const char* errorBuffer) {
    // The buffer is split at line breaks into the exception's items; an empty one yields the
    // single item "ED10007".
    ebank::StringVector items(componentcall::ErrorText(errorBuffer), "\r\n", true);
    if (items.empty()) items.push_back("ED10007");
    throw ebank::TException(items);
}

template <typename Call>
void RunChecked(Call&& call) {
    char errorBuffer[componentcall::kErrorBufferSize] = {};
    // Only the low byte decides: 0x100 counts as failure, 0x101 as success. The zero-filled buffer
    // reads as empty text when the core fails without writing a message.
    if (!Succeeded(call(errorBuffer))) ThrowCoreFailure(errorBuffer);
}

}  // namespace

QnCoreIntf::QnCoreIntf(platform::ModuleHandle module) : module_(module) {}

// The module stays loaded; whoever loaded it frees it, after this object has made its last call.
QnCoreIntf::~QnCoreIntf() = default;

void QnCoreIntf::Init() {
    if (bound_) return;
    if (module_ == nullptr) throw ebank::TException("ED11001");
    // The argument order is the ordinal order, from login_ at 1 to getbNeed_ at 9. Swapping two
    // would tie a pointer to the wrong entry.
    if (!componentcall::BindInOrder(module_, login_, logout_, trans_, freeBuffer_, initCom_, releaseCom_, getConfig_,
                                    setConfig_, getbNeed_)) {
        throw ebank::TException("ED11002");
    }
    // Set last, so after a failed bind RequireBound keeps refusing calls and Init can be repeated.
    bound_ = true;
}

void QnCoreIntf::RequireBound() const {
    if (!bound_) throw ebank::TException("ED11001");
}

template <typename Call>
std::string QnCoreIntf::FetchReply(Call&& call) const {
    char* buffer = nullptr;
    int length = 0;
    char errorBuffer[componentcall::kErrorBufferSize] = {};
    // The guard below is built before the result is examined, so the buffer returns to the core on
    // success, on failure and when an exception is thrown. It must go back through the core's own
    // function, not through free or delete.
    const bool ok = Succeeded(call(&buffer, &length, errorBuffer));
    struct Release {
        QnFreeBufferProc free;
        char* buffer;
        ~Release() {
            if (buffer != nullptr) free(buffer);
        }
    } release{freeBuffer_, buffer};
    if (!ok) ThrowCoreFailure(errorBuffer);
    // A success without a usable buffer is no reply at all.
    if (buffer == nullptr || length < 0) throw ebank::TException("ED10007");
    // Copied by length, so no terminator is needed and zero bytes inside survive. Length 0 with a
    // buffer is a valid empty reply.
    return std::string(buffer, static_cast<std::size_t>(length));
}

void QnCoreIntf::Login(const std::string& version, const std::string& userName, const std::string& password,
                       const std::string& computerId, const std::string& customerNo, const std::string& customerId,
                       const std::string& fileCert, const std::string& loginMode) const {
    RequireBound();
    RunChecked([&](char* errorBuffer) {
        return login_(version.c_str(), userName.c_str(), password.c_str(), computerId.c_str(), customerNo.c_str(),
                      customerId.c_str(), fileCert.c_str(), loginMode.c_str(), errorBuffer);
    });
}

void QnCoreIntf::Logout(const std::string& userName) const {
    RequireBound();
    RunChecked([&](char* errorBuffer) { return logout_(userName.c_str(), errorBuffer); });
}

std::string QnCoreIntf::Trans(const std::string& request) const {
    RequireBound();
    return FetchReply([&](char** buffer, int* length, char* errorBuffer) {
        return trans_(request.c_str(), buffer, length, errorBuffer);
    });
}

void QnCoreIntf::InitCom(const std::string& machineInfo) const {
    RequireBound();
    RunChecked([&](char* errorBuffer) { return initCom_(machineInfo.c_str(), errorBuffer); });
}

void QnCoreIntf::ReleaseCom() const {
    RequireBound();
    // This entry reports no result, so "ED11001" is the one failure raised here.
    releaseCom_();
}

std::string QnCoreIntf::GetConfig() const {
    RequireBound();
    return FetchReply(
        [&](char** buffer, int* length, char* errorBuffer) { return getConfig_(buffer, length, errorBuffer); });
}

void QnCoreIntf::SetConfig(const std::string& config) const {
    RequireBound();
    RunChecked([&](char* errorBuffer) { return setConfig_(config.c_str(), errorBuffer); });
}

bool QnCoreIntf::GetbNeed() const {
    RequireBound();
    // A zero low byte is the answer "no", not a failure, so it does not throw.
    return Succeeded(getbNeed_());
}
