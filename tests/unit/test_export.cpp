// The animation export: the encoders' command lines and numbers, and whole
// exports through the real ffmpeg, checked with ffprobe (the GIF encoder has
// tests of its own).
#include "export/export_commands.h"
#include "export/export_encoding.h"
#include "export/export_job.h"
#include "export/player_package.h"
#include "imaging/compositor.h"
#include "imaging/picture_cache.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/wav_file.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>


#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sys/stat.h>

namespace tphcq {
namespace {

using test::TempDir;

// The delays are in hundredths of a second. At three frames a second the end times 33.33, 66.67,
// 100 and 133.33 round to 33, 67, 100 and 133, and their differences are 33, 34, 33 and 33.
// Rounding the ends instead of the single delays keeps the error from growing with the number of
// frames.
TEST(ExportEncoding, GifDelaysAreDifferencesOfRoundedEndTimesOfTwoHundredthsAtLeast)
{
    using T = std::vector<GifFrameTiming>;
    // The cast to float gives the value a document would hold, since frameDurationMs is filled by
    // the same cast. Its small error has to survive the rounding too.
    const double third = static_cast<float>(1000.0 / 3);
    EXPECT_EQ(gifTimings(4, third), (T{{1, 33}, {2, 34}, {3, 33}, {4, 33}}));
    EXPECT_EQ(gifTimings(2, 1000), (T{{1, 100}, {2, 100}}));
    EXPECT_EQ(gifTimings(3, 20), (T{{1, 2}, {2, 2}, {3, 2}}));  // 50 a second: every frame
    // 60 a second: five frames of six, two hundredths each.
    EXPECT_EQ(gifTimings(6, 1000.0 / 60), (T{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {6, 2}}));
    // 120 a second: two frames of five kept.
    EXPECT_EQ(gifTimings(12, 1000.0 / 120), (T{{1, 2}, {3, 2}, {5, 2}, {7, 2}, {10, 2}}));
    // Shorter than two hundredths in all: one frame of two.
    EXPECT_EQ(gifTimings(2, 1), (T{{1, 2}}));
    // No frames give an empty list, not one entry of the smallest delay.
    EXPECT_EQ(gifTimings(0, 100), T{});
    // The limit is 20 ms, exactly two hundredths: at that length each frame can still have a delay
    // of its own, and just below it some have to be dropped.
    EXPECT_FALSE(gifMergesFrames(20));
    EXPECT_TRUE(gifMergesFrames(19.9));
    // However long, the sum is the animation's length to the hundredth and
    // no delay is below two.
    for (const double rate : {1.0, 3.0, 7.0, 24.0, 25.0, 29.97, 30.0, 48.0, 50.0, 51.0, 60.0, 75.0, 100.0, 144.0, 1000.0}) {
        const double ms = static_cast<float>(1000.0 / rate);
        for (const int frames : {2, 9, 30, 1000}) {
            long long sum = 0;
            // Frames that are dropped have no entry in the list, so the time they would have taken
            // must be found in the delays of the kept ones. That is why the sum is checked and not
            // the number of entries.
            for (const GifFrameTiming& t : gifTimings(frames, ms)) {
                EXPECT_GE(t.delay, kGifMinDelay) << rate << " x " << frames;
                sum += t.delay;
            }
            // An animation shorter than the smallest delay can't have its true length, so one
            // smallest delay is expected: 9 frames of 1 ms last 9 ms but come out as 20. Otherwise
            // the sum, times ten to make it ms, may be off by half a hundredth (5 ms), or by a
            // whole one above 50 frames a second, where frames are merged.
            if (frames * ms < 10 * kGifMinDelay)
                EXPECT_EQ(sum, kGifMinDelay) << rate << " x " << frames;  // shorter than one delay can be
            else
                EXPECT_LE(std::abs(sum * 10.0 - frames * ms), rate > 50 ? 10.0 : 5.0) << rate << " x " << frames;
        }
    }
}

TEST(ExportEncoding, NumbersOfTheCommandLines)
{
    // Hours and minutes have two digits, the seconds have no leading zero, and the ms have three
    // digits: 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms.
    EXPECT_EQ(formatDuration(3333), "00:00:3.333");
    EXPECT_EQ(formatDuration(3723004), "01:02:3.004");
    EXPECT_EQ(formatDuration(0), "00:00:0.000");
    const double third = static_cast<float>(1000.0 / 3);
    // Ten frames of 333.33 ms last 3333.33 ms, which becomes 3333 whole ms.
    EXPECT_EQ(encoderTotalMs(10, third), 3333);
    EXPECT_EQ(rateTextFor(third), "3");
    EXPECT_EQ(rateTextFor(40), "25");
    EXPECT_EQ(rateTextFor(80), "12.5");
    // The animated pictures' rate is exact, as a fraction where decimals
    // would not be.
    EXPECT_EQ(exactRateTextFor(third), "3");
    // 1000 / 80 is 12.5 with nothing left over, so the decimal form is already exact and no
    // fraction is needed.
    EXPECT_EQ(exactRateTextFor(80), "12.5");
    // 1000 / 70 is 14.2857 and so on, so three decimals can only come near it. The exact form
    // writes the same rate as a fraction, which keeps the frame times from drifting in a long
    // animation.
    EXPECT_EQ(rateTextFor(70), "14.286");
    EXPECT_EQ(exactRateTextFor(70), "1000000/70000");
    // The self-playing file's frames.
    EXPECT_EQ(frameFileName(2), "frame0002.jpg");
    // Four digits are the least, not the most: a larger number is written in full, so two frames
    // never share a file name.
    EXPECT_EQ(frameFileName(12345), "frame12345.jpg");
    // The ending decides the format and its case doesn't matter. An ending that belongs to no
    // export format, such as .png below, gives nullopt and not a default.
    EXPECT_EQ(formatForPath("/a/b.MP4"), ExportFormat::Mp4);
    EXPECT_EQ(formatForPath("/a/b.webp"), ExportFormat::Webp);
    EXPECT_EQ(formatForPath("/a/b.APNG"), ExportFormat::Apng);
    EXPECT_EQ(std::string(formatFilter(ExportFormat::Webp)), "WEBP动画(*.webp)|*.webp");
    EXPECT_EQ(formatForPath("/a/b.png"), std::nullopt);
}

TEST(ExportEncoding, ProgressAndPromptFromTheOutput)
{
    // 1.66 s of 3.333 s is 49.8 percent, and the fraction is cut off, not rounded up.
    EXPECT_EQ(progressFromOutput("frame=    5 fps=0.0 q=2.0 size=  4kB time=00:00:01.66 bitrate=", 3333), 49);
    EXPECT_EQ(progressFromOutput("time=00:01:00.00", 60000), 100);
    // Output without a time, or with one that lacks the hours and minutes as in the next line,
    // gives nullopt. A caller can so tell "nothing new" from a real 0 percent.
    EXPECT_EQ(progressFromOutput("Input #0, image2, from 'frame%04d.jpg'", 3333), std::nullopt);
    EXPECT_EQ(progressFromOutput("time=01.5", 3333), std::nullopt);
    // A prompt is told by the drive at the start of the last line and the ">" at its end. The
    // colons of a progress line must not pass for one, or a running encoder would be taken for a
    // finished one.
    EXPECT_TRUE(looksLikeDrivePrompt("C:\\tools>"));
    EXPECT_TRUE(looksLikeDrivePrompt("done\r\nD:\\>"));
    EXPECT_FALSE(looksLikeDrivePrompt("frame=1 time=00:00:00.33"));
}

// Every outside word of the video command reaches the encoder as one
// argument, whatever it holds: an encoder that prints its arguments shows
// them, and nothing the names hold is run.
TEST(ExportEncoding, VideoCommandLinePassesHostileNamesAsWords)
{
    TempDir dir;
    const std::string echo = dir.file("args.sh");
    // The script writes each argument between < and > on lines of its own. A name that the shell
    // had split would show as several bracketed words, and the searches below for the whole name
    // would fail.
    test::writeText(echo, "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n");
    ::chmod(echo.c_str(), 0755);
    // The names below hold commands that would create this file, so its absence at the end shows
    // that the shell ran none of them.
    const std::string marker = dir.file("pwned");
    VideoCommand c;
    c.ffmpeg = echo;
    c.rateText = "3";
    // The apostrophe would end a plain single-quoted word and let the $( ) behind it be expanded.
    // The sound path tries backticks and a line break, the output path double quotes and a
    // semicolon.
    c.framePipe = dir.path() + "/it's $(touch " + marker + ")/frames.bgr";
    c.width = 61;
    c.height = 41;
    c.soundPath = dir.path() + "/`touch " + marker + "`\nx.wav";
    c.totalMs = 3333;
    c.outputPath = dir.path() + "/\"out\" ; touch " + marker + ".mp4";
    c.format = ExportFormat::Mp4;
    ShellRunner shell;
    ASSERT_TRUE(shell.start());
    const std::string printed = shell.run(videoCommandLine(c), 10000, true);
    EXPECT_NE(printed.find("<" + c.framePipe + ">"), std::string::npos) << printed;
    // Raw video has no header, so the encoder must be told the pixel format, size and rate. The
    // words are matched as one string because ffmpeg applies options to the file that follows
    // them, which makes their order matter.
    EXPECT_NE(printed.find("<-f>\n<rawvideo>\n<-pix_fmt>\n<bgr24>\n<-s>\n<61x41>\n<-r>\n<3>"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("<" + c.soundPath + ">"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<" + c.outputPath + ">"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<-t>\n<00:00:3.333>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<-pix_fmt>\n<yuv420p>"), std::string::npos) << printed;
    EXPECT_FALSE(fileExists(marker));
}

// A three-frame animation on an odd canvas: a red, a green and a blue square.
std::shared_ptr<const Document> threeFrames(int width = 61, int height = 41)
{
    // Both sides are odd on purpose: the MP4 export has to pad them to even ones, while the other
    // formats must keep 61 x 41.
    Document doc;
    doc.canvas = {width, height};
    doc.backgroundColour = 0xFFFFFF;
    doc.frames.assign(3, FrameAttributes{});
    doc.frameDurationMs = static_cast<float>(1000.0 / 3);
    // The squares differ in colour alone. That is enough to make no two frames alike, so an
    // encoder that merges equal frames still has to write three.
    const Colour colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int f = 1; f <= 3; ++f) {
        Element e = newElement();
        e.kind = ElementKind::Rectangle;
        e.subkind = 2;
        e.filled = 1;
        // Each square lives in a single frame, so the one state that front() returns below is the
        // only one it needs.
        e.firstFrame = e.lastFrame = f;
        FrameState& s = e.frames.front();
        s.position = {5, 5};
        s.size = {30, 20};
        // The region's far corner is inclusive: 5 + 30 - 1 = 34 across and 5 + 20 - 1 = 24 down.
        // Change it together with the position and size.
        s.region = {{5, 5}, {34, 24}};
        s.foreColour = s.backColour = colours[f - 1];
        doc.appendElement(e);
    }
    return std::make_shared<const Document>(std::move(doc));
}

// What the export tests share: a temporary folder, the working folders inside it, a picture cache
// and a running shell. Members are destroyed in reverse order, so the shell goes before the relay
// and the folder. The tests declare their jobs after this object, so that the jobs, which are
// given its cache and shell, are gone before it.
struct Exporting {
    TempDir dir;
    WorkingFolders folders;
    PictureCache cache;
    std::shared_ptr<ShellOutputRelay> relay = std::make_shared<ShellOutputRelay>();
    ShellRunner shell;
    Exporting()
    {
        folders = resolveWorkingFolders(dir.path(), dir.path());
        // The callback holds its own share of the relay, so the relay lives as long as the shell
        // may still deliver output, whatever happens to this object's member.
        std::shared_ptr<ShellOutputRelay> target = relay;
        shell.start([target](const std::string& chunk) { (*target)(chunk); });
    }
    ExportSettings settings(ExportFormat format, const std::string& name, const std::string& sound = {})
    {
        ExportSettings s = exportSettings(folders, format, dir.file(name), sound);
        s.playerPath = TPHCQ_PLAYER_PATH;
        return s;
    }
    // Runs one export to its end and returns its result. The composed list holds the frame files
    // of an earlier job, which this one may reuse; without it the job starts from nothing.
    Result run(ExportJob& job, const ExportSettings& s, std::vector<std::string> composed = {})
    {
        job.start(s, std::move(composed));
        job.wait();
        return job.result();
    }
    // Asks ffprobe for the given entries as plain key=value lines, without section marks, so that
    // the tests can search for texts such as "width=61\nheight=41". The path is passed as an
    // argument of its own and needs no quoting.
    std::string probe(const std::string& path, const std::string& entries)
    {
        return runProcess(findProgram("ffprobe"),
                          {"-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1", path})
            .output;
    }
    // Three seconds of silence as a WAV.
    std::string wav()
    {
        // The header is told the same number of data bytes that the next line appends. Change both
        // together, or the file's stated length no longer fits its data.
        std::vector<std::uint8_t> bytes = wavHeader(WavFormat{}, 3 * 88200);
        bytes.resize(bytes.size() + 3 * 88200, 0);
        test::writeBytes(dir.file("sound.wav"), bytes);
        return dir.file("sound.wav");
    }
};

TEST(ExportJob, VideosHoldTheFramesAtTheRateWithTheSoundCutToTheAnimation)
{
    struct Case {
        ExportFormat format;
        const char* name;
        const char* codec;
        const char* size;  // MP4 is padded to even sides
    };
    // The yuv420p pixels of the MP4 store colour at half the width and height, so both sides must
    // be even: 61 x 41 becomes 62 x 42.
    for (const Case& c : {Case{ExportFormat::Mp4, "a.mp4", "h264", "width=62\nheight=42"},
                          Case{ExportFormat::Avi, "a.avi", "mpeg4", "width=61\nheight=41"},
                          Case{ExportFormat::Swf, "a.swf", "flv1", "width=61\nheight=41"}}) {
        Exporting f;
        ExportJob job(threeFrames(), f.cache, &f.shell, f.relay);
        ASSERT_TRUE(f.run(job, f.settings(c.format, c.name)).ok()) << c.name << ": " << job.result().detail();
        const std::string video = f.probe(f.dir.file(c.name), "stream=codec_name,width,height,pix_fmt,r_frame_rate");
        EXPECT_NE(video.find(std::string("codec_name=") + c.codec), std::string::npos) << video;
        EXPECT_NE(video.find(c.size), std::string::npos) << video;
        EXPECT_NE(video.find("r_frame_rate=3/1"), std::string::npos) << video;
        if (c.format == ExportFormat::Mp4) {
            EXPECT_NE(video.find("pix_fmt=yuv420p"), std::string::npos) << video;
        }

        ExportJob withSound(threeFrames(), f.cache, &f.shell, f.relay);
        // The export with sound has a file name of its own, so a failure can't be hidden by the
        // silent video written just before.
        const std::string name = std::string("s.") + formatExtension(c.format);
        ASSERT_TRUE(f.run(withSound, f.settings(c.format, name, f.wav()), job.composedFrames()).ok())
            << withSound.result().detail();
        const std::string audio =
            f.probe(f.dir.file(name), "stream=codec_type,duration:stream_tags=:format=") + "\n";
        const std::size_t at = audio.find("codec_type=audio");
        ASSERT_NE(at, std::string::npos) << name << audio;
        // The three-second track is cut to the animation's second (an SWF
        // carries no durations to read).
        const std::string duration = audio.substr(audio.find("duration=", at) + 9);
        // rfind with position 0 can match only at the front, so this asks whether the text starts
        // with N/A.
        if (duration.rfind("N/A", 0) != 0) {
            // Sound is coded in blocks of many samples, so the cut can't fall on the exact end of
            // the animation. The tolerance allows for that but is far from the three seconds of
            // the uncut track.
            EXPECT_NEAR(std::atof(duration.c_str()), 1.0, 0.1) << name;
        }
    }
}

namespace {

// Reads three bytes, lowest first: 4D 01 00 is 0x14D, or 333. It checks no bounds, so the caller
// must make sure that at + 2 is inside the data.
std::uint32_t le24(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16;
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The top byte is cast before the shift, because a value of 128 or more moved up by 24 bits
    // would not fit in the int it is otherwise promoted to.
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The frames of an animated WebP as its chunks say: each ANMF chunk's
// duration in ms, and the ANIM chunk's loop count.
struct WebpFrames {
    std::vector<int> durations;
    // -1 means that no ANIM chunk was found. It can't be 0, since 0 is the file's way to say that
    // it loops for ever.
    int loops = -1;
};
// Walks the RIFF chunks: a four-letter tag, a four-byte size with the lowest byte first, then the
// data. Data without the RIFF and WEBP marks gives the empty result, which fails the tests'
// comparisons.
WebpFrames webpFrames(const std::vector<std::uint8_t>& b)
{
    WebpFrames f;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WEBP")
        return f;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string tag(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<std::uint32_t>(b[at + 7]) << 24;
        // An ANIM chunk holds four bytes of background colour and then the loop count, so the
        // count is 8 + 4 = 12 bytes from the tag.
        if (tag == "ANIM" && at + 14 <= b.size()) f.loops = b[at + 12] | b[at + 13] << 8;
        // An ANMF chunk starts with the frame's position and size, four numbers of three bytes
        // each. The duration follows them, 8 + 12 = 20 bytes from the tag.
        if (tag == "ANMF" && at + 23 <= b.size()) f.durations.push_back(static_cast<int>(le24(b, at + 20)));
        // Chunks begin at even offsets: a chunk with 5 bytes of data is followed by one pad byte
        // that its size doesn't count, so the step is 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return f;
}

// acTL's frame and play counts, and every fcTL's delay in ms.
struct ApngFrames {
    int frames = -1;
    int plays = -1;
    std::vector<double> delays;
};
ApngFrames apngFrames(const std::vector<std::uint8_t>& b)
{
    ApngFrames f;
    // The walk starts behind the eight-byte PNG signature. A chunk has 12 bytes besides its data:
    // the length, the type and the checksum, four bytes each.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t size = be32(b, at);
        const std::string tag(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (tag == "acTL") {
            f.frames = static_cast<int>(be32(b, at + 8));
            f.plays = static_cast<int>(be32(b, at + 12));
        }
        if (tag == "fcTL") {
            // In an fcTL chunk five four-byte numbers (sequence number, width, height and the two
            // offsets) come before the delay, hence the 20. The delay is a fraction of a second in
            // two two-byte numbers.
            const int num = b[at + 8 + 20] << 8 | b[at + 8 + 21];
            const int den = b[at + 8 + 22] << 8 | b[at + 8 + 23];
            // A denominator of zero stands for 100 in the APNG format, so the check follows the
            // format and also avoids a division by zero.
            f.delays.push_back(1000.0 * num / (den == 0 ? 100 : den));
        }
        at += 12 + size;
    }
    return f;
}

}  // namespace

TEST(ExportJob, AnimatedWebpAndApngHoldEveryFrameAtTheRateAndLoop)
{
    Exporting f;
    ExportJob webp(threeFrames(), f.cache, &f.shell, f.relay);
    // A sound is set although an animated WebP can't hold one; the export has to succeed all the
    // same.
    ASSERT_TRUE(f.run(webp, f.settings(ExportFormat::Webp, "a.webp", f.wav())).ok()) << webp.result().detail();
    const WebpFrames w = webpFrames(test::fileBytes(f.dir.file("a.webp")));
    // WebP durations are whole ms. The ends 333.33 and 666.67 are cut to 333 and 666, and the last
    // frame gets 333, so the file lasts 999 ms of the 1000.
    EXPECT_EQ(w.durations, (std::vector<int>{333, 333, 333}));
    EXPECT_EQ(w.loops, 0) << "for ever";

    ExportJob apng(threeFrames(), f.cache, &f.shell, f.relay);
    ASSERT_TRUE(f.run(apng, f.settings(ExportFormat::Apng, "a.apng"), webp.composedFrames()).ok())
        << apng.result().detail();
    EXPECT_EQ(apng.composedFrames(), webp.composedFrames()) << "the same lossless frames";
    const ApngFrames a = apngFrames(test::fileBytes(f.dir.file("a.apng")));
    EXPECT_EQ(a.frames, 3);
    EXPECT_EQ(a.plays, 0) << "for ever";
    ASSERT_EQ(a.delays.size(), 3u);
    for (double d : a.delays) EXPECT_NEAR(d, 333.3, 0.5);
    const std::string video = f.probe(f.dir.file("a.apng"), "stream=codec_name,width,height");
    EXPECT_NE(video.find("codec_name=apng"), std::string::npos) << video;
    EXPECT_NE(video.find("width=61\nheight=41"), std::string::npos) << video;
}

TEST(ExportJob, AnimatedWebpAndApngDelaysAddUpWithoutDrift)
{
    // A square one pixel further in every frame: no two frames alike, so the
    // encoders merge none.
    auto marching = [](int frames, double perSecond) {
        Document doc;
        doc.canvas = {40, 12};
        doc.backgroundColour = 0xFFFFFF;
        doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
        doc.frameDurationMs = static_cast<float>(1000.0 / perSecond);
        Element e = newElement();
        e.kind = ElementKind::Rectangle;
        e.subkind = 2;
        e.filled = 1;
        e.firstFrame = 1;
        e.lastFrame = frames;
        // This must be a copy, not a reference: the assign below replaces the list that front()
        // points into.
        FrameState s = e.frames.front();
        s.size = {4, 4};
        s.foreColour = s.backColour = 0xFF0000;
        e.frames.assign(static_cast<std::size_t>(frames), s);
        for (int f = 0; f < frames; ++f) {
            FrameState& at = e.frames[static_cast<std::size_t>(f)];
            at.position = {f, 4};
            // The square is four pixels wide and high, and the far corner is inclusive. In frame
            // 30 its right edge is at 29 + 3 = 32, still on the canvas of 40, so the last frames
            // differ as well.
            at.region = {{f, 4}, {f + 3, 7}};
        }
        doc.appendElement(e);
        return std::make_shared<const Document>(std::move(doc));
    };
    struct Case {
        int frames;
        double perSecond;
    };
    // 14.2857 a second (70 ms) is no rate of three decimals.
    for (const Case c : {Case{30, 1000.0 / 70}, Case{9, 3}}) {
        Exporting f;
        const std::shared_ptr<const Document> doc = marching(c.frames, c.perSecond);
        // The total is taken from the float in the document, not from the rate, because that is
        // the value the export works with.
        const double total = c.frames * double(doc->frameDurationMs);
        ExportJob webp(doc, f.cache, &f.shell, f.relay);
        ASSERT_TRUE(f.run(webp, f.settings(ExportFormat::Webp, "a.webp")).ok()) << webp.result().detail();
        const WebpFrames w = webpFrames(test::fileBytes(f.dir.file("a.webp")));
        ASSERT_EQ(w.durations.size(), static_cast<std::size_t>(c.frames));
        int sum = 0;
        for (std::size_t i = 0; i < w.durations.size(); ++i) {
            // Each frame ends at its exact end time in whole ms; ffmpeg
            // gives the last one the whole ms of a frame.
            sum += w.durations[i];
            // At three a second the ends are 333, 666 and 1000, so the third frame lasts 334 ms.
            // The 1e-3 keeps a product such as 69.9999999 from being cut to 69.
            if (i + 1 < w.durations.size())
                EXPECT_EQ(sum, static_cast<int>(std::floor((i + 1) * 1000.0 / c.perSecond + 1e-3)))
                    << c.perSecond << " a second, frame " << i + 1;
        }
        // At most the last frame's fraction of a millisecond short, however
        // many frames.
        EXPECT_NEAR(sum, total, 1.01) << c.perSecond << " a second";

        ExportJob apng(doc, f.cache, &f.shell, f.relay);
        ASSERT_TRUE(f.run(apng, f.settings(ExportFormat::Apng, "a.apng")).ok()) << apng.result().detail();
        const ApngFrames a = apngFrames(test::fileBytes(f.dir.file("a.apng")));
        ASSERT_EQ(a.delays.size(), static_cast<std::size_t>(c.frames));
        double apngSum = 0;
        for (double d : a.delays) {
            // APNG stores the delay as a fraction, so nothing has to be rounded to whole ms and
            // the tolerance can be far smaller than for WebP.
            EXPECT_NEAR(d, doc->frameDurationMs, 0.001) << c.perSecond << " a second";
            apngSum += d;
        }
        EXPECT_NEAR(apngSum, total, 0.01) << c.perSecond << " a second";
    }
}

TEST(ExportJob, ExeIsThePlayerWithTheFramesAppended)
{
    Exporting f;
    // The job is given no shell and no relay: this format must work without an encoder.
    ExportJob job(threeFrames(), f.cache);
    ASSERT_TRUE(f.run(job, f.settings(ExportFormat::Exe, "a.exe", f.wav())).ok()) << job.result().detail();
    struct stat st {};
    ASSERT_EQ(::stat(f.dir.file("a.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const std::vector<std::uint8_t> bytes = test::fileBytes(f.dir.file("a.exe"));
    const std::vector<std::uint8_t> player = test::fileBytes(TPHCQ_PLAYER_PATH);
    // This has to be an ASSERT, because std::equal below reads as many bytes from the export as
    // the player has and would run past the end of a shorter one.
    ASSERT_GT(bytes.size(), player.size());
    EXPECT_TRUE(std::equal(player.begin(), player.end(), bytes.begin()));
    // The whole file is passed, player and all, so the decoder must find the start of the package
    // by itself.
    const std::optional<PlayerPackage> package = decodePackage(bytes);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->width, 61);
    EXPECT_EQ(package->height, 41);
    EXPECT_EQ(package->frames.size(), 3u);
    EXPECT_EQ(package->soundTag, "WAV");
    // The package begins with a fixed mark, then the width, the height and the kind of sound as
    // text. The test spells the bytes out, so that a change made to writer and reader together
    // still shows.
    const std::string header = "\\$#|@*|&$/61,41;WAV";
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(player.size()),
                          bytes.begin() + static_cast<long>(player.size() + header.size())),
              header);
}

TEST(ExportJob, HostileOutputFolderIsJustAFolder)
{
    Exporting f;
    // The marker's path brings slashes of its own, so this is a chain of nested folders and not a
    // single one.
    const std::string folder = f.dir.path() + "/it's \"$(touch " + f.dir.file("pwned") + ")\" `id`";
    ASSERT_TRUE(makeFolders(folder));
    for (ExportFormat format : {ExportFormat::Gif, ExportFormat::Mp4}) {
        ExportJob job(threeFrames(), f.cache, &f.shell, f.relay);
        ExportSettings s = f.settings(format, "x");
        // settings() can name only files in the temporary folder itself, so the path is replaced
        // afterwards.
        s.outputPath = folder + "/a." + formatExtension(format);
        ASSERT_TRUE(f.run(job, s).ok()) << job.result().detail();
        EXPECT_TRUE(fileExists(s.outputPath));
    }
    EXPECT_FALSE(fileExists(f.dir.file("pwned")));
}

TEST(ExportJob, FailuresSaySoAndKeepWhatTheTargetHeld)
{
    Exporting f;
    test::writeText(f.dir.file("old.gif"), "the user's old file");
    struct Case {
        ExportFormat format;
        std::string tool;  // replaces the encoder
        std::string message;
    };
    // ffmpeg that cannot be started, one that fails without a word, and one
    // whose last line says why: the message's second line says it.
    const std::string talking = f.dir.file("talking-ffmpeg");
    // The version goes to the standard output and the reason to the error output, so the message
    // must draw on both and pick the last line.
    test::writeText(talking, "#!/bin/sh\necho 'ffmpeg version n'\necho 'a.mp4: Invalid argument' >&2\nexit 1\n");
    ::chmod(talking.c_str(), 0755);
    // The first expected text is the wording of dash as /bin/sh; another shell reports a missing
    // program in other words.
    for (const Case& c : {Case{ExportFormat::Mp4, "/nonexistent/ffmpeg", "生成失败！\nffmpeg：/bin/sh: 1: /nonexistent/ffmpeg: not found"},
                          Case{ExportFormat::Mp4, "/bin/false", "生成失败！\nffmpeg 失败，退出码 1"},
                          Case{ExportFormat::Mp4, talking, "生成失败！\nffmpeg：a.mp4: Invalid argument"}}) {
        ExportJob job(threeFrames(), f.cache, &f.shell, f.relay);
        // The target is the file that already exists, and the format comes from the settings, not
        // from the name's ending. The 19 bytes checked below are the length of the old text.
        ExportSettings s = f.settings(c.format, "old.gif");
        s.ffmpegPath = c.tool;
        EXPECT_EQ(f.run(job, s).message(), c.message) << c.tool;
        EXPECT_EQ(test::fileBytes(f.dir.file("old.gif")).size(), 19u);
    }
    ExportJob exe(threeFrames(), f.cache);
    ExportSettings s = f.settings(ExportFormat::Exe, "a.exe");
    s.playerPath = "/nonexistent/tphcq-player";
    EXPECT_EQ(f.run(exe, s).message(), "保存EXE文件失败！");
    EXPECT_FALSE(fileExists(f.dir.file("a.exe")));
}

// A slow encoder stands in for a long video, so the time-out and the cancel
// meet it while it runs. It would outlast the test's own time-out: only the
// time-out and the cancel under test can end it.
TEST(ExportJob, SlowEncoderIsStoppedOnTimeOutAndOnCancel)
{
    Exporting f;
    const std::string slow = f.dir.file("slow.sh");
    // The loop leaves the last argument in "last", so the script relies on the output path being
    // the command's last word. The exec turns the script into the sleep itself, so there is no
    // child process left to outlive it.
    test::writeText(slow, "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\necho partial > \"$last\"\nexec sleep 3600\n");
    ::chmod(slow.c_str(), 0755);

    ExportJob timed(threeFrames(), f.cache, &f.shell, f.relay);
    ExportSettings s = f.settings(ExportFormat::Avi, "t.avi");
    s.ffmpegPath = slow;
    s.timeoutMs = 300;
    EXPECT_EQ(f.run(timed, s).message(), "等待超时");
    EXPECT_FALSE(fileExists(f.dir.file("t.avi")));

    ExportJob cancelled(threeFrames(), f.cache, &f.shell, f.relay);
    // Ten minutes, so that the time-out can't be what ends this export.
    s.timeoutMs = 600000;
    cancelled.start(s, timed.composedFrames());
    // The stand-in runs (its partial file is there) and never reads its
    // frames: the export waits for it.
    auto partialThere = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
            if (entry.path().string().find(".partial.") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(test::eventually(partialThere)) << "the stand-in encoder never started";
    EXPECT_FALSE(cancelled.finished());
    cancelled.cancel();
    cancelled.wait();
    EXPECT_TRUE(cancelled.cancelled());
    // A cancelled export has no message, unlike the time-out above, so there is nothing to show as
    // an error.
    EXPECT_EQ(cancelled.result().message(), "");
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
        EXPECT_EQ(entry.path().string().find(".partial."), std::string::npos) << entry.path();
    // The shell is still there for the next export.
    EXPECT_EQ(f.shell.run("echo still", 120000, true).find("still"), 0u);
}

TEST(ExportJob, ASecondExportReusesTheWrittenFramesAndVideosGetThemLossless)
{
    Exporting f;
    ExportJob first(threeFrames(), f.cache);
    ASSERT_TRUE(f.run(first, f.settings(ExportFormat::Exe, "first.exe")).ok());
    // A GIF in between writes no frames and hands the written ones on.
    ExportJob gif(threeFrames(), f.cache);
    ASSERT_TRUE(f.run(gif, f.settings(ExportFormat::Gif, "a.gif"), first.composedFrames()).ok());
    EXPECT_EQ(gif.composedFrames(), first.composedFrames());
    struct stat before {};
    ASSERT_EQ(::stat(first.composedFrames()[0].c_str(), &before), 0);
    // Marked, so a rewrite would show.
    test::writeBytes(first.composedFrames()[0], test::fileBytes(first.composedFrames()[1]));
    ExportJob second(threeFrames(), f.cache);
    ASSERT_TRUE(f.run(second, f.settings(ExportFormat::Exe, "a.exe"), first.composedFrames()).ok());
    const std::optional<PlayerPackage> package = decodePackage(test::fileBytes(f.dir.file("a.exe")));
    ASSERT_TRUE(package);
    // The first frame's file now holds the second picture. The two are equal only if the export
    // read the files; composing anew would give a red and a green square.
    EXPECT_EQ(package->frames[0], package->frames[1]);

    // The ffmpeg formats take the frames as they are drawn, without a lossy
    // step: the lossless APNG holds them exactly. The JPEG files are handed
    // on, and the frame pipe is gone.
    ExportJob video(threeFrames(), f.cache, &f.shell, f.relay);
    ASSERT_TRUE(f.run(video, f.settings(ExportFormat::Apng, "a.apng"), first.composedFrames()).ok())
        << video.result().detail();
    EXPECT_EQ(video.composedFrames(), first.composedFrames());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(f.folders.exportFolder))
        left.push_back(entry.path().string());
    // A folder is listed in no fixed order. Sorting gives the order of the frames because their
    // numbers are padded with zeros.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, first.composedFrames());
    // The frames are decoded to PNG, which loses nothing, so a difference found below comes from
    // the export. ffmpeg numbers the files from 1, as the document does its frames.
    ASSERT_TRUE(runProcess(findProgram("ffmpeg"), {"-v", "error", "-i", f.dir.file("a.apng"), "-pix_fmt", "bgr24",
                                                   f.dir.file("decoded%d.png")})
                    .succeeded());
    // A cache of its own keeps the expected pictures independent of what the exports left in the
    // shared one.
    PictureCache cache;
    RenderOptions options;
    options.outputMode = true;
    for (int i = 1; i <= 3; ++i) {
        const cv::Mat frame = cv::imread(f.dir.file("decoded" + std::to_string(i) + ".png"), cv::IMREAD_COLOR);
        ASSERT_FALSE(frame.empty()) << "frame " << i;
        cv::Mat expected;
        options.frame = i;
        renderFrameInto(expected, *threeFrames(), options, cv::Mat(), cache);
        // The composed picture has an alpha channel and the decoded one does not; the norm below
        // needs both to be of the same type.
        cv::cvtColor(expected, expected, cv::COLOR_BGRA2BGR);
        // NORM_INF is the largest difference in any channel of any pixel, so 0 means that the
        // pictures are identical.
        EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << "frame " << i << " is the composed one, exactly";
    }
}

}  // namespace
}  // namespace tphcq
