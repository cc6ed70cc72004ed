#pragma once
// The core library's interface: its nine exports (ordinals 1 to 9 in
// core/ordinals.inc), the login gate, and the start-up and take-down that the
// library's entry runs when it is loaded and unloaded.
//
// Every export that can fail takes a caller-owned error buffer of 256 bytes as
// its last argument; on failure it holds the error items joined by "\r\n",
// cut to 255 bytes and a zero byte. "Bool" results are 1 or 0. Reply buffers
// are handed back to QnFreeBuffer. No exception ever leaves an export.

#include <string>

#include "platform/export.h"

extern "C" {
QN_EXPORT int QnLogin(const char* version, const char* userName, const char* passWord, const char* computerId,
                      const char* cstNo, const char* cstId, const char* fileCert, const char* loginMode,
                      char* errBuf);
QN_EXPORT int QnLogout(const char* userName, char* errBuf);
QN_EXPORT int QnTrans(const char* request, char** reply, int* replyLen, char* errBuf);
QN_EXPORT void QnFreeBuffer(char* buffer);
QN_EXPORT int QnInitCom(const char* machineInfo, char* errBuf);
QN_EXPORT void QnReleaseCom();
QN_EXPORT int QnGetConfig(char** reply, int* replyLen, char* errBuf);
QN_EXPORT int QnSetConfig(const char* request, char* errBuf);
QN_EXPORT int QnGetbNeed();
}

// How a caller binds them by ordinal.
using QnLoginProc = decltype(&QnLogin);
using QnLogoutProc = decltype(&QnLogout);
using QnTransProc = decltype(&QnTrans);
using QnFreeBufferProc = decltype(&QnFreeBuffer);
using QnInitComProc = decltype(&QnInitCom);
using QnReleaseComProc = decltype(&QnReleaseCom);
using QnGetConfigProc = decltype(&QnGetConfig);
using QnSetConfigProc = decltype(&QnSetConfig);
using QnGetbNeedProc = decltype(&QnGetbNeed);

// The start-up: the nine loaders of CInit. `reply` must point to a null
// pointer; it receives a status reply ("status" the first seven characters of
// the result code, "statusText" its text) for QnFreeBuffer. True when every
// loader succeeded. The outcome is kept for the exports (StartupFailure).
bool QnInit(char** reply, int* replyLen);
// The take-down: ends the worker pool, then destroys the component wrappers.
// Always true with the fixed "AAAAAAA"/"OK" reply.
bool QnUnInit(char** reply, int* replyLen);

// The outcome of the start-up as the exports see it: after a failed start-up
// every export fails with its code. Nothing is recorded until QnInit ran.
void RecordStartup(bool ok, const std::string& code);
// True with the start-up's code when the start-up failed.
bool StartupFailure(std::string& code);

// The login gate. True while a QnLogin runs; every reading and change of the
// flag happens under gLoginLocker.
extern bool gLoginBusy;
// Sets the flag unless it is set; false when another login runs.
bool EnterLoginGate();
void LeaveLoginGate();
bool LoginRunning();

// A failure that is not the core's own (no TException).
inline constexpr const char* kUnexpectedCallFailure = "ED11601";
