#pragma once
// The process-wide objects of a deliverable: the main program's shared rows,
// lists and strings, and the component-wrapper pointers of each deliverable.
// All of them live in Qnutil_globals.cpp, one translation unit per build, so
// they are constructed in the order written there.

#include <string>

#include "ebank/list.h"
#include "ebank/locker.h"
#include "ebank/row.h"

class PubInfoIntf;
class CryptIntf;
class TranslateIntf;
class ErrorIntf;
class SafeComIntf;

#ifdef QN_MAIN_PROGRAM
extern ebank::Row gSysCfgRow;      // main row of QNSYSCFG.XML
extern ebank::List gServerList;    // its list "Server"
extern ebank::List gWhiteList;     // its list "WhiteList"
extern bool gEnableWhiteList;      // "EnableWhiteList" is "Y"; false at load
#endif
// The core's settings as QnGetConfig returns them. The core has one too, never
// filled, so its Log stays silent.
extern ebank::Row gCoreConfigRow;
#ifdef QN_MAIN_PROGRAM
extern std::string gCertIndex;         // index of the certificate chosen at sign-on
extern std::string gCspCode;           // its provider code
extern std::string gFileCert;          // certificate-file flag of every login
extern ebank::TLocker gXmlLocker;      // serialises the XML work of request handling
extern std::string gLoginMachineInfo;  // gMachineInfo as it was just before a login
extern std::string gMachineInfo;       // machine information of the password control
#endif

// Component wrappers, null until the start-up sets them.
extern PubInfoIntf* gPubInfoIntf;
extern CryptIntf* gCryptIntf;
extern TranslateIntf* gTranslateIntf;
extern ErrorIntf* gErrorIntf;
extern SafeComIntf* gSafeComIntf;
#ifndef QN_MAIN_PROGRAM
class SyncParaIntf;
class CFCAEkavroIntf;
extern SyncParaIntf* gSyncParaIntf;
extern CFCAEkavroIntf* gCFCAEkavroIntf;
#endif
