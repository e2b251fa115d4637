// The recorder's state and what one captured picture does to the document:
// a picture that differs from the previous one becomes a new picture element
// shown in one frame, an unchanged one lengthens the element of the last new
// picture. Pure functions over document values; the timers, the screen and
// the windows are reached by recorder_commands.
#pragma once

#include "document/document.h"
#include "platform/screen.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

// "录制对象".
enum class CaptureTarget { FullScreen, Window, Region, Camera };

struct ScreenRecorder {
    bool recording = false;
    // New pictures of the current recording.
    int newPictureCount = 0;
    // The frame the next new picture goes to.
    int recordFrame = 0;
    // "录制帧数" at start; 0 or less is no limit.
    int frameLimit = 0;
    // Size of the last new picture; w = -1 until a recording made one.
    Size lastPictureSize{-1, 0};
    // The last new picture as captured (before any encoding); a recording
    // compares every capture with it.
    cv::Mat previousPicture;
    // The element of the last new picture, by id: it may be deleted or the
    // document replaced between two pictures, and then there is nothing to
    // lengthen.
    ElementId lastRecordedElement = 0;
    // Its picture: an element that merely has the same id (in a draft
    // opened since) is not the recorded one.
    ImageSlot lastRecordedPicture;
    // The last captured picture as stored (BMP or JPEG file bytes); the
    // preview shows it.
    Bytes storedPicture;
    WindowId pickedWindow = 0;
    // The Region target's rectangle, right and bottom exclusive.
    ScreenRect recordRegion;
    // The sound of the last recording; empty when none.
    std::string recordedSoundPath;
    // Milliseconds between two pictures of the current recording.
    double frameDurationMs = 1000.0 / 3;
};

// The capture period for the frame-rate text: 1000 / its leading integer, in
// single precision as the rate box computes it, at least 1 ms. A rate that
// reads as 0 or less gives no period: the current one is kept.
double recordingFrameDuration(const std::string& rateText, double currentMs);

// The one-shot timer's next delay after a tick that took tookMs:
// trunc(period - trunc(took)), at least 1.
int recordRearmDelay(double periodMs, std::int64_t tookMs);

// "录制帧数" as a limit: its leading integer, 0 for none.
int frameLimitFromText(const std::string& text);

// Whether the capture differs from the previous picture: another byte
// length, or the same non-zero length with other bytes (compared as raw
// pixels, so an unchanged screen costs no encoding).
bool isNewPicture(const cv::Mat& previous, const cv::Mat& picture);

// The picture as stored: JPEG at the encoder's default quality, or BMP file
// bytes. Empty when it cannot be encoded.
std::vector<std::uint8_t> storedPictureBytes(const cv::Mat& picture, bool jpeg);
inline const char* storedExtension(bool jpeg) { return jpeg ? ".jpg" : ".bmp"; }

// A frame file's name in the temporary folder: "lx" + the picture's number
// + extension, made free with uniqueFileName.
std::string recordedFilePath(const std::string& tempImageFolder, int pictureNumber, bool jpeg);

// A recording's start: no picture yet, the first goes to the current frame,
// and the first capture always counts as new.
void beginRecording(ScreenRecorder& r, int currentFrame, int frameLimit, double frameDurationMs);

// An unchanged picture while recording: the element of the last new picture
// lasts one frame more, with frames appended until the document reaches
// it. False (and nothing changed) when that element is gone (or another
// element holds its id), or when the
// document already has the most frames it may have.
bool lengthenLastPicture(Document& doc, const ScreenRecorder& r);
bool canLengthenLastPicture(const Document& doc, const ScreenRecorder& r);

// A new picture while recording: frames appended up to recordFrame, a
// picture element of the picture's size at (0, 0) shown in that one frame.
// Returns the element's id, 0 when the document cannot get that frame.
ElementId addRecordedPicture(Document& doc, int frame, const ImageSource& picture, Size size);

// The rectangle the region overlay returned (inclusive corners) as the
// Region target (exclusive); nullopt when it is too narrow to record.
std::optional<ScreenRect> regionFromOverlay(int left, int top, int right, int bottom);

// The picture of a target, cut from a screen picture; empty when the
// rectangle lies outside it.
cv::Mat cropToScreen(const cv::Mat& screen, const ScreenRect& rect);

}  // namespace tphcq
