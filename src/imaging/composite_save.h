// The composite picture of one frame as a PNG, JPG or BMP file.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

// Whether the path's extension (any letter case) names a format the
// composite is saved in: png, jpg or bmp.
bool isCompositeFormat(const std::string& path);

// The file bytes of the picture in the format of the path's extension: PNG
// at compression 9 with alpha, JPG at quality 100, BMP with alpha. Empty
// when the extension is none of those or encoding fails.
std::vector<std::uint8_t> encodeComposite(const cv::Mat& picture, const std::string& path);

}  // namespace tphcq
