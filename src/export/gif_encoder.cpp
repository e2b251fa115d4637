/*
 * Writes one GIF in a single pass, holding each frame to the rectangle that changed since the
 * frame before. Two worker threads claim frame numbers in turn, draw the frame, compare it with
 * its predecessor and reduce it to indexed colours, while the calling thread writes the finished
 * frames in strict order. They share a few maps and counters under one mutex and one condition
 * variable, with a stop flag that ends all three threads. Pixels that did not change become
 * transparent and frames are never disposed of, so each frame depends on those already on screen.
 */
#include "export/gif_encoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gif_lib.h>
#include <libimagequant.h>
#include <opencv2/imgproc.hpp>

namespace tphcq {

namespace {

// How far the quantising threads may run ahead of the writer: each frame
// waiting to be written holds its indexed pixels.
constexpr int kFramesAhead = 4;
// libimagequant's speed: 1 slowest and best, 10 fastest. At 7 it still
// weighs edges and flat areas apart (its contrast maps): on the benchmark
// scene its frames come out closer to the composed ones and smaller than at
// 8, for a quarter more time, and in half the time of 6.
constexpr int kQuantiseSpeed = 7;
// Error diffusion at full strength scatters noise over every edge of a busy
// picture, which is most of what an animation's frames hold: at 0.3 the
// gradients still lose their bands, while the frames stay closer to the
// composed ones and smaller (measured with bench/export_vs_ffmpeg.sh).
constexpr float kDitherLevel = 0.3f;

// One quantised frame on its way from a worker to the writer. rect places it on the canvas, and
// pixels holds its rows one after another with no padding.
struct IndexedFrame {
    cv::Rect rect;
    std::vector<GifColorType> palette;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifByteType> pixels;  // rect.width x rect.height indices
};

// Where giflib's output goes. bytes counts what was accepted, which is how a pass knows its size
// while the file is still being written.
struct Sink {
    std::FILE* file = nullptr;
    std::uint64_t bytes = 0;
    bool failed = false;
};

// giflib's output callback. A failure sticks: after one short write each later call returns 0
// without touching the file, so nothing is appended after a gap.
int writeToSink(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* sink = static_cast<Sink*>(gif->UserData);
    if (sink->failed || std::fwrite(bytes, 1, static_cast<std::size_t>(count), sink->file) != std::size_t(count)) {
        sink->failed = true;
        return 0;
    }
    sink->bytes += static_cast<std::uint64_t>(count);
    return count;
}

// The rectangle of pixels that differ between two frames of one size;
// empty when none does.
cv::Rect changedRect(const cv::Mat& now, const cv::Mat& before)
{
    // Both frames must hold three bytes a pixel, since rows and pixels are compared as raw bytes.
    const int w = now.cols, h = now.rows;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        if (std::memcmp(now.ptr(y), before.ptr(y), rowBytes) != 0) {
            if (top < 0) top = y;
            bottom = y;
        }
    if (top < 0) return {};
    // Each row is searched only outside the span found so far, so the span can only grow. If one
    // row differs at 10 to 20 and the next at 5 to 12, left drops to 5, right stays 20, and the
    // width is 16.
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* a = now.ptr(y);
        const std::uint8_t* b = before.ptr(y);
        for (int x = 0; x < left; ++x)
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
                right = x;
                break;
            }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Frame i's indexed form: the pixels of rect that changed since the previous
// frame (all of them for the first), the others transparent.
bool quantise(const cv::Mat& now, const cv::Mat* before, const GifPassRequest& request, IndexedFrame& out,
              std::string& why)
{
    cv::Rect rect(0, 0, now.cols, now.rows);
    if (before) {
        rect = changedRect(now, *before);
        if (rect.empty()) {
            // Nothing changed: one transparent pixel carries the frame's delay.
            out.rect = {0, 0, 1, 1};
            // Two entries, the smallest colour table a GIF can have. Index 0 is the transparent
            // one, so its black is never seen.
            out.palette = {{0, 0, 0}, {0, 0, 0}};
            out.transparent = 0;
            out.pixels = {0};
            return true;
        }
    }
    const int w = rect.width, h = rect.height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Set once a pixel inside the rectangle is unchanged, and so needs a transparent entry. With
    // 64 colours asked for the limit becomes 65, but never more than kGifMaxColours.
    bool anyKept = false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* a = now.ptr(rect.y + y) + 3 * rect.x;
        const std::uint8_t* b = before ? before->ptr(rect.y + y) + 3 * rect.x : nullptr;
        std::uint8_t* o = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, a += 3, o += 4) {
            if (b && a[0] == b[3 * x] && a[1] == b[3 * x + 1] && a[2] == b[3 * x + 2]) {
                // Colour is zeroed along with alpha, so the kept pixels are all one identical
                // input colour for the quantiser.
                o[0] = o[1] = o[2] = o[3] = 0;
                anyKept = true;
            } else {
                // The frames are in OpenCV's blue-green-red order, and libimagequant takes red
                // first.
                o[0] = a[2];
                o[1] = a[1];
                o[2] = a[0];
                o[3] = 255;
            }
        }
    }
    liq_attr* attr = liq_attr_create();
    if (!attr) {
        why = "libimagequant: out of memory";
        return false;
    }
    // The transparent entry is not one of the colours asked for.
    liq_set_max_colors(attr, std::min(kGifMaxColours, request.colours + (anyKept ? 1 : 0)));
    liq_set_speed(attr, kQuantiseSpeed);
    // The image refers to rgba without copying it, so the vector has to stay alive and unchanged
    // until liq_image_destroy.
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    const liq_error quantised = image ? liq_image_quantize(image, attr, &result) : LIQ_OUT_OF_MEMORY;
    bool ok = quantised == LIQ_OK;
    if (ok) {
        // The dithering level must be set before remapping, which is the step that applies it.
        liq_set_dithering_level(result, request.dither ? kDitherLevel : 0.0f);
        out.pixels.resize(static_cast<std::size_t>(w) * h);
        ok = liq_write_remapped_image(result, image, out.pixels.data(), out.pixels.size()) == LIQ_OK;
    }
    if (ok) {
        // Read after remapping, because remapping may still refine the palette. Taken earlier, the
        // colours might not match the indices.
        const liq_palette* palette = liq_get_palette(result);
        out.palette.clear();
        out.transparent = NO_TRANSPARENT_COLOR;
        for (unsigned i = 0; i < palette->count; ++i) {
            const liq_color& c = palette->entries[i];
            out.palette.push_back({c.r, c.g, c.b});
            // The first fully transparent entry is the one given to the GIF, which can name only
            // one such index per frame.
            if (c.a == 0 && out.transparent == NO_TRANSPARENT_COLOR) out.transparent = static_cast<int>(i);
        }
        out.rect = rect;
    } else {
        why = "libimagequant failed (" + std::to_string(static_cast<int>(quantised)) + ")";
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
}

// The output file and giflib's handle on it. Construct it, check ok(), call put() for the frames
// in playing order, then close() once. The first failure is kept as text, and later put() and
// close() calls then return false. Destroying it without close() releases both handles but leaves
// the partial file on disk.
class GifFile {
public:
    GifFile(const std::string& path, const GifPassRequest& request) : request_(request)
    {
        sink_.file = std::fopen(path.c_str(), "wb");
        if (!sink_.file) {
            failure_ = "cannot create " + path;
            return;
        }
        int error = 0;
        gif_ = EGifOpen(&sink_, writeToSink, &error);
        if (!gif_) {
            failure_ = std::string("giflib: ") + GifErrorString(error);
            return;
        }
        // Selects GIF89a, the version that has the extension blocks used for looping, delays and
        // transparency.
        EGifSetGifVersion(gif_, true);
        // No global colour table is given; each frame brings its own.
        if (EGifPutScreenDesc(gif_, request.width, request.height, 8, 0, nullptr) != GIF_OK) {
            fail();
            return;
        }
        if (request.plays != 1) {
            // The loop count repeats the animation after its first play;
            // 0 repeats it for ever.
            const int repeats = request.plays <= 0 ? 0 : std::min(request.plays - 1, 65535);
            const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            // The count goes out low byte first. 301 plays make 300 repeats, stored as 44 and 1.
            const GifByteType loop[] = {1, GifByteType(repeats & 0xff), GifByteType(repeats >> 8)};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                EGifPutExtensionBlock(gif_, sizeof netscape, netscape) != GIF_OK ||
                EGifPutExtensionBlock(gif_, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
                fail();
        }
    }
    ~GifFile()
    {
        // giflib goes first, since closing it still writes through the sink to the open file.
        if (gif_) EGifCloseFile(gif_, nullptr);
        if (sink_.file) std::fclose(sink_.file);
    }

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    std::uint64_t bytes() const { return sink_.bytes; }

    bool put(IndexedFrame& frame, int delay)
    {
        if (!ok()) return false;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
        control.UserInputFlag = false;
        // In hundredths of a second, the GIF unit: 4 shows the frame for 0.04 s.
        control.DelayTime = delay;
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK) return fail();
        // A colour table holds a power of two entries, at least two.
        int size = 2;
        while (size < static_cast<int>(frame.palette.size())) size *= 2;
        frame.palette.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
        ColorMapObject* map = GifMakeMapObject(size, frame.palette.data());
        if (!map) return fail();
        const int placed = EGifPutImageDesc(gif_, frame.rect.x, frame.rect.y, frame.rect.width, frame.rect.height,
                                            false, map);
        // giflib keeps its own copy of the table, so this one can go whether or not the call
        // succeeded.
        GifFreeMapObject(map);
        if (placed != GIF_OK) return fail();
        if (EGifPutLine(gif_, frame.pixels.data(), static_cast<int>(frame.pixels.size())) != GIF_OK) return fail();
        return true;
    }

    // Finishes the file and reports errors that show up only now: written data may still sit in
    // the stream's buffer, so a full disk can first appear at the flush or at fclose.
    bool close()
    {
        if (!ok()) return false;
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        // giflib frees the handle even when closing fails, so it is cleared before the result is
        // checked to keep the destructor from closing it again.
        gif_ = nullptr;
        if (closed != GIF_OK) {
            failure_ = sink_.failed ? writeFailure() : std::string("giflib: ") + GifErrorString(error);
            return false;
        }
        const bool flushed = std::fflush(sink_.file) == 0 && !std::ferror(sink_.file);
        const bool fileClosed = std::fclose(sink_.file) == 0;
        sink_.file = nullptr;
        if (!flushed || !fileClosed) {
            failure_ = writeFailure();
            return false;
        }
        return true;
    }

private:
    static std::string writeFailure() { return "writing the file failed (is the disk full?)"; }
    bool fail()
    {
        // A failed write is reported as such, because giflib's own error code would say less about
        // the cause.
        failure_ = sink_.failed ? writeFailure() : std::string("giflib: ") + GifErrorString(gif_ ? gif_->Error : 0);
        return false;
    }

    const GifPassRequest& request_;
    Sink sink_;
    GifFileType* gif_ = nullptr;
    std::string failure_;
};

}  // namespace

GifOptions boundedGifOptions(GifOptions o)
{
    o.colours = std::clamp(o.colours, kGifMinColours, kGifMaxColours);
    o.plays = std::clamp(o.plays, 0, kGifMaxPlays);
    // Written as a negation so that NaN also becomes 0; std::min below would let NaN through.
    if (!(o.maxMegabytes > 0)) o.maxMegabytes = 0;
    o.maxMegabytes = std::min(o.maxMegabytes, kGifMaxMegabytes);
    return o;
}

// Runs the whole pass and returns once both workers have ended. render and cancelled are called
// from more than one thread, possibly at the same time, while progress is called only on the
// calling thread. Any outcome but Written can leave a partial file at path.
GifPassOutcome writeGifPass(const std::string& path, const GifPassRequest& request)
{
    using Status = GifPassOutcome::Status;
    GifPassOutcome outcome;
    const int frames = request.frameCount;
    if (frames < 1 || request.width < 1 || request.height < 1 || request.width > 65535 || request.height > 65535) {
        outcome.detail = "a GIF needs at least one frame of 1 to 65535 pixels a side";
        return outcome;
    }
    if (request.delays.size() != static_cast<std::size_t>(frames)) {
        outcome.detail = "a GIF needs one delay for each frame";
        return outcome;
    }
    GifFile file(path, request);
    if (!file.ok()) {
        outcome.detail = file.failure();
        return outcome;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::shared_ptr<const cv::Mat>> sources;  // rendered, waiting for the next frame's look
    std::map<int, IndexedFrame> ready;                      // quantised, waiting to be written
    // The next frame number to claim, counted from 1. It and written, the last frame in the file,
    // are guarded by mutex.
    int next = 1;
    int written = 0;
    bool stop = false;
    std::string failure;
    auto cancelled = [&] { return request.cancelled && request.cancelled(); };
    // Keeps only the first reason, as later ones tend to follow from it. An empty reason stops the
    // work without recording a failure, which is how a cancel is passed on.
    auto failWith = [&](const std::string& why) {
        std::lock_guard lock(mutex);
        if (failure.empty()) failure = why;
        stop = true;
        changed.notify_all();
    };

    auto work = [&](const std::function<void()>& afterFirstRender) {
        bool first = true;
        cv::Mat rendered;
        while (true) {
            int i = 0;
            {
                std::unique_lock lock(mutex);
                // With nothing written, frames 1 to 4 may be claimed; frame 5 waits until frame 1
                // is in the file.
                changed.wait(lock, [&] { return stop || next - written <= kFramesAhead; });
                if (stop || next > frames) break;
                i = next++;
            }
            if (cancelled()) {
                failWith({});
                break;
            }
            // A new picture for each frame, because the other worker may still be comparing
            // against it while this one draws its next frame into rendered.
            auto now = std::make_shared<cv::Mat>();
            const bool drawn = request.render(i, rendered);
            if (first && afterFirstRender) afterFirstRender();
            first = false;
            if (!drawn || rendered.cols != request.width || rendered.rows != request.height) {
                failWith("frame " + std::to_string(i) + " could not be drawn");
                break;
            }
            if (rendered.channels() == 4)
                cv::cvtColor(rendered, *now, cv::COLOR_BGRA2BGR);
            else
                rendered.copyTo(*now);
            std::shared_ptr<const cv::Mat> before;
            {
                std::unique_lock lock(mutex);
                // Published before waiting for the predecessor. The other worker may be waiting
                // for this very frame, and the two would block each other if both waited first.
                sources[i] = now;
                changed.notify_all();
                if (i > 1) {
                    changed.wait(lock, [&] { return stop || sources.count(i - 1) > 0; });
                    if (stop) break;
                    before = sources[i - 1];
                    // Only frame i looks at frame i - 1, so its pixels can be let go here; before
                    // keeps them alive for the comparison.
                    sources.erase(i - 1);
                }
            }
            IndexedFrame frame;
            std::string why;
            if (!quantise(*now, before.get(), request, frame, why)) {
                failWith(why);
                break;
            }
            std::lock_guard lock(mutex);
            ready.emplace(i, std::move(frame));
            changed.notify_all();
        }
    };
    // The first render decodes the pictures; the second thread starts once
    // they are in the cache, so none is decoded twice.
    std::thread second;
    std::thread firstThread(work, [&] { second = std::thread(work, std::function<void()>{}); });

    Status status = Status::Written;
    for (int w = 1; w <= frames; ++w) {
        IndexedFrame frame;
        {
            std::unique_lock lock(mutex);
            while (!stop && ready.count(w) == 0) {
                // Woken by a finished frame, or after 50 ms at the latest, so a cancel is noticed
                // even while both workers are busy drawing.
                changed.wait_for(lock, std::chrono::milliseconds(50));
                if (cancelled()) stop = true;
            }
            if (stop) break;
            frame = std::move(ready[w]);
            ready.erase(w);
        }
        if (cancelled()) {
            status = Status::Cancelled;
            break;
        }
        if (!file.put(frame, request.delays[static_cast<std::size_t>(w - 1)])) {
            failWith(file.failure());
            break;
        }
        // Counted before the size check, so the frame that crosses the limit is included.
        outcome.framesWritten = w;
        {
            std::lock_guard lock(mutex);
            written = w;
            changed.notify_all();
        }
        if (request.progress) request.progress(w);
        // Checked after each frame to give up early rather than finish a file that is already too
        // big. The last frame can trigger it too.
        if (request.byteLimit > 0 && file.bytes() > request.byteLimit) {
            status = Status::TooLarge;
            break;
        }
    }
    {
        // Also reached after a full run. Workers may be asleep waiting for room or for a
        // predecessor, and without this wake-up the joins could hang.
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    // The first worker must be joined before second is looked at, since it is the one that assigns
    // it.
    firstThread.join();
    if (second.joinable()) second.join();

    outcome.bytes = file.bytes();
    // The loop can end on stop with status still Written. Frames missing without a recorded
    // failure mean a cancel, and a cancel outranks a failure.
    if (status == Status::Written && (cancelled() || (outcome.framesWritten < frames && failure.empty())))
        status = Status::Cancelled;
    if (status == Status::Written && !failure.empty()) status = Status::Failed;
    if (status == Status::Written && !file.close()) {
        status = Status::Failed;
        failure = file.failure();
    }
    // Taken again because closing writes the last bytes of the file.
    outcome.bytes = std::max(outcome.bytes, file.bytes());
    outcome.status = status;
    outcome.detail = failure;
    return outcome;
}

}  // namespace tphcq
