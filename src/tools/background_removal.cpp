/*
 * Samples HSV colours from images, gathers them into a range and makes what lies in such a range
 * transparent. Sampling in hsvAt and matching in removeBackground use the same two steps,
 * eightBitBgra and then toHsv, so picked colours and picture pixels are compared on one scale. The
 * functions keep no state; the caller holds the range between picks.
 */
#include "tools/background_removal.h"

#include "imaging/image_library.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>

namespace tphcq {

void widenRange(PickedRange& range, HsvRange c)
{
    // Each channel is widened by itself. Picks of 10, 200, 50 and 20, 100, 80 give 10, 100, 50 to
    // 20, 200, 80, which also holds mixtures nobody clicked.
    range.lower = {std::min(range.lower.h, c.h), std::min(range.lower.s, c.s), std::min(range.lower.v, c.v)};
    range.upper = {std::max(range.upper.h, c.h), std::max(range.upper.s, c.s), std::max(range.upper.v, c.v)};
}

std::array<int, 6> sliderPositions(const PickedRange& range)
{
    const std::array<int, 6> values = {range.lower.h, range.lower.s, range.lower.v,
                                       range.upper.h, range.upper.s, range.upper.v};
    std::array<int, 6> positions{};
    for (std::size_t i = 0; i < values.size(); ++i) positions[i] = std::clamp(values[i], 0, kSliderMaxima[i]);
    return positions;
}

std::uint8_t boxByte(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == end) return 0;
    bool negative = false;
    if (text[begin] == '+' || text[begin] == '-') {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return 0;
    // Counting stops past 255, so no length of digits can overflow.
    int value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // The cast matters: isdigit is undefined for negative values, which bytes above 127 can be
        // as plain char.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = std::min(value * 10 + (text[i] - '0'), 256);
    }
    if (negative) return 0;
    return static_cast<std::uint8_t>(std::min(value, 255));
}

namespace {

// Alpha plays no part in matching: a pixel with four zero bytes counts as black, HSV 0, 0, 0.
cv::Mat toHsv(const cv::Mat& bgra)
{
    cv::Mat bgr;
    cv::Mat hsv;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    return hsv;
}

// 16-bit pictures come down to 8 bits first, so every picture the decoder
// gives can be worked on.
cv::Mat eightBitBgra(const cv::Mat& picture)
{
    if (picture.empty()) return {};
    if (picture.depth() == CV_8U) return toBgra(picture);
    cv::Mat narrowed;
    picture.convertTo(narrowed, CV_8U, picture.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    return toBgra(narrowed);
}

}  // namespace

bool hsvAt(const cv::Mat& image, int x, int y, HsvRange& out)
{
    // Checked before cutting out the pixel, because OpenCV throws for a rectangle outside the
    // image.
    if (image.empty() || x < 0 || y < 0 || x >= image.cols || y >= image.rows) return false;
    const cv::Mat pixel = eightBitBgra(image(cv::Rect(x, y, 1, 1)).clone());
    if (pixel.empty()) return false;
    const cv::Vec3b c = toHsv(pixel).at<cv::Vec3b>(0, 0);
    out = {c[0], c[1], c[2]};
    return true;
}

HsvRange topLeftHsv(const cv::Mat& picture)
{
    // For an empty picture hsvAt leaves this at 0, 0, 0.
    HsvRange c;
    hsvAt(picture, 0, 0, c);
    return c;
}

RemovalResult removeBackground(const cv::Mat& picture, HsvRange lower, HsvRange upper)
{
    RemovalResult r;
    const cv::Mat src = eightBitBgra(picture);
    if (src.empty()) return r;
    const cv::Mat hsv = toHsv(src);
    // All three channels must match. Hue does not wrap round, so a lower hue of 170 with an upper
    // hue of 10 matches nothing.
    cv::inRange(hsv, cv::Scalar(lower.h, lower.s, lower.v), cv::Scalar(upper.h, upper.s, upper.v), r.threshold);
    cv::bitwise_not(r.threshold, r.inverted);
    // Each of the two passes takes one pixel off every side: a 10 x 10 picture with no matching
    // colour still shrinks to a kept area of 6 x 6.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    // A constant border of 0: the picture's edge counts as background, so
    // the kept area is pulled in from the edges as well.
    cv::erode(r.inverted, r.eroded, kernel, cv::Point(-1, -1), 2, cv::BORDER_CONSTANT, cv::Scalar(0));
    // copyTo writes only where the mask is set; elsewhere the pixels stay as newImage made them.
    r.result = newImage(src.rows, src.cols);
    src.copyTo(r.result, r.eroded);
    return r;
}

}  // namespace tphcq
