// The in-process GIF export, read back with giflib's own decoder: the frames
// shown equal the composed ones, the delay follows the rate, the loop, the
// colours and dithering asked for, the size limit, and cancel and failure
// leaving nothing behind.
#include "export/export_encoding.h"
#include "export/export_job.h"
#include "imaging/compositor.h"
#include "imaging/picture_cache.h"
#include "platform/process.h"
#include "test_support.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>


#include <filesystem>
#include <random>
#include <set>
#include <thread>

namespace tphcq {
namespace {

using test::DecodedGif;
using test::GifImage;
using test::TempDir;
using test::decodeGif;
using test::filledRectangle;

// A background of smooth colour (thousands of colours), a square moving
// right frame by frame, and a last frame that repeats the one before.
std::shared_ptr<const Document> movingSquare(int width = 96, int height = 64, int frames = 4)
{
    Document doc;
    doc.canvas = {width, height};
    doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    doc.frameDurationMs = static_cast<float>(1000.0 / 3);
    cv::Mat background(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            background.at<cv::Vec4b>(y, x) = {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height),
                                             std::uint8_t(128 + (x + y) % 64), 255};
    doc.background.present = 1;
    doc.background.picture = background;
    Element square = filledRectangle({4, 4}, {12, 12}, 0xFF0000, 1, frames);  // blue
    for (int f = 1; f < frames; ++f) square.frames[std::size_t(f)].position.x = 4 + 10 * std::min(f, frames - 2);
    doc.appendElement(square);
    return std::make_shared<const Document>(std::move(doc));
}

// Noise nothing compresses: every frame a fresh picture of it.
std::shared_ptr<const Document> noise(int width, int height, int frames)
{
    Document doc;
    doc.canvas = {width, height};
    doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    doc.frameDurationMs = 100;
    cv::Mat background(height, width, CV_8UC4);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            background.at<cv::Vec4b>(y, x) = {std::uint8_t(random()), std::uint8_t(random()),
                                             std::uint8_t(random()), 255};
    doc.background.present = 1;
    doc.background.picture = background;
    // A band across the picture moves down, so every frame changes.
    Element band = filledRectangle({0, 0}, {width, height / 8}, 0x00FF00, 1, frames);
    for (int f = 0; f < frames; ++f) band.frames[std::size_t(f)].position.y = f * height / frames;
    doc.appendElement(band);
    return std::make_shared<const Document>(std::move(doc));
}

// A square one pixel further right in every frame, so no two frames are
// alike, at `perSecond` frames a second.
std::shared_ptr<const Document> marchingSquare(int frames, double perSecond)
{
    Document doc;
    doc.canvas = {48, 16};
    doc.backgroundColour = 0xFFFFFF;
    doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    doc.frameDurationMs = static_cast<float>(1000.0 / perSecond);
    Element square = filledRectangle({0, 4}, {8, 8}, 0x0000FF, 1, frames);
    for (int f = 0; f < frames; ++f) square.frames[std::size_t(f)].position.x = f;
    doc.appendElement(square);
    return std::make_shared<const Document>(std::move(doc));
}

cv::Mat composed(const Document& doc, int frame)
{
    cv::Mat out;
    RenderOptions options;
    options.outputMode = true;
    options.frame = frame;
    PictureCache cache;
    renderFrameInto(out, doc, options, cv::Mat(), cache);
    cv::cvtColor(out, out, cv::COLOR_BGRA2BGR);
    return out;
}

struct GifExporting {
    TempDir dir;
    WorkingFolders folders;
    PictureCache cache;
    GifExporting() { folders = resolveWorkingFolders(dir.path(), dir.path()); }
    Result run(std::shared_ptr<const Document> doc, const GifOptions& options, const std::string& name = "a.gif",
               ExportJob** keep = nullptr)
    {
        job = std::make_unique<ExportJob>(std::move(doc), cache);
        ExportSettings s = exportSettings(folders, ExportFormat::Gif, dir.file(name));
        s.gif = options;
        job->start(s);
        job->wait();
        return job->result();
    }
    bool nothingPartial() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().string().find(".partial.") != std::string::npos) return false;
        return true;
    }
    std::unique_ptr<ExportJob> job;
};

TEST(GifExport, FramesShowTheComposedPicturesAtTheRateAndLoopForEver)
{
    GifExporting f;
    const std::shared_ptr<const Document> doc = movingSquare();
    ASSERT_TRUE(f.run(doc, GifOptions{}).ok()) << f.job->result().detail();
    EXPECT_TRUE(f.job->notice().empty());
    EXPECT_TRUE(f.job->composedFrames().empty()) << "a GIF writes no picture files";
    const std::optional<DecodedGif> gif = decodeGif(f.dir.file("a.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 96);
    EXPECT_EQ(gif->height, 64);
    EXPECT_EQ(gif->loopCount, 0);
    ASSERT_EQ(gif->images.size(), 4u);
    // 333.3 ms a frame: each delay is the difference of rounded end times.
    const int delays[] = {33, 34, 33, 33};
    for (int i = 0; i < 4; ++i) {
        const GifImage& image = gif->images[std::size_t(i)];
        EXPECT_EQ(image.delay, delays[i]) << "frame " << i + 1;
        EXPECT_EQ(image.disposal, DISPOSE_DO_NOT);
        // 256 colours for thousands: close everywhere, and on average
        // within a few steps.
        cv::Mat diff;
        cv::absdiff(image.shown, composed(*doc, i + 1), diff);
        double most = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &most);
        EXPECT_LE(most, 24) << "frame " << i + 1;
        for (int channel = 0; channel < 3; ++channel) EXPECT_LE(cv::mean(diff)[channel], 6.0) << "frame " << i + 1;
    }
    // The first frame covers the canvas; the next two only what the square
    // left and reached, the pixels in between that stayed transparent; the
    // repeated last frame is one transparent pixel.
    EXPECT_EQ(gif->images[0].rect, cv::Rect(0, 0, 96, 64));
    EXPECT_EQ(gif->images[0].transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(gif->images[1].rect, cv::Rect(4, 4, 22, 12));
    EXPECT_NE(gif->images[1].transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(gif->images[2].rect, cv::Rect(14, 4, 22, 12));
    EXPECT_EQ(gif->images[3].rect, cv::Rect(0, 0, 1, 1));
    EXPECT_EQ(gif->images[3].colours, 0);
    // The square itself is exact in every frame.
    for (int i = 0; i < 3; ++i) {
        const cv::Vec3b blue = gif->images[std::size_t(i)].shown.at<cv::Vec3b>(8, 8 + 10 * i);
        EXPECT_EQ(blue, cv::Vec3b(255, 0, 0)) << "frame " << i + 1;
    }
    EXPECT_TRUE(f.nothingPartial());
}

TEST(GifExport, DelaysKeepTheAnimationsLengthAndNoneIsBelowTwoHundredths)
{
    struct Case {
        int frames;
        double perSecond;
        std::vector<int> delays;  // hundredths, as giflib reads them back
        bool tooFast;
    };
    const std::vector<Case> cases = {
        // 60 a second: every frame whose start rounds (to two hundredths)
        // to the previous one's is left out; half a second all the same.
        {30, 60, std::vector<int>(25, 2), true},
        {9, 3, {33, 34, 33, 33, 34, 33, 33, 34, 33}, false},
    };
    const std::string ffprobe = findProgram("ffprobe");
    for (const Case& c : cases) {
        GifExporting f;
        const std::shared_ptr<const Document> doc = marchingSquare(c.frames, c.perSecond);
        ASSERT_TRUE(f.run(doc, GifOptions{}).ok()) << f.job->result().detail();
        EXPECT_EQ(f.job->notice().find(kGifRateNotice) != std::string::npos, c.tooFast) << f.job->notice();
        const std::optional<DecodedGif> gif = decodeGif(f.dir.file("a.gif"));
        ASSERT_TRUE(gif);
        std::vector<int> delays;
        for (const GifImage& image : gif->images) delays.push_back(image.delay);
        EXPECT_EQ(delays, c.delays) << c.perSecond << " a second";
        // Each frame of the file shows the animation's frame that starts
        // there.
        const std::vector<GifFrameTiming> timings = gifTimings(c.frames, doc->frameDurationMs);
        ASSERT_EQ(timings.size(), gif->images.size());
        for (std::size_t i = 0; i < timings.size(); ++i) {
            cv::Mat diff;
            cv::absdiff(gif->images[i].shown, composed(*doc, timings[i].frame), diff);
            double most = 0;
            cv::minMaxLoc(diff.reshape(1), nullptr, &most);
            EXPECT_LE(most, 24) << "frame " << i + 1 << " shows " << timings[i].frame;
        }
        // ffmpeg reads the same length.
        if (!ffprobe.empty()) {
            const std::string duration =
                runProcess(ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                     f.dir.file("a.gif")})
                    .output;
            EXPECT_NEAR(std::atof(duration.c_str()), c.frames / c.perSecond, 0.005) << duration;
        }
    }
}

TEST(GifExport, ColoursLoopAndDitheringAreTheOnesAskedFor)
{
    struct Case {
        int colours;
        int plays;
        std::optional<int> loopCount;
    };
    for (const Case& c : {Case{16, 3, 2}, Case{2, 1, std::nullopt}, Case{256, 65536, 65535}}) {
        GifExporting f;
        GifOptions options;
        options.colours = c.colours;
        options.plays = c.plays;
        ASSERT_TRUE(f.run(movingSquare(), options).ok()) << f.job->result().detail();
        const std::optional<DecodedGif> gif = decodeGif(f.dir.file("a.gif"));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->loopCount, c.loopCount) << c.plays << " plays";
        for (const GifImage& image : gif->images) EXPECT_LE(image.colours, c.colours);
        EXPECT_GE(gif->images[0].colours, std::min(c.colours, 2)) << "the colours allowed are used";
    }
    // Dithering mixes neighbouring palette colours where the background
    // shades; without it a row of a 4-colour frame is a few long runs.
    auto changesAlongRows = [](bool dither) {
        GifExporting f;
        GifOptions options;
        options.colours = 4;
        options.dither = dither;
        EXPECT_TRUE(f.run(movingSquare(), options).ok());
        const std::optional<DecodedGif> gif = decodeGif(f.dir.file("a.gif"));
        const cv::Mat& shown = gif->images[0].shown;
        int changes = 0;
        for (int y = 20; y < shown.rows; ++y)
            for (int x = 1; x < shown.cols; ++x) changes += shown.at<cv::Vec3b>(y, x) != shown.at<cv::Vec3b>(y, x - 1);
        return changes;
    };
    const int flat = changesAlongRows(false);
    const int dithered = changesAlongRows(true);
    EXPECT_GT(dithered, 4 * flat) << flat << " changes without dithering";
}

TEST(GifExport, SizeLimitGivesUpColoursThenScaleAndSaysWhat)
{
    GifExporting f;
    const std::shared_ptr<const Document> doc = noise(240, 160, 3);
    ASSERT_TRUE(f.run(doc, GifOptions{}, "full.gif").ok());
    const auto full = std::filesystem::file_size(f.dir.file("full.gif"));

    // Fewer colours alone make noise only a little smaller: a quarter of the
    // size needs a smaller picture too.
    GifOptions options;
    options.maxMegabytes = full / 4 / 1e6;
    ASSERT_TRUE(f.run(doc, options).ok()) << f.job->result().detail();
    const auto limited = std::filesystem::file_size(f.dir.file("a.gif"));
    EXPECT_LE(limited, static_cast<std::uintmax_t>(options.maxMegabytes * 1e6));
    const std::optional<DecodedGif> gif = decodeGif(f.dir.file("a.gif"));
    ASSERT_TRUE(gif);
    EXPECT_LT(gif->width, 240);
    EXPECT_EQ(gif->images.size(), 3u);
    for (const GifImage& image : gif->images) EXPECT_LE(image.colours, 16);
    const std::string notice = f.job->notice();
    EXPECT_NE(notice.find("16 色"), std::string::npos) << notice;
    const std::size_t at = notice.find("原尺寸的 ");
    ASSERT_NE(at, std::string::npos) << notice;
    const int percent = std::atoi(notice.c_str() + at + std::string("原尺寸的 ").size());
    EXPECT_NEAR(percent, gif->width * 100.0 / 240, 1.0) << notice << " for a width of " << gif->width;

    // A limit that fits as it is changes nothing.
    options.maxMegabytes = full * 2 / 1e6;
    ASSERT_TRUE(f.run(doc, options, "b.gif").ok());
    EXPECT_TRUE(f.job->notice().empty());
    EXPECT_EQ(std::filesystem::file_size(f.dir.file("b.gif")), full);

    // No GIF of these frames is that small: it says so and leaves nothing.
    options.maxMegabytes = 0.0001;
    const Result impossible = f.run(doc, options, "c.gif");
    EXPECT_EQ(impossible.message(), "无法生成不超过 0.0001 MB 的GIF");
    EXPECT_FALSE(fileExists(f.dir.file("c.gif")));
    EXPECT_TRUE(f.nothingPartial());
}

TEST(GifExport, CancelAndFailureLeaveNothingBehind)
{
    GifExporting f;
    test::writeText(f.dir.file("old.gif"), "the user's old file");
    ExportJob job(noise(640, 480, 200), f.cache);
    ExportSettings s = exportSettings(f.folders, ExportFormat::Gif, f.dir.file("old.gif"));
    job.start(s);
    while (job.progress() < 2 && !job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(job.stage(), ExportStage::Encoding);
    job.cancel();
    job.wait();
    EXPECT_TRUE(job.cancelled());
    EXPECT_EQ(job.result().message(), "");
    EXPECT_EQ(test::fileBytes(f.dir.file("old.gif")).size(), 19u);
    EXPECT_TRUE(f.nothingPartial());

    // A folder that cannot be written.
    ExportJob failed(movingSquare(), f.cache);
    job.wait();
    failed.start(exportSettings(f.folders, ExportFormat::Gif, "/nonexistent/folder/a.gif"));
    failed.wait();
    EXPECT_EQ(failed.result().message(), "生成失败！\na.gif：文件夹不存在");
}

}  // namespace
}  // namespace tphcq
