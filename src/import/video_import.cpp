/*
 * Turns what a video reports into usable sizes and rates, loads its frames in the background and
 * places them in a document. The loader is a pipeline of two threads: decode puts one frame at a
 * time into slot_, and run takes it out and has store encode it into frames_. mutex_ guards slot_,
 * stop_ and decodingDone_, and changed_ wakes whichever side waits for them. The results in
 * frames_, failedPath_ and decodedSize_ carry no lock, so they are read after the thread was
 * joined. open has to succeed before start.
 */
#include "import/video_import.h"

#include "animation/frame_operations.h"
#include "imaging/image_library.h"
#include "platform/files.h"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tphcq {

namespace {

// Temporary pictures live only until the editor exits, so they are written
// without waiting for the disk; a short write or a failed close counts as a
// failure. The name is taken exclusively, so no other file is overwritten.
bool writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    // The exclusive open succeeded, so the partial file removed here is one this call created.
    std::remove(path.c_str());
    return false;
}

int truncatedSide(double property)
{
    // Checked and capped before the cast, because converting NaN or a double outside int's range
    // is undefined. 1920.9 gives 1920 and 0.5 gives 0.
    if (!std::isfinite(property) || property < 1) return 0;
    return static_cast<int>(std::min(property, static_cast<double>(kMaxCoordinate)));
}

}  // namespace

// For example 1920x1080 into 800x800: 1920 * 800 is more than 800 * 1080, so the width becomes 800
// and the height 800 * 1080 / 1920 = 450. The products are taken in long long, since they can
// exceed int.
Size fitInto(int w, int h, int W, int H)
{
    if (w == W && h == H) return {w, h};
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return {w, h};
    // w / h > W / H, without a division.
    if (static_cast<long long>(w) * H > static_cast<long long>(W) * h)
        return {W, static_cast<int>(static_cast<long long>(W) * h / w)};
    return {static_cast<int>(static_cast<long long>(w) * H / h), H};
}

std::optional<double> videoFrameDuration(double fps)
{
    if (!std::isfinite(fps)) return std::nullopt;
    const double whole = std::trunc(fps);
    if (whole < 1) return std::nullopt;
    // 29.97 counts as 29 and gives about 34.48 ms; 2000 would give 0.5 and is raised to 1.
    const float ms = static_cast<float>(1000.0 / whole);
    return ms < 1.0f ? 1.0 : static_cast<double>(ms);
}

long long reportedFrameCount(double property)
{
    constexpr double kLimit = 9.0e18;  // inside long long either way
    if (!std::isfinite(property)) return 0;
    // A negative count passes through here; decode ignores it as a limit.
    return static_cast<long long>(std::clamp(property, -kLimit, kLimit));
}

std::string loadedFramesText(int loaded, long long total)
{
    return "已加载帧数：" + std::to_string(loaded) + "/" + std::to_string(total);
}

void placeVideoFrames(Document& doc, const VideoPlacement& placement, const std::vector<ImageSource>& frames)
{
    // Has to come before the placing, or the new pictures would be removed as well.
    if (placement.clearExisting) doc.clearElements();
    if (placement.frameDurationMs) doc.frameDurationMs = *placement.frameDurationMs;
    Size drawn = placement.own;
    if (placement.scale == VideoScaleMode::FitVideo)
        doc.canvas = boundedCanvas(placement.own.w, placement.own.h);
    else if (placement.scale == VideoScaleMode::FitCanvas)
        drawn = fitInto(placement.own.w, placement.own.h, doc.canvas.width, doc.canvas.height);

    const int first = std::max(placement.firstFrame, 1);
    int frame = first;
    int placed = 0;
    for (const ImageSource& picture : frames) {
        // With 5 frames and a start on frame 4, the third picture needs frame 6, so one frame is
        // appended.
        if (frame > doc.frameCount()) appendFrames(doc, frame - doc.frameCount());
        // The animation holds no more frames than its limit.
        if (frame > doc.frameCount()) break;
        createImageElement(doc, picture, Point{0, 0}, drawn, placement.own, frame);
        ++frame;
        ++placed;
    }
    const int n = doc.frameCount();
    // Three pictures from frame 2 fill frames 2 to 4, so of 10 frames 5 to 10 are deleted. When
    // nothing was placed, nothing is trimmed.
    if (placement.adjustFrames && placed > 0 && first + placed - 1 < n) deleteFrameRange(doc, first + placed, n);
}

VideoLoader::VideoLoader() : capture_(std::make_unique<cv::VideoCapture>()) {}

VideoLoader::~VideoLoader()
{
    // Destroying a std::thread that is still joinable ends the program, so it is stopped and
    // joined here.
    cancel();
    wait();
}

bool VideoLoader::open(const std::string& path)
{
    if (!openVideoFile(*capture_, path)) return false;
    info_.fps = videoProperty(*capture_, kVideoFpsProperty);
    info_.frameCount = reportedFrameCount(videoProperty(*capture_, kVideoFrameCountProperty));
    info_.size = {truncatedSide(videoProperty(*capture_, kVideoWidthProperty)),
                  truncatedSide(videoProperty(*capture_, kVideoHeightProperty))};
    return true;
}

void VideoLoader::start(VideoLoadSettings settings)
{
    // Assigning to a joinable std::thread ends the program too, so an earlier run is joined first.
    wait();
    settings_ = std::move(settings);
    if (settings_.storage != ImageStorage::Disk) settings_.storage = ImageStorage::Memory;
    thread_ = std::thread([this] { run(); });
}

void VideoLoader::cancel()
{
    cancelled_.store(true);
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a thread about to sleep cannot check stop_ just before the
        // change and then miss the notification.
        stop_ = true;
    }
    changed_.notify_all();
}

void VideoLoader::wait()
{
    if (thread_.joinable()) thread_.join();
}

std::vector<ImageSource> VideoLoader::takeFrames()
{
    wait();
    return std::move(frames_);
}

void VideoLoader::decode()
{
    long long limit = settings_.maxFrames;
    // A limit of 100 and a reported 40 load at most 40; a reported 0 leaves 100, and an empty
    // frame marks the end.
    if (info_.frameCount > 0) limit = std::min(limit, info_.frameCount);
    for (long long k = 0; k < limit; ++k) {
        {
            // The next frame is decoded only once the last one was taken,
            // so no more than two decoded frames are ever held.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !slot_; });
            if (stop_) break;
        }
        cv::Mat frame = readVideoFrameDecoded(*capture_);
        if (frame.empty()) break;
        // The decoding ran without the lock, so a stop may have come in meanwhile; the frame is
        // then dropped.
        std::lock_guard lock(mutex_);
        if (stop_) break;
        slot_ = std::make_unique<cv::Mat>(std::move(frame));
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // Each way out of the loop leads here, otherwise the encoder would wait for a frame that never
    // comes.
    decodingDone_ = true;
    changed_.notify_all();
}

bool VideoLoader::store(const cv::Mat& frame, int index)
{
    ImageSource picture;
    if (settings_.storage == ImageStorage::Memory) {
        std::vector<std::uint8_t> jpeg = encodeImage(frame, "jpg", kJpegQuality, 90);
        if (jpeg.empty()) {
            // No file is involved in memory mode, but a non-empty failedPath_ is how finish learns
            // of the failure.
            failedPath_ = "sp" + std::to_string(index) + ".jpg";
            return false;
        }
        // The encoder's buffer grows by doubling; the picture is held for
        // as long as the document lives, so it keeps only its bytes.
        jpeg.shrink_to_fit();
        picture.bytes = Bytes(std::move(jpeg));
    } else {
        const std::string path =
            uniqueFileName(settings_.tempImageFolder + "/sp" + std::to_string(index) + ".jpg");
        const std::vector<std::uint8_t> jpeg = encodeImage(frame, "jpg");
        if (jpeg.empty() || !writeNewFile(path, jpeg)) {
            failedPath_ = path;
            return false;
        }
        picture.path = path;
    }
    if (decodedSize_.w == 0) decodedSize_ = {frame.cols, frame.rows};
    frames_.push_back(std::move(picture));
    return true;
}

void VideoLoader::run()
{
    if (settings_.storage == ImageStorage::Disk) makeFolders(settings_.tempImageFolder);
    std::thread decoder([this] { decode(); });
    for (int index = 0;; ++index) {
        std::unique_ptr<cv::Mat> frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || slot_ || decodingDone_; });
            // A frame still in slot_ is taken even when decodingDone_ is set, so the last one is
            // not lost; only a stop leaves it behind.
            if (stop_ || !slot_) break;
            // Emptying the slot lets the decoder start on the next frame while this one is encoded
            // outside the lock.
            frame = std::move(slot_);
            changed_.notify_all();
        }
        if (!store(*frame, index)) {
            std::lock_guard lock(mutex_);
            // The decoder must stop, or the join below would not return. cancel is not used,
            // because cancelled_ stands for a cancelled import and this is a failure.
            stop_ = true;
            changed_.notify_all();
            break;
        }
        loaded_.store(index + 1);
    }
    // The decoder works on capture_ and slot_, so both are released after it has ended. finished_
    // comes last: whoever sees it true finds the results complete.
    decoder.join();
    slot_.reset();
    capture_->release();
    finished_.store(true);
}

}  // namespace tphcq
