#include "imaging/render_worker.h"

namespace tphcq {

RenderWorker::RenderWorker(PictureCache& cache, Sink sink) : cache_(cache), sink_(std::move(sink))
{
    thread_ = std::thread([this] { run(); });
}

RenderWorker::~RenderWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool RenderWorker::start(RenderJob job)
{
    {
        std::lock_guard lock(mutex_);
        if (running_ || stop_) return false;
        job_ = std::make_unique<RenderJob>(std::move(job));
        running_ = true;
    }
    wake_.notify_one();
    return true;
}

bool RenderWorker::busy() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void RenderWorker::waitIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}

void RenderWorker::run()
{
    cv::Mat image;
    for (;;) {
        std::unique_ptr<RenderJob> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_ && !job_) return;
            job = std::move(job_);
        }
        // A fresh image each time: the last one may still be on its way to
        // the window.
        image = cv::Mat();
        renderFrameInto(image, *job->doc, job->options, job->backgroundLayer, cache_, job->decorate);
        if (sink_) sink_(image, job->sequence);
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace tphcq
