/*
 * Reads and changes single keys by loading the whole file into a list of lines on each call; apart
 * from the path, nothing is kept between calls. Reading and writing share splitLines and find, and
 * section and key names are turned into GBK first, because find compares them with the bytes as
 * stored. A read converts just the found value back to UTF-8. A write changes or adds lines in the
 * list and then joins it again, each line with its own break.
 */
#include "editor/settings.h"

#include "platform/gbk.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <vector>

namespace tphcq {
namespace {

struct Line {
    std::string text;  // without its line break
    std::string eol;   // "\r\n", "\n" or "" for a last line without one
};

// Text and break are kept apart so that joining them again gives the input byte for byte. "a\r\nb"
// becomes {"a", "\r\n"} and {"b", ""}. Data that ends in a break gets no empty line after it, and
// empty data gives no lines.
std::vector<Line> splitLines(const std::string& data)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t nl = data.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back({data.substr(start), ""});
            break;
        }
        std::size_t end = nl;
        std::string eol = "\n";
        // The check of end against start keeps the look-back within this line; without it, a file
        // beginning with "\n" would be read before its first byte.
        if (end > start && data[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back({data.substr(start, end - start), eol});
        start = nl + 1;
    }
    return lines;
}

// ASCII letters compare without case, as the platform's profile functions do;
// GBK bytes compare exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca < 0x80 && cb < 0x80) {
            if (std::tolower(ca) != std::tolower(cb)) return false;
        } else if (ca != cb) {
            return false;
        }
    }
    return true;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trim(line);
    // Text after the first ']' is ignored, so "[ a ] x" is section "a", and "[]" is a section with
    // an empty name rather than no section.
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Both members are views: the line they were cut from must outlive them.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyOf(std::string_view line)
{
    // The first '=' divides, so "k=a=b" has the key "k" and the value "a=b".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view t = trim(line);
    if (!t.empty() && t.front() == ';') return std::nullopt;
    return KeyLine{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Positions are indices into the list given to find, -1 where there is none. A keyLine is set only
// together with a sectionLine, which gives write its three cases: replace the entry, add to the
// section, or append a new section.
struct Found {
    int sectionLine = -1;  // index of the "[section]" line
    int lastLine = -1;     // last non-empty line of the section
    int keyLine = -1;
    std::string value;
};

Found find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Found f;
    bool inside = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string& text = lines[static_cast<std::size_t>(i)].text;
        if (auto s = sectionOf(text)) {
            // The next section line ends the search even if it repeats the same name, so only the
            // first section of a name is used.
            if (inside) break;
            if (sameName(*s, section)) {
                inside = true;
                f.sectionLine = f.lastLine = i;
            }
            continue;
        }
        if (!inside) continue;
        // Blank lines do not move lastLine, so write puts a new key ahead of the gap before the
        // next section. With "[a]", "x=1", "", "[b]" it stays at 1 and the key goes in at index 2.
        if (!trim(text).empty()) f.lastLine = i;
        if (auto k = keyOf(text); k && sameName(k->key, key)) {
            f.keyLine = i;
            std::string_view v = k->value;
            // One matching pair of quotes is taken off; the size check leaves a lone quote as it
            // is.
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            f.value = std::string(v);
            break;
        }
    }
    return f;
}

std::string loadText(const std::string& path)
{
    auto bytes = readFileUpTo(path, kMaxSettingsFileBytes).bytes;
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string Settings::read(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string data = loadText(path_);
    if (data.empty()) return def;
    const Found f = find(splitLines(data), utf8ToGbk(section), utf8ToGbk(key));
    // A key that is present with nothing after its '=' counts as found, so the default is not used
    // for it.
    if (f.keyLine < 0) return def;
    return gbkToUtf8(f.value);
}

int Settings::readInt(const std::string& section, const std::string& key, int def) const
{
    // The default travels as text, so it goes through the same parsing as a stored value.
    return parseLeadingInt(read(section, key, std::to_string(def)));
}

bool Settings::write(const std::string& section, const std::string& key, const std::string& value) const
{
    if (path_.empty()) return false;
    std::vector<Line> lines = splitLines(loadText(path_));
    const std::string gSection = utf8ToGbk(section);
    const std::string gKey = utf8ToGbk(key);
    const std::string entry = gKey + "=" + utf8ToGbk(value);
    const Found f = find(lines, gSection, gKey);
    if (f.keyLine >= 0) {
        // The eol stays untouched, so the line keeps the break style it had.
        lines[static_cast<std::size_t>(f.keyLine)].text = entry;
    } else if (f.sectionLine >= 0) {
        auto at = lines.begin() + f.lastLine + 1;
        Line& before = lines[static_cast<std::size_t>(f.lastLine)];
        // Without a break here, "x=1" at the end of the file and a new "y=2" would run together as
        // "x=1y=2". It is set before the insert, which can move the lines and leave this reference
        // dangling.
        if (before.eol.empty()) before.eol = "\r\n";
        lines.insert(at, Line{entry, "\r\n"});
    } else {
        if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\r\n";
        lines.push_back({"[" + gSection + "]", "\r\n"});
        lines.push_back({entry, "\r\n"});
    }
    std::string out;
    for (const Line& l : lines) out += l.text + l.eol;
    makeFolders(folderOf(path_));
    return writeFileAtomically(path_, reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
}

}  // namespace tphcq
