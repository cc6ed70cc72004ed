#include "core/Qncoreapi.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/Qnconfig.h"
#include "core/Qncoreapi_channel.h"
#include "core/Qnlogin.h"
#include "core/Qntrans.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"

bool gLoginBusy = false;

namespace {

// Written once by the start-up, before any export can be called.
std::atomic<bool> gStartupFailed{false};
char gStartupCode[ebank::kCodeLength + 1] = {};

// Runs an export's body; whatever it throws becomes the call's failure.
template <typename Body>
int Guarded(char* errBuf, Body&& body) noexcept {
    // This function is noexcept, so an exception escaping one of the handlers would end the
    // process. errBuf may be null in them, because a null errBuf is itself one of the refusals
    // thrown by the bodies.
    try {
        return body();
    } catch (const ebank::TException& failure) {
        return FailCallWith(errBuf, failure, kUnexpectedCallFailure);
    } catch (...) {
        return FailUnexpectedly(errBuf, kUnexpectedCallFailure);
    }
}

// After a failed start-up the wrappers the calls need may be missing: every
// call fails with the start-up's code instead.
bool RefusedByStartup(char* errBuf) {
    std::string code;
    if (!StartupFailure(code)) return false;
    FailCall(errBuf, code);
    return true;
}

[[noreturn]] void RefuseArguments(const char* logText, const char* code) {
    LogA2(logText);
    throw ebank::TException(code);
}

[[noreturn]] void RefuseDuringLogin(const char* logText, const char* code) {
    // QnTrans passes null here, so its refusal adds no log line of its own.
    if (logText != nullptr) LogA2(logText);
    throw ebank::TException(code);
}

// Clears the login flag when the login ends, however it ends.
class LoginGateHold {
public:
    // Create one only after EnterLoginGate returned true; in a refused login it would clear the
    // flag of the login still running.
    LoginGateHold() = default;
    ~LoginGateHold() { LeaveLoginGate(); }
    LoginGateHold(const LoginGateHold&) = delete;
    LoginGateHold& operator=(const LoginGateHold&) = delete;
};

}  // namespace

void RecordStartup(bool ok, const std::string& code) {
    std::memset(gStartupCode, 0, sizeof gStartupCode);
    std::memcpy(gStartupCode, code.data(), code.size() < ebank::kCodeLength ? code.size() : ebank::kCodeLength);
    // A failure without a code of its own still refuses the calls with one.
    if (!ok && gStartupCode[0] == '\0') std::memcpy(gStartupCode, kUnexpectedCallFailure, ebank::kCodeLength);
    gStartupFailed.store(!ok, std::memory_order_release);
}

bool StartupFailure(std::string& code) {
    if (!gStartupFailed.load(std::memory_order_acquire)) return false;
    code = gStartupCode;
    return true;
}

bool EnterLoginGate() {
    std::lock_guard<ebank::TLocker> hold(gLoginLocker);
    // Test and set share one lock, so two logins cannot both get in; the second is refused rather
    // than made to wait.
    if (gLoginBusy) return false;
    gLoginBusy = true;
    return true;
}

void LeaveLoginGate() {
    std::lock_guard<ebank::TLocker> hold(gLoginLocker);
    gLoginBusy = false;
}

bool LoginRunning() {
    std::lock_guard<ebank::TLocker> hold(gLoginLocker);
    // The answer holds for the moment of the call only, as the lock is released on return.
    return gLoginBusy;
}

extern "C" {

QN_EXPORT int QnLogin(const char* version, const char* userName, const char* passWord, const char* computerId,
                      const char* cstNo, const char* cstId, const char* fileCert, const char* loginMode,
                      char* errBuf) {
    // Admission is a step of its own: 1 means this call set the flag and must clear it, 0 means
    // the error text is already written.
    const int admitted = Guarded(errBuf, [&] {
        if (RefusedByStartup(errBuf)) return 0;
        // A refused login does not look at its arguments.
        if (!EnterLoginGate()) return FailCall(errBuf, "ED12001");
        return 1;
    });
    if (admitted != 1) return 0;
    // Declared outside the second Guarded, so the flag is cleared only after a failure's text has
    // been written.
    const LoginGateHold gate;
    return Guarded(errBuf, [&] {
        for (const char* argument : {version, userName, passWord, computerId, cstNo, cstId, fileCert, loginMode}) {
            if (argument == nullptr) RefuseArguments("QnLogin入口参数无效", "ED11101");
        }
        // Checked apart from the loop because errBuf is a plain char*, and the braced list needs
        // one common type.
        if (errBuf == nullptr) RefuseArguments("QnLogin入口参数无效", "ED11101");
        RunLogin(TLoginArguments{version, userName, passWord, computerId, cstNo, cstId, fileCert, loginMode});
        return 1;
    });
}

QN_EXPORT int QnLogout(const char* userName, char* errBuf) {
    return Guarded(errBuf, [&] {
        if (RefusedByStartup(errBuf)) return 0;
        if (userName == nullptr || errBuf == nullptr) RefuseArguments("QnLogout入口参数无效.", "ED11201");
        if (LoginRunning()) RefuseDuringLogin("非登录状态不需要注销.", "ED11202");
        RunLogout(userName);
        return 1;
    });
}

QN_EXPORT int QnTrans(const char* request, char** reply, int* replyLen, char* errBuf) {
    return Guarded(errBuf, [&] {
        if (RefusedByStartup(errBuf)) return 0;
        // The caller's pointers are checked before anything is written through them.
        if (request == nullptr || reply == nullptr || replyLen == nullptr || *reply != nullptr || errBuf == nullptr) {
            RefuseArguments("QnTrans入口参数无效.", "ED11301");
        }
        if (LoginRunning()) RefuseDuringLogin(nullptr, "ED12002");
        return DispatchToWorker(request, reply, replyLen, errBuf);
    });
}

QN_EXPORT void QnFreeBuffer(char* buffer) { FreeReplyBuffer(buffer); }

// StartBankChannel is noexcept and checks the start-up's outcome itself, so neither Guarded nor
// RefusedByStartup is needed here.
QN_EXPORT int QnInitCom(const char* machineInfo, char* errBuf) {
    // Every failure text of its own, a failed start-up's too, ends with "ED11103".
    return StartBankChannel(machineInfo, errBuf);
}

QN_EXPORT void QnReleaseCom() { ReleaseBankChannel(); }

QN_EXPORT int QnGetConfig(char** reply, int* replyLen, char* errBuf) {
    return Guarded(errBuf, [&] {
        if (RefusedByStartup(errBuf)) return 0;
        // The order matters: reply is tested before *reply is read. A non-null *reply is refused
        // because the assignment below would overwrite the caller's pointer.
        if (reply == nullptr || replyLen == nullptr || *reply != nullptr || errBuf == nullptr) {
            RefuseArguments("QnGetConfig入口参数无效", "ED11501");
        }
        ebank::EBStream settings;
        GetConfigItems(settings);
        // The outputs are written only after the text is built and logged, so a failure up to
        // there leaves *reply null.
        const std::string text = settings.ToString();
        LogA2(text);
        *reply = NewReplyBuffer(text);
        *replyLen = static_cast<int>(text.size());
        return 1;
    });
}

QN_EXPORT int QnSetConfig(const char* request, char* errBuf) {
    return Guarded(errBuf, [&] {
        if (RefusedByStartup(errBuf)) return 0;
        // Must come before the logging, which reads the request.
        if (request == nullptr || errBuf == nullptr) RefuseArguments("QnSetConfig入口参数无效", "ED11401");
        LogA2("QnSetConfig 收到请求报文--");
        LogA2(request);
        if (LoginRunning()) RefuseDuringLogin("当前登录状态不能做系统设置", "ED11402");
        ebank::EBStream settings;
        // Covers the parse alone, so failures of ApplyConfig keep their own codes, such as
        // "ED11404" for a refused key.
        try {
            settings = ebank::EBStream(std::string(request));
        } catch (...) {
            // Whatever stopped the parse, the request was no message.
            throw ebank::TException("ED11403");
        }
        ApplyConfig(settings);
        return 1;
    });
}

QN_EXPORT int QnGetbNeed() {
    try {
        std::string code;
        if (StartupFailure(code)) return 0;
        // Without an error buffer, a failed start-up or a store that throws gives the same 0 as
        // "no"; only the exact text "1" gives 1.
        return ConfigStore().GetValue("NEEDUPDATE") == "1" ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
