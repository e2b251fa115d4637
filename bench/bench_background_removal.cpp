// Background removal of a 1920 x 1080 picture (a dark shape on white)
// against the same OpenCV calls in a bare loop (the floor): the goal is at
// most twice the floor. The whole command, which also decodes the element's
// picture and stores the result as a BMP with alpha, is measured beside it.
#include "silent_ui.h"
#include "editor/editor.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "imaging/image_library.h"
#include "tools/background_removal.h"
#include "tools/background_removal_commands.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

#include <unistd.h>

namespace tphcq {
namespace {

using bench::SilentUi;

constexpr HsvRange kLower{0, 0, 200};
constexpr HsvRange kUpper{180, 30, 255};

cv::Mat picture()
{
    static const cv::Mat p = [] {
        cv::Mat m(1080, 1920, CV_8UC4, cv::Scalar(255, 255, 255, 255));
        cv::circle(m, {960, 540}, 400, cv::Scalar(40, 30, 120, 255), cv::FILLED);
        cv::rectangle(m, {100, 100}, {700, 400}, cv::Scalar(10, 90, 10, 255), cv::FILLED);
        return m;
    }();
    return p;
}

void BM_BareOpenCvCalls(benchmark::State& state)
{
    const cv::Mat src = picture();
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (auto _ : state) {
        cv::Mat bgr, hsv, mask, inverted, eroded;
        cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
        cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
        cv::inRange(hsv, cv::Scalar(kLower.h, kLower.s, kLower.v), cv::Scalar(kUpper.h, kUpper.s, kUpper.v), mask);
        cv::bitwise_not(mask, inverted);
        cv::erode(inverted, eroded, kernel, cv::Point(-1, -1), 2, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::Mat result(src.rows, src.cols, CV_8UC4, cv::Scalar::all(0));
        src.copyTo(result, eroded);
        benchmark::DoNotOptimize(result.data);
    }
}

void BM_RemoveBackground(benchmark::State& state)
{
    const cv::Mat src = picture();
    for (auto _ : state) {
        RemovalResult r = removeBackground(src, kLower, kUpper);
        benchmark::DoNotOptimize(r.result.data);
    }
}

// The command as the tool window runs it on a selected picture element: the
// picture decoded, the removal, the result stored, one undo step.
void BM_RemovalCommand(benchmark::State& state)
{
    SilentUi ui;
    EditorView view;
    Editor editor(ui, view);
    const std::string path = "/tmp/tphcq-bench-removal-" + std::to_string(::getpid()) + ".png";
    cv::imwrite(path, picture());
    addPictureFile(editor, path);
    editor.select(1);
    const Document original = editor.document();
    for (auto _ : state) {
        state.PauseTiming();
        editor.replaceDocument(original);
        editor.select(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(removeColourRange(editor, kLower, kUpper));
    }
    std::filesystem::remove(path);
}

BENCHMARK(BM_BareOpenCvCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveBackground)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemovalCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
