/*
 * Builds the benchmark scene from loop indices alone, with no randomness, so each run measures the
 * same content. Generated pictures are encoded to PNG and placed as image elements, then shapes
 * and then texts are appended to the same document. The raw pictures stay beside the document in
 * creation order, and the checkerboard background is a separate layer. The scene is built once, on
 * first use, and shared read-only.
 */
#include "bench_scene.h"

#include "imaging/compositor.h"
#include "imaging/image_library.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>

namespace tphcq::bench {

namespace {

// A sticker-like picture: opaque middle, soft edge, transparent corners,
// with colour detail so PNG has something to compress.
cv::Mat makePicture(int seed)
{
    cv::Mat img(kPictureH, kPictureW, CV_8UC4);
    const double cx = kPictureW / 2.0, cy = kPictureH / 2.0;
    const double reach = std::hypot(cx, cy);
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) {
            const double r = std::hypot(x - cx, y - cy) / reach;
            // r is 0 at the centre and 1 at a corner. Alpha falls linearly from 0.6 to 0.9: the
            // middle of the left edge has r = 400 / 500 = 0.8, so alpha is 85.
            const double a = r < 0.6 ? 255.0 : r > 0.9 ? 0.0 : 255.0 * (0.9 - r) / 0.3;
            img.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar((x * 3 + seed * 40) & 255), uchar((y * 5 + seed * 17) & 255),
                                                uchar((x ^ y) & 255), uchar(a));
        }
    return img;
}

}  // namespace

// Five to a row, with steps smaller than a picture so neighbours overlap. Picture 0 starts at
// (-100, -50), partly off the canvas; picture 9 is at (1100, 400).
Point picturePosition(int i) { return Point{(i % 5) * 300 - 100, (i / 5) * 450 - 50}; }

Scene makeScene()
{
    Scene scene;
    Document& doc = scene.doc;
    doc.canvas = {kCanvasW, kCanvasH};
    doc.backgroundColour = kNoColour;
    for (int i = 0; i < kPictures; ++i) {
        scene.pictures.push_back(makePicture(i));
        std::vector<std::uint8_t> png;
        cv::imencode(".png", scene.pictures.back(), png);
        createImageElement(doc, ImageSource{Bytes(std::move(png)), {}}, picturePosition(i),
                           Size{kPictureW, kPictureH}, std::nullopt, 1);
    }
    const ElementKind kinds[] = {ElementKind::Line,    ElementKind::Rectangle, ElementKind::Ellipse,
                                 ElementKind::Polygon, ElementKind::FreeLine,  ElementKind::Arrow};
    for (int i = 0; i < 20; ++i) {
        Element e = newElement();
        e.kind = kinds[i % 6];
        e.subkind = 2;
        e.firstFrame = e.lastFrame = 1;
        // Changes after each round of six kinds, so every kind occurs both unfilled and filled.
        e.filled = (i / 6) % 2;
        FrameState& s = e.frames.front();
        s.position = {80 + (i * 97) % 1700, 60 + (i * 53) % 950};
        s.size = {150, 100};
        s.sourceSize = s.size;
        s.points = {{0, 0}, {150, 60}, {90, 110}, {20, 90}};
        // The product is masked to 24 bits; it first exceeds them at i = 15, where 0x1020300
        // becomes 0x020300.
        s.foreColour = 0x102030 * (i + 1) & 0xFFFFFF;
        s.thickness = 1 + i % 4;
        doc.appendElement(e);
    }
    for (int i = 0; i < 5; ++i) {
        Element e = newElement();
        e.kind = ElementKind::Text;
        e.subkind = 2;
        e.firstFrame = e.lastFrame = 1;
        FrameState& s = e.frames.front();
        s.position = {100 + i * 350, 500 + i * 40};
        s.text = "朔岚图像合成 Frame " + std::to_string(i + 1);
        s.fontName = "楷体";
        s.thickness = 24;
        s.bold = i % 2 == 1;
        s.foreColour = 0x0000FF;
        doc.appendElement(e);
    }
    scene.backgroundLayer = newImage(kCanvasH, kCanvasW);
    fillBackground(scene.backgroundLayer, kNoColour);
    drawCheckerboard(scene.backgroundLayer);
    return scene;
}

const Scene& scene()
{
    static const Scene s = makeScene();
    return s;
}

}  // namespace tphcq::bench
