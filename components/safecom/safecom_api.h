#pragma once
// The entry points of libSafeCom, for the module itself and for the callers
// that bind them by ordinal. Booleans are one byte; text is UTF-8; error
// buffers hold 256 bytes.

#include "platform/export.h"

#include <cstdint>

extern "C" {
// 1: starts the channel with the XML of the init row.
QN_EXPORT bool SafeComInitCom(const char* initRowXml, char* errorBuffer);
// 2: opens (or counts) the calling thread's context; threadId is its own id.
QN_EXPORT bool SafeComInitThread(std::uint32_t threadId, char* errorBuffer);
// 3: releases one count of the calling thread's context.
QN_EXPORT bool SafeComUnInitThread();
// 4: frees a buffer this module handed out; null is accepted.
QN_EXPORT void SafeComFreeBuffer(char* buffer);
// 5: sends one message; mode 1 is the only mode (a message exchange).
QN_EXPORT bool SafeComSend(const char* action, const char* text, std::int32_t mode, char** buffer, std::uint32_t* length,
                 char* errorBuffer);
// 6, 7, 9, 10, 11, 15: reserved; they do nothing and report failure.
QN_EXPORT bool SafeComReserved6();
QN_EXPORT bool SafeComReserved7();
QN_EXPORT bool SafeComReserved9();
QN_EXPORT bool SafeComReserved10();
QN_EXPORT bool SafeComReserved11();
QN_EXPORT bool SafeComReserved15();
// 8: the bank's time (Unix seconds).
QN_EXPORT void SafeComGetTime(std::int64_t* time);
// 12: the cloud-certificate index and its length in bytes (it may hold zeros).
QN_EXPORT bool SafeComSetCertIndex(const char* index, std::uint32_t length);
// 13: the installation's crypto mode (0 SM2, 1 RSA).
QN_EXPORT bool SafeComGetCryptoMode(std::int32_t* mode);
// 14: the certificate provider code.
QN_EXPORT bool SafeComSetCsp(std::int32_t code);
}

namespace safecom {
using InitComProc = decltype(&SafeComInitCom);
using InitThreadProc = decltype(&SafeComInitThread);
using UnInitThreadProc = decltype(&SafeComUnInitThread);
using FreeBufferProc = decltype(&SafeComFreeBuffer);
using SendProc = decltype(&SafeComSend);
using ReservedProc = decltype(&SafeComReserved6);
using GetTimeProc = decltype(&SafeComGetTime);
using SetCertIndexProc = decltype(&SafeComSetCertIndex);
using GetCryptoModeProc = decltype(&SafeComGetCryptoMode);
using SetCspProc = decltype(&SafeComSetCsp);

inline constexpr unsigned kSendOrdinal = 5;
inline constexpr std::int32_t kMessageMode = 1;
}  // namespace safecom
