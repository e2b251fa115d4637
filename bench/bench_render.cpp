// Time to render one frame of a busy document: a 1920 x 1080 canvas with ten
// 800 x 600 pictures with alpha, twenty shapes and five texts. Measured cold
// (every picture decoded and prepared again) and warm (the picture cache
// holds them), against the floor of the same run: ten bare blends of the
// pictures onto the canvas, which no render of these pictures can beat.
#include "bench_scene.h"
#include "document/document.h"
#include "document/history.h"
#include "editing/canvas_interaction.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <malloc.h>

namespace tphcq {
namespace {

using namespace bench;

void report(benchmark::State& state)
{
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Floor_TenOverlays(benchmark::State& state)
{
    const Scene& s = scene();
    cv::Mat canvas = s.backgroundLayer.clone();
    for (auto _ : state) {
        s.backgroundLayer.copyTo(canvas);
        for (int i = 0; i < kPictures; ++i) overlayImage(canvas, s.pictures[i], picturePosition(i));
        benchmark::DoNotOptimize(canvas.data);
    }
    report(state);
}

void BM_Floor_TenOverlaysOnly(benchmark::State& state)
{
    const Scene& s = scene();
    cv::Mat canvas = s.backgroundLayer.clone();
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) overlayImage(canvas, s.pictures[i], picturePosition(i));
        benchmark::DoNotOptimize(canvas.data);
    }
    report(state);
}

void BM_RenderWarm(benchmark::State& state)
{
    const Scene& s = scene();
    PictureCache cache;
    cv::Mat out;
    renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
    for (auto _ : state) {
        renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
    state.counters["decodes"] = double(cache.stats().decodes);
}

void BM_RenderCold(benchmark::State& state)
{
    const Scene& s = scene();
    PictureCache cache;
    cv::Mat out;
    for (auto _ : state) {
        cache.clear();
        renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
}

// Warm, but every picture at a different size from its own (a size tween):
// the resized pictures come from the cache too.
void BM_RenderWarmResized(benchmark::State& state)
{
    Scene s = makeScene();
    for (int i = 1; i <= s.doc.elementCount(); ++i)
        if (s.doc.element(i).kind == ElementKind::Picture) s.doc.editElement(i).frames.front().size = {700, 520};
    PictureCache cache;
    cv::Mat out;
    renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
    for (auto _ : state) {
        renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
}

// What the drawn elements cost on top of the background copy: argument 0
// the copy alone, 1 the twenty shapes, 2 the five texts, 3 both.
void BM_RenderWithoutPictures(benchmark::State& state)
{
    Scene s = makeScene();
    const int keep = int(state.range(0));
    for (int i = s.doc.elementCount(); i >= 1; --i) {
        const ElementKind kind = s.doc.element(i).kind;
        const bool drop = kind == ElementKind::Picture || (kind == ElementKind::Text ? !(keep & 2) : !(keep & 1));
        if (drop) s.doc.removeElement(i);
    }
    PictureCache cache;
    cv::Mat out;
    for (auto _ : state) {
        renderFrameInto(out, s.doc, RenderOptions{}, s.backgroundLayer, cache);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
}

// One element moved by one pixel through the change path: copy of the
// document, copy of the one element, publication, undo step. Besides the
// time it reports what a step adds to the history: as the history counts
// it, and as the heap sees it over 100 steps.
void BM_ChangeOneElementPosition(benchmark::State& state)
{
    const Scene& s = scene();
    // The editor's default limits: once 100 steps are kept, every step also
    // drops the oldest, as in a long editing session.
    DocumentHistory history(s.doc);
    const int target = kPictures + 3;  // a shape: no picture buffer is involved
    int x = 0;
    for (auto _ : state) {
        history.apply("移动", [&](Document& d) { d.editElement(target).frames.front().position.x = ++x; });
    }
    state.counters["steps"] = double(history.undoSteps());

    DocumentHistory measured(s.doc);
    const std::size_t heapBefore = mallinfo2().uordblks;
    const std::size_t heldBefore = measured.bytesHeld();
    for (int i = 0; i < 100; ++i)
        measured.apply("移动", [&](Document& d) { d.editElement(target).frames.front().position.x = 100000 + i; });
    const double heap = double(mallinfo2().uordblks - heapBefore);
    const double held = double(measured.bytesHeld() - heldBefore);
    const double element = double(elementBytes(s.doc.element(target)));
    state.counters["heap_bytes_100_steps"] = heap;
    state.counters["heap_bytes_per_step_besides_element"] = heap / 100 - element;
    state.counters["counted_bytes_per_step_besides_element"] = held / 100 - element;
}

// One pointer step of dragging a picture: the step published as a preview
// and the render of that snapshot that the background worker makes.
void BM_DragStepRender(benchmark::State& state)
{
    const Scene& s = scene();
    DocumentHistory history(s.doc);
    PictureCache cache;
    cv::Mat out;
    const int dragged = 3;
    RenderOptions options;
    options.selectedIndex = dragged;
    const SelectionDecorator decorate = [](cv::Mat& img, const Document& d, int element, int st) {
        drawSelectionDecorations(img, at1(d.element(element).frames, st));
    };
    renderFrameInto(out, s.doc, options, s.backgroundLayer, cache, decorate);
    int x = 0;
    for (auto _ : state) {
        const Point from{x, 0};
        const Point to{++x % 200, x % 7};
        history.preview("移动", [&](Document& d) { moveResizeStep(d.editElement(dragged), 1, 0, from, to, false); });
        const std::shared_ptr<const Document> snapshot = history.snapshot();
        renderFrameInto(out, *snapshot, options, s.backgroundLayer, cache, decorate);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
}

BENCHMARK(BM_DragStepRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangeOneElementPosition)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Floor_TenOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_TenOverlaysOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWarmResized)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWithoutPictures)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCold)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tphcq

// Text goes through QPainter, which needs an application object.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
