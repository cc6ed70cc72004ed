#pragma once
// The nine entry points of libQnCore as the main program binds them, by
// ordinal. "Bool" results are 32-bit; callers test the low byte. Every call
// that can fail takes a 256-byte, zero-filled error buffer last.

namespace qncore {

inline constexpr unsigned kOrdinalQnLogin = 1;
inline constexpr unsigned kOrdinalQnLogout = 2;
inline constexpr unsigned kOrdinalQnTrans = 3;
inline constexpr unsigned kOrdinalQnFreeBuffer = 4;
inline constexpr unsigned kOrdinalQnInitCom = 5;
inline constexpr unsigned kOrdinalQnReleaseCom = 6;
inline constexpr unsigned kOrdinalQnGetConfig = 7;
inline constexpr unsigned kOrdinalQnSetConfig = 8;
inline constexpr unsigned kOrdinalQnGetbNeed = 9;

extern "C" {
using QnLoginProc = int (*)(const char* version, const char* userName, const char* passWord, const char* computerId,
                            const char* cstNo, const char* cstId, const char* fileCert, const char* loginMode,
                            char* errBuf);
using QnLogoutProc = int (*)(const char* userName, char* errBuf);
using QnTransProc = int (*)(const char* request, char** reply, int* replyLen, char* errBuf);
using QnFreeBufferProc = void (*)(char* buffer);
using QnInitComProc = int (*)(const char* machineInfo, char* errBuf);
using QnReleaseComProc = void (*)();
using QnGetConfigProc = int (*)(char** reply, int* replyLen, char* errBuf);
using QnSetConfigProc = int (*)(const char* request, char* errBuf);
using QnGetbNeedProc = int (*)();
}

}  // namespace qncore
