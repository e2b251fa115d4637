// The GIF export of 300 frames of 1280 x 720 (the benchmark scene at two
// thirds of its size, every element moving from frame to frame), in-process,
// with its file size, and how soon a cancel stops it. bench/export_vs_ffmpeg.sh compares the GIF and MP4
// exports with ffmpeg on time, memory, size and SSIM.
#include "bench_scene.h"
#include "export/export_commands.h"
#include "export/export_job.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tphcq {
namespace {

using namespace bench;

constexpr int kExportFrames = 300;

std::shared_ptr<const Document> exportScene()
{
    Document doc = scene().doc;
    doc.canvas = {1280, 720};
    doc.frames.assign(kExportFrames, FrameAttributes{});
    doc.frameDurationMs = 40;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        Element& e = doc.editElement(i);
        FrameState first = e.frames.front();
        first.position = {first.position.x * 2 / 3, first.position.y * 2 / 3};
        first.size = {first.size.w * 2 / 3, first.size.h * 2 / 3};
        e.frames.assign(kExportFrames, first);
        for (int f = 0; f < kExportFrames; ++f) e.frames[static_cast<std::size_t>(f)].position.x += f % 100;
        e.firstFrame = 1;
        e.lastFrame = kExportFrames;
    }
    return std::make_shared<const Document>(std::move(doc));
}

struct Workspace {
    std::string dir;
    WorkingFolders folders;
    Workspace()
    {
        dir = std::filesystem::temp_directory_path().string() + "/tphcq-bench-XXXXXX";
        if (!::mkdtemp(dir.data())) std::abort();
        folders = resolveWorkingFolders(dir, dir);
    }
    ~Workspace() { std::filesystem::remove_all(dir); }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ExportGif(benchmark::State& state)
{
    Workspace w;
    PictureCache cache;
    const std::shared_ptr<const Document> doc = exportScene();
    double whole = 0;
    for (auto _ : state) {
        ExportJob job(doc, cache);
        const auto start = std::chrono::steady_clock::now();
        job.start(exportSettings(w.folders, ExportFormat::Gif, w.dir + "/a.gif"));
        job.wait();
        whole = seconds(start);
        if (!job.result().ok()) state.SkipWithError(job.result().detail().c_str());
    }
    state.counters["export_s"] = whole;
    state.counters["file_MiB"] = fileExists(w.dir + "/a.gif")
                                     ? double(std::filesystem::file_size(w.dir + "/a.gif")) / (1 << 20)
                                     : 0;
}

BENCHMARK(BM_ExportGif)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// How soon a cancel stops the GIF export once it encodes (the tests only
// check that it stops and leaves nothing behind): from cancel() to the end
// of wait(), with the partial file removed.
void BM_ExportGifCancel(benchmark::State& state)
{
    Workspace w;
    PictureCache cache;
    const std::shared_ptr<const Document> doc = exportScene();
    double stopping = 0;
    for (auto _ : state) {
        ExportJob job(doc, cache);
        job.start(exportSettings(w.folders, ExportFormat::Gif, w.dir + "/c.gif"));
        while (job.stage() != ExportStage::Encoding && !job.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (job.progress() < 5 && !job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = std::chrono::steady_clock::now();
        job.cancel();
        job.wait();
        stopping = seconds(start);
        if (!job.cancelled()) state.SkipWithError("the export ended before the cancel");
    }
    state.counters["cancel_to_stop_ms"] = stopping * 1000;
}

BENCHMARK(BM_ExportGifCancel)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
