// One background render at a time: a drag publishes a snapshot at every
// pointer step and hands it here, so the pointer handler never renders. The
// worker sees only what it is given (a snapshot, the background layer, the
// shared picture cache), never the editor.
#pragma once

#include "imaging/compositor.h"

#include "platform/job_thread.h"

#include <cstdint>
#include <functional>
#include <memory>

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

    // Starts the job unless a render is running; false when busy.
    bool start(RenderJob job) { return thread_.tryStart(std::move(job)); }
    bool busy() const { return thread_.busy(); }
    // Returns when no render is running.
    void waitIdle() { thread_.waitIdle(); }

private:
    void render(RenderJob& job);

    PictureCache& cache_;
    Sink sink_;
    // Last: the thread ends before what it uses goes.
    JobThread<RenderJob> thread_;
};

}  // namespace tphcq
