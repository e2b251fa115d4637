// Making a picture's background transparent by a range of HSV colours: the
// range picked from the canvas, the six slider and box values, and the
// removal itself with the masks it went through.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace tphcq {

// Hue in OpenCV's 8-bit convention (0..180 for 0..360 degrees), saturation
// and value 0..255.
struct HsvRange {
    std::uint8_t h = 0;
    std::uint8_t s = 0;
    std::uint8_t v = 0;
    friend bool operator==(const HsvRange&, const HsvRange&) = default;
};

// The colours clicked on the canvas so far, as the smallest box holding
// them all.
struct PickedRange {
    HsvRange lower{255, 255, 255};
    HsvRange upper{0, 0, 0};
    friend bool operator==(const PickedRange&, const PickedRange&) = default;
};

// Widens the range to hold the colour.
void widenRange(PickedRange& range, HsvRange colour);

// The slider maxima in row order: minimum H, S, V, then maximum H, S, V.
constexpr std::array<int, 6> kSliderMaxima = {180, 255, 255, 180, 255, 255};

// Where the six sliders end up when set to the range's values: each limited
// to its slider's range, so a hue of 255 shows as 180.
std::array<int, 6> sliderPositions(const PickedRange& range);

// A box's text as a byte: leading and trailing blanks ignored, a whole
// decimal number clamped to 0..255; anything else (empty, letters, a
// fraction) counts as 0.
std::uint8_t boxByte(const std::string& text);

// The HSV colour of the B, G, R, A (or B, G, R) image at row y, column x;
// nothing when the point lies outside it.
bool hsvAt(const cv::Mat& image, int x, int y, HsvRange& out);

// The HSV colour of the picture's top-left pixel.
HsvRange topLeftHsv(const cv::Mat& picture);

struct RemovalResult {
    cv::Mat result;     // B, G, R, A; the background fully transparent
    cv::Mat threshold;  // 255 where the colour lies in the range
    cv::Mat inverted;   // 255 where the picture is kept
    cv::Mat eroded;     // the kept area after the erosion, as applied
};

// Every pixel whose HSV lies within lower..upper (bounds included) becomes
// transparent (all four bytes 0); the kept area is eroded twice with a 3 x 3
// rectangle, the outside of the picture counting as background, which trims
// the fringe of background colour at its edges. Pictures with 1, 3 or 4
// channels are taken; the result always has 4. Empty for an empty picture.
RemovalResult removeBackground(const cv::Mat& picture, HsvRange lower, HsvRange upper);

}  // namespace tphcq
