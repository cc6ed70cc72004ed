#include "core/Qnthreaddata.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/Qnworkerthread.h"
#include "ebank/exception.h"
#include "platform/static_order.h"

namespace {

std::mutex gThreadManagerLock;
std::shared_ptr<TThreadManager> gThreadManager QN_BEFORE_MODULE_ENTRY;

}  // namespace

_ThreadData::_ThreadData() = default;
_ThreadData::~_ThreadData() = default;

TThreadManager::TThreadManager() : TThreadManager(CoreWorkerHost()) {}

TThreadManager::TThreadManager(TWorkerHost& host) : lock_(std::make_unique<ebank::TLocker>()), host_(host) {}

TThreadManager::~TThreadManager() { ReleaseAll(); }

void TThreadManager::AddWorkers(int count) {
    for (int i = 0; i < count; ++i) AddWorker();
}

// FindIdle calls this with lock_ already held, so the lock must admit the same thread twice.
_ThreadData* TThreadManager::AddWorker() {
    auto slot = std::make_unique<_ThreadData>();
    slot->worker = std::make_unique<TWorker>(*this);
    _ThreadData* entered = slot.get();
    {
        std::lock_guard<ebank::TLocker> hold(*lock_);
        if (releasing_) throw ebank::TException(kNoWorkerPoolCode);
        // Entered before Resume: a worker looks itself up by thread id, and GetQuitFlag answers 1
        // for an id that is not in the map, which would end it at once.
        threads_[entered->worker->ThreadId()] = entered;
        // Ownership passes to the map after the entry is made; if the refusal above or the
        // insertion throws, the unique_ptr still frees the slot.
        slot.release();
    }
    entered->worker->Resume();
    return entered;
}

_ThreadData* TThreadManager::FindIdle() {
    std::lock_guard<ebank::TLocker> hold(*lock_);
    if (releasing_) throw ebank::TException(kNoWorkerPoolCode);
    _ThreadData* slot = nullptr;
    for (const auto& [id, candidate] : threads_) {
        if (candidate && candidate->busy == 0) {
            slot = candidate;
            break;
        }
    }
    if (!slot) slot = AddWorker();
    // Marked under the same hold that found it, so two dispatchers cannot get one slot.
    slot->busy = 1;
    return slot;
}

void TThreadManager::SetIdle(_ThreadData* slot) {
    bool releasing = false;
    {
        std::lock_guard<ebank::TLocker> hold(*lock_);
        slot->busy = 0;
        releasing = releasing_;
    }
    // Only ReleaseAll waits for idle slots, and it sets releasing_ under the
    // lock before it looks: without it, the wake-up (and the lock inside the
    // condition variable) is saved on every dispatch.
    if (releasing) slotIdle_.notify_all();
}

// The caller must hold lock_.
_ThreadData* TThreadManager::FindSlot(std::uint32_t threadId) {
    const auto it = threads_.find(threadId);
    return it == threads_.end() ? nullptr : it->second;
}

_ThreadData* TThreadManager::WorkerSlot(std::uint32_t threadId) {
    std::lock_guard<ebank::TLocker> hold(*lock_);
    return FindSlot(threadId);
}

void TThreadManager::ReleaseAll() {
    std::lock_guard<std::mutex> oneAtATime(releaseLock_);
    std::vector<_ThreadData*> slots;
    {
        std::unique_lock<ebank::TLocker> hold(*lock_);
        releasing_ = true;
        // A dispatcher still reading its slot finishes before the slot goes.
        slotIdle_.wait(hold, [this] {
            for (const auto& entry : threads_) {
                if (entry.second && entry.second->busy != 0) return false;
            }
            return true;
        });
        for (const auto& entry : threads_) slots.push_back(entry.second);
    }
    for (_ThreadData* slot : slots) {
        if (!slot) continue;
        slot->quit = 1;
        slot->startEvent.Set();
        // Not under the lock: the ending worker takes it to read its quit flag.
        slot->worker->WaitFor();
    }
    std::lock_guard<ebank::TLocker> hold(*lock_);
    for (auto& entry : threads_) delete entry.second;
    threads_.clear();
}

std::size_t TThreadManager::WorkerCount() {
    std::lock_guard<ebank::TLocker> hold(*lock_);
    return threads_.size();
}

std::shared_ptr<TThreadManager> GetThreadManager() {
    std::lock_guard<std::mutex> hold(gThreadManagerLock);
    return gThreadManager;
}

void InstallThreadManager(std::shared_ptr<TThreadManager> manager) {
    {
        std::lock_guard<std::mutex> hold(gThreadManagerLock);
        std::swap(gThreadManager, manager);
    }
    // The swap left the old pool in `manager`. It is ended outside gThreadManagerLock, so
    // GetThreadManager does not block while dispatches finish.
    if (manager) manager->ReleaseAll();
}

void ReleaseThreadManager() { InstallThreadManager(nullptr); }
