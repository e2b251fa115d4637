// Export of 300 frames of 1280 x 720 (the benchmark scene at two thirds of
// its size, every element moving from frame to frame): the whole MP4 export
// (frames rendered and written on both cores, then ffmpeg) against ffmpeg
// alone on the very same frame files, in the same run; the goal is at most
// 1.25 x. The GIF export of the same is reported with its file size.
// bench/export_vs_ffmpeg.sh compares both with ffmpeg on size and SSIM too.
#include "bench_scene.h"
#include "export/export_commands.h"
#include "export/export_job.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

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

void BM_ExportMp4VersusFfmpegAlone(benchmark::State& state)
{
    Workspace w;
    auto relay = std::make_shared<ShellOutputRelay>();
    ShellRunner shell;
    shell.start([relay](const std::string& chunk) { (*relay)(chunk); });
    PictureCache cache;
    const std::shared_ptr<const Document> doc = exportScene();
    // The best of the runs for each: the machine's other work only ever adds.
    double whole = 1e9, alone = 1e9, compose = 1e9;
    for (auto _ : state) {
        ExportJob job(doc, cache, &shell, relay);
        const ExportSettings settings = exportSettings(w.folders, ExportFormat::Mp4, w.dir + "/a.mp4");
        cache.clear();
        const auto start = std::chrono::steady_clock::now();
        job.start(settings);
        while (job.stage() == ExportStage::Composing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        compose = std::min(compose, seconds(start));
        job.wait();
        whole = std::min(whole, seconds(start));
        if (!job.result().ok()) state.SkipWithError(job.result().detail().c_str());

        // The same command on the same frames, straight from a process.
        const auto ffmpegStart = std::chrono::steady_clock::now();
        const ProcessOutcome outcome =
            runProcess(settings.ffmpegPath, {"-threads", "2", "-y", "-r", "25", "-i", settings.frameFolder + "/frame%04d.png",
                                             "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p",
                                             w.dir + "/b.mp4"});
        alone = std::min(alone, seconds(ffmpegStart));
        if (!outcome.succeeded()) state.SkipWithError("ffmpeg alone failed");
    }
    state.counters["export_s"] = whole;
    state.counters["compose_s"] = compose;
    state.counters["ffmpeg_alone_s"] = alone;
    state.counters["ratio"] = alone > 0 ? whole / alone : 0;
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

BENCHMARK(BM_ExportMp4VersusFfmpegAlone)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportGif)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
