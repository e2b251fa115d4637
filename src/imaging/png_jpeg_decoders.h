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

// JPEG pictures of more scans than this are refused, as they are read: each
// scan of a progressive picture walks every block of it again, so ten
// thousand empty scans in a file of 150 KB take over a minute at the largest
// size allowed (some 10 ms a scan at 8192 x 8192). Encoders write about ten;
// at the limit the worst picture takes two or three seconds.
constexpr int kMaxJpegScans = 256;

// PNG ancillary chunks (text, profiles, unknown ones) are refused beyond
// this many bytes; beyond the first kMaxPngAncillaryChunks they are passed
// over unread.
constexpr std::size_t kMaxPngChunkBytes = 8u << 20;
constexpr unsigned kMaxPngAncillaryChunks = 256;

// Refused as corrupt besides what the libraries refuse: a PNG chunk
// declaring more bytes than follow it or an ancillary one beyond
// kMaxPngChunkBytes, a JPEG that ends before its data does (libjpeg's own
// end-of-data warning) and one of more than kMaxJpegScans scans.
//
// The caller has checked the signature and that the header's size is
// allowed; a decoded picture of another size than width x height counts as
// corrupt.
DirectDecode decodePngDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out);
DirectDecode decodeJpegDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out);

}  // namespace tphcq
