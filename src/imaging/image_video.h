// Video files and the camera through cv::VideoCapture. The capture object
// stays opaque here so that only the code that reads video sees OpenCV's
// video module.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace cv { class VideoCapture; }

namespace tphcq {

// Opens a camera; device 0 is stood in for by the video file named in the
// environment variable TPHCQ_CAMERA when it is set.
bool openCamera(cv::VideoCapture& capture, int device);
// Opens a video file through the ffmpeg backend only, by its absolute path:
// a name with '%', '!' or ':' in it is never read as a picture series, a
// pipeline or a protocol.
bool openVideoFile(cv::VideoCapture& capture, const std::string& path);
// The next frame as B, G, R, A; empty at the end or on failure.
cv::Mat readVideoFrame(cv::VideoCapture& capture);

// The public capture property numbers the video import reads.
constexpr int kVideoWidthProperty = 3;       // cv::CAP_PROP_FRAME_WIDTH
constexpr int kVideoHeightProperty = 4;      // cv::CAP_PROP_FRAME_HEIGHT
constexpr int kVideoFpsProperty = 5;         // cv::CAP_PROP_FPS
constexpr int kVideoFrameCountProperty = 7;  // cv::CAP_PROP_FRAME_COUNT

// A capture property as the backend reports it; NaN when it cannot be read.
double videoProperty(cv::VideoCapture& capture, int property);
// The next frame as decoded (B, G, R for a colour video), not converted:
// the JPEG encoder takes it as it is. Empty at the end or on failure.
cv::Mat readVideoFrameDecoded(cv::VideoCapture& capture);

}  // namespace tphcq
