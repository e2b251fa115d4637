// Picture files: the header probe, the decoder with its size limits, the
// encoders and the editor's own BMP reader and writer (OpenCV's BMP codec
// drops alpha). A picture that cannot be decoded comes back empty.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

// Parameter ids of encodeImage / writeImage, as the callers pass them.
constexpr int kJpegQuality = 1;       // cv::IMWRITE_JPEG_QUALITY
constexpr int kPngCompression = 16;   // cv::IMWRITE_PNG_COMPRESSION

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
