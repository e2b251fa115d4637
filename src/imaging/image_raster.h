// Pixel work on whole pictures: conversion to B, G, R, A, blending,
// brightness and opacity, rotation and scaling. No operation throws on bad
// input.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

namespace tphcq {

// A zeroed rows x cols image with 4 channels of 8 bits.
cv::Mat newImage(int rows, int cols);

// Pictures of 16 or 32 bits per channel become 8 bits, the depth every
// other operation works in; 8-bit pictures come back as they are.
cv::Mat toEightBit(const cv::Mat& img);

// Any 1-, 2-, 3- or 4-channel 8-bit picture as B, G, R, A (alpha 255 where
// the picture had none). Empty in, empty out.
cv::Mat toBgra(const cv::Mat& picture);

// Whether a B, G, R, A picture has a pixel with alpha below 255; false for
// pictures without alpha.
bool hasTransparentPixel(const cv::Mat& picture);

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

}  // namespace tphcq
