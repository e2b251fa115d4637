// One background render at a time: a drag publishes a snapshot at every
// pointer step and hands it here, so the pointer handler never renders. The
// worker sees only what it is given (a snapshot, the background layer, the
// shared picture cache), never the editor.
#pragma once

#include "imaging/compositor.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tphcq {

struct RenderJob {
    std::shared_ptr<const Document> doc;
    RenderOptions options;
    cv::Mat backgroundLayer;
    SelectionDecorator decorate;
    std::uint64_t sequence = 0;  // orders what is shown
};

class RenderWorker {
public:
    // Called on the worker thread with each finished render.
    using Sink = std::function<void(const cv::Mat& image, std::uint64_t sequence)>;
    RenderWorker(PictureCache& cache, Sink sink);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Starts the job unless a render is running; false when busy.
    bool start(RenderJob job);
    bool busy() const;
    // Returns when no render is running.
    void waitIdle();

private:
    void run();

    PictureCache& cache_;
    Sink sink_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unique_ptr<RenderJob> job_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tphcq
