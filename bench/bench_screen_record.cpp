// The screen recorder on a real X display (run the benchmarks on Xvfb with
// QT_QPA_PLATFORM=xcb and a 1920 x 1080 screen, see README): one capture
// step split into grab, compare, encode and store on a changing screen; a
// recording at 10, 15, 20 and 25 pictures a second with the mean interval
// between pictures against the period (held = within 5 %); and an unchanged
// screen, which must cost no encoding and no file after its first picture.
#include "silent_ui.h"
#include "editor/editor.h"
#include "capture/recorder_commands.h"
#include "capture/screen_recorder.h"
#include "platform/files.h"
#include "platform/qt_timer.h"
#include "platform/screen.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include <X11/Xlib.h>

namespace tphcq {
namespace {

using bench::SilentUi;

// Paints the whole desktop a new colour at every call.
class DesktopPainter {
public:
    DesktopPainter() : display_(XOpenDisplay(nullptr)) {}
    ~DesktopPainter()
    {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void next()
    {
        ++n_;
        const Window root = DefaultRootWindow(display_);
        XSetWindowBackground(display_, root, static_cast<unsigned long>((n_ * 2654435761u) & 0xFFFFFF));
        XClearWindow(display_, root);
        XSync(display_, False);
    }

private:
    Display* display_;
    unsigned n_ = 0;
};

bool onX11(benchmark::State& state)
{
    if (QGuiApplication::platformName() != "xcb") {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb on an X display (Xvfb)");
        return false;
    }
    return true;
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One step of a recording on a changing screen, by part. Arg: 1 = jpg, 0 =
// bmp; the store is the disk mode's frame file.
void BM_CaptureStepParts(benchmark::State& state)
{
    if (!onX11(state)) return;
    const bool jpeg = state.range(0) == 1;
    DesktopPainter painter;
    std::unique_ptr<ScreenAccess> screen = makeX11Screen();
    const auto folder = std::filesystem::temp_directory_path() / "tphcq-bench-record";
    std::filesystem::create_directories(folder);
    cv::Mat previous;
    double grab = 0, compare = 0, encode = 0, store = 0;
    int n = 0;
    for (auto _ : state) {
        painter.next();
        const auto t0 = std::chrono::steady_clock::now();
        cv::Mat picture = screen->grabScreen();
        const auto t1 = std::chrono::steady_clock::now();
        const bool changed = isNewPicture(previous, picture);
        const auto t2 = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> bytes = storedPictureBytes(picture, jpeg);
        const auto t3 = std::chrono::steady_clock::now();
        const std::string path = recordedFilePath(folder.string(), 1, jpeg);
        writeFileAtomically(path, bytes, Durability::Cached);
        const auto t4 = std::chrono::steady_clock::now();
        std::filesystem::remove(path);
        if (!changed) state.SkipWithError("the screen did not change");
        previous = std::move(picture);
        grab += ms(t1 - t0);
        compare += ms(t2 - t1);
        encode += ms(t3 - t2);
        store += ms(t4 - t3);
        ++n;
        state.SetIterationTime((ms(t4 - t0)) / 1000.0);
    }
    std::filesystem::remove_all(folder);
    state.counters["grab_ms"] = grab / n;
    state.counters["compare_ms"] = compare / n;
    state.counters["encode_ms"] = encode / n;
    state.counters["store_ms"] = store / n;
    state.counters["width"] = previous.cols;
    state.counters["height"] = previous.rows;
}
BENCHMARK(BM_CaptureStepParts)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// What the recorder's windows see: when each new picture arrives.
class TimingHost : public RecorderHost {
public:
    RecorderOptions options;
    std::vector<double> arrivals;
    QElapsedTimer clock;
    RecorderOptions recorderOptions() override { return options; }
    void showPreview(const Bytes&) override { arrivals.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6); }
};

// A whole recording of 40 pictures at the rate given (pictures a second),
// in memory as JPEG, while the desktop changes colour every 15 ms.
void BM_RecordAtRate(benchmark::State& state)
{
    if (!onX11(state)) return;
    const int rate = static_cast<int>(state.range(0));
    const int pictures = 40;
    DesktopPainter painter;
    std::unique_ptr<ScreenAccess> screen = makeX11Screen();
    SilentUi ui;
    EditorView view;
    double meanInterval = 0, worst = 0;
    for (auto _ : state) {
        Editor editor(ui, view);
        QtClock clock;
        CameraConnection camera;
        TimingHost host;
        host.options.jpeg = true;
        host.options.previewWhileRecording = true;
        host.options.frameRateText = std::to_string(rate);
        host.options.frameLimitText = std::to_string(pictures);
        Recorder recorder(editor, clock, *screen, camera, host, SoundRecorderFactory{});
        std::unique_ptr<Timer> changer = clock.makeTimer([&] { painter.next(); });
        changer->start(15, TimerMode::Repeating);
        host.clock.start();
        recorder.startRecording();
        while (recorder.recording()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        changer->stop();
        editor.waitForBackgroundRender();
        const std::size_t count = host.arrivals.size();
        if (count < 2) {
            state.SkipWithError("no pictures");
            return;
        }
        worst = 0;
        for (std::size_t i = 1; i < count; ++i) worst = std::max(worst, host.arrivals[i] - host.arrivals[i - 1]);
        meanInterval = (host.arrivals[count - 1] - host.arrivals[0]) / static_cast<double>(count - 1);
        state.SetIterationTime(host.arrivals[count - 1] / 1000.0);
    }
    const double period = 1000.0 / rate;
    state.counters["period_ms"] = period;
    state.counters["mean_interval_ms"] = meanInterval;
    state.counters["worst_interval_ms"] = worst;
    state.counters["held"] = std::fabs(meanInterval - period) <= 0.05 * period ? 1 : 0;
}
BENCHMARK(BM_RecordAtRate)->Arg(10)->Arg(15)->Arg(20)->Arg(25)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// An unchanged screen during a disk-mode recording: one picture, one file,
// then every step is a grab and a compare only. Reports the files written and
// the mean step time after the first picture.
void BM_UnchangedScreen(benchmark::State& state)
{
    if (!onX11(state)) return;
    std::unique_ptr<ScreenAccess> screen = makeX11Screen();
    SilentUi ui;
    EditorView view;
    const auto folder = std::filesystem::temp_directory_path() / "tphcq-bench-unchanged";
    double files = 0, elements = 0, stepMs = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Editor editor(ui, view);
        {
        WorkingFolders folders = editor.folders();
        folders.tempImageFolder = folder.string();
        editor.useFolders(folders);
    }
        editor.setStorageMode(ImageStorage::Disk);
        QtClock clock;
        CameraConnection camera;
        TimingHost host;
        host.options.jpeg = true;
        host.options.frameRateText = "1000";
        Recorder recorder(editor, clock, *screen, camera, host, SoundRecorderFactory{});
        recorder.startRecording();
        recorder.captureStep();
        const int steps = 50;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i) recorder.captureStep();
        const auto t1 = std::chrono::steady_clock::now();
        recorder.stopRecording();
        editor.waitForBackgroundRender();
        stepMs = ms(t1 - t0) / steps;
        files = static_cast<double>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
        elements = editor.document().elementCount();
        state.SetIterationTime(ms(t1 - t0) / 1000.0);
    }
    std::filesystem::remove_all(folder);
    state.counters["files"] = files;
    state.counters["elements"] = elements;
    state.counters["unchanged_step_ms"] = stepMs;
}
BENCHMARK(BM_UnchangedScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tphcq
