#pragma once
// Memory for the tree nodes of a row's fields. A message of many rows makes
// and frees one node per field; kept on a free list of the thread that frees
// them, the nodes are reused by the next message instead of going back to
// the system and faulting in again. Every block is a plain allocation of
// one size, so any thread may free a node another thread took.

#include <cstddef>
#include <memory>

namespace ebank {

namespace node_pool {

constexpr std::size_t kBlockBytes = 160;
// What freed blocks a thread, and all threads together, keep for reuse.
constexpr std::size_t kMaxKeptPerThread = (16u << 20) / kBlockBytes;
constexpr std::size_t kMaxKeptInProcess = (64u << 20) / kBlockBytes;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEnabled = false;  // a kept block would hide a use after free from the checker
#else
constexpr bool kEnabled = true;
#endif

// A block of kBlockBytes, from the calling thread's free list when it has one.
void* Take();
// Keeps the block for the calling thread, or frees it once the thread (or
// the process) keeps as much as it may.
void Give(void* block) noexcept;
// How many freed blocks the calling thread keeps now.
std::size_t KeptOnThisThread() noexcept;

}  // namespace node_pool

// A stateless allocator: single nodes that fit a block come from the pool,
// everything else from the default allocator. All instances are equal.
template <typename T>
class PooledNodeAllocator {
public:
    using value_type = T;

    PooledNodeAllocator() noexcept = default;
    template <typename U>
    PooledNodeAllocator(const PooledNodeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (Pooled(count)) {
            return static_cast<T*>(node_pool::Take());
        }
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* pointer, std::size_t count) noexcept {
        if (Pooled(count)) {
            node_pool::Give(pointer);
        } else {
            std::allocator<T>().deallocate(pointer, count);
        }
    }

    template <typename U>
    bool operator==(const PooledNodeAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const PooledNodeAllocator<U>&) const noexcept {
        return false;
    }

private:
    static constexpr bool Pooled(std::size_t count) {
        return node_pool::kEnabled && count == 1 && sizeof(T) <= node_pool::kBlockBytes &&
               alignof(T) <= alignof(std::max_align_t);
    }
};

}  // namespace ebank
