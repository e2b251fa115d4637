/*
 * Draws lines, shapes and text straight into the caller's picture and turns pictures into Qt
 * images. Each shape function first leaves without drawing if the picture or its geometry is
 * unusable, then brings line type and thickness into the range OpenCV accepts. Text takes another
 * path: a Qt image is laid over the same pixels and painted line by line. Drawing functions return
 * nothing and swallow standard exceptions, so a caller cannot tell a failed call from a successful
 * one. No state is kept between calls.
 */
#include "imaging/image_drawing.h"

#include <opencv2/imgproc.hpp>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace tphcq {

namespace {

// Values other than 16 and 4 fall back to 8-connected lines, so an unknown type still draws.
int cvLineType(int lineType)
{
    switch (lineType) {
    case kLineAntiAliased: return cv::LINE_AA;
    case 4: return cv::LINE_4;
    default: return cv::LINE_8;
    }
}

// OpenCV asserts on zero and on thicknesses beyond its limit.
int lineThickness(int t) { return std::clamp(t, 1, 32767); }
// Any negative value fills, not just -1; 0 becomes a one-pixel outline.
int shapeThickness(int t) { return t < 0 ? cv::FILLED : std::clamp(t, 1, 32767); }

cv::Point cvPoint(Point p) { return {p.x, p.y}; }

// Channel count is not checked here, so grey pictures pass too.
bool drawable(const cv::Mat& img) { return !img.empty() && img.depth() == CV_8U && img.dims == 2; }

}  // namespace

void drawLine(cv::Mat& img, Point a, Point b, const cv::Scalar& colour, int thickness, int lineType)
{
    if (!drawable(img)) return;
    try {
        cv::line(img, cvPoint(a), cvPoint(b), colour, lineThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void drawArrow(cv::Mat& img, Point from, Point to, const cv::Scalar& colour, int thickness, int lineType,
               double tipLength)
{
    if (!drawable(img)) return;
    try {
        // NaN or infinity would spoil the computed tip points; 0.1 makes the tip a tenth of the
        // arrow's length.
        if (!std::isfinite(tipLength)) tipLength = 0.1;
        cv::arrowedLine(img, cvPoint(from), cvPoint(to), colour, lineThickness(thickness), cvLineType(lineType), 0,
                        tipLength);
    } catch (const std::exception&) {
    }
}

void drawRectangle(cv::Mat& img, Point topLeft, Size size, const cv::Scalar& colour, int thickness, int lineType)
{
    if (!drawable(img) || size.w <= 0 || size.h <= 0) return;
    try {
        // Corners in 64 bits, then clamped, so that a rectangle reaching far
        // outside the picture cannot overflow.
        const std::int64_t limit = std::int64_t(1) << 24;
        auto clampC = [&](std::int64_t v) { return int(std::clamp<std::int64_t>(v, -limit, limit)); };
        const cv::Point p1(clampC(topLeft.x), clampC(topLeft.y));
        // OpenCV's second corner is inclusive, hence the -1: x 10 with width 5 ends at 14, and a 1
        // x 1 size covers one pixel.
        const cv::Point p2(clampC(std::int64_t(topLeft.x) + size.w - 1), clampC(std::int64_t(topLeft.y) + size.h - 1));
        cv::rectangle(img, p1, p2, colour, shapeThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void drawCircle(cv::Mat& img, Point centre, int radius, const cv::Scalar& colour, int thickness, int lineType)
{
    // Radius 0 is let through; OpenCV asserts on a negative one.
    if (!drawable(img) || radius < 0) return;
    try {
        cv::circle(img, cvPoint(centre), radius, colour, shapeThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void fillPolygon(cv::Mat& img, const std::vector<Point>& points, const cv::Scalar& colour, int lineType)
{
    if (!drawable(img) || points.empty()) return;
    try {
        std::vector<cv::Point> pts;
        pts.reserve(points.size());
        for (const Point& p : points) pts.push_back(cvPoint(p));
        // fillPoly takes raw pointers with matching counts, so pts must stay alive and unchanged
        // until it returns.
        const cv::Point* list[] = {pts.data()};
        const int counts[] = {int(pts.size())};
        cv::fillPoly(img, list, counts, 1, colour, cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

namespace {

// Weights 1..99 count in tenths (70 is bold); larger values are already on
// the 100..900 scale.
QFont::Weight qtWeight(int weight)
{
    // The default style weight 5 becomes 50 and is raised to 100; 70 gives 700, 99 gives 990 and
    // is cut to 900.
    if (weight <= 0) return QFont::Normal;
    const int w = weight < 100 ? weight * 10 : weight;
    return QFont::Weight(std::clamp(w, 100, 900));
}

// Rounds and clamps to 0..255, so 300 gives 255 and -5 gives 0; QColor rejects components outside
// that range.
std::uint8_t channel(double v) { return cv::saturate_cast<std::uint8_t>(v); }

}  // namespace

void drawText(cv::Mat& img, const std::string& text, Point at, const cv::Scalar& colour, const TextStyle& style)
{
    // Qt needs a running GUI application for fonts; without one the text is skipped.
    if (img.empty() || text.empty() || !QGuiApplication::instance()) return;
    if (img.depth() != CV_8U || (img.channels() != 4 && img.channels() != 3)) return;
    try {
        // Wraps the pixels without copying, so painting changes img itself; passing img.step keeps
        // rows aligned when img is a region of a larger picture.
        QImage view(img.data, img.cols, img.rows, int(img.step),
                    img.channels() == 4 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
        QFont font(QString::fromStdString(style.fontName));
        font.setPixelSize(style.size > 0 ? style.size : 14);
        font.setWeight(qtWeight(style.weight));
        font.setItalic(style.italic);
        font.setUnderline(style.underline);

        QPainter painter(&view);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        // The scalar holds B, G, R, A while QColor takes R, G, B, A. A cv::Scalar built from three
        // values has alpha 0, which makes the text invisible.
        painter.setPen(QColor(channel(colour[2]), channel(colour[1]), channel(colour[0]), channel(colour[3])));
        const QFontMetrics metrics(font);
        QString normalised = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // Must come before the lone '\r' replacement, or each "\r\n" would count as two line
        // breaks.
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalised.replace(QChar('\r'), QChar('\n'));
        const QStringList lines = normalised.split(QChar('\n'));
        // Qt places text by its baseline, so the ascent is added to the top: y 10 with ascent 12
        // gives 22. 64 bits keep the sums from overflowing.
        qint64 baseline = qint64(at.y) + metrics.ascent();
        for (const QString& line : lines) {
            // Later lines lie lower still, so the loop can stop; lines above the picture are
            // skipped but still advance the baseline.
            if (baseline - metrics.ascent() > img.rows) break;
            if (!line.isEmpty() && baseline + metrics.descent() >= 0 && baseline < std::numeric_limits<int>::max())
                painter.drawText(QPoint(at.x, int(baseline)), line);
            baseline += metrics.lineSpacing();
        }
        painter.end();
    } catch (const std::exception&) {
    }
}

QImage toQImage(const cv::Mat& picture)
{
    if (picture.empty() || picture.depth() != CV_8U) return {};
    cv::Mat bgra;
    switch (picture.channels()) {
    // Shares the caller's pixels without a copy; the other cases fill a new buffer.
    case 4: bgra = picture; break;
    case 3: cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA); break;
    case 1: cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA); break;
    default: return {};
    }
    const QImage view(bgra.data, bgra.cols, bgra.rows, static_cast<qsizetype>(bgra.step), QImage::Format_ARGB32);
    // The view only borrows bgra's buffer, which may be freed on return, so the result needs its
    // own pixels.
    return view.copy();
}

}  // namespace tphcq
