#include "ebank/node_pool.h"

#include <atomic>
#include <new>

#include "platform/thread_slot.h"

namespace ebank::node_pool {

namespace {

// The per-thread share is enough for a message of about ten thousand rows;
// a larger or hostile message gets its surplus nodes freed as usual.
// Threads reserve their share of the process's budget in steps, so that
// freeing a node touches nothing shared.
constexpr std::size_t kReserveStep = 1024;

std::atomic<std::size_t> gReserved{0};
// Set once the pool's slot is destroyed at exit or unload: nodes freed by
// later destructors go straight back to the system.
std::atomic<bool> gSlotGone{false};

struct FreeBlock {
    FreeBlock* next;
};

class FreeList {
public:
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;
    ~FreeList() {
        while (head_ != nullptr) {
            FreeBlock* block = head_;
            head_ = block->next;
            ::operator delete(block);
        }
        gReserved.fetch_sub(reserved_, std::memory_order_relaxed);
    }

    void* Take() {
        if (head_ == nullptr) {
            return ::operator new(kBlockBytes);
        }
        FreeBlock* block = head_;
        head_ = block->next;
        --kept_;
        return block;
    }

    std::size_t Kept() const { return kept_; }

    bool Keep(void* pointer) {
        if (kept_ == reserved_ && !Reserve()) {
            return false;
        }
        auto* block = static_cast<FreeBlock*>(pointer);
        block->next = head_;
        head_ = block;
        ++kept_;
        return true;
    }

private:
    bool Reserve() {
        if (reserved_ + kReserveStep > kMaxKeptPerThread) {
            return false;
        }
        if (gReserved.fetch_add(kReserveStep, std::memory_order_relaxed) + kReserveStep > kMaxKeptInProcess) {
            gReserved.fetch_sub(kReserveStep, std::memory_order_relaxed);
            return false;
        }
        reserved_ += kReserveStep;
        return true;
    }

    FreeBlock* head_ = nullptr;
    std::size_t kept_ = 0;
    std::size_t reserved_ = 0;
};

class PoolSlot {
public:
    ~PoolSlot() { gSlotGone.store(true, std::memory_order_relaxed); }
    FreeList* Get() { return slot_.Get(); }

private:
    platform::ThreadSlot<FreeList> slot_;
};

// Null when the pool is gone or the thread's list cannot be made.
FreeList* ThisThreadsFreeList() noexcept {
    if (gSlotGone.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    try {
        static PoolSlot slot;
        return slot.Get();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* Take() {
    FreeList* list = ThisThreadsFreeList();
    return list != nullptr ? list->Take() : ::operator new(kBlockBytes);
}

void Give(void* block) noexcept {
    FreeList* list = ThisThreadsFreeList();
    if (list == nullptr || !list->Keep(block)) {
        ::operator delete(block);
    }
}

std::size_t KeptOnThisThread() noexcept {
    FreeList* list = ThisThreadsFreeList();
    return list != nullptr ? list->Kept() : 0;
}

}  // namespace ebank::node_pool
