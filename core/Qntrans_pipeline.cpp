// The transaction pipeline on a worker, the hand-over to a worker, and the
// buffers that cross the library boundary.

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnworkerthread.h"
#include "ebank/exception.h"
#include "intf/Qnlog.h"

namespace {

// Null means the component wrappers. The pointer is atomic because worker threads read it while
// another thread may exchange it.
std::atomic<TTransServices*> gTransServices{nullptr};

// A dispatcher's hold on its slot: however the dispatch ends, the slot is
// idle again afterwards and never handed on while its worker still runs.
class SlotHold {
public:
    SlotHold(TThreadManager& manager, _ThreadData* slot) : manager_(manager), slot_(slot) {}
    ~SlotHold() {
        if (!slot_) return;
        // After Start the slot belongs to the worker until doneEvent is set. If the dispatcher
        // leaves by an exception in between, the slot must not become idle before that. Once set,
        // the event stays set until Finish resets it, so a second wait here returns at once.
        if (started_) slot_->doneEvent.Wait();
        Finish();
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

    void Start() {
        started_ = true;
        slot_->startEvent.Set();
    }
    void Finish() {
        // The reset comes before SetIdle. As soon as the slot is idle another dispatcher may take
        // it, and a doneEvent still set would let that caller return before its own job had run.
        slot_->doneEvent.Reset();
        manager_.SetIdle(slot_);
        // The null pointer tells the destructor that the slot has already been given back.
        slot_ = nullptr;
    }

private:
    TThreadManager& manager_;
    _ThreadData* slot_;
    bool started_ = false;
};

// An idle slot of the pool, or of the pool that replaced it while this
// caller was on its way (QnInitCom again): a pool being ended refuses new
// work, its successor takes it. Each retry needs another new pool.
_ThreadData* FindIdleFollowingReplacement(std::shared_ptr<TThreadManager>& manager) {
    for (;;) {
        try {
            return manager->FindIdle();
        } catch (const ebank::TException&) {
            std::shared_ptr<TThreadManager> successor = GetThreadManager();
            // With no successor, or the same pool still installed, the refusal is final and goes
            // on to the caller. The manager parameter is a reference, so after a switch the caller
            // holds the pool that owns the returned slot.
            if (!successor || successor == manager) throw;
            manager = std::move(successor);
        }
    }
}

}  // namespace

TTransServices& TransServices() {
    // One load serves both the test and the use; a second could see an exchange made in between.
    TTransServices* services = gTransServices.load();
    return services ? *services : ComponentTransServices();
}

TTransServices* SetTransServices(TTransServices* services) { return gTransServices.exchange(services); }

int QnTransEx(const char* requestText, char** reply, int* replyLen, char* errBuf) {
    try {
        // *reply must be null on entry, since success overwrites it with a new buffer. A null
        // errBuf also ends here, and CopyToErrorBuffer then skips the copy.
        if (!requestText || !reply || !replyLen || !errBuf || *reply) {
            LogA2("QnTrans入口参数无效.");
            throw ebank::TException("ED11301");
        }
        LogA2(std::string("QnTrans 收到报文") + requestText);

        ebank::EBStream message;
        try {
            const ebank::EBStream parsed(requestText);
            message = parsed;
            message.SetEncoding(parsed.GetEncoding());
        } catch (const ebank::TException& failure) {
            LogA2("收到报文非EBStream 格式");
            // The parser's own failure is passed along, so the error text carries it together with
            // "ED11302".
            throw ebank::TException("ED11302", failure);
        }

        const auto deal = std::make_unique<CDeal>(message);
        LogA2(" call CheckReqData()");
        deal->CheckReqData();
        LogA2(" call TimeAllow()");
        // The limit comes after the field checks, so a request they refuse is not counted, and
        // before Do, so a call over the limit never reaches the bank.
        deal->TimeAllow();
        LogA2(" call Do");
        deal->Do();
        LogA2(" Do Return");
        deal->FillStatusText();

        ebank::EBStream& answer = deal->GetReply();
        // The reply goes out in the encoding of the request, which therefore has to be set before
        // ToString.
        answer.SetEncoding(deal->GetEncoding());
        const std::string text = answer.ToString();
        LogA2("QnTrans's response--" + text);
        *reply = NewReplyBuffer(text);
        *replyLen = static_cast<int>(text.size());
        return 1;
    } catch (const ebank::TException& failure) {
        return FailCallWith(errBuf, failure, kUnexpectedFailureCode);
    } catch (...) {
        return FailUnexpectedly(errBuf, kUnexpectedFailureCode);
    }
}

int DispatchToWorker(const char* request, char** reply, int* replyLen, char* errBuf) {
    try {
        if (!request || !reply || !replyLen || *reply) return FailCall(errBuf, "ED11301");
        std::shared_ptr<TThreadManager> manager = GetThreadManager();
        if (!manager) return FailCall(errBuf, kNoWorkerPoolCode);

        LogA2("查找一个空线程");
        _ThreadData* slot = FindIdleFollowingReplacement(manager);
        SlotHold hold(*manager, slot);
        slot->text = request;
        LogA2("告诉工作线程,开始工作");
        LogA2(std::to_string(slot->worker->ThreadId()));
        hold.Start();
        slot->doneEvent.Wait();

        LogA2("工作线程结束");
        std::string text = std::move(slot->text);
        const bool result = slot->result;
        hold.Finish();  // from here on another caller may take the slot
        LogA2("ResetEvent");
        LogA2(text);
        if (!result) return FailCall(errBuf, text.empty() ? std::string(kUnexpectedFailureCode) : text);

        LogA2("处理返回数据");
        *reply = NewReplyBuffer(text);
        *replyLen = static_cast<int>(text.size());
        LogA2("return");
        return 1;
    } catch (const ebank::TException& failure) {
        return FailCallWith(errBuf, failure, kUnexpectedFailureCode);
    } catch (...) {
        return FailUnexpectedly(errBuf, kUnexpectedFailureCode);
    }
}

int FailCall(char* errBuf, const std::string& errorText) {
    CopyToErrorBuffer(errBuf, errorText);
    LogA2(errorText);
    return 0;
}

int FailCallWith(char* errBuf, const ebank::TException& failure, const char* unexpectedCode) noexcept {
    try {
        return FailCall(errBuf, failure.Message("\r\n", false));
    } catch (...) {
        return FailUnexpectedly(errBuf, unexpectedCode);
    }
}

int FailUnexpectedly(char* errBuf, const char* unexpectedCode) noexcept {
    try {
        CopyToErrorBuffer(errBuf, unexpectedCode);  // short enough to need no allocation
        LogA2(unexpectedCode);
    } catch (...) {
        // Not even the code could be written.
    }
    return 0;
}

void CopyToErrorBuffer(char* errBuf, const std::string& text) {
    if (!errBuf) return;
    const std::size_t length = text.size() < 255 ? text.size() : 255;
    std::memcpy(errBuf, text.data(), length);
    errBuf[length] = '\0';
}

char* NewReplyBuffer(const std::string& text) {
    // The parentheses zero the array, which supplies the terminator: "abc" gets 4 bytes with a
    // zero at index 3, while the reported reply length is 3.
    char* buffer = new char[text.size() + 1]();
    std::memcpy(buffer, text.data(), text.size());
    return buffer;
}

void FreeReplyBuffer(char* buffer) { delete[] buffer; }
