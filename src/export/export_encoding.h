// What the export hands the encoders: their command lines and argument
// lists, the numbers in them, and reading their progress back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tphcq {

// The five formats of the export window, then animated WebP and APNG.
enum class ExportFormat { Gif, Swf, Avi, Mp4, Exe, Webp, Apng };
constexpr ExportFormat kExportFormats[] = {ExportFormat::Gif, ExportFormat::Swf,  ExportFormat::Avi, ExportFormat::Mp4,
                                           ExportFormat::Exe, ExportFormat::Webp, ExportFormat::Apng};

// Whether the format carries a sound track (all but the animated pictures:
// GIF, WebP, APNG).
bool formatHasSound(ExportFormat format);

// "gif", "swf", "avi", "mp4", "exe", "webp", "apng".
const char* formatExtension(ExportFormat format);
// The save dialog's filter for the format ("GIF动画(*.gif)|*.gif", ...).
const char* formatFilter(ExportFormat format);
// The format of an output path by its extension (any case); nullopt for
// none of them.
std::optional<ExportFormat> formatForPath(const std::string& path);
// The path with the format's extension, as its file filter promises: kept
// when it has it (any case), put in place of another format's or a known
// picture or video extension, added otherwise ("a.gif" for MP4 is "a.mp4",
// "clip.v2" is "clip.v2.mp4").
std::string withFormatExtension(const std::string& path, ExportFormat format);
// The name the save dialog proposes: the draft's own name with the format's
// extension, empty for work that has no draft yet.
std::string proposedExportName(const std::string& draftPath, ExportFormat format);

// Hours, minutes and seconds with milliseconds: 3333 gives "00:00:3.333"
// (the seconds are not padded).
std::string formatDuration(long long ms);

// A GIF's delays are whole hundredths of a second, and browsers and most
// players show a delay of 0 or 1 hundredth for 100 ms: no frame of the
// editor's GIF is shorter than kGifMinDelay.
constexpr int kGifMinDelay = 2;
// Said where a GIF is made from an animation of more frames a second than
// a GIF can show (the export window, tphcq-cli).
inline constexpr const char* kGifRateNotice = "GIF 最多每秒 50 帧";

struct GifFrameTiming {
    int frame;  // the animation's frame shown (1-based)
    int delay;  // hundredths of a second
    bool operator==(const GifFrameTiming&) const = default;
};
// The GIF's frames for frameCount frames of frameDurationMs each. Frame k
// starts at (k - 1) x frameDurationMs rounded to the nearest hundredth and
// lasts until the next one starts, so the delays differ by one where the
// rate needs it (333.3 ms: 33, 34, 33, ...) and the whole lasts
// frameCount x frameDurationMs to the hundredth. Above 50 frames a second
// the starts are rounded to two hundredths instead and a frame starting
// with the previous one is left out: the animation keeps its length and
// speed at 50 frames a second.
std::vector<GifFrameTiming> gifTimings(int frameCount, double frameDurationMs);
// Whether gifTimings leaves frames out for this frame duration.
bool gifMergesFrames(double frameDurationMs);

// How long the animation runs, in whole milliseconds.
long long encoderTotalMs(int frameCount, double frameDurationMs);

// The frame rate as the encoder reads it: 1000 / the frame duration, as a
// whole number when it is one to a thousandth ("3" for 333.333 ms), else
// with up to three decimals.
std::string rateTextFor(double frameDurationMs);
// The same where it is the rate exactly (or to a thousandth of a whole
// one); otherwise the rate as a fraction of microseconds,
// "1000000/70000" for 70 ms, which the encoder reads exactly. The animated
// pictures' delays follow from it to the millisecond, and three decimals
// (14.286 for 70 ms) would drift by a millisecond every 700 frames.
std::string exactRateTextFor(double frameDurationMs);

// The percentage of totalMs an encoder's output chunk reports with
// "time=HH:MM:SS.ss"; nullopt when the chunk holds none.
std::optional<int> progressFromOutput(const std::string& chunk, long long totalMs);

// The shell prompt of the systems whose prompt is a drive and a folder
// ("C:\tools>") at the end of a chunk: what the end of a command looked like
// there.
bool looksLikeDrivePrompt(const std::string& chunk);

// The name of the self-playing file's composed frame i (1-based):
// frame0001.jpg. The other formats take their frames as they are drawn.
std::string frameFileName(int i);

struct VideoCommand {
    std::string ffmpeg;      // the encoder's path
    std::string rateText;
    // The raw frames (BGR, width x height each) arrive through this pipe.
    std::string framePipe;
    int width = 0;
    int height = 0;
    std::string soundPath;   // empty: no sound track
    long long totalMs = 0;   // cuts the sound to the animation
    std::string outputPath;
    ExportFormat format = ExportFormat::Mp4;
};
// The shell command line of a video export; every path and the rate are
// quoted, so nothing in them is read by the shell.
std::string videoCommandLine(const VideoCommand& command);

}  // namespace tphcq
