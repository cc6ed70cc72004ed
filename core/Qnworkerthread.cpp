#include "core/Qnworkerthread.h"

#include <exception>
#include <new>

#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnutils.h"
#include "ebank/exception.h"
#include "intf/Qnlog.h"
#include "platform/thread_info.h"

namespace {

// Must match the 256 bytes CopyToErrorBuffer may write.
constexpr std::size_t kErrorBufferSize = 256;

class TCoreWorkerHost : public TWorkerHost {
public:
    bool OpenChannel(std::string& errorText) override {
        char errBuf[kErrorBufferSize] = {};
        const bool opened = QnInitThread(errBuf);
        errorText = errBuf;
        return opened;
    }

    void CloseChannel() override { QnUnInitThread(); }

    bool Run(const std::string& request, std::string& text) override {
        char errBuf[kErrorBufferSize] = {};
        char* reply = nullptr;
        int replyLen = 0;
        if (QnTransEx(request.c_str(), &reply, &replyLen, errBuf) != 1) {
            text = errBuf;
            return false;
        }
        try {
            // The explicit length keeps any zero bytes inside the reply. Assigning can throw, and
            // the buffer has to be freed on that path too.
            text.assign(reply, static_cast<std::size_t>(replyLen));
        } catch (...) {
            FreeReplyBuffer(reply);
            throw;
        }
        FreeReplyBuffer(reply);
        return true;
    }
};

}  // namespace

TWorkerHost& CoreWorkerHost() {
    // Never destroyed: a pool that outlives the library's other statics still
    // reaches it. Its own static storage leaves no heap block behind when the
    // library is unloaded.
    alignas(TCoreWorkerHost) static unsigned char storage[sizeof(TCoreWorkerHost)];
    static TCoreWorkerHost* const host = new (storage) TCoreWorkerHost;
    return *host;
}

TWorker::TWorker(TThreadManager& manager) : manager_(manager), thread_([this] { Main(); }) {
    // Waits until Main has stored threadId_, so ThreadId() is valid once the constructor returns.
    started_.Wait();
}

TWorker::~TWorker() {
    if (!thread_.joinable()) return;
    // A worker that was never resumed still sleeps in Main. The cancel flag is set before the
    // event, so the thread sees it on waking and returns without running Execute.
    if (!resumed_.IsSet()) {
        cancelled_ = true;
        resumed_.Set();
    }
    thread_.join();
}

void TWorker::Resume() {
    resumed_.Set();
    // Returns once the channel has been tried, whether or not it opened.
    channelTried_.Wait();
}

void TWorker::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TWorker::Main() {
    threadId_ = platform::CurrentThreadId();
    started_.Set();
    resumed_.Wait();
    if (cancelled_) return;
    Execute();
}

void TWorker::Execute() {
    const std::uint32_t id = threadId_;
    TWorkerHost& host = manager_.Host();
    std::string channelFailure;
    bool channelOpen = OpenChannel(host, channelFailure);
    channelTried_.Set();

    _ThreadData* const slot = manager_.WorkerSlot(id);
    while (slot) {
        slot->startEvent.Wait();
        if (slot->quit == 1) break;
        try {
            const std::string request = std::move(slot->text);
            LogA2("QnTransEx--begin");
            LogA2(std::to_string(id));
            std::string text;
            bool result = false;
            // A context that failed to open is tried again before each job, so
            // the worker recovers once the channel does.
            if (!channelOpen) channelOpen = OpenChannel(host, channelFailure);
            if (channelOpen) {
                result = host.Run(request, text);
            } else {
                text = channelFailure.empty() ? std::string(kUnexpectedFailureCode) : channelFailure;
            }
            LogA2("QnTransEx--end");
            slot->result = result;
            slot->text = std::move(text);
        } catch (...) {
            // Whatever went wrong, the caller waiting on this slot gets an answer.
            ReportUnexpectedFailure(*slot);
        }
        LogA2("ResetEvent");
        slot->startEvent.Reset();
        LogA2("SetEvent");
        slot->doneEvent.Set();
        LogA2("SetEvent Over");
        if (slot->quit == 1) break;
    }
    LogA2("Get QuitFlag,Exit");
    if (channelOpen) {
        try {
            host.CloseChannel();
        } catch (...) {
            // The thread ends anyway; the channel drops the context with it.
        }
    }
}

bool TWorker::OpenChannel(TWorkerHost& host, std::string& failure) {
    failure.clear();
    try {
        return host.OpenChannel(failure);
    } catch (...) {
        // Drops any partial text; Execute reports an empty failure as kUnexpectedFailureCode.
        failure.clear();
        return false;
    }
}

void TWorker::ReportUnexpectedFailure(_ThreadData& slot) noexcept {
    slot.result = false;
    try {
        slot.text = kUnexpectedFailureCode;
    } catch (...) {
        slot.text.clear();  // the dispatcher reads an empty text as this failure
    }
}

bool QnInitThread(char* errBuf) {
    if (!errBuf) {
        LogA2("QnInitThread入口参数无效");
        return false;
    }
    std::string failure;
    try {
        // The context belongs to the calling thread, so this must run on the thread that will use
        // the channel.
        TransServices().InitThread(platform::CurrentThreadId());
        LogA2("Call QnInitThread success");
        return true;
    } catch (const ebank::TException& channelFailure) {
        failure = channelFailure.Message("\r\n", false);
    } catch (...) {
        failure = kUnexpectedFailureCode;
    }
    CopyToErrorBuffer(errBuf, failure);
    LogA2(errBuf);
    return false;
}

void QnUnInitThread() {
    try {
        TransServices().UnInitThread();
    } catch (...) {
        // Nothing to report: the thread's context is gone or never was.
    }
}
