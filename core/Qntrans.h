#pragma once
// One transaction on its way through the core: classification, field checks,
// the call-frequency limit, the exchange with the bank and the status texts of
// the reply; the pipeline that runs it on a worker and the hand-over to one.

#include <cstdint>
#include <string>

#include "core/Qnutils.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "ebank/list.h"
#include "ebank/locker.h"

// Guards every entry of gFrqPool.
extern ebank::TLocker gFrqPoolLocker;

// What the pipeline needs of the component libraries: the configuration store,
// the error texts and the secure channel. The core uses its wrappers; tests
// put their own services in place.
class TTransServices {
public:
    virtual ~TTransServices() = default;
    virtual ebank::List GetIniplusList(const std::string& iniplusName, const std::string& section) = 0;
    virtual ebank::Ini GetIni(const std::string& name) = 0;
    // The text of a status code as a reply carries it.
    virtual std::string GetStatusText(const std::string& status) = 0;
    virtual ebank::EBStream SendStream(const std::string& action, ebank::EBStream& request) = 0;
    virtual void InitThread(std::uint32_t threadId) = 0;
    virtual void UnInitThread() = 0;
};

// The services in use: the component wrappers unless others were set.
TTransServices& TransServices();
// Puts other services in place (tests); null puts the wrappers back. Returns the previous ones.
TTransServices* SetTransServices(TTransServices* services);
// The services over gPubInfoIntf, gErrorIntf and gSafeComIntf.
TTransServices& ComponentTransServices();

class CDeal {
public:
    // Classifies the request's action: "ED11303", "ED11311", "ED11305", or
    // the store's own failure while the classes are read.
    explicit CDeal(const ebank::EBStream& message);
    ~CDeal();
    CDeal(const CDeal&) = delete;
    CDeal& operator=(const CDeal&) = delete;

    // Applies every rule in row order; the first failure, followed by "ED11307".
    void CheckReqData();
    void CheckNotNull(const std::string& name, const std::string& inList, const std::string& listName,
                      const std::string& notNull);
    void CheckMaxLength(const std::string& name, const std::string& inList, const std::string& listName,
                        const std::string& maxLength);
    void CheckFuncID(const std::string& name, const std::string& inList, const std::string& listName,
                     const std::string& funcID, const std::string& maxLength);
    // funcID 1-3: the host's length; 4: a reference of letters, digits, "-" and "_" ("ED11319 <name>").
    void CheckByFuncID(const std::string& funcID, const std::string& name, const std::string& value,
                       const std::string& maxLength);

    // Counts the call against its class's limit or refuses it with "ED11308".
    void TimeAllow();
    // Sends the request and keeps the bank's reply; failures end with "ED11309".
    void Do();
    // The "statusText" of the reply and of its list rows, from the error texts.
    // A text that cannot be had is logged and the bank's own stays.
    void FillStatusText();

    const std::string& GetEncoding() const { return encoding; }
    const std::string& GetAction() const { return action; }
    const std::string& GetTransClass() const { return transClass; }
    const ebank::EBStream& GetRequest() const { return request; }
    const ebank::EBStream& GetReply() const { return reply; }
    ebank::EBStream& GetReply() { return reply; }

private:
    void ResetCycle(FRQ_INFORMATION& entry, TDateTime now);
    void CountCall(FRQ_INFORMATION& entry, TDateTime now);

    std::string encoding;
    std::string action;
    std::string transClass;
    ebank::EBStream request;
    ebank::EBStream reply;
    ebank::List rules;
};

// The pipeline on a worker thread: parse, classify, check, limit, send, status
// texts. 1 with the reply buffer and its length, or 0 with the error text in errBuf.
int QnTransEx(const char* request, char** reply, int* replyLen, char* errBuf);

// Hands the request to an idle worker and waits for its result; same contract
// as QnTransEx. Fails with "ED11320" when there is no pool.
int DispatchToWorker(const char* request, char** reply, int* replyLen, char* errBuf);

// Copies an error text into a caller's 256-byte error buffer: at most 255
// bytes and a terminating zero. A null buffer is left alone.
void CopyToErrorBuffer(char* errBuf, const std::string& text);

// The ways out of a failed call, for the pipeline and the exports: the text
// into the error buffer and the day log, result 0. A failure's items are
// joined by "\r\n"; when even that fails, the caller's own code for an
// unexpected failure stands instead (seven characters: no allocation).
int FailCall(char* errBuf, const std::string& errorText);
int FailCallWith(char* errBuf, const ebank::TException& failure, const char* unexpectedCode) noexcept;
int FailUnexpectedly(char* errBuf, const char* unexpectedCode) noexcept;
// A reply buffer: text length + 1 bytes, zero-filled, the text in front.
char* NewReplyBuffer(const std::string& text);
// Frees a buffer of NewReplyBuffer; null is ignored.
void FreeReplyBuffer(char* buffer);
