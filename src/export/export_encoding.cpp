/*
 * Does the text and number work of the export: file names, GIF delays, frame rates, the ffmpeg
 * command line and the reading of its output. Nothing changes between calls; the statics are
 * constant tables and patterns. For a video, ExportJob puts a rate text and encoderTotalMs into a
 * VideoCommand, videoCommandLine turns it into the line to run, and progressFromOutput measures
 * the encoder's output against the same total. For a GIF it takes the frames and delays from
 * gifTimings instead.
 */
#include "export/export_encoding.h"

#include "platform/files.h"
#include "platform/shell.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace tphcq {

const char* formatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Gif: return "gif";
    case ExportFormat::Swf: return "swf";
    case ExportFormat::Avi: return "avi";
    case ExportFormat::Mp4: return "mp4";
    case ExportFormat::Exe: return "exe";
    case ExportFormat::Webp: return "webp";
    case ExportFormat::Apng: return "apng";
    }
    return "";
}

bool formatHasSound(ExportFormat format)
{
    return format != ExportFormat::Gif && format != ExportFormat::Webp && format != ExportFormat::Apng;
}

const char* formatFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Gif: return "GIF动画(*.gif)|*.gif";
    case ExportFormat::Swf: return "SWF文件(*.swf)|*.swf";
    case ExportFormat::Avi: return "AVI文件(*.avi)|*.avi";
    case ExportFormat::Mp4: return "MP4文件(*.mp4)|*.mp4";
    case ExportFormat::Exe: return "应用程序(*.exe)|*.exe";
    case ExportFormat::Webp: return "WEBP动画(*.webp)|*.webp";
    case ExportFormat::Apng: return "APNG动画(*.apng)|*.apng";
    }
    return "";
}

std::optional<ExportFormat> formatForPath(const std::string& path)
{
    // A dot in a folder name does no harm: "a.b/c" gives the extension "b/c", which matches no
    // format.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (ExportFormat f : kExportFormats)
        if (ext == formatExtension(f)) return f;
    return std::nullopt;
}

std::string withFormatExtension(const std::string& path, ExportFormat format)
{
    static const char* const kOtherKnown[] = {"png", "jpg", "jpeg", "bmp", "mkv", "mov", "webm", "flv", "wmv", "m4v"};
    const std::string wanted = formatExtension(format);
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The dot must lie in the file name and not be its first character after the slash. In
    // "/x/.mp4" the slash is at 2 and the dot at 3, so there is no extension and the result for
    // MP4 is "/x/.mp4.mp4".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension) return path + "." + wanted;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == wanted) return path;
    bool known = formatForPath(path).has_value();
    for (const char* other : kOtherKnown) known = known || ext == other;
    return known ? path.substr(0, dot + 1) + wanted : path + "." + wanted;
}

std::string proposedExportName(const std::string& draftPath, ExportFormat format)
{
    if (draftPath.empty()) return {};
    std::string name = fileNameOf(draftPath);
    const std::size_t dot = name.rfind('.');
    // A dot at the start belongs to the name, so ".draft" is not erased to nothing.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::string() : name + "." + formatExtension(format);
}

std::string formatDuration(long long ms)
{
    char text[64];
    // 3723004 ms gives 1 hour, 62 % 60 = 2 minutes and 3.004 seconds: "01:02:3.004".
    const long long hours = ms / 3600000;
    const long long minutes = (ms / 60000) % 60;
    const double seconds = std::fmod(ms / 1000.0, 60.0);
    std::snprintf(text, sizeof text, "%02lld:%02lld:%0.3f", hours, minutes, seconds);
    return text;
}

// The border is 10 x 2 = 20 ms: a frame of exactly 20 ms is kept, one of 16.667 ms leads to
// merging.
bool gifMergesFrames(double frameDurationMs) { return !(frameDurationMs >= 10.0 * kGifMinDelay); }

std::vector<GifFrameTiming> gifTimings(int frameCount, double frameDurationMs)
{
    std::vector<GifFrameTiming> out;
    if (frameCount < 1) return out;
    // A GIF delay is 16 bits: a longer frame stays at the longest delay.
    constexpr double kLongestDelay = 65535;
    const double frame = std::clamp(frameDurationMs, 0.0, kLongestDelay * 10) / 10;  // hundredths
    const double step = gifMergesFrames(frameDurationMs) ? kGifMinDelay : 1;
    // Times from exact multiples, never from a sum of rounded delays. Halves
    // round up, also where the division leaves them a hair below.
    auto startOf = [&](int k) {
        return static_cast<long long>(std::floor((k - 1) * frame / step + 0.5 + 1e-9) * step);
    };
    const long long end = startOf(frameCount + 1);
    long long shownFrom = 0;
    // A delay is known only when the next kept frame starts, so each frame goes in with 0 and is
    // filled in later, the last one after the loop.
    out.push_back({1, 0});
    for (int k = 2; k <= frameCount; ++k) {
        const long long start = startOf(k);
        // Skips a frame that starts with the one shown, or at the very end where no time is left
        // for it. Four frames of 10 ms start at 0, 2, 2 and 4 with the end at 4: frame 3 falls to
        // the first test, frame 4 to the second, and frames 1 and 2 remain with a delay of 2 each.
        if (start <= shownFrom || start >= end) continue;
        out.back().delay = static_cast<int>(std::min<long long>(start - shownFrom, 65535));
        out.push_back({k, 0});
        shownFrom = start;
    }
    // The lower bound matters when the whole animation rounds to nothing: at a duration of 0 only
    // frame 1 is left, and it gets a delay of 2.
    out.back().delay = static_cast<int>(std::clamp<long long>(end - shownFrom, kGifMinDelay, 65535));
    return out;
}

long long encoderTotalMs(int frameCount, double frameDurationMs)
{
    const double total = std::trunc(frameCount * frameDurationMs);
    // A total that is zero, negative, NaN or too large becomes 0, for which progressFromOutput
    // reports nothing. The upper bound keeps the cast within range.
    return total > 0 && total < 1e15 ? static_cast<long long>(total) : 0;
}

std::string rateTextFor(double frameDurationMs)
{
    // Written as a negation so that NaN is caught along with zero and negative durations.
    if (!(frameDurationMs > 0)) return "1";
    const double rate = 1000.0 / frameDurationMs;
    const double whole = std::round(rate);
    char text[64];
    if (std::fabs(rate - whole) < 1e-3) {
        std::snprintf(text, sizeof text, "%.0f", whole);
        return text;
    }
    std::snprintf(text, sizeof text, "%.3f", rate);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string exactRateTextFor(double frameDurationMs)
{
    const std::string text = rateTextFor(frameDurationMs);
    if (!(frameDurationMs > 0) || text.find('.') == std::string::npos) return text;
    // Rate times duration should be 1000, and a difference under 0.001 passes. For 80 ms, 12.5 x
    // 80 is 1000 and "12.5" stays; for 70 ms, 14.286 x 70 is 1000.02, so the fraction is used.
    if (std::fabs(std::atof(text.c_str()) * frameDurationMs - 1000) < 1e-6 * 1000) return text;
    const long long us = std::llround(frameDurationMs * 1000);
    // A duration under half a microsecond rounds to 0, which cannot be a denominator.
    if (us < 1) return text;
    return "1000000/" + std::to_string(us);
}

std::optional<int> progressFromOutput(const std::string& chunk, long long totalMs)
{
    static const std::regex time("time=([\\d:.]+)");
    std::smatch m;
    // The total is a divisor below, so it must be positive. Of several times in one chunk, the
    // first is taken.
    if (totalMs <= 0 || !std::regex_search(chunk, m, time)) return std::nullopt;
    std::vector<std::string> parts;
    const std::string text = m[1];
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() < 3) return std::nullopt;
    const double ms = std::atof(parts[0].c_str()) * 3600000 + std::atof(parts[1].c_str()) * 60000 +
                      std::trunc(std::atof(parts[2].c_str()) * 1000);
    // With a total of 3333, "time=00:00:01.50" is 1500 ms and gives 45. The clamp covers a
    // reported time past the total.
    return static_cast<int>(std::clamp(std::trunc(ms / double(totalMs) * 100), 0.0, 100.0));
}

bool looksLikeDrivePrompt(const std::string& chunk)
{
    // The prompt ends the chunk: only its last line is matched.
    static const std::regex prompt(".*[a-zA-Z]{1}:\\\\.*>$");
    // A chunk that ends in a line break leaves an empty last line, which does not match.
    const std::size_t newline = chunk.find_last_of("\r\n");
    return std::regex_match(newline == std::string::npos ? chunk : chunk.substr(newline + 1), prompt);
}

std::string frameFileName(int i)
{
    char name[32];
    // Four digits are the least, not the most: frame 12345 is "frame12345.jpg". ExportJob::start
    // compares the ends of paths with these names to decide whether composed frames can be used
    // again.
    std::snprintf(name, sizeof name, "frame%04d.jpg", i);
    return name;
}

std::string videoCommandLine(const VideoCommand& c)
{
    // Raw frames as they are drawn: the only loss is the encoder's own,
    // and it encodes while the next frames are drawn.
    std::string line = shellQuote(c.ffmpeg) + " -threads 2 -y -f rawvideo -pix_fmt bgr24 -s " +
                       std::to_string(c.width) + "x" + std::to_string(c.height) + " -r " + shellQuote(c.rateText) +
                       " -i " + shellQuote(c.framePipe);
    // ffmpeg applies options to the file named next, so the raw format, size and rate must stand
    // before the pipe's -i. The -t here follows the last input and so limits the output, not the
    // sound file's reading.
    if (!c.soundPath.empty() && formatHasSound(c.format))
        line += " -i " + shellQuote(c.soundPath) + " -t " + formatDuration(c.totalMs);
    // The animated pictures loop for ever, as a GIF of the editor does;
    // WebP at quality 90 (its lossless form makes files many times larger).
    if (c.format == ExportFormat::Webp) line += " -c:v libwebp_anim -quality 90 -loop 0 -f webp";
    if (c.format == ExportFormat::Apng) line += " -plays 0 -f apng";
    // H.264 in the common 4:2:0 form needs even sides, and from RGB frames
    // ffmpeg would otherwise pick a 4:4:4 form many players refuse.
    if (c.format == ExportFormat::Mp4) line += " -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' -pix_fmt yuv420p";
    // The output path comes last, after every option meant for it.
    line += " " + shellQuote(c.outputPath);
    return line;
}

}  // namespace tphcq
