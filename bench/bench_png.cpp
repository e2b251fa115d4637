// Time and size of the composite save's PNG ("compression 9") on two
// 1920 x 1080 pictures with alpha: the busy frame of the render benchmark
// (ten soft-edged pictures, twenty shapes, five texts on a transparent
// canvas) and a flat one (a few large solid shapes on one colour). Each is
// measured against OpenCV's PNG writer at its default setting, which is the
// time floor the editor's writer is held to (at most three times it), and at
// level 9, whose file size the editor's writer must not exceed by more than
// 2 %. Counters: bytes (file size) and, for the editor's writer, the ratios
// to the two OpenCV figures of the same run.
#include "imaging/image_library.h"
#include "imaging/png_writer.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <string>

namespace tphcq {
namespace {

constexpr int kCanvasW = 1920;
constexpr int kCanvasH = 1080;

// The pictures of the render benchmark: opaque middle, soft edge,
// transparent corners, colour detail.
cv::Mat stickerPicture(int seed)
{
    constexpr int w = 800, h = 600;
    cv::Mat img(h, w, CV_8UC4);
    const double cx = w / 2.0, cy = h / 2.0;
    const double reach = std::hypot(cx, cy);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - cx, y - cy) / reach;
            const double a = r < 0.6 ? 255.0 : r > 0.9 ? 0.0 : 255.0 * (0.9 - r) / 0.3;
            img.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar((x * 3 + seed * 40) & 255), uchar((y * 5 + seed * 17) & 255),
                                                uchar((x ^ y) & 255), uchar(a));
        }
    return img;
}

cv::Scalar opaque(int rgb) { return cv::Scalar(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255, 255); }

// The frame the render benchmark composes, drawn here with the image
// library's own calls (as the output render draws it: no checkerboard).
cv::Mat busyScene()
{
    cv::Mat img = newImage(kCanvasH, kCanvasW);
    for (int i = 0; i < 10; ++i) overlayImage(img, stickerPicture(i), Point{(i % 5) * 300 - 100, (i / 5) * 450 - 50});
    for (int i = 0; i < 20; ++i) {
        const Point at{80 + (i * 97) % 1700, 60 + (i * 53) % 950};
        const cv::Scalar colour = opaque(0x102030 * (i + 1) & 0xFFFFFF);
        const int thickness = 1 + i % 4;
        const bool filled = (i / 6) % 2;
        switch (i % 6) {
        case 0: drawLine(img, at, Point{at.x + 150, at.y + 60}, colour, thickness, kLine8); break;
        case 1: drawRectangle(img, at, Size{150, 100}, colour, filled ? -1 : thickness, kLine8); break;
        case 2: drawCircle(img, Point{at.x + 50, at.y + 50}, 50, colour, filled ? -1 : thickness, kLine8); break;
        case 3:
            fillPolygon(img, {{at.x, at.y}, {at.x + 150, at.y + 60}, {at.x + 90, at.y + 110}, {at.x + 20, at.y + 90}},
                        colour, kLine8);
            break;
        case 4:
            drawLine(img, at, Point{at.x + 150, at.y + 60}, colour, thickness, kLine8);
            drawLine(img, Point{at.x + 150, at.y + 60}, Point{at.x + 90, at.y + 110}, colour, thickness, kLine8);
            break;
        default:
            drawArrow(img, at, Point{at.x + 150, at.y + 60}, colour, thickness, kLineAntiAliased, 0.1);
            break;
        }
    }
    for (int i = 0; i < 5; ++i) {
        TextStyle style;
        style.size = 24;
        style.weight = i % 2 == 1 ? 70 : 40;
        drawText(img, "朔岚图像合成 Frame " + std::to_string(i + 1), Point{100 + i * 350, 500 + i * 40},
                 cv::Scalar(255, 0, 0, 255), style);
    }
    return img;
}

// A few large solid shapes on one colour, some of them with soft edges.
cv::Mat flatScene()
{
    cv::Mat img = newImage(kCanvasH, kCanvasW);
    img.setTo(cv::Scalar(235, 225, 210, 255));
    drawRectangle(img, Point{120, 90}, Size{900, 500}, cv::Scalar(40, 90, 200, 255), -1, kLine8);
    drawCircle(img, Point{1400, 420}, 330, cv::Scalar(60, 170, 60, 255), -1, kLineAntiAliased);
    fillPolygon(img, {{300, 1000}, {900, 650}, {1700, 1050}}, cv::Scalar(150, 60, 120, 255), kLineAntiAliased);
    drawRectangle(img, Point{1000, 780}, Size{700, 200}, cv::Scalar(20, 20, 20, 255), 12, kLine8);
    return img;
}

const cv::Mat& scene(int which)
{
    static const cv::Mat busy = busyScene();
    static const cv::Mat flat = flatScene();
    return which == 0 ? busy : flat;
}

const char* sceneName(int which) { return which == 0 ? "busy" : "flat"; }

// Seconds per encode of the two OpenCV settings, per scene, for the ratios.
std::map<std::string, double>& timings()
{
    static std::map<std::string, double> t;
    return t;
}

void finish(benchmark::State& state, const std::string& key, std::size_t bytes,
            std::chrono::steady_clock::duration spent)
{
    const double perEncode = std::chrono::duration<double>(spent).count() / double(state.iterations());
    timings()[key] = perEncode;
    state.counters["bytes"] = double(bytes);
    state.SetLabel(key);
}

void BM_PngOpenCvDefault(benchmark::State& state)
{
    const int which = int(state.range(0));
    const cv::Mat& img = scene(which);
    std::vector<std::uint8_t> out;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cv::imencode(".png", img, out);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, std::string(sceneName(which)) + " opencv default", out.size(),
           std::chrono::steady_clock::now() - start);
    timings()[std::string(sceneName(which)) + " default bytes"] = double(out.size());
}

void BM_PngOpenCvLevel9(benchmark::State& state)
{
    const int which = int(state.range(0));
    const cv::Mat& img = scene(which);
    std::vector<std::uint8_t> out;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cv::imencode(".png", img, out, {cv::IMWRITE_PNG_COMPRESSION, 9});
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, std::string(sceneName(which)) + " opencv level 9", out.size(),
           std::chrono::steady_clock::now() - start);
    timings()[std::string(sceneName(which)) + " level 9 bytes"] = double(out.size());
}

// What the composite save calls. Argument 1 picks the libdeflate level
// (0: the writer's own choice) so that other levels can be compared.
void BM_PngEditorLevel9(benchmark::State& state)
{
    const int which = int(state.range(0));
    const int level = int(state.range(1));
    const cv::Mat& img = scene(which);
    std::vector<std::uint8_t> out;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        out = level == 0 ? encodeImage(img, "png", kPngCompression, 9) : encodePngAtLevel(img, level);
        benchmark::DoNotOptimize(out.data());
    }
    const std::string name = sceneName(which);
    finish(state, name + " editor" + (level ? " libdeflate " + std::to_string(level) : ""), out.size(),
           std::chrono::steady_clock::now() - start);
    // The OpenCV figures come from the benchmarks registered before this one.
    const auto& t = timings();
    const double perEncode = t.at(name + " editor" + (level ? " libdeflate " + std::to_string(level) : ""));
    if (t.count(name + " opencv default"))
        state.counters["time_vs_default"] = perEncode / t.at(name + " opencv default");
    if (t.count(name + " level 9 bytes"))
        state.counters["size_vs_level9"] = double(out.size()) / t.at(name + " level 9 bytes");
}

BENCHMARK(BM_PngOpenCvDefault)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngOpenCvLevel9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEditorLevel9)
    ->ArgsProduct({{0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tphcq
