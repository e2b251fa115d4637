// Writes one export benchmark case: a draft of the benchmark scene scaled to
// WIDTH x HEIGHT, every element moving frame by frame for FRAMES frames at
// 25 frames per second, and the frames composed from it as PNG files
// (frame0001.png ...), the very pictures any encoder is compared on.
//
//   tphcq-bench-case WIDTH HEIGHT FRAMES FOLDER [smooth]
//     -> FOLDER/case.hccg, FOLDER/frames/frame0001.png ...
// "smooth" puts the scene on a background picture of soft gradients, where
// a GIF's palette shows banding unless it dithers.
#include "../bench_scene.h"
#include "document/draft.h"
#include "imaging/compositor.h"
#include "imaging/picture_cache.h"
#include "imaging/png_writer.h"
#include "platform/files.h"

#include <QGuiApplication>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tphcq;

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: tphcq-bench-case WIDTH HEIGHT FRAMES FOLDER [smooth]\n");
        return 2;
    }
    // Text is drawn as tphcq-cli draws it: through QPainter, on the
    // offscreen platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    const std::string folder = argv[4];
    if (width < 16 || height < 16 || frames < 2 || !makeFolders(folder + "/frames")) {
        std::fprintf(stderr, "tphcq-bench-case: bad size, frame count or folder\n");
        return 2;
    }
    Document doc = bench::scene().doc;
    const double sx = double(width) / bench::kCanvasW, sy = double(height) / bench::kCanvasH;
    doc.canvas = {width, height};
    doc.backgroundColour = 0xFFFFFF;
    doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    doc.frameDurationMs = 40;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        Element& e = doc.editElement(i);
        FrameState first = e.frames.front();
        first.position = {int(first.position.x * sx), int(first.position.y * sy)};
        first.size = {int(first.size.w * sx), int(first.size.h * sy)};
        e.frames.assign(static_cast<std::size_t>(frames), first);
        // Each element drifts its own way, so every frame differs all over.
        for (int f = 0; f < frames; ++f) {
            FrameState& s = e.frames[static_cast<std::size_t>(f)];
            s.position.x += (f * (1 + i % 3)) % 100;
            s.position.y += (f * (i % 2)) % 60;
        }
        e.firstFrame = 1;
        e.lastFrame = frames;
    }
    Bytes backgroundFile;
    if (argc == 6 && std::string(argv[5]) == "smooth") {
        cv::Mat background(height, width, CV_8UC4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double u = double(x) / width, v = double(y) / height;
                background.at<cv::Vec4b>(y, x) = {uchar(255 * u), uchar(255 * v * (1 - u) + 40), uchar(255 * (1 - v)),
                                                 255};
            }
        backgroundFile = Bytes(encodePngAtLevel(background, 6));
        doc.background.present = 1;
        doc.background.picture = background;
        doc.background.file = backgroundFile;
    }
    const DraftEncodeResult draft = encodeDraft(doc, backgroundFile, DraftWork{}, frames);
    if (!draft.error.empty() || !writeFileAtomically(folder + "/case.hccg", draft.bytes)) {
        std::fprintf(stderr, "tphcq-bench-case: the draft cannot be written: %s\n", draft.error.c_str());
        return 1;
    }
    PictureCache cache;
    cv::Mat image, opaque;
    RenderOptions options;
    options.outputMode = true;
    for (int f = 1; f <= frames; ++f) {
        options.frame = f;
        renderFrameInto(image, doc, options, cv::Mat(), cache);
        cv::cvtColor(image, opaque, cv::COLOR_BGRA2BGR);
        char name[64];
        std::snprintf(name, sizeof name, "/frames/frame%04d.png", f);
        if (!writeFileAtomically(folder + name, encodePngAtLevel(opaque, 1))) return 1;
    }
    return 0;
}
