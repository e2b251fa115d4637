/*
 * Runs one command on a draft file from the command line and returns an exit code. runCli parses
 * the arguments, reads and decodes the draft, names the pictures that will be skipped, and then
 * describes the document, exports it as an animation or renders a single frame. Option values stay
 * text until the code that needs them checks their range, so a bad value is reported in the user's
 * own words. Results and progress go to `out`, complaints to `err`. The decoded draft is moved
 * into the document, so whatever is needed from it must be taken before that.
 */
#include "app/cli.h"

#include "document/draft.h"
#include "drafts/draft_document.h"
#include "editor/document_defaults.h"
#include "editor/settings.h"
#include "export/export_job.h"
#include "platform/shell.h"
#include "imaging/composite_save.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "imaging/picture_cache.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <thread>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>

namespace tphcq {

namespace {

// The arguments as typed. A value option is an optional text, so "not given" stays distinct from
// an empty value, and parse can refuse an option that does not suit the command before its value
// is looked at.
struct Command {
    std::string name;
    std::vector<std::string> positional;
    std::optional<std::string> output;
    std::optional<std::string> frame;
    std::optional<std::string> fps;
    std::optional<std::string> sound;
    // GIF only.
    std::optional<std::string> colours;
    std::optional<std::string> loop;
    std::optional<std::string> maxSize;
    bool noDither = false;
    std::string home;
    bool help = false;
    bool version = false;

    // Asked twice: parse refuses these options for commands other than export, and exportAnimation
    // refuses them for formats other than GIF. A new GIF option has to be added here or both
    // checks miss it.
    bool gifOptionsGiven() const { return colours || loop || maxSize || noDither; }
};

// The options followed by a value, and what that value is.
struct ValuedOption {
    const char* name;
    // A pointer to member lets one branch of parse fill whichever field the option names.
    std::optional<std::string> Command::*field;
    // Ends the complaint "<option> needs ...", as in "--fps needs a frame rate".
    const char* needs;
};
// Two spellings may share a field, as -o and --output do; when an option is repeated the last
// value wins. Options without a value, and --home, whose field is a plain string, are handled in
// parse itself.
constexpr ValuedOption kValuedOptions[] = {
    {"-o", &Command::output, "a file name"},
    {"--output", &Command::output, "a file name"},
    {"--frame", &Command::frame, "a frame number"},
    {"--fps", &Command::fps, "a frame rate"},
    {"--sound", &Command::sound, "a sound file"},
    {"--colors", &Command::colours, "a number of colours"},
    {"--loop", &Command::loop, "a number of plays (0: for ever)"},
    {"--max-size", &Command::maxSize, "a size in MB"},
};

// The result points into the constant table, so it stays valid; null means that the name takes no
// value from this table.
const ValuedOption* valuedOption(const std::string& name)
{
    for (const ValuedOption& option : kValuedOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Fills the command or returns what is wrong with the arguments.
std::string parse(const std::vector<std::string>& args, Command& cmd)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` past it, so the loop does not see it again. The
        // argument is taken whatever it looks like: "--loop -1" hands over "-1", which the range
        // check refuses later. At the end of the list `i` stays put and nothing is returned.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            cmd.help = true;
        } else if (a == "--version") {
            // Help beats version in either order: after --help this does nothing, and for
            // "--version --help" runCli tests help first.
            if (!cmd.help) cmd.version = true;
        } else if (const ValuedOption* option = valuedOption(a)) {
            cmd.*(option->field) = value();
            // Empty here means that no argument followed; an argument that is an empty text still
            // counts as given.
            if (!(cmd.*(option->field))) return a + " needs " + option->needs;
        } else if (a == "--no-dither") {
            cmd.noDither = true;
        } else if (a == "--home") {
            auto v = value();
            if (!v) return "--home needs a folder";
            cmd.home = *v;
        } else if (a.size() > 1 && a.front() == '-') {
            // A lone "-" is not an option because of the size test; it falls through and is taken
            // as a command or file name.
            return "unknown option " + a;
        } else if (cmd.name.empty()) {
            // The first bare word is the command, wherever it stands among the options; later bare
            // words are its operands.
            cmd.name = a;
        } else {
            cmd.positional.push_back(a);
        }
    }
    // Help and version need no command or draft, so the checks below must not run for them.
    if (cmd.help || cmd.version) return {};
    if (cmd.name.empty()) return "no command given";
    // From here on the name is one of three, which lets runCli treat whatever is neither info nor
    // export as a render.
    if (cmd.name != "render" && cmd.name != "info" && cmd.name != "export") return "unknown command " + cmd.name;
    if (cmd.positional.empty()) return cmd.name + " needs a draft file";
    // Together with the check above this leaves exactly one operand, which runCli takes with
    // front() without testing.
    if (cmd.positional.size() > 1) return "unexpected argument " + cmd.positional[1];
    if (cmd.name == "info" && (cmd.output || cmd.frame)) return "info takes no -o or --frame";
    // runCli and exportAnimation dereference the output without a test; this check and the next
    // are what allows it.
    if (cmd.name == "render" && !cmd.output) return "render needs -o OUTPUT";
    if (cmd.name == "export" && !cmd.output) return "export needs -o OUTPUT";
    if (cmd.name != "export" && (cmd.fps || cmd.sound)) return "--fps and --sound belong to export";
    if (cmd.name == "export" && cmd.frame) return "export takes no --frame";
    if (cmd.name != "export" && cmd.gifOptionsGiven())
        return "--colors, --no-dither, --loop and --max-size belong to export";
    return {};
}

// The whole text must be a number that fits an int: "12" gives 12 and "-3" gives -3, while "12x",
// an empty text and an overflowing number give nothing. Ranges are left to the callers.
std::optional<int> parseWholeNumber(const std::string& text)
{
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus, so the plus is stepped over by hand.
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || first == last) return std::nullopt;
    return v;
}

std::string colourText(Colour c)
{
    // Tested before the bytes are taken apart, because this value marks the absence of a colour.
    if (c == kNoColour) return "none";
    const auto u = static_cast<std::uint32_t>(c);
    char buf[16];
    // The lowest byte is printed first, so the value 0x0000FF reads "#FF0000" and 0xFF8000 reads
    // "#0080FF".
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", u & 0xFFu, (u >> 8) & 0xFFu, (u >> 16) & 0xFFu);
    return buf;
}

// One line per table cell: line breaks and tabs are shown as escapes.
std::string oneLine(const std::string& text)
{
    std::string s;
    for (char c : text) {
        // Dropped rather than escaped, so a "\r\n" line break shows as a single \n.
        if (c == '\r') continue;
        if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else s += c;
    }
    return s;
}

// Code points counted as two terminal columns, mainly East Asian scripts and full-width forms. For
// example U+5E27 lies in 0x4E00..0x9FFF and is wide, while a Latin letter is in no range and
// counts as one column.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Lays the rows out in two passes: the first finds the widest cell of each column, the second pads
// to it. Widths are display columns, not bytes, or rows with Chinese names would not line up.
std::string table(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<int> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; describeDocument makes a short row for an element without
        // states.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Two spaces separate columns: a cell 3 wide in a column 5 wide gets 5 - 3 + 2 = 4.
            // The difference cannot be negative, since the first pass took the maximum. The last
            // cell of a row gets no padding.
            if (c + 1 < row.size()) line.append(static_cast<std::size_t>(widths[c] - displayWidth(row[c]) + 2), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

}  // namespace

// Decodes the UTF-8 by hand and adds up columns. The bytes E5 B8 A7 followed by "a" give U+5E27,
// two columns, plus one, so 3. Combining marks get no special treatment and count as one.
int displayWidth(const std::string& utf8)
{
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = 1;
        char32_t c = lead;
        // The largest lead is tested first, since a four-byte lead also passes the smaller
        // comparisons. The mask keeps the payload bits of the lead byte.
        if (lead >= 0xF0) n = 4, c = lead & 0x07;
        else if (lead >= 0xE0) n = 3, c = lead & 0x0F;
        else if (lead >= 0xC0) n = 2, c = lead & 0x1F;
        // The size test guards a sequence cut off at the end of the text: the bytes present are
        // used, and the step by `n` then ends the outer loop.
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (lead >= 0x80 && lead < 0xC0) continue;  // stray continuation byte
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

// Printed to `out` for --help and to `err` after bad arguments. Ranges, defaults and exit codes
// are plain text here, so a change to the checks or return values below has to be repeated in it.
std::string cliUsage()
{
    return "usage: tphcq-cli [--home DIR] COMMAND ...\n"
           "\n"
           "  tphcq-cli render DRAFT.hccg -o OUT.png|OUT.jpg|OUT.bmp [--frame N]\n"
           "      write the composite of frame N (default 1) as the editor's \"合成保存\" does\n"
           "  tphcq-cli export DRAFT.hccg -o OUT.gif|.avi|.mp4|.swf|.exe|.webp|.apng [--fps N] [--sound FILE]\n"
           "      write the animation as the editor's \"生成动画\" does, at N frames per second\n"
           "      (default: the draft's rate), with the sound track (not for GIF, WebP, APNG)\n"
           "      GIF: [--colors 2..256] [--no-dither] [--loop N] [--max-size MB]\n"
           "      --colors: at most N colours a frame (256); --no-dither: flat colours;\n"
           "      --loop N: play N times (0, the default: for ever); --max-size MB: the file\n"
           "      stays within MB x 1000000 bytes, with fewer colours, then a smaller size\n"
           "  tphcq-cli info DRAFT.hccg\n"
           "      print the canvas, the frame count and rate, the loop and every element\n"
           "  tphcq-cli --help\n"
           "  tphcq-cli --version\n"
           "\n"
           "  --home DIR   read the settings file from DIR instead of the program folder\n"
           "               (an installed program: instead of $XDG_CONFIG_HOME/tphcq)\n"
           "\n"
           "exit codes: 0 done, 2 bad arguments, 3 the draft cannot be read or is no draft,\n"
           "            4 the output cannot be written or the export failed, 5 frame out of range\n";
}

// Frames per second for a frame duration, as the format tab shows it.
std::string frameRateText(double frameDurationMs)
{
    // Six significant digits without trailing zeros: 40 ms gives "25" and 33.3 ms gives "30.03".
    std::ostringstream s;
    s << std::setprecision(6) << 1000.0 / frameDurationMs;
    return s.str();
}

// Builds the text of the info command: a table of document values, then one row per element. The
// background's size comes from the caller, which knows whether the picture could be decoded;
// without it the picture reads "none".
std::string describeDocument(const Document& doc, const DraftWork& work, const std::optional<Size>& backgroundSize)
{
    std::ostringstream out;
    std::string picture = "none";
    if (backgroundSize) picture = std::to_string(backgroundSize->w) + " x " + std::to_string(backgroundSize->h);
    out << table({
        {"canvas:", std::to_string(doc.canvas.width) + " x " + std::to_string(doc.canvas.height)},
        {"background colour:", colourText(doc.backgroundColour)},
        {"background picture:", picture},
        {"frames:", std::to_string(doc.frameCount())},
        {"frame rate:", frameRateText(doc.frameDurationMs) + " per second"},
        {"loop:", work.loopPlayback ? "yes" : "no"},
        {"to last frame:", work.showToLastFrame ? "yes" : "no"},
        {"elements:", std::to_string(doc.elementCount())},
    });
    if (doc.elementCount() == 0) return out.str();

    // The headings fix the column order; the cells pushed below must follow it.
    std::vector<std::vector<std::string>> rows{{"#", "name", "kind", "frames", "states", "pictures", "position",
                                                "size", "fore", "back", "thickness", "text"}};
    // Elements are numbered from 1, both in the document's accessor and in the output.
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        const bool isPicture = e.kind == ElementKind::Picture;
        std::vector<std::string> row{
            std::to_string(i),
            oneLine(e.name),
            std::to_string(static_cast<int>(e.kind)) + " " + kindName(e.kind),
            std::to_string(e.firstFrame) + ".." + std::to_string(e.lastFrame),
            std::to_string(e.frames.size()),
            std::to_string(isPicture ? e.images.size() : 0),
        };
        // The last six columns describe the element's first state only, though it may have many.
        // An element without states keeps its six leading cells, which table() accepts.
        if (!e.frames.empty()) {
            const FrameState& s = e.frames.front();
            row.push_back(std::to_string(s.position.x) + "," + std::to_string(s.position.y));
            row.push_back(std::to_string(s.size.w) + "x" + std::to_string(s.size.h));
            row.push_back(colourText(s.foreColour));
            row.push_back(colourText(s.backColour));
            row.push_back(std::to_string(s.thickness));
            row.push_back(oneLine(s.text));
        }
        rows.push_back(std::move(row));
    }
    out << '\n' << table(rows);
    return out.str();
}

namespace {

// The name goes through oneLine, so a note stays on one line. runCli searches earlier notes for
// this label followed by a comma, so the wording here and in undecodablePictures must change
// together.
std::string elementLabel(const Document& doc, int index)
{
    return "element " + std::to_string(index) + " (" + oneLine(doc.element(index).name) + ")";
}

// One line for each stored picture the editor cannot show: such a picture
// is skipped wherever it would show. By the header alone unless `decode`:
// a render names the rest as it meets them, while a description decodes
// each picture (one at a time) so it says what a render would.
std::vector<std::string> undecodablePictures(const Document& doc, bool decode)
{
    std::vector<std::string> lines;
    std::size_t more = 0;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (e.kind != ElementKind::Picture) continue;
        for (std::size_t k = 0; k < e.images.size(); ++k) {
            const Bytes& bytes = e.images[k].bytes;
            const auto header = probePicture(bytes.data(), bytes.size());
            // The order matters: the header and its size limits are checked first, so a picture
            // with refused dimensions is not decoded at all.
            if (header && pictureSizeAllowed(header->width, header->height) &&
                (!decode || !decodeImage(bytes.data(), bytes.size()).empty()))
                continue;
            // Past the limit pictures are counted, not named, so a draft full of broken ones ends
            // in a single summary line.
            if (lines.size() >= kMaxBoundedNotes) {
                ++more;
                continue;
            }
            lines.push_back(elementLabel(doc, i) + ", picture " + std::to_string(k + 1) +
                            ": 加载图像错误, skipped");
        }
    }
    if (more > 0) lines.push_back("and " + std::to_string(more) + " more pictures skipped");
    return lines;
}

// Joins a relative path to the current folder; the file need not exist. On an error the path comes
// back as given instead of an exception being thrown.
std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The export of the editor's window, polled from here with progress lines.
int exportAnimation(const Command& cmd, const WorkingFolders& folders, Document doc, std::ostream& out,
                    std::ostream& err)
{
    const std::string output = absolutePath(*cmd.output);
    // The output's name alone decides the format, so it is settled before any option that depends
    // on it.
    const std::optional<ExportFormat> format = formatForPath(output);
    if (!format) {
        err << "tphcq-cli: unsupported output type (gif, avi, mp4, swf, exe, webp or apng): " << output << '\n';
        return kCliOutputFailed;
    }
    if (cmd.fps) {
        const double rate = std::atof(cmd.fps->c_str());
        // Written as !(rate > 0) so that a NaN is refused too; a text with no number at its start
        // reads as 0 and is refused as well.
        if (!(rate > 0) || rate > 1000) {
            err << "tphcq-cli: --fps needs a rate above 0 and at most 1000, not \"" << *cmd.fps << "\"\n";
            return kCliUsage;
        }
        // 25 frames per second become 40 ms a frame. The document is this function's own copy, so
        // the draft file keeps its rate.
        doc.frameDurationMs = static_cast<float>(1000.0 / rate);
    }
    if (doc.frameCount() < 2) {
        err << "tphcq-cli: 最少添加2帧才能生成动画\n";
        return kCliOutputFailed;
    }
    // Options not given keep the defaults of GifOptions.
    GifOptions gif;
    if (cmd.gifOptionsGiven()) {
        // parse could not check this, as it knows the command but not the format.
        if (*format != ExportFormat::Gif) {
            err << "tphcq-cli: --colors, --no-dither, --loop and --max-size are for GIF\n";
            return kCliUsage;
        }
        if (cmd.colours) {
            const auto n = parseWholeNumber(*cmd.colours);
            if (!n || *n < kGifMinColours || *n > kGifMaxColours) {
                err << "tphcq-cli: --colors needs a whole number from 2 to 256, not \"" << *cmd.colours << "\"\n";
                return kCliUsage;
            }
            gif.colours = *n;
        }
        if (cmd.loop) {
            const auto n = parseWholeNumber(*cmd.loop);
            if (!n || *n < 0 || *n > kGifMaxPlays) {
                err << "tphcq-cli: --loop needs a number of plays from 0 (for ever) to " << kGifMaxPlays
                    << ", not \"" << *cmd.loop << "\"\n";
                return kCliUsage;
            }
            gif.plays = *n;
        }
        if (cmd.maxSize) {
            char* end = nullptr;
            const double mb = std::strtod(cmd.maxSize->c_str(), &end);
            // strtod stops at the first character it cannot use, so `end` must be at the
            // terminator: "5MB" is refused. The negated comparison also refuses a NaN.
            if (cmd.maxSize->empty() || *end != '\0' || !(mb >= 0.01) || mb > kGifMaxMegabytes) {
                err << "tphcq-cli: --max-size needs a size in MB from 0.01 to " << kGifMaxMegabytes << ", not \""
                    << *cmd.maxSize << "\"\n";
                return kCliUsage;
            }
            gif.maxMegabytes = mb;
        }
        gif.dither = !cmd.noDither;
    }
    std::string sound;
    if (cmd.sound) {
        sound = absolutePath(*cmd.sound);
        // Tested before the file is looked at, so a sound for a silent format is a usage error
        // even when the file is missing.
        if (!formatHasSound(*format)) {
            err << "tphcq-cli: a " << formatExtension(*format) << " animation has no sound track\n";
            return kCliUsage;
        }
        // Checked, not read: the encoder reads it, and a FIFO or a device
        // would hold it forever.
        if (const std::string why = regularFileProblem(sound, kMaxSoundFileBytes); !why.empty()) {
            err << "tphcq-cli: cannot read the sound file " << sound << "\ntphcq-cli: " << why << '\n';
            return kCliOutputFailed;
        }
    }
    // The frames go to a folder of this run's own, so a run never meets the
    // editor's frames or another run's.
    std::string base = std::filesystem::temp_directory_path().string() + "/tphcq-export-XXXXXX";
    // mkdtemp makes the folder and writes its real name over the X's in place, so `base` is the
    // actual path from here on.
    if (!::mkdtemp(base.data())) {
        err << "tphcq-cli: cannot make a folder for the frames\n";
        return kCliOutputFailed;
    }
    ExportSettings settings = exportSettings(folders, *format, output, sound);
    // Replaces the frame folder that exportSettings chose, which keeps the run apart from the
    // editor's frames and lets the whole folder be deleted afterwards.
    settings.frameFolder = base;
    settings.gif = gif;

    // Declared before the job, like the cache, and therefore destroyed after it: the job is handed
    // a raw pointer to the runner. GIF and EXE keep the default-constructed shell.
    RelayedShell shell;
    if (*format != ExportFormat::Gif && *format != ExportFormat::Exe) shell = startRelayedShell();
    PictureCache cache;
    ExportJob job(std::make_shared<const Document>(std::move(doc)), cache, shell.runner.get(), shell.relay);
    job.start(settings);
    ExportStage shownStage = ExportStage::Idle;
    // No real progress is -1, so the first poll differs from what was shown.
    int shownProgress = -1;
    // Every format but GIF draws its frames first (the ffmpeg formats while
    // the encoder already reads them).
    const bool composes = *format != ExportFormat::Gif;
    bool composedShown = false;
    while (!job.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ExportStage stage = job.stage();
        const int progress = job.progress();
        // Nothing new since the last line, so a slow export does not repeat itself every 100 ms.
        if (stage == shownStage && progress == shownProgress) continue;
        if (stage == ExportStage::Composing) {
            out << "合成帧：" << progress << "%\n";
            // Remembers whether the 100% line itself was printed; if not, one of the two places
            // below adds it.
            composedShown = progress == 100;
        }
        if (stage == ExportStage::Encoding) {
            // Frames drawn faster than a poll still say they are all drawn.
            if (composes && !composedShown) out << "合成帧：100%\n";
            composedShown = true;
            out << "保存中：" << progress << "%\n";
        }
        // Without this, progress sent to a pipe or file could sit in the buffer until the end.
        out.flush();
        shownStage = stage;
        shownProgress = progress;
    }
    // The job must be over before its frame folder is removed. The removal comes before the result
    // is looked at, so a failed export leaves no frames behind either.
    job.wait();
    std::error_code ec;
    // With the error code a failed removal throws nothing and does not change the exit code.
    std::filesystem::remove_all(base, ec);
    const Result& result = job.result();
    if (!result.ok()) {
        err << "tphcq-cli: " << result.message() << '\n';
        if (!result.detail().empty()) err << "tphcq-cli: " << result.detail() << '\n';
        return kCliOutputFailed;
    }
    // A finished export says so even when it ended between two polls.
    if (composes && !composedShown) out << "合成帧：100%\n";
    // If the last poll showed 80%, the closing 100% line is still owed; if it showed 100% while
    // encoding, it is not repeated.
    if (shownStage != ExportStage::Encoding || shownProgress != 100) out << "保存中：100%\n";
    if (!job.notice().empty()) out << job.notice() << '\n';
    out << "已保存：" << output << '\n';
    return kCliOk;
}

}  // namespace

// Cheap checks come first: arguments, then the draft, then the frame's range and the output type,
// and only then the rendering. Each failure returns its own code at once.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Command cmd;
    const std::string problem = parse(args, cmd);
    // Tested before `problem`, so "--help --bogus" prints the usage and succeeds. In "--bogus
    // --help" parse stops at the first word, and the run fails.
    if (cmd.help) {
        out << cliUsage();
        return kCliOk;
    }
    if (cmd.version) {
        out << "tphcq-cli " << programVersion() << '\n';
        return kCliOk;
    }
    if (!problem.empty()) {
        err << "tphcq-cli: " << problem << "\n\n" << cliUsage();
        return kCliUsage;
    }
    int frame = 1;
    if (cmd.frame) {
        // Only the form is checked here, so a malformed number is a usage error even if the draft
        // is unreadable. The range has to wait for the document's frame count.
        const auto n = parseWholeNumber(*cmd.frame);
        if (!n) {
            err << "tphcq-cli: --frame needs a whole number, not \"" << *cmd.frame << "\"\n";
            return kCliUsage;
        }
        frame = *n;
    }

    // The settings are read ("默认帧数") but never written, and no working
    // folder is made: a run leaves the program folder as it found it.
    const WorkingFolders folders = resolveWorkingFolders(executableFolder(), cmd.home);
    const Settings settings(folders.settingsFile);
    // Supplies the frame count and canvas handed to documentFromDraft as its defaults.
    const Document start = initialDocument(settings);

    const std::string& draftPath = cmd.positional.front();
    const FileRead file = readFileUpTo(draftPath, kMaxDraftFileBytes);
    if (!file) {
        err << "tphcq-cli: 打开草稿失败：" << draftPath << "\ntphcq-cli: " << file.error << '\n';
        return kCliBadDraft;
    }
    DraftDecodeResult draft = decodeDraft(*file.bytes);
    if (!draft.ok) {
        err << "tphcq-cli: 打开草稿失败：" << draftPath << "\ntphcq-cli: " << draft.error << '\n';
        return kCliBadDraft;
    }
    // The document is usable either way; what was changed to make it so is
    // said, one line each.
    for (const std::string& line : draft.bounded) err << "tphcq-cli: " << line << '\n';
    // Must run while the draft still owns its document, before the move below. The lines are kept,
    // since a render uses them to avoid naming an element twice.
    const std::vector<std::string> skipped = undecodablePictures(draft.document, cmd.name == "info");
    for (const std::string& line : skipped) err << "tphcq-cli: " << line << '\n';

    if (cmd.name == "info") {
        // The background is decoded as a render decodes it: a header that
        // reads well over data that does not is no picture either.
        bool backgroundFailed = false;
        // Copied first, because the next statement moves the draft away.
        const DraftWork work = draft.work;
        const Document doc = documentFromDraft(std::move(draft), start.frameCount(), start.canvas, &backgroundFailed);
        if (backgroundFailed) err << "tphcq-cli: 打开图像失败\n";
        std::optional<Size> backgroundSize;
        if (!doc.background.picture.empty())
            backgroundSize = Size{doc.background.picture.cols, doc.background.picture.rows};
        out << "draft: " << draftPath << '\n' << describeDocument(doc, work, backgroundSize);
        return kCliOk;
    }

    bool backgroundFailed = false;
    Document doc = documentFromDraft(std::move(draft), start.frameCount(), start.canvas, &backgroundFailed);
    if (backgroundFailed) err << "tphcq-cli: 打开图像失败\n";
    // Leaves before the frame check: parse allows no --frame with export, which writes the whole
    // animation.
    if (cmd.name == "export") return exportAnimation(cmd, folders, std::move(doc), out, err);
    const int frames = doc.frameCount();
    // Frames count from 1, so for a draft of 10 frames both 0 and 11 are refused.
    if (frame < 1 || frame > frames) {
        err << "tphcq-cli: frame " << frame << " out of range 1.." << frames << '\n';
        return kCliFrameOutOfRange;
    }
    const std::string& output = *cmd.output;
    // Refused by name before the render, so no work is done for a file that could not be encoded.
    if (!isCompositeFormat(output)) {
        err << "tphcq-cli: unsupported output type (png, jpg or bmp): " << output << '\n';
        return kCliOutputFailed;
    }
    // One output render, nothing else: no canvas, no edit-mode background.
    PictureCache cache;
    cv::Mat composite;
    RenderOptions options;
    options.outputMode = true;
    options.frame = frame;
    const RenderResult rendered = renderFrameInto(composite, doc, options, cv::Mat(), cache);
    // Pictures with a broken header were named above; these decoded no
    // further than their header.
    for (const int index : rendered.failedElements) {
        const std::string where = elementLabel(doc, index);
        // The comma closes the label, so the test matches a note on this very element. Elements
        // whose pictures were merely counted in the summary line have no such note and are named
        // here.
        const bool named = std::any_of(skipped.begin(), skipped.end(),
                                       [&](const std::string& line) { return line.rfind(where + ",", 0) == 0; });
        if (!named) err << "tphcq-cli: 加载图像错误：" << where << ", skipped\n";
    }
    const std::vector<std::uint8_t> encoded = encodeComposite(composite, output);
    // Encoding happens in memory, so a failure there leaves an existing output file untouched;
    // both failures give the same message.
    if (encoded.empty() || !writeFileAtomically(output, encoded)) {
        err << "tphcq-cli: 写出文件失败：" << output << '\n';
        return kCliOutputFailed;
    }
    return kCliOk;
}

}  // namespace tphcq
