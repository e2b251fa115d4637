// The editor's own PNG writer, for the composite save at the strongest
// compression setting: OpenCV's writer gets there through zlib at level 9,
// which is slow on large pictures and slower still on flat ones.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tphcq {

// PNG file bytes of an 8-bit picture with 1 (grey), 2 (grey, alpha), 3 (B, G,
// R) or 4 (B, G, R, A) channels, 8 bits per sample, every pixel kept exactly.
// Each row gets the filter whose output has the smallest sum of magnitudes;
// the filtered rows are cut into parts of about 2 MiB that the cores deflate
// side by side, each with libdeflate at two settings of which the shorter
// is kept. Empty for any other picture.
std::vector<std::uint8_t> encodePng(const cv::Mat& img);

// The same with one libdeflate level (0..12) alone, to compare settings.
std::vector<std::uint8_t> encodePngAtLevel(const cv::Mat& img, int deflateLevel);

// How encodePng lets several cores deflate one picture: complete raw deflate
// streams, compressed each on its own, spliced into one stream that inflates
// to their contents one after the other. Empty when a part is not a whole
// deflate stream, or when there are no parts.
std::vector<std::uint8_t> spliceDeflateStreams(const std::vector<std::vector<std::uint8_t>>& parts);

}  // namespace tphcq
