#pragma once
// The listener's request threads: a fixed number of threads that run the
// jobs posted to them, in the order posted. A job goes to the thread that
// became idle last, whose stack and caches are still warm; handing each job
// to the longest idle thread instead would touch a cold one for every
// request of a quiet caller.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class RequestThreads {
public:
    // Throws std::system_error when the threads cannot be had.
    explicit RequestThreads(std::size_t count);
    // Joins.
    ~RequestThreads();
    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;

    // Runs the job (a move-only callable) on a request thread, at once when
    // one is idle, else after the jobs posted before it.
    template <class Job>
    void Post(Job&& job) {
        Hand(std::make_unique<Held<std::decay_t<Job>>>(std::forward<Job>(job)));
    }
    // Runs every job posted so far, then ends the threads. Posts after it
    // are not run.
    void Join();
    // Threads waiting for a job now.
    std::size_t IdleThreads() const;

private:
    struct Task {
        virtual ~Task() = default;
        virtual void Run() = 0;
    };
    template <class Job>
    struct Held final : Task {
        explicit Held(Job&& job) : job(std::move(job)) {}
        explicit Held(const Job& job) : job(job) {}
        void Run() override { job(); }
        Job job;
    };
    // One thread's place to wait for a job of its own.
    struct Seat {
        std::condition_variable wake;
        std::unique_ptr<Task> task;
        bool ending = false;
    };

    void Hand(std::unique_ptr<Task> task);
    void Serve(Seat& seat);

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<Task>> queued_;  // posted while no thread was idle
    std::vector<Seat*> idle_;                   // the last one idle at the back
    bool ending_ = false;
    std::vector<std::unique_ptr<Seat>> seats_;  // outlive the threads
    std::vector<std::thread> threads_;
};
