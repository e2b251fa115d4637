#include "imaging/image_video.h"

#include "imaging/image_raster.h"

#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>

namespace tphcq {

namespace {

// A file goes to the ffmpeg backend first: the generic open would take a name
// with a number or a '%' in it for a numbered picture series.
// Through the ffmpeg backend only, by the absolute path: no other backend
// gets the name, so a name with '%', '!' or ':' in it is never read as a
// picture series, a pipeline or a protocol. A regular file must be there.
bool openFile(cv::VideoCapture& capture, const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) return false;
    return capture.open(absolute.string(), cv::CAP_FFMPEG) && capture.isOpened();
}

}  // namespace

bool openCamera(cv::VideoCapture& capture, int device)
{
    try {
        if (device == 0) {
            const char* standIn = std::getenv("TPHCQ_CAMERA");
            if (standIn && *standIn) return openFile(capture, standIn);
        }
        if (device < 0) return false;
        return capture.open(device) && capture.isOpened();
    } catch (const std::exception&) {
        return false;
    }
}

bool openVideoFile(cv::VideoCapture& capture, const std::string& path)
{
    try {
        return openFile(capture, path);
    } catch (const std::exception&) {
        return false;
    }
}

cv::Mat readVideoFrame(cv::VideoCapture& capture) { return toBgra(readVideoFrameDecoded(capture)); }


double videoProperty(cv::VideoCapture& capture, int property)
{
    try {
        if (!capture.isOpened()) return std::numeric_limits<double>::quiet_NaN();
        return capture.get(property);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

cv::Mat readVideoFrameDecoded(cv::VideoCapture& capture)
{
    try {
        if (!capture.isOpened()) return {};
        cv::Mat frame;
        if (!capture.read(frame) || frame.empty() || frame.depth() != CV_8U) return {};
        return frame;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tphcq
