#pragma once
// One object per thread, made on first use and freed when its thread ends.
// Unlike a thread_local with a destructor, a slot does not keep a loaded
// module in memory after its last unload: the slot itself is a static of the
// module, and its destruction at unload frees the unloading thread's object
// and retires the key (objects of threads still running then are not freed).

#include <pthread.h>

namespace platform {

template <typename T>
class ThreadSlot {
public:
    ThreadSlot() { created_ = pthread_key_create(&key_, &Free) == 0; }
    ~ThreadSlot() {
        if (!created_) return;
        Free(pthread_getspecific(key_));
        pthread_setspecific(key_, nullptr);
        pthread_key_delete(key_);
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // The calling thread's object; null only when no key could be made.
    T* Get() {
        if (!created_) return nullptr;
        auto* object = static_cast<T*>(pthread_getspecific(key_));
        if (object == nullptr) {
            object = new T();
            if (pthread_setspecific(key_, object) != 0) {
                delete object;
                return nullptr;
            }
        }
        return object;
    }

private:
    static void Free(void* object) { delete static_cast<T*>(object); }

    pthread_key_t key_{};
    bool created_ = false;
};

}  // namespace platform
