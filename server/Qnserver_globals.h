#pragma once
// The main program's own process-wide objects, made and deleted by the main
// window; null until then.

class TQnCom;
class TQnHttpReq;
class CerModuleIntf;

extern TQnCom* gQnCom;
extern TQnHttpReq* gQnHttpReq;
extern CerModuleIntf* gCerModuleIntf;
