// Playback pacing on the benchmark scene at 25 frames per second: the real
// editor with its Qt clock and one-shot play timer, and a view that takes
// each frame the way the main window does (a copy into a QImage). Reports the
// mean and the worst interval between shown frames and the frames skipped;
// the goal is a mean within 5 % of 40 ms and nothing skipped.
#include "silent_ui.h"
#include "animation/playback_commands.h"
#include "editor/editor.h"
#include "bench_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace tphcq {
namespace {

using namespace bench;

constexpr int kFrames = 75;  // three seconds

class TimingView : public EditorView {
public:
    const Editor* editor = nullptr;
    QElapsedTimer clock;
    std::vector<double> shownMs;
    std::vector<int> shownFrames;
    void showCanvas(const cv::Mat& image, std::uint64_t) override
    {
        if (!editor || !editor->playing()) return;
        QImage copy(image.data, image.cols, image.rows, static_cast<int>(image.step), QImage::Format_ARGB32);
        benchmark::DoNotOptimize(copy.copy().constBits());
        shownMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        shownFrames.push_back(editor->editing().currentFrame);
    }
};

// The scene on every frame, each element a little further right per frame,
// so every frame is a render of its own.
Document movingScene()
{
    Document doc = scene().doc;
    doc.frames.assign(kFrames, FrameAttributes{});
    doc.frameDurationMs = 40;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        Element& e = doc.editElement(i);
        const FrameState first = e.frames.front();
        e.frames.assign(kFrames, first);
        for (int f = 0; f < kFrames; ++f) e.frames[static_cast<std::size_t>(f)].position.x += 4 * f;
        e.firstFrame = 1;
        e.lastFrame = kFrames;
    }
    return doc;
}

void BM_Playback25fps(benchmark::State& state)
{
    SilentUi ui;
    TimingView view;
    double meanMs = 0, worstMs = 0, skipped = 0;
    for (auto _ : state) {
        Editor editor(ui, view);
        editor.replaceDocument(movingScene());
        view.editor = &editor;
        view.shownMs.clear();
        view.shownFrames.clear();
        view.clock.start();
        startPlayback(editor);
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!editor.playback().playing) loop.quit();
        });
        watch.start(5);
        loop.exec();
        view.editor = nullptr;
        const std::vector<double>& t = view.shownMs;
        if (t.size() < 2) continue;
        meanMs = (t.back() - t.front()) / double(t.size() - 1);
        worstMs = 0;
        for (std::size_t i = 1; i < t.size(); ++i) worstMs = std::max(worstMs, t[i] - t[i - 1]);
        skipped = 0;
        for (std::size_t i = 1; i < view.shownFrames.size(); ++i)
            skipped += view.shownFrames[i] - view.shownFrames[i - 1] - 1;
    }
    state.counters["mean_interval_ms"] = meanMs;
    state.counters["worst_interval_ms"] = worstMs;
    state.counters["mean_off_by_percent"] = std::fabs(meanMs - 40.0) / 40.0 * 100.0;
    state.counters["frames_skipped"] = skipped;
    state.counters["frames_shown"] = double(view.shownFrames.size());
}

BENCHMARK(BM_Playback25fps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
