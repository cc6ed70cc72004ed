#include "server/Qnrequest_threads.h"

RequestThreads::RequestThreads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) seats_.push_back(std::make_unique<Seat>());
    try {
        for (const std::unique_ptr<Seat>& seat : seats_) threads_.emplace_back([this, &seat = *seat] { Serve(seat); });
    } catch (...) {
        Join();
        throw;
    }
}

RequestThreads::~RequestThreads() { Join(); }

void RequestThreads::Hand(std::unique_ptr<Task> task) {
    Seat* seat = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (ending_) return;
        if (idle_.empty()) {
            queued_.push_back(std::move(task));
            return;
        }
        seat = idle_.back();
        idle_.pop_back();
        seat->task = std::move(task);
    }
    // The seat outlives its thread, so it may be woken after the lock.
    seat->wake.notify_one();
}

void RequestThreads::Serve(Seat& seat) {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::unique_ptr<Task> task;
        if (!queued_.empty()) {
            task = std::move(queued_.front());
            queued_.pop_front();
        } else if (ending_) {
            return;
        } else {
            idle_.push_back(&seat);
            seat.wake.wait(lock, [&seat] { return seat.task != nullptr || seat.ending; });
            if (!seat.task) return;  // ending, and nothing was left for it
            task = std::move(seat.task);
        }
        lock.unlock();
        task->Run();
        task.reset();  // what the job held goes before the thread takes the next
        lock.lock();
    }
}

void RequestThreads::Join() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (Seat* seat : idle_) seat->ending = true;
        idle_.clear();
    }
    for (const std::unique_ptr<Seat>& seat : seats_) seat->wake.notify_one();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t RequestThreads::IdleThreads() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}
