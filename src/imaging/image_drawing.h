// Shapes and text drawn into a picture: shapes through OpenCV, text through
// QPainter over the picture's own buffer so that Chinese glyphs show; and a
// picture handed to Qt as an image.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Not included: Qt's headers define `slots` and `signals`, which the logic
// uses as names. Callers of toQImage include <QImage> themselves.
class QImage;

namespace tphcq {

// Line types as the callers pass them.
constexpr int kLine8 = 8;
constexpr int kLineAntiAliased = 16;

void drawLine(cv::Mat& img, Point a, Point b, const cv::Scalar& colour, int thickness, int lineType);
void drawArrow(cv::Mat& img, Point from, Point to, const cv::Scalar& colour, int thickness, int lineType,
               double tipLength);
// thickness -1 fills.
void drawRectangle(cv::Mat& img, Point topLeft, Size size, const cv::Scalar& colour, int thickness, int lineType);
void drawCircle(cv::Mat& img, Point centre, int radius, const cv::Scalar& colour, int thickness, int lineType);
void fillPolygon(cv::Mat& img, const std::vector<Point>& points, const cv::Scalar& colour, int lineType);

struct TextStyle {
    std::string fontName = "楷体";
    int size = 14;       // pixel height of the font
    int weight = 5;      // 1..99 count in tenths of the usual 100..900 scale
    bool italic = false;
    bool underline = false;
};
// UTF-8 text with its top-left at `at`; line breaks start new lines.
void drawText(cv::Mat& img, const std::string& text, Point at, const cv::Scalar& colour, const TextStyle& style);

// A deep copy of a B, G, R, A (or B, G, R, or grey) 8-bit picture as an
// ARGB32 image, which holds B, G, R, A in memory on little-endian machines;
// a null image for anything else.
QImage toQImage(const cv::Mat& picture);

}  // namespace tphcq
