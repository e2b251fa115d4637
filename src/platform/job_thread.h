// A thread of its own that runs jobs one at a time, for work the
// user-interface thread must never wait for (background renders, autosave
// writes). A job offered while another runs either waits, replacing any
// older waiting one (submit: only the newest state matters), or is refused
// (tryStart: the caller comes back later). A job taken before the end is
// still run to its end.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tphcq {

template <class Job>
class JobThread {
public:
    // Runs on the thread, once per job.
    using Work = std::function<void(Job&)>;

    explicit JobThread(Work work) : work_(std::move(work)), thread_([this] { run(); }) {}
    ~JobThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void submit(Job job)
    {
        {
            std::lock_guard lock(mutex_);
            pending_ = std::move(job);
        }
        wake_.notify_all();
    }
    // False while a job runs or waits.
    bool tryStart(Job job)
    {
        {
            std::lock_guard lock(mutex_);
            if (busy_ || pending_ || stopping_) return false;
            pending_ = std::move(job);
        }
        wake_.notify_all();
        return true;
    }
    bool busy() const
    {
        std::lock_guard lock(mutex_);
        return busy_ || pending_.has_value();
    }
    // Returns when no job runs or waits.
    void waitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !pending_ && !busy_; });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (!pending_) return;
            Job job = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            lock.unlock();
            work_(job);
            // What the job holds (a snapshot, pictures) goes before the
            // thread reports idle.
            { [[maybe_unused]] Job done = std::move(job); }
            lock.lock();
            busy_ = false;
            if (!pending_) idle_.notify_all();
        }
    }

    Work work_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tphcq
