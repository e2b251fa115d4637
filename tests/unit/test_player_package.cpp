// The self-playing animation: the package a player carries at its end (read
// back by hand, and hostile packages refused), the player's clock, options
// and private sound file, and the real tphcq-player program playing a file
// made the way the export makes one.
#include "document/document.h"
#include "export/player.h"
#include "export/player_package.h"
#include "platform/wav_file.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace tphcq;
using namespace tphcq::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The lowest `bytes` bytes of the value, least significant first: le(777, 4) gives 09 03 00 00.
// Higher bytes are dropped.
Bytes le(std::uint64_t value, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    return out;
}

// The inverse of le(). It starts at the highest byte and shifts, so 09 03 becomes 3 * 256 + 9 =
// 777. at() throws when the range runs past the end, so a package that is too short fails the test
// instead of reading stray memory.
std::uint64_t readLe(const Bytes& bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + i);
    return value;
}

// A JPEG of one colour, as the export composes its frames.
Bytes jpegOf(int width, int height, cv::Scalar bgr)
{
    // OpenCV orders the channels blue, green, red, so {0, 0, 255} is red.
    const cv::Mat picture(height, width, CV_8UC3, bgr);
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(cv::imencode(".jpg", picture, jpeg));
    return jpeg;
}

// Stands in for the player program: bytes that hold the separator and the
// trailer's magic word too, as a real program may, so a reader that
// searched for them instead of following the trailer would go wrong.
Bytes fakeProgram(std::size_t size)
{
    // The literal is split after \x7f because E is a hex digit too and would otherwise be taken
    // into the escape.
    Bytes out = textBytes(std::string("\x7f" "ELF") + kPackageSeparator + "680,480;" + kPackageMagic);
    for (std::size_t i = out.size(); i < size; ++i) out.push_back(static_cast<std::uint8_t>((i * 131 + 7) & 0xFF));
    // Needed for sizes below the 30 bytes of the prefix, which the loop leaves alone: size 1 keeps
    // only the first byte and size 0 gives an empty program.
    out.resize(size);
    return out;
}

// A short PCM tone as a WAV file's bytes.
Bytes wavTone(double seconds)
{
    const WavFormat format{8000, 1, 16};
    Bytes samples;
    // One 16-bit sample each turn: 0.5 seconds make 4000 samples, which are 8000 bytes.
    for (int i = 0; i < static_cast<int>(8000 * seconds); ++i) {
        const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440.0 * i / 8000));
        // WAV stores samples with the low byte first.
        samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
        samples.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    // The header carries the length of the data in bytes, so the samples have to be complete
    // before it is made.
    Bytes wav = wavHeader(format, static_cast<std::uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());
    return wav;
}

// A red, a green and a blue frame, so that swapped or repeated frames show up in a comparison. The
// sound is left for the caller to fill in.
PlayerPackage threeFramePackage(int width, int height, double frameMs)
{
    PlayerPackage p;
    p.width = width;
    p.height = height;
    p.frameDurationMs = frameMs;
    p.frames = {jpegOf(width, height, {0, 0, 255}), jpegOf(width, height, {0, 255, 0}),
                jpegOf(width, height, {255, 0, 0})};
    return p;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- codec

TEST(PlayerPackage, RoundTripsWithAndWithoutSound)
{
    // The tag and sound go into the package as they are; programSize is the number of bytes placed
    // in front of it, with 0 and 1 as the edge cases.
    struct Case {
        const char* name;
        std::string tag;
        Bytes sound;
        double frameMs;
        std::size_t programSize;
    };
    const std::vector<Case> cases = {
        {"silent", "", {}, 40.0, 5000},
        {"wav", "WAV", wavTone(0.05), 100.0, 123},
        {"mp3", "MP3", textBytes("ID3 not really an mp3, the package does not care"), 333.333, 1},
        {"empty program", "WAV", wavTone(0.01), 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPackage in = threeFramePackage(17, 9, c.frameMs);
        in.soundTag = c.tag;
        in.sound = c.sound;
        // encodePackage() is told the size of the program because the trailer stores where the
        // package starts, counted from the start of the whole file. Both calls must get the same
        // number.
        const Bytes file = concat(fakeProgram(c.programSize), encodePackage(in, c.programSize));
        const auto out = decodePackage(file);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->width, 17);
        EXPECT_EQ(out->height, 9);
        // The time is stored in whole microseconds, so rounding can move it by up to half of one,
        // 0.0005 ms.
        EXPECT_NEAR(out->frameDurationMs, c.frameMs, 0.0005);
        EXPECT_EQ(out->soundTag, c.tag);
        EXPECT_EQ(out->sound, c.sound);
        EXPECT_EQ(out->frames, in.frames);
    }
}

TEST(PlayerPackage, LaysOutSeparatorHeaderSoundFramesTableAndTrailer)
{
    PlayerPackage in = threeFramePackage(680, 480, 40.0);
    in.frames[1] = jpegOf(680, 480, {10, 20, 30});
    in.soundTag = "MP3";
    in.sound = textBytes("sound bytes");
    // Any size would do; the trailer must give this number back as the start of the package.
    const std::uint64_t p = 777;
    const Bytes file = concat(fakeProgram(p), encodePackage(in, p));

    // From here `at` walks through the file, and each check moves it on by the length of the part
    // just checked.
    std::size_t at = p;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 10), "\\$#|@*|&$/");
    at += 10;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 8), "680,480;");
    at += 8;
    // Tag and sound follow each other with nothing in between: 3 + 11 = 14 bytes.
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 14), "MP3sound bytes");
    at += 14;
    for (const Bytes& frame : in.frames) {
        EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + frame.size()), frame);
        at += frame.size();
    }
    // After the last frame comes a table with one 4-byte length for each frame, in the order of
    // the frames. Nothing in front of a frame says how long it is.
    for (const Bytes& frame : in.frames) {
        EXPECT_EQ(readLe(file, at, 4), frame.size());
        at += 4;
    }
    // The trailer has a fixed size: 8 bytes of magic, two numbers of 8 bytes and two of 4 make 32.
    // That lets a reader find it from the end of the file.
    ASSERT_EQ(file.size() - at, 32u);
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 8), "TPHCQPLY");
    EXPECT_EQ(readLe(file, at + 8, 8), p);
    // The length of the sound block includes the 3 bytes of the tag.
    EXPECT_EQ(readLe(file, at + 16, 8), 14u);
    EXPECT_EQ(readLe(file, at + 24, 4), 3u);
    // 40 ms in microseconds.
    EXPECT_EQ(readLe(file, at + 28, 4), 40000u);
}

TEST(PlayerPackage, SilentPackageHasNoSoundBlock)
{
    const PlayerPackage in = threeFramePackage(4, 3, 50.0);
    const Bytes package = encodePackage(in, 0);
    // The separator takes 10 bytes and "4,3;" takes 4, so the first frame starts at 14 when there
    // is no sound.
    const std::string start(package.begin(), package.begin() + 14);
    EXPECT_EQ(start, std::string(kPackageSeparator) + "4,3;");
    EXPECT_EQ(Bytes(package.begin() + 14, package.begin() + 14 + in.frames[0].size()), in.frames[0]);
    // The sound length sits 16 bytes into the 32-byte trailer, which is also 16 bytes before the
    // end.
    EXPECT_EQ(readLe(package, package.size() - 16, 8), 0u);
}

// The layout written out piece by piece, as another program would; every
// field can be set to a wrong value.
struct HandPackage {
    // Large enough to hold the whole prefix of fakeProgram(), so the false separator and magic are
    // there in front of the real ones.
    std::size_t programSize = 64;
    std::string separator = kPackageSeparator;
    std::string header = "8,6;";
    // The block as it lies in the file, with the 3-byte tag in front of the data; the default
    // length of 11 counts both.
    Bytes sound = concat(textBytes("WAV"), textBytes("RIFF...."));
    std::vector<Bytes> frames = {jpegOf(8, 6, {0, 0, 255}), jpegOf(8, 6, {0, 255, 0})};
    std::optional<std::vector<std::uint64_t>> table;  // default: the frames' sizes
    std::string magic = kPackageMagic;
    std::optional<std::uint64_t> start;       // default: programSize
    std::optional<std::uint64_t> soundBlock;  // default: sound.size()
    std::optional<std::uint64_t> frameCount;  // default: frames.size()
    std::uint64_t frameUs = 40000;
    // Both cuts are made on the finished bytes. The numbers in the trailer stay as they were
    // written and no longer fit the file.
    std::size_t cutFromEnd = 0;
    std::size_t cutFromFront = 0;

    // Puts the parts together without encodePackage(), so an error shared by the encoder and the
    // decoder can't hide. The optional fields change only the numbers written, while the data
    // stays, which is how a test makes a package contradict itself.
    Bytes bytes() const
    {
        Bytes out = fakeProgram(programSize);
        out = concat(out, textBytes(separator + header));
        out = concat(out, sound);
        for (const Bytes& f : frames) out = concat(out, f);
        std::vector<std::uint64_t> sizes;
        for (const Bytes& f : frames) sizes.push_back(f.size());
        // Written with 4 bytes each, so a table value must fit into 32 bits. With no table set,
        // the real sizes are used.
        for (std::uint64_t n : table.value_or(sizes)) out = concat(out, le(n, 4));
        out = concat(out, textBytes(magic));
        out = concat(out, le(start.value_or(programSize), 8));
        out = concat(out, le(soundBlock.value_or(sound.size()), 8));
        out = concat(out, le(frameCount.value_or(frames.size()), 4));
        out = concat(out, le(frameUs, 4));
        // The cuts are limited to the bytes that exist; a larger one would wrap the unsigned size
        // or move the iterator past the end.
        out.resize(out.size() - std::min(cutFromEnd, out.size()));
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(cutFromFront, out.size())));
        return out;
    }
};

TEST(PlayerPackage, HandWrittenPackageIsRead)
{
    const HandPackage hand;
    const auto p = decodePackage(hand.bytes());
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, 8);
    EXPECT_EQ(p->height, 6);
    EXPECT_EQ(p->soundTag, "WAV");
    // The decoder splits the tag from the sound, so only the data is left here.
    EXPECT_EQ(p->sound, textBytes("RIFF...."));
    EXPECT_EQ(p->frames, hand.frames);
    EXPECT_DOUBLE_EQ(p->frameDurationMs, 40.0);
}

TEST(PlayerPackage, BrokenPackagesAreRefused)
{
    const std::uint64_t u32max = 0xFFFFFFFFull;
    const std::uint64_t u64max = ~0ull;
    const HandPackage good;
    // The same pictures are encoded for each HandPackage, so these lengths also fit the packages
    // spoiled below.
    const std::uint64_t frame0 = good.frames[0].size(), frame1 = good.frames[1].size();
    struct Case {
        const char* name;
        // Changes a fresh, valid package, so each case is refused for its own fault and not for
        // one left by the case before.
        std::function<void(HandPackage&)> spoil;
    };
    // Some cases keep everything else consistent to single out one check. "empty frame" gives the
    // second entry both lengths, so the sum is right and only the zero is wrong. "sound block
    // shorter than its tag" has two bytes and says two. The cuts from the front leave 31 bytes,
    // one less than a trailer, or exactly the 32 of a trailer with nothing before it. "frame
    // lengths short of the data" leaves one byte that belongs to no frame.
    const std::vector<Case> cases = {
        {"last byte cut", [](HandPackage& h) { h.cutFromEnd = 1; }},
        {"only part of the trailer", [](HandPackage& h) { h.cutFromFront = h.bytes().size() - 31; }},
        {"program cut short", [](HandPackage& h) { h.cutFromFront = 1; }},
        {"everything but the trailer cut", [](HandPackage& h) { h.cutFromFront = h.bytes().size() - 32; }},
        {"wrong magic", [](HandPackage& h) { h.magic = "TPHCQPLZ"; }},
        {"no frames", [](HandPackage& h) { h.frameCount = 0; }},
        {"frame count past the table", [](HandPackage& h) { h.frameCount = 3; }},
        {"frame count huge", [&](HandPackage& h) { h.frameCount = u32max; }},
        {"more frames than an animation has",
         [](HandPackage& h) {
             // One byte per frame keeps this small. Table and count follow the list, so the number
             // of frames is the only thing wrong.
             h.frames.assign(kMaxFrames + 1, Bytes{0xFF});
         }},
        {"frame length past the end", [&](HandPackage& h) { h.table = std::vector<std::uint64_t>{frame0 + 1, frame1}; }},
        {"frame length huge", [&](HandPackage& h) { h.table = std::vector<std::uint64_t>{u32max, frame1}; }},
        {"frame lengths short of the data", [&](HandPackage& h) { h.table = std::vector<std::uint64_t>{frame0 - 1, frame1}; }},
        {"empty frame", [&](HandPackage& h) { h.table = std::vector<std::uint64_t>{0, frame0 + frame1}; }},
        {"sound block past the end", [&](HandPackage& h) { h.soundBlock = u64max; }},
        {"sound block one past the frames", [&](HandPackage& h) { h.soundBlock = h.sound.size() + 1; }},
        {"sound block shorter than its tag", [](HandPackage& h) { h.soundBlock = 2; h.sound = textBytes("WA"); }},
        {"unknown sound tag", [](HandPackage& h) { h.sound = textBytes("OGGdata"); }},
        {"start past the end", [&](HandPackage& h) { h.start = u64max; }},
        {"start inside the program", [](HandPackage& h) { h.start = h.programSize - 1; }},
        {"bad separator", [](HandPackage& h) { h.separator[4] = '!'; }},
        {"no separator", [](HandPackage& h) { h.separator.clear(); }},
        {"header without a comma", [](HandPackage& h) { h.header = "8;6;"; }},
        {"header without its end", [](HandPackage& h) { h.header = "8,6"; }},
        {"header with spaces", [](HandPackage& h) { h.header = " 8,6;"; }},
        {"header with a sign", [](HandPackage& h) { h.header = "+8,6;"; }},
        {"negative side", [](HandPackage& h) { h.header = "-8,6;"; }},
        {"zero width", [](HandPackage& h) { h.header = "0,6;"; }},
        {"zero height", [](HandPackage& h) { h.header = "8,0;"; }},
        {"leading zero", [](HandPackage& h) { h.header = "08,6;"; }},
        {"side beyond the canvas limit", [](HandPackage& h) { h.header = std::to_string(kMaxCanvasSide + 1) + ",6;"; }},
        {"area beyond the canvas limit", [](HandPackage& h) { h.header = "16384,16384;"; }},
        {"side that overflows", [](HandPackage& h) { h.header = "99999999999999999999,6;"; }},
        {"no frame time", [](HandPackage& h) { h.frameUs = 0; }},
        {"frame time below a millisecond", [](HandPackage& h) { h.frameUs = 999; }},
    };
    // The unspoiled package must be accepted first, or the refusals below would prove nothing.
    ASSERT_TRUE(decodePackage(good.bytes()).has_value());
    for (const Case& c : cases) {
        HandPackage h;
        c.spoil(h);
        EXPECT_FALSE(decodePackage(h.bytes()).has_value()) << c.name;
    }
    EXPECT_FALSE(decodePackage({}).has_value());
    // This holds a separator, a header and the magic word near its start but has no trailer at its
    // end, so finding the words alone must not be enough.
    EXPECT_FALSE(decodePackage(fakeProgram(4096)).has_value());
}

TEST(PlayerPackage, LargestCanvasIsAccepted)
{
    HandPackage h;
    // The integer division gives the greatest height that keeps width times height within the
    // pixel limit. The frames remain 8 x 6 pictures, so the decoder does not compare their size
    // with the canvas.
    h.header = std::to_string(kMaxCanvasSide) + "," + std::to_string(kMaxCanvasPixels / kMaxCanvasSide) + ";";
    const auto p = decodePackage(h.bytes());
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, kMaxCanvasSide);
    EXPECT_EQ(static_cast<long long>(p->height), kMaxCanvasPixels / kMaxCanvasSide);
}

TEST(PlayerPackage, SoundTagFollowsTheFileName)
{
    // Only the end of the name counts, in upper or lower case, and even without a dot, as "mp3"
    // shows. Everything else becomes WAV, the empty name included.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music/song.mp3", "MP3"}, {"/music/SONG.MP3", "MP3"}, {"a.Mp3", "MP3"},   {"mp3", "MP3"},
        {"/music/song.wav", "WAV"}, {"/music/song.mp3.wav", "WAV"}, {"/music/song.mp4", "WAV"},
        {"/music/song", "WAV"},     {"", "WAV"},
    };
    for (const auto& [path, tag] : cases) EXPECT_EQ(soundTagFor(path), tag) << path;
}

TEST(PlayerPackage, FrameTimeIsKeptToTheMicrosecondAndAtLeastAMillisecond)
{
    // Times are rounded to the microsecond, raised to 1000 when they are below 1 ms, zero or
    // negative, and held at the largest 32-bit value when they are too long for the field.
    const std::vector<std::pair<double, std::uint64_t>> cases = {
        {40.0, 40000}, {333.3333, 333333}, {1.0, 1000}, {0.2, 1000}, {0.0, 1000}, {-5.0, 1000}, {1e12, 0xFFFFFFFFull},
    };
    for (const auto& [ms, us] : cases) {
        PlayerPackage p = threeFramePackage(2, 2, ms);
        const Bytes package = encodePackage(p, 0);
        // The frame time is the last 4 bytes of the package.
        EXPECT_EQ(readLe(package, package.size() - 4, 4), us) << ms;
    }
}

// ---------------------------------------------------------------- reading a file

TEST(PlayerFile, PackageIsReadFromTheEndOfAFile)
{
    TempDir dir;
    PlayerPackage in = threeFramePackage(6, 5, 25.0);
    in.soundTag = "WAV";
    in.sound = wavTone(0.02);
    const Bytes program = fakeProgram(100000);
    writeBytes(dir.file("anim.exe"), concat(program, encodePackage(in, program.size())));
    writeBytes(dir.file("program"), program);
    Bytes cut = concat(program, encodePackage(in, program.size()));
    // Removes one byte inside the separator, which covers 100000 to 100009. The trailer stays
    // whole, but everything before it moves up by one and no longer lies where the trailer says.
    cut.erase(cut.begin() + 100005);
    writeBytes(dir.file("cut.exe"), cut);

    const auto out = loadPackage(dir.file("anim.exe"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->frames, in.frames);
    EXPECT_EQ(out->sound, in.sound);
    EXPECT_FALSE(loadPackage(dir.file("program")).has_value());
    EXPECT_FALSE(loadPackage(dir.file("cut.exe")).has_value());
    EXPECT_FALSE(loadPackage(dir.file("missing.exe")).has_value());
    // A folder can be named by mistake too, and has to give an empty result like a missing file.
    EXPECT_FALSE(loadPackage(dir.path()).has_value());
}

// ---------------------------------------------------------------- the clock

TEST(PlayerClock, FramesFollowEachOtherAtTheirTimeAndLoop)
{
    // Each step: advance at `at`, expecting the frame, whether it starts a
    // loop, and how long until the next one.
    struct Step {
        // Times are in microseconds, counted on the same scale as the value given to start().
        std::int64_t at;
        int frame;
        bool loops;
        std::int64_t remaining;
    };
    // The due time normally moves on by 40000 from the last due time, not from the call. So 80700
    // leaves 120000 - 80700 = 39300, and the early call at 119000 leaves 160000 - 119000 = 41000.
    // At 400000 the next due time would be 280000, which is past, so the clock counts anew from
    // the call and the next frame is due at 440000.
    const std::vector<Step> steps = {
        {40000, 2, false, 40000},   // on time
        {80700, 3, false, 39300},   // the timer fired late: the next frame keeps its time
        {119000, 1, true, 41000},   // early
        {200000, 2, false, 0},      // exactly a frame behind: the next one is due at once
        {200100, 3, false, 39900},
        {400000, 1, true, 40000},   // far behind: goes on from the present
        {440000, 2, false, 40000},
    };
    FrameClock clock(3, 40000);
    clock.start(0);
    EXPECT_EQ(clock.frame(), 1);
    EXPECT_EQ(clock.remainingUs(0), 40000);
    EXPECT_EQ(clock.remainingUs(15000), 25000);
    // A time that has passed gives 0 and not a negative wait.
    EXPECT_EQ(clock.remainingUs(90000), 0);
    for (const Step& s : steps) {
        // advance() moves exactly one frame on however late it is called, and returns true when it
        // goes from the last frame back to the first.
        EXPECT_EQ(clock.advance(s.at), s.loops) << s.at;
        EXPECT_EQ(clock.frame(), s.frame) << s.at;
        EXPECT_EQ(clock.remainingUs(s.at), s.remaining) << s.at;
    }
    // A second start forgets the old frame and due time: the clock was on frame 2 and due at
    // 480000.
    clock.start(1000000);
    EXPECT_EQ(clock.frame(), 1);
    EXPECT_EQ(clock.remainingUs(1000000), 40000);
}

TEST(PlayerClock, SingleFrameStartsALoopEveryTime)
{
    FrameClock clock(1, 100000);
    clock.start(0);
    for (int i = 1; i <= 3; ++i) {
        // With one frame every advance is a wrap, so each one reports a new loop.
        EXPECT_TRUE(clock.advance(i * 100000));
        EXPECT_EQ(clock.frame(), 1);
    }
}

// ---------------------------------------------------------------- options

TEST(PlayerOptions, ArgumentsAreRead)
{
    struct Case {
        std::vector<std::string> args;
        std::string package;
        // Stays 0 when the option is not given.
        int frames;
        bool help;
        bool error;
    };
    // Arguments the parser does not know are passed over, as with "-platform offscreen", and
    // options may come in any order. An option without its value is an error, and so is a frame
    // count that is not a positive number from end to end or does not fit an int.
    const std::vector<Case> cases = {
        {{}, "", 0, false, false},
        {{"--package", "/tmp/a b.exe"}, "/tmp/a b.exe", 0, false, false},
        {{"--frames", "5"}, "", 5, false, false},
        {{"--frames", "7", "--package", "x", "--help"}, "x", 7, true, false},
        {{"-platform", "offscreen", "/home/u/file"}, "", 0, false, false},
        {{"--package"}, "", 0, false, true},
        {{"--package", ""}, "", 0, false, true},
        {{"--frames"}, "", 0, false, true},
        {{"--frames", "0"}, "", 0, false, true},
        {{"--frames", "-3"}, "", 0, false, true},
        {{"--frames", "5x"}, "", 0, false, true},
        {{"--frames", "99999999999"}, "", 0, false, true},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        const PlayerOptions o = parsePlayerOptions(c.args);
        EXPECT_EQ(!o.error.empty(), c.error) << joined;
        // After an error the other fields are not checked, so nothing is promised about them.
        if (c.error) continue;
        EXPECT_EQ(o.packagePath, c.package) << joined;
        EXPECT_EQ(o.stopAfterFrames, c.frames) << joined;
        EXPECT_EQ(o.help, c.help) << joined;
    }
}

// ---------------------------------------------------------------- sound file

fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// The names directly inside the folder, without those of subfolders. A folder that does not exist
// makes directory_iterator throw.
std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The player's own folders in a runtime folder that the sound system shares.
std::set<std::string> playerFoldersIn(const std::string& runtimeDir)
{
    // rfind with position 0 can only match at the start, which makes it a test for the prefix.
    std::set<std::string> names;
    for (const std::string& name : entriesOf(runtimeDir))
        if (name.rfind("tphcq-player-", 0) == 0) names.insert(name);
    return names;
}

TEST(PlayerSoundFile, IsPrivateNamedByItsTagAndRemovedWithItsOwner)
{
    for (const std::string tag : {"MP3", "WAV"}) {
        TempDir base;
        const Bytes sound = wavTone(0.01);
        // Kept outside the block below, because the path is needed after the track that owns the
        // file has been destroyed.
        std::string path;
        {
            const auto track = SoundTrackFile::create(base.path(), tag, sound);
            ASSERT_NE(track, nullptr);
            path = track->path();
            EXPECT_EQ(fs::path(path).extension().string(), tag == "MP3" ? ".mp3" : ".wav");
            EXPECT_EQ(fileBytes(path), sound);
            const fs::path folder = fs::path(path).parent_path();
            // The file lies in a folder of its own directly below the base. The folder is open to
            // its owner alone, and so is the file.
            EXPECT_EQ(folder.parent_path(), fs::path(base.path()));
            EXPECT_EQ(permissionsOf(folder), fs::perms::owner_all);
            EXPECT_EQ(permissionsOf(path), fs::perms::owner_read | fs::perms::owner_write);
        }
        // The block has ended and destroyed the track. The folder must be gone along with the
        // file, so the base is empty again.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(entriesOf(base.path()).empty());
    }
}

TEST(PlayerSoundFile, TwoPlayersGetTwoFiles)
{
    TempDir base;
    // Both tracks live at the same time in one base with the same tag, which is when their names
    // could clash.
    const auto a = SoundTrackFile::create(base.path(), "WAV", textBytes("a"));
    const auto b = SoundTrackFile::create(base.path(), "WAV", textBytes("b"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(fileBytes(a->path()), textBytes("a"));
    EXPECT_EQ(fileBytes(b->path()), textBytes("b"));
}

TEST(PlayerSoundFile, UnwritableBaseGivesNoFile)
{
    // Failure comes back as a null pointer, so the caller has to check before using the track.
    EXPECT_EQ(SoundTrackFile::create("/nonexistent-folder/below", "WAV", textBytes("a")), nullptr);
}

// ---------------------------------------------------------------- the program

struct PlayerRun {
    // The defaults describe a run that did not finish; runPlayer() returns them unchanged when the
    // deadline passes.
    bool finished = false;
    int code = -1;
    std::string out;
    std::string err;
};

// The offscreen platform lets Qt run without a display. The runtime folder is replaced so that the
// player's folders land where the tests can list them, apart from those of a player in real use.
QProcessEnvironment playerEnvironment(const std::string& runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir));
    return env;
}

// Runs a program to its end and collects its output. Callers must check `finished` first, since a
// run that timed out has no output or exit code to compare.
PlayerRun runPlayer(const std::string& program, const std::vector<std::string>& args, const std::string& runtimeDir)
{
    QProcess p;
    // The environment only takes effect if it is set before start().
    p.setProcessEnvironment(playerEnvironment(runtimeDir));
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    p.start(QString::fromStdString(program), list);
    // Closes the program's standard input, so a read from it ends instead of waiting.
    p.closeWriteChannel();
    PlayerRun run;
    // A deadline against a hung player, not a measurement.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits until the killed process has really gone before the QProcess is destroyed.
        p.waitForFinished();
        ADD_FAILURE() << program << " did not finish";
        return run;
    }
    run.finished = true;
    // After a crash the exit code means nothing, so -1 stands for it and can't be taken for a
    // success.
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

// A self-playing file made the way the export makes it: the player program
// copied, the package appended, the result made executable.
std::string makeSelfPlayingFile(const std::string& path, const PlayerPackage& package)
{
    const Bytes player = fileBytes(TPHCQ_PLAYER_PATH);
    EXPECT_GT(player.size(), 1000u);
    // The package starts right where the player's bytes end, so the player's size is the start to
    // store.
    writeBytes(path, concat(player, encodePackage(package, player.size())));
    // Adds the right to execute and leaves the other permissions alone.
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
}

TEST(PlayerProgram, SelfPlayingFileShowsItsFramesInALoop)
{
    struct Case {
        const char* name;
        std::string tag;
        Bytes sound;
    };
    const std::vector<Case> cases = {
        {"silent", "", {}},
        {"with sound", "WAV", wavTone(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, runtime;
        PlayerPackage package = threeFramePackage(32, 24, 20.0);
        package.soundTag = c.tag;
        package.sound = c.sound;
        // The name goes beyond ASCII, so the player must also find its own file under such a path.
        const std::string file = makeSelfPlayingFile(dir.file("动画.exe"), package);

        // No --package is given: the player reads the package at the end of its own file.
        const PlayerRun run = runPlayer(file, {"--frames", "5"}, runtime.path());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0) << run.err;
        // The player prints the number of each frame it shows. Five frames of a three-frame
        // animation wrap once, after 3.
        EXPECT_EQ(run.out, "1\n2\n3\n1\n2\n");
        // The sound track's file went with the player.
        EXPECT_TRUE(playerFoldersIn(runtime.path()).empty());
    }
}

TEST(PlayerProgram, PlaysThePackageOfAnotherFile)
{
    TempDir dir, runtime;
    const PlayerPackage package = threeFramePackage(10, 10, 10.0);
    // The stored start of 321 refers to anim.bin, not to the player that reads it.
    const Bytes program = fakeProgram(321);
    writeBytes(dir.file("anim.bin"), concat(program, encodePackage(package, program.size())));

    const PlayerRun run = runPlayer(TPHCQ_PLAYER_PATH, {"--package", dir.file("anim.bin"), "--frames", "7"}, runtime.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err;
    // Seven frames are two full loops and the first frame of a third.
    EXPECT_EQ(run.out, "1\n2\n3\n1\n2\n3\n1\n");
}

TEST(PlayerProgram, FileWithoutAnimationIsRefused)
{
    TempDir dir, runtime;
    HandPackage broken;
    // A width of 0 is the only fault; the trailer and the table are in order.
    broken.header = "0,6;";
    writeBytes(dir.file("broken.exe"), broken.bytes());
    writeBytes(dir.file("empty.exe"), {});

    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The first case names no file, so the player looks in itself and finds no package there.
    const std::vector<Case> cases = {
        {"the bare player", {"--frames", "3"}},
        {"a broken package", {"--package", dir.file("broken.exe"), "--frames", "3"}},
        {"an empty file", {"--package", dir.file("empty.exe"), "--frames", "3"}},
        {"a missing file", {"--package", dir.file("missing.exe"), "--frames", "3"}},
    };
    for (const Case& c : cases) {
        const PlayerRun run = runPlayer(TPHCQ_PLAYER_PATH, c.args, runtime.path());
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_NE(run.code, 0) << c.name;
        EXPECT_NE(run.err.find(kNoAnimationData), std::string::npos) << c.name << ": " << run.err;
        // Nothing on standard output means that no frame was shown before the refusal.
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(PlayerProgram, PathsThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    TempDir dir, runtime;
    const std::string fifo = dir.file("anim.fifo");
    // Nobody ever writes to this pipe, so an ordinary open for reading would wait forever.
    // /dev/zero has the opposite trouble: it can be read without end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{fifo, "是管道"}, Case{"/dev/zero", "是设备"}, Case{dir.path(), "是文件夹"}}) {
        const PlayerRun run = runPlayer(TPHCQ_PLAYER_PATH, {"--package", c.path, "--frames", "3"}, runtime.path());
        ASSERT_TRUE(run.finished) << c.path;
        EXPECT_EQ(run.code, 1) << c.path;
        // The message must name the path as well as its kind. The text is compared only up to the
        // kind, so more may follow it.
        EXPECT_NE(run.err.find(c.path + ": 不是普通文件（" + c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(kNoAnimationData), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.path;
    }
}

TEST(PlayerProgram, EndsOnSigtermWhileLoadingOrPlayingABomb)
{
    // A canvas of one pixel and frames of 4096 x 4096: a small file that
    // once asked for gigabytes and kept the player deaf to SIGTERM.
    PlayerPackage bomb;
    bomb.width = 1;
    bomb.height = 1;
    bomb.frameDurationMs = 20;
    // One colour compresses to a small JPEG, but decoded it takes 4096 * 4096 * 3 bytes, which is
    // 48 MiB for each frame.
    const Bytes large = jpegOf(4096, 4096, {0, 0, 255});
    bomb.frames.assign(6, large);
    TempDir dir, runtime;
    const std::string file = makeSelfPlayingFile(dir.file("bomb.exe"), bomb);

    // The first pass sends the signal right after the start, the second once a frame has been
    // shown.
    for (const bool afterFirstFrame : {false, true}) {
        SCOPED_TRACE(afterFirstFrame ? "playing" : "loading");
        QProcess p;
        p.setProcessEnvironment(playerEnvironment(runtime.path()));
        // At 20 ms a frame this would take over five hours, so only the signal can end the run in
        // time.
        p.start(QString::fromStdString(file), {"--frames", "1000000"});
        ASSERT_TRUE(p.waitForStarted(30000));
        p.closeWriteChannel();
        if (afterFirstFrame) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Waits in short slices, so the loop soon notices a first line, an exit of the player
            // or the deadline. A player that has ended early is reported by the assertion below
            // along with its error output.
            while (!p.canReadLine() && p.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end)
                p.waitForReadyRead(100);
            ASSERT_TRUE(p.canReadLine()) << p.readAllStandardError().toStdString();
        }
        p.terminate();
        // A deadline against a player that ignores the signal.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            // FAIL() leaves the test at once, so the process has to be killed and waited for
            // before it.
            FAIL() << "the player did not end on SIGTERM";
        }
        // In the loading pass the signal can arrive before the player is ready to handle it, so
        // the way it ended is checked only here.
        if (afterFirstFrame) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0);
            // The frames do not fit the canvas of one pixel, and the player says so but still
            // plays.
            EXPECT_NE(p.readAllStandardError().toStdString().find("larger than the canvas"), std::string::npos);
        }
    }
}

TEST(PlayerProgram, HelpNamesTheOptions)
{
    TempDir runtime;
    const PlayerRun run = runPlayer(TPHCQ_PLAYER_PATH, {"--help"}, runtime.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("--package FILE"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--frames N"), std::string::npos) << run.out;

    const PlayerRun bad = runPlayer(TPHCQ_PLAYER_PATH, {"--frames", "none"}, runtime.path());
    ASSERT_TRUE(bad.finished);
    // Wrong arguments exit with 2 and print the usage to standard error, while a path that is no
    // regular file exits with 1. Help that was asked for goes to standard output and exits with 0.
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("usage"), std::string::npos) << bad.err;
}

TEST(PlayerProgram, SoundFileIsPrivateWhilePlayingAndGoneAfterTermination)
{
    TempDir dir, runtime;
    PlayerPackage package = threeFramePackage(16, 16, 20.0);
    package.soundTag = "MP3";
    package.sound = textBytes("not decodable: the player goes on without its sound");
    const std::string file = makeSelfPlayingFile(dir.file("anim.exe"), package);

    QProcess p;
    p.setProcessEnvironment(playerEnvironment(runtime.path()));
    p.start(QString::fromStdString(file), {"--frames", "1000000"});
    p.closeWriteChannel();
    // The first frame is on screen once the sound file is written.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The same bounded wait for the first line as above. The folder is looked at only after it,
    // when the sound file must be there.
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end)
        p.waitForReadyRead(100);
    ASSERT_TRUE(p.canReadLine()) << p.readAllStandardError().toStdString();

    const auto folders = playerFoldersIn(runtime.path());
    // Asserted and not merely expected, because the next line dereferences begin(), which an empty
    // set does not allow.
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = fs::path(runtime.path()) / *folders.begin();
    EXPECT_EQ(permissionsOf(folder), fs::perms::owner_all);
    const fs::path sound = folder / "sound.mp3";
    ASSERT_TRUE(fs::exists(sound));
    EXPECT_EQ(permissionsOf(sound), fs::perms::owner_read | fs::perms::owner_write);
    // The file holds the sound alone, without the tag; the tag shows only in the file's ending.
    EXPECT_EQ(fileBytes(sound.string()), package.sound);

    p.terminate();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "the player did not end on SIGTERM";
    }
    // The player has to catch SIGTERM and leave in the normal way. If the signal killed it
    // outright, this would be CrashExit and the folder would remain.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(playerFoldersIn(runtime.path()).empty());
}

}  // namespace
