// "打开视频" apart from its window: the sizes and frames a video's pictures
// get, the document change that places them, and the loading itself, which
// decodes and encodes on two threads of its own and never touches the
// editor: the user-interface thread polls it and places what it loaded.
#pragma once

#include "document/document.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cv {
class Mat;
class VideoCapture;
}  // namespace cv

namespace tphcq {

// "适应画板": (w, h) fitted into (W, H) keeping its aspect ratio, truncated.
// Equal sizes stay; a wider picture takes the width W, any other the height
// H. Worked out in whole numbers, so a side that comes out whole is never
// cut a pixel short by rounding. A size without area on either side stays as
// it is. Shared by every dialog that fits pictures into the canvas.
Size fitInto(int w, int h, int W, int H);

// "缩放方式": "不缩放", "适应画板", "适应视频".
enum class VideoScaleMode { Keep, FitCanvas, FitVideo };

// Milliseconds per frame for the rate a video reports: 1000 / trunc(fps) in
// single precision, at least 1. Nothing when the rate is no number or below
// one frame a second: the animation then keeps its own rate.
std::optional<double> videoFrameDuration(double fps);

// The frame count T as the video reports it, truncated (0 for no number).
// Some videos report none, 0 or a wild number: only a positive T bounds the
// loading, and none stops it before the video ends.
long long reportedFrameCount(double property);

// "已加载帧数：" k "/" T.
std::string loadedFramesText(int loaded, long long total);

// How the loaded pictures go into the document, in one change.
struct VideoPlacement {
    int firstFrame = 1;  // the current frame when the import started
    VideoScaleMode scale = VideoScaleMode::Keep;
    Size own;            // the video's own frame size
    // The video's frame duration; nothing keeps the animation's.
    std::optional<double> frameDurationMs;
    bool adjustFrames = false;   // "调整帧数"
    bool clearExisting = false;  // "清理原有"
};

// Picture k (from 0) becomes an image element at (0, 0) on frame
// firstFrame + k alone, with frames appended so that the animation reaches
// it. "适应视频" makes the canvas the video's size first; "调整帧数" then
// deletes the frames after the last picture; "清理原有" removes every
// element there was before.
void placeVideoFrames(Document& doc, const VideoPlacement& placement, const std::vector<ImageSource>& frames);

// What the video says about itself when opened.
struct VideoInfo {
    double fps = 0;            // as reported, possibly NaN
    long long frameCount = 0;  // T, see reportedFrameCount
    Size size;                 // properties 3 and 4, truncated; 0 when unknown
};

struct VideoLoadSettings {
    // Memory: JPEG bytes at quality 90; Disk: files sp<k>.jpg in the folder.
    ImageStorage storage = ImageStorage::Memory;
    std::string tempImageFolder;
    // The most frames to load (the animation's frame limit).
    int maxFrames = kMaxFrames;
};

// One video being loaded. One thread decodes the next frame while the other
// encodes the last one, and only one decoded frame waits between them, so
// the memory held is the encoded pictures and two decoded frames at most.
class VideoLoader {
public:
    VideoLoader();
    // Stops the loading and waits for it.
    ~VideoLoader();
    VideoLoader(const VideoLoader&) = delete;
    VideoLoader& operator=(const VideoLoader&) = delete;

    // Opens the file as a video; false when it cannot be read as one.
    bool open(const std::string& path);
    const VideoInfo& info() const { return info_; }

    // Loads up to T frames (or to the video's end when T is unknown).
    void start(VideoLoadSettings settings);
    // Frames encoded so far.
    int loaded() const { return loaded_.load(); }
    bool finished() const { return finished_.load(); }
    // Keeps the frames loaded so far and stops before the next.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    void wait();

    // After finished(): the pictures in video order.
    std::vector<ImageSource> takeFrames();
    // The size of the decoded frames; 0 before the first.
    Size decodedSize() const { return decodedSize_; }
    // The file a frame could not be written to, where the loading stopped;
    // empty when every frame was written.
    const std::string& failedPath() const { return failedPath_; }

private:
    void run();
    void decode();
    bool store(const cv::Mat& frame, int index);

    std::unique_ptr<cv::VideoCapture> capture_;
    VideoInfo info_;
    VideoLoadSettings settings_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<cv::Mat> slot_;  // the decoded frame waiting for the encoder
    bool decodingDone_ = false;
    bool stop_ = false;
    std::vector<ImageSource> frames_;
    Size decodedSize_;
    std::string failedPath_;
    std::atomic<int> loaded_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
};

}  // namespace tphcq
