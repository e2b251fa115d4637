// "打开视频" in memory mode on a 300-frame 1280 x 720 MP4 (ffmpeg's test
// picture through libx264): every frame decoded and encoded as JPEG at
// quality 90, decoding on one thread and encoding on the other, then placed
// in a document as the window does; against ffmpeg alone turning the same
// video into JPEG files, in the same run. The goal is at most 1.5 x.
//
// ffmpeg's JPEG quality is a quantiser scale, not libjpeg's 0-100 quality:
// the scale is the one whose files come closest in size to the import's
// quality-90 pictures (both counters are reported), so both write about as
// much entropy-coded data.
//
// Memory: the growth of the resident set while the pictures are held, and
// of its peak during the loading, against the JPEG bytes held; the loading
// keeps no decoded frame beyond the two in flight.
#include "import/video_import.h"
#include "platform/files.h"
#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tphcq {
namespace {

constexpr int kFrames = 300;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// "VmRSS" or "VmHWM" of this process in bytes.
double statusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size() + 1) * 1024.0;
    return 0;
}

// Starts the peak resident set over from the current one.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

struct Workspace {
    std::string dir;
    std::string ffmpeg = findProgram("ffmpeg");
    std::string video;
    Workspace()
    {
        dir = std::filesystem::temp_directory_path().string() + "/tphcq-bench-XXXXXX";
        if (!::mkdtemp(dir.data())) std::abort();
        video = dir + "/video.mp4";
        runProcess(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-frames:v",
                            std::to_string(kFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", video});
    }
    ~Workspace() { std::filesystem::remove_all(dir); }
};

// ffmpeg's finest usual scale, 2, comes closest to libjpeg's quality 90 on
// this picture and still writes smaller files (see the counters); 3 is
// further off.
constexpr int kFfmpegScale = 2;

// The decoder's own peak: every frame read and dropped, nothing encoded or
// kept. What the import's peak has beyond this is the import's.
double decodeOnlyPeak(const std::string& video)
{
    ::malloc_trim(0);
    const double before = statusBytes("VmRSS");
    if (!resetPeak()) return 0;
    {
        cv::VideoCapture capture(video, cv::CAP_FFMPEG);
        for (cv::Mat m; capture.read(m) && !m.empty();) {
        }
    }
    return statusBytes("VmHWM") - before;
}

void BM_VideoImportVersusFfmpeg(benchmark::State& state)
{
    Workspace w;
    if (!fileExists(w.video)) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    // The decoder libraries are loaded on first use; their pages are no
    // memory an import holds.
    {
        VideoLoader warm;
        VideoLoadSettings one;
        one.maxFrames = 1;
        if (warm.open(w.video)) warm.start(one);
        warm.wait();
    }
    double import = 1e9, alone = 1e9, jpegBytes = 0, held = 0, peak = 0, ffmpegBytes = 0;
    int loaded = 0;
    bool first = true;
    for (auto _ : state) {
        // Memory freed earlier goes back first, so growth is the import's.
        ::malloc_trim(0);
        const double rssBefore = statusBytes("VmRSS");
        const bool peakKnown = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        Document doc;
        {
            VideoLoader loader;
            if (!loader.open(w.video)) {
                state.SkipWithError("the video does not open");
                return;
            }
            loader.start({});
            std::vector<ImageSource> frames = loader.takeFrames();
            loaded = static_cast<int>(frames.size());
            VideoPlacement placement;
            placement.own = loader.info().size;
            placement.frameDurationMs = videoFrameDuration(loader.info().fps);
            placeVideoFrames(doc, placement, frames);
        }
        import = std::min(import, seconds(start));
        jpegBytes = 0;
        for (int i = 1; i <= doc.elementCount(); ++i) jpegBytes += double(doc.element(i).images.front().bytes.size());
        // Later runs reuse memory the earlier ones freed: only the first
        // shows what an import costs.
        if (first) {
            // What the allocator keeps for reuse is not held by the pictures.
            ::malloc_trim(0);
            held = statusBytes("VmRSS") - rssBefore;
            if (peakKnown) peak = statusBytes("VmHWM") - rssBefore;
            first = false;
        }

        const std::string out = w.dir + "/frames";
        std::filesystem::remove_all(out);
        makeFolders(out);
        const auto ffmpegStart = std::chrono::steady_clock::now();
        const ProcessOutcome outcome = runProcess(
            w.ffmpeg, {"-v", "error", "-y", "-i", w.video, "-q:v", std::to_string(kFfmpegScale), out + "/frame%04d.jpg"});
        alone = std::min(alone, seconds(ffmpegStart));
        if (!outcome.succeeded()) state.SkipWithError("ffmpeg alone failed");
        ffmpegBytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) ffmpegBytes += double(entry.file_size());
    }
    const double decoderPeak = decodeOnlyPeak(w.video);
    const double mib = 1 << 20;
    state.counters["decode_only_peak_MiB"] = decoderPeak / mib;
    state.counters["frames"] = loaded;
    state.counters["import_s"] = import;
    state.counters["ffmpeg_alone_s"] = alone;
    state.counters["ratio"] = alone > 0 ? import / alone : 0;
    state.counters["jpeg_KiB_per_frame"] = loaded ? jpegBytes / loaded / 1024 : 0;
    state.counters["ffmpeg_KiB_per_frame"] = ffmpegBytes / kFrames / 1024;
    state.counters["jpeg_MiB"] = jpegBytes / mib;
    state.counters["rss_growth_MiB"] = held / mib;
    state.counters["peak_growth_MiB"] = peak / mib;
    state.counters["decoded_frame_MiB"] = 1280.0 * 720 * 3 / mib;
}

BENCHMARK(BM_VideoImportVersusFfmpeg)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tphcq
