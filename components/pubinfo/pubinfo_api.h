#pragma once
// The entry points of libPubInfo, the process-wide configuration store, for
// the module itself and for the wrappers that bind them by ordinal. Booleans
// are one byte; text is UTF-8; error buffers hold 256 bytes; documents travel
// as XML text.

#include <cstdint>

#include "platform/export.h"

// Ordinals bound by the wrapper but given no job: each reports failure.
#define QN_PUBINFO_RESERVED_ORDINALS(X)                                                                      \
    X(6) X(7) X(9) X(10) X(21) X(25) X(26) X(27) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(61) X(62) X(63) \
    X(64) X(65) X(67) X(69) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(91) X(92) X(93) X(104) X(105)  \
    X(106) X(107) X(108) X(109) X(110) X(111) X(124)

extern "C" {
// 1: registers a user of the store; may run any number of times.
QN_EXPORT bool PubInfoInit(void* ownModule);
// 2: a user leaves; the entries are dropped once every user has left.
QN_EXPORT bool PubInfoUnInit();
// 3: frees a buffer this module handed out; null is accepted.
QN_EXPORT void PubInfoFreeBuffer(char* buffer);

// 4, 5, 8: values, each stored as the XML of a Field whose text is the value.
QN_EXPORT bool PubInfoAddValue(const char* name, const char* fieldXml);
QN_EXPORT bool PubInfoRemoveValue(const char* name);
QN_EXPORT bool PubInfoGetValue(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer);

// 20, 22, 23, 24: rows and single fields of a row.
QN_EXPORT bool PubInfoAddRow(const char* name, const char* rowXml);
QN_EXPORT bool PubInfoRemoveRow(const char* name);
QN_EXPORT bool PubInfoSetField(const char* rowName, const char* fieldXml, char* errorBuffer);
QN_EXPORT bool PubInfoGetField(char** buffer, std::uint32_t* length, const char* rowName, const char* fieldName,
                               char* errorBuffer);

// 38, 39, 40: lists.
QN_EXPORT bool PubInfoAddList(const char* name, const char* listXml);
QN_EXPORT bool PubInfoRemoveList(const char* name);
QN_EXPORT bool PubInfoGetList(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer);

// 58, 59, 60, 66, 68: Ini documents, one section as a row, one key's text.
QN_EXPORT bool PubInfoAddIni(const char* name, const char* iniXml);
QN_EXPORT bool PubInfoRemoveIni(const char* name);
QN_EXPORT bool PubInfoGetIni(char** buffer, std::uint32_t* length, const char* name, char* errorBuffer);
QN_EXPORT bool PubInfoGetIniSection(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                    char* errorBuffer);
QN_EXPORT bool PubInfoGetIniValue(char** buffer, std::uint32_t* length, const char* iniName, const char* section,
                                  const char* key, char* errorBuffer);

// 80, 81, 90: Iniplus documents and one section's rows as a list.
QN_EXPORT bool PubInfoAddIniplus(const char* name, const char* iniplusXml);
QN_EXPORT bool PubInfoRemoveIniplus(const char* name);
QN_EXPORT bool PubInfoGetIniplusList(char** buffer, std::uint32_t* length, const char* iniplusName,
                                     const char* section, char* errorBuffer);

// 122, 123: module and window handles; an absent name reads as null.
QN_EXPORT void PubInfoSetHandle(const char* name, void* handle);
QN_EXPORT void* PubInfoGetHandle(const char* name);

#define QN_PUBINFO_DECLARE_RESERVED(n) QN_EXPORT bool PubInfoReserved##n();
QN_PUBINFO_RESERVED_ORDINALS(QN_PUBINFO_DECLARE_RESERVED)
#undef QN_PUBINFO_DECLARE_RESERVED
}

namespace pubinfo {
using InitProc = decltype(&PubInfoInit);
using UnInitProc = decltype(&PubInfoUnInit);
using FreeBufferProc = decltype(&PubInfoFreeBuffer);
using AddProc = decltype(&PubInfoAddValue);
using RemoveProc = decltype(&PubInfoRemoveValue);
using GetByNameProc = decltype(&PubInfoGetValue);
using SetFieldProc = decltype(&PubInfoSetField);
using GetInNamedProc = decltype(&PubInfoGetField);
using GetIniValueProc = decltype(&PubInfoGetIniValue);
using SetHandleProc = decltype(&PubInfoSetHandle);
using GetHandleProc = decltype(&PubInfoGetHandle);

inline constexpr unsigned kFreeBufferOrdinal = 3;
inline constexpr unsigned kGetIniValueOrdinal = 68;
}  // namespace pubinfo
