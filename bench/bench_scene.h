// The benchmark scene: a 1920 x 1080 canvas with ten 800 x 600 pictures
// with alpha, twenty shapes and five texts, all on frame 1.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

#include <vector>

namespace tphcq::bench {

constexpr int kCanvasW = 1920;
constexpr int kCanvasH = 1080;
constexpr int kPictureW = 800;
constexpr int kPictureH = 600;
constexpr int kPictures = 10;

struct Scene {
    Document doc;
    cv::Mat backgroundLayer;
    std::vector<cv::Mat> pictures;
};

// Where picture i sits on the canvas.
Point picturePosition(int i);
Scene makeScene();
// One scene for the whole run.
const Scene& scene();

}  // namespace tphcq::bench
