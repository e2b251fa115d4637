// Making one colour of a picture transparent, by its HSV value: the new
// element dialog keys out a colour this way, and the background removal
// tool works from the same calls with a range instead of a single value.
#pragma once

#include <opencv2/core.hpp>

namespace tphcq {

// B, G, R, A with every pixel whose HSV equals the key's made transparent.
// The mask is eroded once with a 3 x 3 rectangle, so the opaque area also
// loses its outermost pixel, which hides the fringe a keyed edge leaves.
// Transparency the picture already had is kept. Empty for an empty picture.
cv::Mat keyOutColour(const cv::Mat& picture, const cv::Vec3b& keyBgr);

// The colour of the top-left pixel, as B, G, R.
cv::Vec3b topLeftColour(const cv::Mat& picture);

}  // namespace tphcq
