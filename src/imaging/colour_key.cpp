/*
 * Makes one colour of a picture transparent by building a mask from exact HSV matches and lowering
 * the alpha channel to it.
 */
#include "imaging/colour_key.h"

#include "imaging/image_library.h"

#include <opencv2/imgproc.hpp>

namespace tphcq {

namespace {

cv::Mat toBgr(const cv::Mat& bgra)
{
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

}  // namespace

cv::Vec3b topLeftColour(const cv::Mat& picture)
{
    const cv::Mat bgra = toBgra(picture);
    // An empty picture gives 0, 0, 0, the same as a black pixel.
    if (bgra.empty()) return {};
    const cv::Vec4b p = bgra.at<cv::Vec4b>(0, 0);
    return {p[0], p[1], p[2]};
}

cv::Mat keyOutColour(const cv::Mat& picture, const cv::Vec3b& keyBgr)
{
    // Pictures without alpha get it first, so every picture comes out with
    // four channels and the key can take effect.
    cv::Mat bgra = toBgra(picture);
    if (bgra.empty()) return {};
    // The merge at the end writes into this buffer; the copy keeps the caller's pixels unchanged.
    bgra = bgra.clone();

    cv::Mat hsv;
    cv::cvtColor(toBgr(bgra), hsv, cv::COLOR_BGR2HSV);
    // The key goes through the same conversion as the picture, so rounding agrees: pure green
    // becomes 60, 255, 255 in both.
    cv::Mat key(1, 1, CV_8UC3, cv::Scalar(keyBgr[0], keyBgr[1], keyBgr[2]));
    cv::Mat keyHsv;
    cv::cvtColor(key, keyHsv, cv::COLOR_BGR2HSV);
    const cv::Vec3b k = keyHsv.at<cv::Vec3b>(0, 0);

    cv::Mat matches;
    cv::inRange(hsv, cv::Scalar(k[0], k[1], k[2]), cv::Scalar(k[0], k[1], k[2]), matches);
    cv::Mat opaque;
    cv::bitwise_not(matches, opaque);
    cv::erode(opaque, opaque, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));

    std::vector<cv::Mat> channels;
    cv::split(bgra, channels);
    // The mask is 0 or 255, so alpha 128 stays 128 or drops to 0.
    cv::min(channels[3], opaque, channels[3]);
    cv::merge(channels, bgra);
    return bgra;
}

}  // namespace tphcq
