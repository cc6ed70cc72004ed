#pragma once
// The worker pool: one slot per worker thread, the manager that hands idle
// slots to dispatchers and grows the pool on demand, and the core's one pool.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ebank/locker.h"
#include "platform/event.h"

class TWorker;
class TWorkerHost;

// No pool to run a request on: none started yet, or its release has begun.
inline constexpr const char* kNoWorkerPoolCode = "ED11320";

// One worker's slot. A dispatcher writes text before it sets the start event
// and reads text and result after the done event; the worker reads and writes
// them in between. The events order those steps, so text and result need no
// lock of their own.
struct _ThreadData {
    _ThreadData();
    ~_ThreadData();
    _ThreadData(const _ThreadData&) = delete;
    _ThreadData& operator=(const _ThreadData&) = delete;

    std::string text;  // the request on the way in; the reply or the error text on the way out
    bool result = false;  // true when text holds a reply
    std::unique_ptr<TWorker> worker;
    platform::Event startEvent;  // manual reset; set by a dispatcher
    platform::Event doneEvent;   // manual reset; set by the worker
    std::uint16_t busy = 0;      // 1 while a dispatcher owns the slot
    std::atomic<std::uint8_t> quit{0};  // 1 tells the worker to leave its loop
};

using TThreadPool = std::map<std::uint32_t, _ThreadData*>;

class TThreadManager {
public:
    // Workers that run the core's transactions on their own channel contexts.
    TThreadManager();
    // Workers that do what the host says (tests).
    explicit TThreadManager(TWorkerHost& host);
    // Ends every worker.
    ~TThreadManager();
    TThreadManager(const TThreadManager&) = delete;
    TThreadManager& operator=(const TThreadManager&) = delete;

    void AddWorkers(int count);
    // A new running worker and its idle slot.
    _ThreadData* AddWorker();
    // The idle slot of the smallest thread id, marked busy; a new worker when
    // all are busy. Refused with "ED11320" once ReleaseAll has begun.
    _ThreadData* FindIdle();
    // The dispatcher is done with the slot: it is idle again.
    void SetIdle(_ThreadData* slot);

    // A worker's own slot, by its thread id; null when it has none. The slot
    // lives until ReleaseAll has ended its worker, so the worker looks it up
    // once instead of taking the pool's lock for every step of every job.
    _ThreadData* WorkerSlot(std::uint32_t threadId);

    // Refuses new dispatches, lets the ones in flight finish, then ends every
    // worker through its quit flag and empties the map. Harmless when repeated.
    void ReleaseAll();

    std::size_t WorkerCount();
    TWorkerHost& Host() const { return host_; }

private:
    _ThreadData* FindSlot(std::uint32_t threadId);

    TThreadPool threads_;
    std::unique_ptr<ebank::TLocker> lock_;
    TWorkerHost& host_;
    bool releasing_ = false;
    std::condition_variable_any slotIdle_;
    std::mutex releaseLock_;  // one ReleaseAll at a time
};

// The core's pool: none before QnInitCom and after QnReleaseCom. A caller
// keeps the pool it got alive for as long as it holds it.
std::shared_ptr<TThreadManager> GetThreadManager();
// Makes the given pool the core's pool; a pool it replaces is ended.
void InstallThreadManager(std::shared_ptr<TThreadManager> manager);
// Ends the core's pool (QnReleaseCom): from here on dispatches fail with
// "ED11320"; dispatches in flight finish first. Harmless without a pool.
void ReleaseThreadManager();
