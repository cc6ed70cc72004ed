#pragma once
// The worker thread of the pool and what it does on its thread.

#include <cstdint>
#include <string>
#include <thread>

#include "platform/event.h"

class TThreadManager;
struct _ThreadData;

// A failure of another kind than the pipeline's own, caught on the worker.
inline constexpr const char* kUnexpectedFailureCode = "ED11321";

// What a worker does on its own thread. The core's host opens the thread's
// secure-channel context and runs the transaction pipeline; tests put their
// own host in its place.
class TWorkerHost {
public:
    virtual ~TWorkerHost() = default;
    // Opens the calling thread's channel context; false with the channel's error text.
    virtual bool OpenChannel(std::string& errorText) = 0;
    // Releases the calling thread's channel context.
    virtual void CloseChannel() = 0;
    // Runs one request; true with the reply text, false with the error text.
    virtual bool Run(const std::string& request, std::string& text) = 0;
};

// The host of the core's workers: QnInitThread, QnTransEx, QnUnInitThread.
TWorkerHost& CoreWorkerHost();

// A worker thread. It starts parked, so that its slot can be entered under its
// thread id before it runs; Resume lets it run its loop and returns once the
// worker has tried to open its channel: the channel's per-thread set-up must
// not still be running when the library is unloaded, since it takes the
// loader's lock, which the unloading thread holds while it waits for the
// workers to end.
class TWorker {
public:
    explicit TWorker(TThreadManager& manager);
    // A worker still parked is let go without running its loop.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    std::uint32_t ThreadId() const { return threadId_; }
    void Resume();
    // Waits until the thread has ended.
    void WaitFor();

private:
    void Main();
    void Execute();
    static bool OpenChannel(TWorkerHost& host, std::string& failure);
    static void ReportUnexpectedFailure(_ThreadData& slot) noexcept;

    TThreadManager& manager_;
    std::uint32_t threadId_ = 0;
    platform::Event started_;
    platform::Event resumed_;
    platform::Event channelTried_;
    bool cancelled_ = false;
    std::thread thread_;
};

// Starts the secure channel for the calling thread. False with the channel's
// error text in errBuf (255 bytes at most) when it fails or errBuf is null.
bool QnInitThread(char* errBuf);
// Ends the secure channel for the calling thread.
void QnUnInitThread();
