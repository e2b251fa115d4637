#include "imaging/render_worker.h"

namespace tphcq {

RenderWorker::RenderWorker(PictureCache& cache, Sink sink)
    : cache_(cache), sink_(std::move(sink)), thread_([this](RenderJob& job) { render(job); })
{
}

void RenderWorker::render(RenderJob& job)
{
    // A fresh image each time: the last one may still be on its way to the
    // window.
    cv::Mat image;
    renderFrameInto(image, *job.doc, job.options, job.backgroundLayer, cache_, job.decorate);
    if (sink_) sink_(image, job.sequence);
}

}  // namespace tphcq
