// The animated GIF writer: frames come from a render function straight to
// the encoder, with no picture files between. Each frame gets its own
// palette (libimagequant), pixels that did not change since the previous
// frame are written as transparent, and each frame is cut to the rectangle
// that changed; giflib writes the file. Two threads render and quantise
// while a third writes in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tphcq {

// What the user picks for a GIF ("GIF选项", and tphcq-cli's --colors,
// --no-dither, --loop, --max-size).
struct GifOptions {
    int colours = 256;           // 2..256
    bool dither = true;
    int plays = 0;               // 0: for ever; N: the animation plays N times
    double maxMegabytes = 0;     // 0: no limit; else the file stays within N x 1 000 000 bytes
};
constexpr int kGifMinColours = 2;
constexpr int kGifMaxColours = 256;
constexpr int kGifMaxPlays = 65536;  // the loop count is 16 bits (plays - 1)
constexpr double kGifMaxMegabytes = 100000;

// Brings every option within its bounds.
GifOptions boundedGifOptions(GifOptions options);

struct GifPassRequest {
    int width = 0;        // the size of every frame render() gives
    int height = 0;
    int frameCount = 0;
    // Hundredths of a second, one for each frame.
    std::vector<int> delays;
    int colours = 256;
    bool dither = true;
    int plays = 0;
    // Stops the pass as soon as the file grows past this many bytes; 0 none.
    std::uint64_t byteLimit = 0;
    // Renders the file's frame i (1-based) as BGRA or BGR at width x height. Called from
    // two threads at once, never twice for one frame.
    std::function<bool(int frame, cv::Mat& out)> render;
    std::function<bool()> cancelled;
    // Frames written so far; called from the writing thread.
    std::function<void(int written)> progress;
};

struct GifPassOutcome {
    enum class Status { Written, Cancelled, Failed, TooLarge };
    Status status = Status::Failed;
    std::string detail;          // why it failed
    std::uint64_t bytes = 0;     // the file's size, or what was written when it stopped
    int framesWritten = 0;
};

// Writes the whole animation to path (created or truncated). A pass that
// does not end Written leaves a partial file, which the caller removes.
GifPassOutcome writeGifPass(const std::string& path, const GifPassRequest& request);

}  // namespace tphcq
