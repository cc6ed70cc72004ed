#include "intf/Qnutil_globals.h"

#include "platform/static_order.h"

// Construction order is the order below, except that gCoreConfigRow comes
// before the library's entry object; destruction runs in reverse.
#ifdef QN_MAIN_PROGRAM
ebank::Row gSysCfgRow;
ebank::List gServerList;
ebank::List gWhiteList;
bool gEnableWhiteList = false;
#endif
ebank::Row gCoreConfigRow QN_BEFORE_MODULE_ENTRY;
#ifdef QN_MAIN_PROGRAM
std::string gCertIndex;
std::string gCspCode;
std::string gFileCert;
ebank::TLocker gXmlLocker;
std::string gLoginMachineInfo;
std::string gMachineInfo;
#endif

PubInfoIntf* gPubInfoIntf = nullptr;
CryptIntf* gCryptIntf = nullptr;
TranslateIntf* gTranslateIntf = nullptr;
ErrorIntf* gErrorIntf = nullptr;
SafeComIntf* gSafeComIntf = nullptr;
#ifndef QN_MAIN_PROGRAM
SyncParaIntf* gSyncParaIntf = nullptr;
CFCAEkavroIntf* gCFCAEkavroIntf = nullptr;
#endif
