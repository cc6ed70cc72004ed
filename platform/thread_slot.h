#pragma once
// One object per thread, made on first use and freed when its thread ends.
// Unlike a thread_local with a destructor, a slot does not keep a loaded
// module in memory after its last unload: the slot itself is a static of the
// module, and its destruction at unload retires the key and frees the objects
// of every thread, also of threads that outlive the module (a caller's thread
// that called into it). A thread must not end during the unload itself.

#include <pthread.h>

#include <mutex>

namespace platform {

template <typename T>
class ThreadSlot {
public:
    ThreadSlot() { created_ = pthread_key_create(&key_, &Free) == 0; }
    ~ThreadSlot() {
        if (!created_) return;
        // From here no thread's end frees through the key; what is left is freed here.
        pthread_key_delete(key_);
        std::lock_guard<std::mutex> hold(mutex_);
        while (first_ != nullptr) {
            Node* node = first_;
            first_ = node->next;
            delete node;
        }
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // The calling thread's object; null only when no key could be made.
    T* Get() {
        if (!created_) return nullptr;
        auto* node = static_cast<Node*>(pthread_getspecific(key_));
        if (node == nullptr) {
            node = new Node(*this);
            if (pthread_setspecific(key_, node) != 0) {
                delete node;
                return nullptr;
            }
            Link(*node);
        }
        return &node->value;
    }

private:
    struct Node {
        explicit Node(ThreadSlot& slot) : owner(slot) {}
        T value{};
        ThreadSlot& owner;
        Node* previous = nullptr;
        Node* next = nullptr;
    };

    void Link(Node& node) {
        std::lock_guard<std::mutex> hold(mutex_);
        node.next = first_;
        if (first_ != nullptr) first_->previous = &node;
        first_ = &node;
    }

    void Unlink(Node& node) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (node.previous != nullptr) node.previous->next = node.next;
        if (node.next != nullptr) node.next->previous = node.previous;
        if (first_ == &node) first_ = node.next;
    }

    // A thread's end.
    static void Free(void* object) {
        auto* node = static_cast<Node*>(object);
        node->owner.Unlink(*node);
        delete node;
    }

    pthread_key_t key_{};
    bool created_ = false;
    std::mutex mutex_;
    Node* first_ = nullptr;  // every thread's object, for the end of the slot
};

}  // namespace platform
