/*
 * Defines three shared raw pointers; nothing here deletes their targets.
 */
#include "server/Qnserver_globals.h"

TQnCom* gQnCom = nullptr;
TQnHttpReq* gQnHttpReq = nullptr;
CerModuleIntf* gCerModuleIntf = nullptr;
