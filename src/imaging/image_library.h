// The image library layer: every pixel operation the editor performs, over
// OpenCV (and QPainter for text, so Chinese glyphs show). Document images are
// CV_8UC4 in B, G, R, A order. No operation throws on bad input: a picture
// that cannot be decoded comes back empty.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

// Parameter ids of encodeImage / writeImage, as the callers pass them.
constexpr int kJpegQuality = 1;       // cv::IMWRITE_JPEG_QUALITY
constexpr int kPngCompression = 16;   // cv::IMWRITE_PNG_COMPRESSION

// A zeroed rows x cols image with 4 channels of 8 bits.
cv::Mat newImage(int rows, int cols);

// The largest picture the editor decodes, by the size its header declares:
// 8192 x 8192 at most (256 MiB as B, G, R, A), no side beyond 16384. A
// larger header is refused before any decoder allocates for it.
constexpr int kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = 1u << 26;

// The picture formats the editor opens.
enum class PictureFormat { Png, Jpeg, Bmp };

struct PictureHeader {
    PictureFormat format;
    int width;   // as declared, above 0
    int height;  // as declared, above 0 (a top-down BMP's too)
};

// The format and declared size of a PNG (IHDR), JPEG (first frame header)
// or BMP (info header) from its header alone: nothing is decoded and no
// pixels are allocated. Empty for any other bytes and for a header that
// declares no size.
std::optional<PictureHeader> probePicture(const std::uint8_t* data, std::size_t size);
inline std::optional<PictureHeader> probePicture(const std::vector<std::uint8_t>& bytes)
{
    return probePicture(bytes.data(), bytes.size());
}

// Whether a picture of this declared size is within the limits above.
bool pictureSizeAllowed(std::int64_t width, std::int64_t height);

// Decodes PNG, JPEG and BMP (including 32-bit BMP with alpha, palettes and
// RLE), unchanged: alpha kept, channel count as stored. Nothing else is
// decoded, nor a picture beyond the size limits above, nor a JPEG cut short.
// Empty on failure.
cv::Mat decodeImage(const std::uint8_t* data, std::size_t size);
inline cv::Mat decodeImage(const std::vector<std::uint8_t>& bytes) { return decodeImage(bytes.data(), bytes.size()); }
// decodeImage of a file's bytes.
cv::Mat readImage(const std::string& path);

// Any 1-, 2-, 3- or 4-channel 8-bit picture as B, G, R, A (alpha 255 where
// the picture had none). Empty in, empty out.
cv::Mat toBgra(const cv::Mat& picture);

// Blends picture (B, G, R, A) over base (B, G, R, A) with its top-left at
// `at`, by the picture's alpha ("over" compositing), clipped to the base.
void overlayImage(cv::Mat& base, const cv::Mat& picture, Point at);

// value x contrast + brightness, saturated to 0..255, on B, G and R; alpha is
// kept.
cv::Mat brightnessContrast(const cv::Mat& picture, int brightness, double contrast);

// Lowers every alpha by amount (saturated to 0..255; a negative amount makes
// the picture more opaque).
void reduceOpacity(cv::Mat& picture, int amount);

// Rotates counter-clockwise by degrees about the centre; the result is
// enlarged to hold the whole rotated picture and transparent outside it.
cv::Mat rotateImage(const cv::Mat& picture, double degrees);

// Scales to width x height (bilinear). Empty when either is below 1.
cv::Mat resizeImage(const cv::Mat& picture, int width, int height);

// Line types as the callers pass them.
constexpr int kLine8 = 8;
constexpr int kLineAntiAliased = 16;

void drawLine(cv::Mat& img, Point a, Point b, const cv::Scalar& colour, int thickness, int lineType);
void drawArrow(cv::Mat& img, Point from, Point to, const cv::Scalar& colour, int thickness, int lineType,
               double tipLength);
// thickness -1 fills.
void drawRectangle(cv::Mat& img, Point topLeft, Size size, const cv::Scalar& colour, int thickness, int lineType);
void drawCircle(cv::Mat& img, Point centre, int radius, const cv::Scalar& colour, int thickness, int lineType);
void fillPolygon(cv::Mat& img, const std::vector<Point>& points, const cv::Scalar& colour, int lineType);

struct TextStyle {
    std::string fontName = "楷体";
    int size = 14;       // pixel height of the font
    int weight = 5;      // 1..99 count in tenths of the usual 100..900 scale
    bool italic = false;
    bool underline = false;
};
// UTF-8 text with its top-left at `at`; line breaks start new lines.
void drawText(cv::Mat& img, const std::string& text, Point at, const cv::Scalar& colour, const TextStyle& style);

// File bytes of the picture in the format named by the extension ("png",
// "jpg", "bmp", ...), with one optional parameter (id, value); empty on
// failure. "bmp" keeps alpha for 4-channel pictures. PNG at compression 9
// (the composite save) goes through the editor's own writer (png_writer.h).
std::vector<std::uint8_t> encodeImage(const cv::Mat& img, const std::string& extension, int paramId = -1,
                                      int value = 0);
// Writes the picture in the format of the path's extension; false on failure.
bool writeImage(const std::string& path, const cv::Mat& img, int paramId = -1, int value = 0);

// BMP file bytes: 32 bits with an alpha mask (BITMAPV4 header) for 4-channel
// pictures, 24 bits for 3-channel ones, 8-bit grey otherwise (as 24 bits).
std::vector<std::uint8_t> matToBmp(const cv::Mat& img);
// Reads uncompressed 24- and 32-bit BMP (32-bit alpha kept; a colour mask of
// zero gives that channel 0); empty when the bytes are no such BMP or it is
// beyond the picture size limits.
cv::Mat bmpToMat(const std::uint8_t* data, std::size_t size);

}  // namespace tphcq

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
