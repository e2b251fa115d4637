// PNG and JPEG decoded with libpng and libjpeg directly, to the very pixels
// the image library's own decoders give (same libraries, same conversions:
// BGR order, alpha kept, grey as one channel). Opening the image library's
// codec module links some hundred and forty libraries, a sixth of a second
// before the first picture; the usual pictures no longer wait for it.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

namespace tphcq {

enum class DirectDecode {
    Decoded,
    Corrupt,     // the library refused the data
    NotHandled,  // a form left to the image library (16-bit PNG, CMYK JPEG)
};

// The caller has checked the signature and that the header's size is
// allowed; a decoded picture of another size than width x height counts as
// corrupt.
DirectDecode decodePngDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out);
DirectDecode decodeJpegDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out);

}  // namespace tphcq
