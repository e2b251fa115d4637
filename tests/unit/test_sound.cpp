// The WAV format and file of recordings, and playing and recording through
// the Qt Multimedia sound port on whatever sound hardware the machine has
// (none at all on the build machines).
#include "platform/qt_sound.h"
#include "platform/sound.h"
#include "platform/wav_file.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace tphcq;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream buffer iterators copy raw bytes, where formatted reading would skip whitespace. A
// file that cannot be opened gives an empty vector.
Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lists names directly inside the folder, subfolders included, without descending. A set makes
// comparisons independent of the order in which the directory is read.
std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Keeps the read, write and execute bits of owner, group and others, and masks off the set-id and
// sticky bits.
fs::perms permissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

const fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// rfind with start position 0 can match only at the very beginning, so the rest of the text is not
// searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Runs the event loop until the condition holds or ten seconds pass; the
// condition's last value. The limit only keeps a broken backend from hanging
// the run.
bool processEventsUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true during the last round still
    // counts although the deadline has passed.
    return condition();
}

// Every event already queued, a few rounds deep, without waiting for more.
void processPendingEvents()
{
    // An event handled in one round may post another, which a later round delivers.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// 16-bit little-endian samples of a tone.
Bytes tone(int sampleRate, int channels, double seconds, double hz = 440.0)
{
    Bytes out;
    // A frame is one sample for each channel. 8000 Hz for 0.25 seconds gives 2000 frames, which is
    // 4000 bytes in mono; a fraction of a frame is cut off.
    const int frames = static_cast<int>(sampleRate * seconds);
    for (int i = 0; i < frames; ++i) {
        // The peak of 8000 is about a quarter of the 16-bit range, so the cast cannot overflow.
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / sampleRate));
        // Every channel gets the same value, interleaved frame by frame. The low byte goes first:
        // -2 is 0xFFFE and is stored as FE FF.
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return out;
}

// A WAV file written by the recorder's own writer.
std::string writeWav(const std::string& path, const WavFormat& format, const Bytes& samples)
{
    // These are EXPECT checks because ASSERT needs a function that returns void; after a failure
    // the path is returned all the same.
    WavFileWriter writer;
    EXPECT_TRUE(writer.open(path, format).ok());
    EXPECT_TRUE(writer.append(samples.data(), samples.size()));
    EXPECT_TRUE(writer.finish().ok());
    return path;
}

// Copies exactly four characters without the terminator, so the tag must have at least four.
void append(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Low byte first, as RIFF stores its numbers. Bits above the lowest sixteen are dropped, so larger
// values belong in appendU32.
void appendU16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void appendU32(Bytes& out, std::uint32_t v)
{
    appendU16(out, v & 0xFFFF);
    appendU16(out, v >> 16);
}

// Overwrites four bytes in place, low byte first. The vector must already reach to at + 3, as
// nothing here checks it or makes room.
void putU32At(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------- WAV header

TEST(WavHeader, IsTheCanonicalPcmHeader)
{
    // Numbers are little-endian: 8000 is 0x1F40, so 0x40 comes first. The 36 in the RIFF size is
    // the 44-byte header less its first 8 bytes, the RIFF tag and the size field itself.
    const Bytes expected = {
        'R', 'I', 'F', 'F', 42, 0, 0, 0,        // RIFF size: 36 + 6 data bytes
        'W', 'A', 'V', 'E',                     //
        'f', 'm', 't', ' ', 16, 0, 0, 0,        // fmt chunk of 16 bytes
        1, 0, 1, 0,                             // PCM, mono
        0x40, 0x1F, 0, 0,                       // 8000 Hz
        0x80, 0x3E, 0, 0,                       // 16000 bytes per second
        2, 0, 16, 0,                            // 2 bytes per frame, 16 bits
        'd', 'a', 't', 'a', 6, 0, 0, 0,         // 6 data bytes
    };
    EXPECT_EQ(wavHeader({8000, 1, 16}, 6), expected);
}

// dataBytes counts the sound data alone; a pad byte after an odd count is not part of it.
struct RoundTrip {
    WavFormat format;
    std::uint32_t dataBytes;
};

class WavRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(WavRoundTrip, ReaderFindsWhatTheWriterWrote)
{
    const auto [format, dataBytes] = GetParam();
    Bytes file = wavHeader(format, dataBytes);
    // A running pattern rather than zeros, so a data offset that is off by a few bytes shows up as
    // a mismatch.
    for (std::uint32_t i = 0; i < dataBytes; ++i) file.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    if (dataBytes % 2) file.push_back(0);  // RIFF pads odd chunks

    const auto info = readWav(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, format);
    EXPECT_EQ(info->dataOffset, 44u);
    EXPECT_EQ(info->dataBytes, dataBytes);
    for (std::uint32_t i = 0; i < dataBytes; ++i)
        ASSERT_EQ(file[info->dataOffset + i], static_cast<std::uint8_t>(i * 7 + 3)) << "byte " << i;
    // The size in the header must include the pad byte. With 7 data bytes the file has 44 + 7 + 1
    // = 52 bytes, so the field holds 44, while the data chunk still says 7.
    const std::uint32_t riffSize = file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24;
    EXPECT_EQ(riffSize, file.size() - 8);
}

// The data sizes are whole frames: 4000 bytes are 1000 stereo frames of 4 bytes, 600 are 100
// frames of 6, and 48 are two frames of 24. The first case has no data at all, and the 7-byte one
// is the only odd size, which brings in the padding.
INSTANTIATE_TEST_SUITE_P(Formats, WavRoundTrip,
                         ::testing::Values(RoundTrip{{8000, 1, 16}, 0}, RoundTrip{{44100, 1, 16}, 882},
                                           RoundTrip{{48000, 2, 16}, 4000}, RoundTrip{{11025, 1, 8}, 7},
                                           RoundTrip{{96000, 2, 24}, 600}, RoundTrip{{22050, 6, 32}, 48}));

TEST(WavReader, SkipsChunksItDoesNotNeedWithTheirPadding)
{
    Bytes file;
    append(file, "RIFF");
    appendU32(file, 0);  // patched below
    append(file, "WAVE");
    append(file, "LIST");
    // The size field says 3 although the chunk takes up 4 bytes. A reader that stepped on by 3
    // would look for the next tag one byte early.
    appendU32(file, 3);
    file.insert(file.end(), {'a', 'b', 'c', 0});  // odd chunk, then its pad byte
    const Bytes header = wavHeader({22050, 2, 16}, 8);
    // Bytes 12 to 35 of a header are the fmt tag, its size field and the 16 bytes of format.
    file.insert(file.end(), header.begin() + 12, header.begin() + 36);  // the fmt chunk
    append(file, "fact");
    appendU32(file, 4);
    appendU32(file, 2);
    append(file, "data");
    appendU32(file, 8);
    // Comes to 68: 12 bytes of RIFF and WAVE, 12 of LIST with its pad, 24 of fmt, 12 of fact and 8
    // of data tag and size. A reader that assumed the usual 44 would fail here.
    const std::size_t dataAt = file.size();
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    // The size is known only now that the chunks are in place: 76 bytes in all, less 8, gives 68.
    putU32At(file, 4, static_cast<std::uint32_t>(file.size() - 8));

    const auto info = readWav(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, (WavFormat{22050, 2, 16}));
    EXPECT_EQ(info->dataOffset, dataAt);
    EXPECT_EQ(info->dataBytes, 8u);
}

// One way to damage an intact 48-byte file, edited in place, with the name the test case is listed
// under.
struct Broken {
    const char* name;
    std::function<void(Bytes&)> breakIt;
};

// GoogleTest finds this overload by argument lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class WavReaderRejects : public ::testing::TestWithParam<Broken> {};

TEST_P(WavReaderRejects, BrokenFile)
{
    Bytes file = wavHeader({8000, 1, 16}, 4);
    file.insert(file.end(), {1, 2, 3, 4});
    // The unedited file has to be accepted first, so that the rejection below can come only from
    // the edit.
    ASSERT_TRUE(readWav(file).has_value()) << "the intact file must read";
    GetParam().breakIt(file);
    EXPECT_FALSE(readWav(file).has_value());
}

// The offsets are those of the 44-byte header: format tag at 20, channels at 22, byte rate at 28,
// block align at 32, data size at 40. Clearing byte 28 turns 16000 (0x3E80) into 15872, which no
// longer equals rate times frame size. A data size of 6 has only 4 bytes behind it, and dropping
// the last byte leaves the RIFF size one larger than the file can fill.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavReaderRejects,
    ::testing::Values(Broken{"empty", [](Bytes& f) { f.clear(); }},
                      Broken{"not_riff", [](Bytes& f) { f[3] = 'X'; }},
                      Broken{"not_wave", [](Bytes& f) { f[8] = 'A'; }},
                      Broken{"float_samples", [](Bytes& f) { f[20] = 3; }},
                      Broken{"block_align_wrong", [](Bytes& f) { f[32] = 4; }},
                      Broken{"byte_rate_wrong", [](Bytes& f) { f[28] = 0; }},
                      Broken{"no_channels", [](Bytes& f) { f[22] = 0; }},
                      Broken{"data_past_end", [](Bytes& f) { putU32At(f, 40, 6); }},
                      Broken{"riff_past_end", [](Bytes& f) { f.pop_back(); }},
                      Broken{"no_fmt_chunk", [](Bytes& f) { f[12] = 'x'; }},
                      Broken{"no_data_chunk", [](Bytes& f) { f[36] = 'x'; }},
                      Broken{"data_before_fmt",
                             [](Bytes& f) {
                                 // data chunk moved in front of the fmt chunk
                                 Bytes moved(f.begin(), f.begin() + 12);
                                 // The 12-byte data chunk goes in before the 24 bytes of fmt. The
                                 // length stays at 48 and the RIFF size stays right, so the order
                                 // of the chunks is all that is wrong.
                                 moved.insert(moved.end(), f.begin() + 36, f.end());
                                 moved.insert(moved.end(), f.begin() + 12, f.begin() + 36);
                                 f = moved;
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- WAV file writer

TEST(WavFileWriter, WritesBesideTheTargetAndRenamesWhenFinished)
{
    test::TempDir dir;
    const std::string target = dir.file("录音.wav");
    const WavFormat format{22050, 1, 16};
    const Bytes samples = tone(22050, 1, 0.1);

    WavFileWriter writer;
    ASSERT_TRUE(writer.open(target, format).ok());
    // 2205 frames make 4410 bytes, so half is 2205, an odd number: the first append ends in the
    // middle of a sample, and the writer has to join the pieces byte for byte.
    const std::size_t half = samples.size() / 2;
    ASSERT_TRUE(writer.append(samples.data(), half));
    ASSERT_TRUE(writer.append(samples.data() + half, samples.size() - half));

    // While it is written, only the temporary file exists, owner-only.
    const auto during = entriesOf(dir.path());
    // Exactly one entry, whose name is not the target's: nobody looking at the folder can take an
    // unfinished recording for a complete one.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_FALSE(during.count("录音.wav"));
    const std::string temporary = dir.file(*during.begin());
    EXPECT_EQ(temporary, writer.temporaryPath());
    EXPECT_EQ(permissionsOf(temporary), kOwnerOnly);

    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"录音.wav"});
    EXPECT_EQ(permissionsOf(target), kOwnerOnly);
    const Bytes file = readAll(target);
    const auto info = readWav(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, format);
    ASSERT_EQ(info->dataBytes, samples.size());
    // Compares every sample byte, which would show a gap or a repeat where the two appends meet.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + static_cast<long>(info->dataOffset)));
}

TEST(WavFileWriter, EarlierFileStaysUntilTheNewOneIsFinished)
{
    test::TempDir dir;
    const std::string target = dir.file("sound.wav");
    const Bytes earlier = {'o', 'l', 'd'};
    writeAll(target, earlier);
    // Sets mode 0744, wider than what the writer gives its own files. The check after finish
    // expects 0600, so the replaced file's mode is not carried over.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

    WavFileWriter writer;
    ASSERT_TRUE(writer.open(target, {8000, 1, 16}).ok());
    const Bytes samples = tone(8000, 1, 0.05);
    ASSERT_TRUE(writer.append(samples.data(), samples.size()));
    // Neither open nor append may touch the earlier file; finish is the step that replaces it.
    EXPECT_EQ(readAll(target), earlier);

    ASSERT_TRUE(writer.finish().ok());
    const auto info = readWav(readAll(target));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->dataBytes, samples.size());
    EXPECT_EQ(permissionsOf(target), kOwnerOnly);
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"sound.wav"});
}

// The writer is passed as a reference to its unique_ptr, so that a way of abandoning it can also
// destroy it.
struct Abandon {
    const char* name;
    std::function<void(std::unique_ptr<WavFileWriter>&, const std::string& folder)> abandon;
};

void PrintTo(const Abandon& a, std::ostream* os) { *os << a.name; }

class WavFileWriterAbandoned : public ::testing::TestWithParam<Abandon> {};

TEST_P(WavFileWriterAbandoned, LeavesTheFolderAsItWas)
{
    test::TempDir dir;
    const std::string target = dir.file("sound.wav");
    const Bytes earlier = {'o', 'l', 'd'};
    writeAll(target, earlier);

    auto writer = std::make_unique<WavFileWriter>();
    ASSERT_TRUE(writer->open(target, {8000, 1, 16}).ok());
    const Bytes samples = tone(8000, 1, 0.05);
    ASSERT_TRUE(writer->append(samples.data(), samples.size()));
    // The earlier file and the temporary one. Without this check the test would pass even if no
    // temporary file had been made.
    ASSERT_EQ(entriesOf(dir.path()).size(), 2u);

    GetParam().abandon(writer, dir.path());
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"sound.wav"});
    EXPECT_EQ(readAll(target), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WavFileWriterAbandoned,
    ::testing::Values(Abandon{"discarded", [](auto& w, const std::string&) { w->discard(); }},
                      Abandon{"destroyed", [](auto& w, const std::string&) { w.reset(); }},
                      Abandon{"reopened_elsewhere",
                              [](auto& w, const std::string& folder) {
                                  const std::string other = folder + "/sub";
                                  fs::create_directory(other);
                                  ASSERT_TRUE(w->open(other + "/other.wav", {8000, 1, 16}).ok());
                                  w->discard();
                                  // Opening a second file on an open writer must drop the first
                                  // temporary file, which the check on the outer folder proves.
                                  // fs::remove throws on a folder that is not empty, so it also
                                  // shows that discard took away the second one.
                                  fs::remove(other);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavFileWriter, FailsCleanlyWhenTheFileCannotBeMadeOrPlaced)
{
    test::TempDir dir;
    WavFileWriter writer;

    // The parent folder does not exist and open must not create it. The same writer is used again
    // below, so a failed open has to leave it ready for another.
    const Result noFolder = writer.open(dir.file("missing/sound.wav"), {8000, 1, 16});
    EXPECT_FALSE(noFolder.ok());
    EXPECT_FALSE(noFolder.message().empty());
    EXPECT_FALSE(writer.isOpen());
    // Nothing is open after the failed call, so finish has nothing to place and must say so
    // instead of reporting success.
    EXPECT_FALSE(writer.finish().ok());

    // A folder in the target's place takes no file: the rename fails and
    // the temporary file goes.
    fs::create_directory(dir.file("taken.wav"));
    // The inner folder keeps taken.wav from being empty, so it could not simply be removed to make
    // room.
    fs::create_directory(dir.file("taken.wav/inside"));
    // Opening still succeeds, because the temporary file has a name of its own; the clash is met
    // when finish renames it.
    ASSERT_TRUE(writer.open(dir.file("taken.wav"), {8000, 1, 16}).ok());
    const Bytes samples = tone(8000, 1, 0.01);
    ASSERT_TRUE(writer.append(samples.data(), samples.size()));
    const Result placed = writer.finish();
    EXPECT_FALSE(placed.ok());
    EXPECT_FALSE(placed.message().empty());
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"taken.wav"});
}

// -------------------------------------------------------------- sound player

const std::string kPlayFailed = "无法播放声音：";
// Both prefixes end in a full-width colon with the reason after it. The tests look for the prefix
// and, where they compare sizes, for text beyond it.
const std::string kRecordFailed = "无法录音：";

// The path is made by a function because it depends on the temporary folder, which does not exist
// until the test runs.
struct Unreadable {
    const char* name;
    std::function<std::string(const test::TempDir&)> make;
};

void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class SoundPlayerRefuses : public ::testing::TestWithParam<Unreadable> {};

TEST_P(SoundPlayerRefuses, FileItCannotRead)
{
    test::TempDir dir;
    const auto player = makeSoundPlayer();
    // These failures must come back from play itself, before any event is processed.
    const Result r = player->play(GetParam().make(dir));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(startsWith(r.message(), kPlayFailed)) << r.message();
    EXPECT_GT(r.message().size(), kPlayFailed.size()) << "the reason follows";
    EXPECT_FALSE(player->playing());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundPlayerRefuses,
    ::testing::Values(Unreadable{"empty_path", [](const test::TempDir&) { return std::string(); }},
                      Unreadable{"missing_file", [](const test::TempDir& d) { return d.file("无此文件.wav"); }},
                      Unreadable{"folder", [](const test::TempDir& d) { return d.path(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// With no output device, Qt's GStreamer backend plays into a silent sink at
// the sound's own pace, so these hold on a machine with or without one.
TEST(SoundPlayer, PlaysAWavToItsEnd)
{
    test::TempDir dir;
    const std::string wav = writeWav(dir.file("短.wav"), {8000, 1, 16}, tone(8000, 1, 0.25));
    const auto player = makeSoundPlayer();

    const Result r = player->play(wav);
    ASSERT_TRUE(r.ok()) << r.message() << " / " << r.detail();
    // Must be true as soon as play returns, before the event loop has run. The end of the sound
    // arrives through events, so the next line has to keep processing them.
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(processEventsUntil([&] { return !player->playing(); })) << "a quarter second never ended";
    EXPECT_TRUE(player->outcome().ok()) << player->outcome().message() << " / " << player->outcome().detail();
}

TEST(SoundPlayer, StopEndsTheSoundAndPlayAgainRestartsIt)
{
    test::TempDir dir;
    // A minute of sound outlasts the test, so playing can turn false here only through stop.
    const std::string wav = writeWav(dir.file("long.wav"), {8000, 1, 16}, tone(8000, 1, 60));
    const auto player = makeSoundPlayer();

    ASSERT_TRUE(player->play(wav).ok());
    processPendingEvents();
    EXPECT_TRUE(player->playing());
    player->stop();
    EXPECT_FALSE(player->playing());
    // Events queued before the stop are delivered now and must not bring the sound back to life or
    // turn the outcome into a failure.
    processPendingEvents();
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(player->outcome().ok());

    player->stop();  // a second stop is harmless
    EXPECT_FALSE(player->playing());

    // Left playing: the player is destroyed at the end of the test, and the
    // events its sound had queued must find nothing dangling.
    ASSERT_TRUE(player->play(wav).ok());
    processPendingEvents();
    EXPECT_TRUE(player->playing());
}

TEST(SoundPlayer, ANewSoundReplacesThePlayingOne)
{
    test::TempDir dir;
    const std::string longWav = writeWav(dir.file("long.wav"), {8000, 1, 16}, tone(8000, 1, 60));
    const std::string shortWav = writeWav(dir.file("short.wav"), {8000, 1, 16}, tone(8000, 1, 0.25, 880));
    const auto player = makeSoundPlayer();

    ASSERT_TRUE(player->play(longWav).ok());
    processPendingEvents();
    // No stop comes first: play itself has to end the running sound. Events left over from the
    // long one must not be taken for the end of the new one.
    ASSERT_TRUE(player->play(shortWav).ok());
    EXPECT_TRUE(player->playing());
    // Had the minute-long sound gone on, playing would stay true past the
    // wait's limit.
    EXPECT_TRUE(processEventsUntil([&] { return !player->playing(); }));
    EXPECT_TRUE(player->outcome().ok()) << player->outcome().detail();
}

struct NotSound {
    const char* name;
    Bytes bytes;
};

void PrintTo(const NotSound& n, std::ostream* os) { *os << n.name; }

class SoundPlayerUndecodable : public ::testing::TestWithParam<NotSound> {};

TEST_P(SoundPlayerUndecodable, EndsWithTheReason)
{
    test::TempDir dir;
    const std::string path = dir.file("sound.wav");
    // Each of these files is called sound.wav, so the name gives no hint and the content has to be
    // judged.
    writeAll(path, GetParam().bytes);
    const auto player = makeSoundPlayer();

    const Result r = player->play(path);
    // The backend may notice at once or only once it has looked at the file.
    ASSERT_TRUE(processEventsUntil([&] { return !player->playing(); }));
    // A failure noticed at once is in the result of play; one noticed later is in outcome. Either
    // way the message must have the same form.
    const Result why = r.ok() ? player->outcome() : r;
    EXPECT_FALSE(why.ok());
    EXPECT_TRUE(startsWith(why.message(), kPlayFailed)) << why.message();
}

// 50 bytes of UTF-8 repeated 200 times, 10,000 bytes without a RIFF header anywhere.
Bytes textBytes()
{
    const std::string text = "这不是声音文件。This is not a sound file.\n";
    Bytes out;
    for (int i = 0; i < 200; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes headerOnlyPromisingData()
{
    Bytes out = wavHeader({8000, 1, 16}, 0);
    // The two sizes differ by 36, as they do in a real header (0x7FFFFFF0 less 0x7FFFFFCC is
    // 0x24), but no data follows them.
    putU32At(out, 4, 0x7FFFFFF0u);
    putU32At(out, 40, 0x7FFFFFCCu);
    // fmt chunk claiming a codec nobody has
    out[20] = 0x34;
    out[21] = 0x12;
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundPlayerUndecodable,
                         ::testing::Values(NotSound{"text", textBytes()}, NotSound{"empty_file", {}},
                                           NotSound{"unknown_codec", headerOnlyPromisingData()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ sound recorder

// The build machines have no input device, where only the first branch runs;
// a machine with a microphone records a short WAV instead.
TEST(SoundRecorder, RecordsAValidWavOrFailsCleanlyWithoutAnInputDevice)
{
    test::TempDir dir;
    const std::string target = dir.file("录制文件.wav");
    const auto recorder = makeSoundRecorder();

    if (QMediaDevices::defaultAudioInput().isNull()) {
        const Result r = recorder->start(target);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(startsWith(r.message(), kRecordFailed)) << r.message();
        EXPECT_GT(r.message().size(), kRecordFailed.size()) << "the reason follows";
        EXPECT_FALSE(recorder->recording());
        EXPECT_TRUE(entriesOf(dir.path()).empty()) << "no file for a recording that never started";
        // Stopping when nothing was started is a failure with a message, and must not leave a file
        // behind either.
        const Result stopped = recorder->stop();
        EXPECT_FALSE(stopped.ok());
        EXPECT_TRUE(startsWith(stopped.message(), kRecordFailed)) << stopped.message();
        EXPECT_TRUE(entriesOf(dir.path()).empty());
        return;
    }

    const Result r = recorder->start(target);
    ASSERT_TRUE(r.ok()) << r.message() << " / " << r.detail();
    EXPECT_TRUE(recorder->recording());
    // The refusal must leave the first recording running: the checks below go on with its
    // temporary file.
    EXPECT_FALSE(recorder->start(target).ok()) << "one recording at a time";
    const auto during = entriesOf(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_FALSE(during.count("录制文件.wav")) << "the final name appears only when the file is complete";
    const std::string temporary = dir.file(*during.begin());
    EXPECT_EQ(permissionsOf(temporary), kOwnerOnly);
    // More than the 44-byte header and 1000 bytes of samples must have reached the disk. Sound is
    // handled while events are processed, so a plain sleep would not do here.
    EXPECT_TRUE(processEventsUntil([&] { return fs::file_size(temporary) > 44 + 1000; }));

    const Result stopped = recorder->stop();
    ASSERT_TRUE(stopped.ok()) << stopped.message() << " / " << stopped.detail();
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"录制文件.wav"});
    EXPECT_EQ(permissionsOf(target), kOwnerOnly);
    const Bytes file = readAll(target);
    const auto info = readWav(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format.bitsPerSample, 16);
    EXPECT_GT(info->dataBytes, 1000u);
    // Not an exact match, because an odd data size is followed by a pad byte.
    EXPECT_GE(file.size(), info->dataOffset + info->dataBytes);
}

}  // namespace

// ---------------------------------------------------------------- microphone

// The microphone path with a real source: a PulseAudio server of the test's
// own (its runtime folder private to the test), whose default input is the
// monitor of a null sink into which a 1000 Hz sine plays (through a
// remapped source: Qt lists no monitor as a microphone). The recording runs
// in a child process of this program, which meets the server through
// PULSE_SERVER when the sound system first starts; the WAV it leaves must
// hold that sine: loud enough, and at that frequency.
constexpr double kMicrophoneToneHz = 1000;

// Power of one frequency in the samples (Goertzel).
double powerAt(const std::vector<double>& samples, int sampleRate, double hz)
{
    // The one factor the filter needs for this frequency; the loop then takes a single
    // multiplication per sample instead of a full transform.
    const double k = 2 * std::cos(2 * M_PI * hz / sampleRate);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude divided once by the number of samples. For a steady tone it still
    // grows with the length, so results can be compared only over the same samples. An empty
    // vector would divide zero by zero.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(samples.size());
}

TEST(SoundRecorder, RecordsTheSoundPlayedIntoTheMicrophone)
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    ASSERT_FALSE(pulseaudio.isEmpty()) << "no pulseaudio on PATH (scripts/setup installs it)";
    test::TempDir dir;
    const std::string runtime = dir.file("runtime");
    fs::create_directories(runtime);
    // Mode 0700, so that other users cannot reach the server's socket inside.
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string socket = runtime + "/native";
    // A copy of this process's environment, changed for the child processes alone. HOME moves as
    // well, so the server does not pick up the user's own settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(runtime));
    // An inherited value would name some other server. It is set again further down, for the
    // clients, once this server has its socket.
    env.remove(QStringLiteral("PULSE_SERVER"));

    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The modules load in the order given. The null sink has to come before the sine and the
    // remapped source, as both refer to it by name.
    server.start(pulseaudio, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                              QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket),
                              QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=tphcq_tone rate=48000"),
                              QStringLiteral("-L"),
                              QStringLiteral("module-sine sink=tphcq_tone frequency=%1").arg(kMicrophoneToneHz),
                              QStringLiteral("-L"),
                              QStringLiteral("module-remap-source master=tphcq_tone.monitor "
                                             "source_name=tphcq_microphone")});
    ASSERT_TRUE(server.waitForStarted()) << server.errorString().toStdString();
    // Stops the server on every way out of the test, a failed ASSERT included. Declared after the
    // process and the temporary folder, it runs before either is destroyed, and it forces the end
    // if a polite request has had no effect within 20 seconds.
    struct StopServer {
        QProcess& p;
        ~StopServer()
        {
            p.terminate();
            if (!p.waitForFinished(20000)) {
                p.kill();
                p.waitForFinished();
            }
        }
    } stopServer{server};
    // Clients connect through this socket, so nothing may use the server before the file appears.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(socket) || server.state() == QProcess::NotRunning; }));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAll().toStdString();
    env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString("unix:" + socket));
    QProcess pactl;
    pactl.setProcessEnvironment(env);
    pactl.setProcessChannelMode(QProcess::MergedChannels);
    // The child records from the default input, so the remapped source has to be made the default
    // before the child starts.
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("tphcq_microphone")});
    ASSERT_TRUE(pactl.waitForFinished(60000));
    ASSERT_EQ(pactl.exitCode(), 0) << pactl.readAll().toStdString();

    const std::string folder = dir.file("recording");
    // Kept apart from the runtime folder, so the later listing shows what the recorder left and
    // nothing of the server's.
    fs::create_directories(folder);
    const std::string target = folder + "/麦克风.wav";
    env.insert(QStringLiteral("TPHCQ_RECORD_TO"), QString::fromStdString(target));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program with a filter for the one child test. Because its name begins
    // with DISABLED_, the second option is needed to make it run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SoundRecorderChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the recording child did not end";
    const std::string said = child.readAll().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
    ASSERT_EQ(child.exitCode(), 0) << said;
    // A filter that matches nothing also exits with 0, so the exit code alone does not prove that
    // the recording took place.
    ASSERT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;

    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"麦克风.wav"});
    const std::vector<std::uint8_t> file = readAll(target);
    const auto info = readWav(file);
    ASSERT_TRUE(info.has_value());
    // The decoding below takes two bytes per sample, so any other width has to stop the test here.
    ASSERT_EQ(info->format.bitsPerSample, 16);
    const int rate = info->format.sampleRate;
    const int channels = info->format.channels;
    ASSERT_GT(rate, 0);
    ASSERT_GT(channels, 0);
    // The first channel, without the first tenth of a second (the stream's
    // start may be silent).
    std::vector<double> samples;
    const std::size_t frameBytes = static_cast<std::size_t>(info->format.blockAlign());
    // At 48000 Hz in 16-bit stereo a frame has 4 bytes; the skip is 4800 frames or 19,200 bytes,
    // so with data at 44 reading starts at 19,244. Stepping by whole frames stays on the first
    // channel, and the loop condition keeps both bytes of a sample inside the data. The cast to 16
    // bits restores the sign: 0xFFFE becomes -2.
    for (std::size_t at = info->dataOffset + frameBytes * static_cast<std::size_t>(rate / 10);
         at + 2 <= info->dataOffset + info->dataBytes; at += frameBytes)
        samples.push_back(static_cast<std::int16_t>(file[at] | (file[at + 1] << 8)));
    ASSERT_GT(samples.size(), static_cast<std::size_t>(rate / 2)) << "less than half a second of sound";

    double sum = 0;
    for (double x : samples) sum += x * x;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    // The rms of a sine is its peak divided by the square root of two, so 300 means a peak of
    // about 424, little more than one percent of full scale: low enough for a quiet device, but
    // above silence.
    EXPECT_GT(rms, 300) << "the sine did not reach the recording";
    const double atTone = powerAt(samples, rate, kMicrophoneToneHz);
    // The tone must be 100 times as strong as each of these, which is 20 dB. 500 and 2000 Hz are
    // where it would land if the sound had been stored at half or double speed.
    for (const double other : {500.0, 750.0, 1333.0, 2000.0})
        EXPECT_GT(atTone, 100 * powerAt(samples, rate, other)) << "at " << other << " Hz";
    // Two zero crossings per period.
    int crossings = 0;
    // Counts changes of sign between neighbouring samples, with zero taken as positive.
    for (std::size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // One second of the tone gives about 2000 crossings; halved and divided by the length in
    // seconds that is 1000 Hz. The check allows 20 Hz either way.
    const double hz = crossings / 2.0 / (static_cast<double>(samples.size()) / rate);
    EXPECT_NEAR(hz, kMicrophoneToneHz, kMicrophoneToneHz * 0.02);
}

// The recording itself, run only as the child of the test above, which names
// the file and the sound server.
TEST(SoundRecorderChild, DISABLED_RecordsIntoTheFileTheParentNames)
{
    // Without the variable the test was started by hand rather than by its parent, and there is no
    // file to record into.
    const char* target = std::getenv("TPHCQ_RECORD_TO");
    ASSERT_NE(target, nullptr) << "run by SoundRecorder.RecordsTheSoundPlayedIntoTheMicrophone";
    ASSERT_FALSE(QMediaDevices::defaultAudioInput().isNull()) << "no input on the test's sound server";
    const std::string folder = fs::path(target).parent_path().string();
    const auto recorder = makeSoundRecorder();
    const Result r = recorder->start(target);
    ASSERT_TRUE(r.ok()) << r.message() << " / " << r.detail();
    // About a second of sound or more, whatever format the device gives.
    ASSERT_TRUE(processEventsUntil([&] {
        // The temporary file's name is not known here, so the folder is listed each time. Asking
        // for exactly one entry also keeps begin() from being read on an empty set.
        const auto names = entriesOf(folder);
        // In 16-bit stereo at 48000 Hz a second takes 192,000 bytes, so the limit is passed soon
        // after one second. The parent drops the first tenth and needs more than half a second
        // after that.
        return names.size() == 1 && fs::file_size(folder + "/" + *names.begin()) > 44 + 200000;
    })) << "the recording did not grow";
    // Completes the file under the name the parent gave. The parent reads it after this process
    // has ended, and learns of a failed check here through the exit code.
    const Result stopped = recorder->stop();
    ASSERT_TRUE(stopped.ok()) << stopped.message() << " / " << stopped.detail();
}
