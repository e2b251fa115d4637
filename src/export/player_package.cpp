/*
 * Turns an animation into the block of bytes appended to a player, and back. The block runs
 * separator, "width,height;", optional sound, frames, table of frame lengths, trailer; all binary
 * numbers are little-endian. Decoding starts from the trailer, whose size is fixed, finds the
 * table just before it and then walks forward from the package start. Encoder and decoder share
 * the constants and the field order, so a change to one side needs the same change to the other.
 */
#include "export/player_package.h"

#include "document/document.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace tphcq {
namespace {

constexpr std::size_t kSeparatorSize = sizeof(kPackageSeparator) - 1;
constexpr std::size_t kMagicSize = sizeof(kPackageMagic) - 1;
constexpr std::size_t kSoundTagSize = 3;
// "16384," is the longest side a header can hold.
constexpr std::size_t kMaxSideDigits = 5;

static_assert(kSeparatorSize == 10);
// Ties the trailer's size to the fields encodePackage writes: magic, start, sound block, frame
// count, frame duration. The decoder's fixed offsets 8, 16, 24 and 28 follow the same order.
static_assert(kMagicSize + 8 + 8 + 4 + 4 == kPackageTrailerSize);

// Writes the lowest bytes first, and only as many as asked: 0x1234 in 2 bytes becomes 34 12.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

std::uint64_t getLe(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Any tag other than "MP3" is written as "WAV", so the block always starts with one of the two
// tags the decoder accepts.
std::string canonicalTag(const std::string& tag) { return tag == "MP3" ? "MP3" : "WAV"; }

// The microseconds of a frame: the editor's shortest frame is 1 ms, and the
// trailer's field caps the longest at about 71 minutes.
std::uint32_t durationUs(double frameDurationMs)
{
    constexpr double kMin = 1000.0;
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    // Written as a negated >= because any comparison with NaN is false, which sends NaN to the
    // minimum along with short and negative durations.
    if (!(frameDurationMs * 1000.0 >= kMin)) return static_cast<std::uint32_t>(kMin);  // NaN too
    // The cap comes before llround, whose result is unspecified for values outside long long,
    // infinity included. 16.6667 ms becomes 16667 us.
    return static_cast<std::uint32_t>(std::min(std::llround(std::min(frameDurationMs * 1000.0, kMax)),
                                               static_cast<long long>(kMax)));
}

// Canonical decimal only ("680", never "0680" or "+680"), so the side can
// neither overflow nor be read two ways.
std::optional<int> readSide(const std::uint8_t* data, std::size_t& pos, std::size_t end, char terminator)
{
    const std::size_t start = pos;
    long value = 0;
    while (pos < end && data[pos] >= '0' && data[pos] <= '9') {
        // Refuses a sixth digit before it is added, so value never exceeds 99999.
        if (pos - start == kMaxSideDigits) return std::nullopt;
        value = value * 10 + (data[pos] - '0');
        ++pos;
    }
    // Refusing a leading zero also refuses "0" itself, so a side that is returned is at least 1.
    // On success pos is left just past the terminator, ready for the next field.
    if (pos == start || (data[start] == '0') || pos >= end || data[pos] != terminator) return std::nullopt;
    ++pos;
    return static_cast<int>(value);
}

}  // namespace

// playerSize must be the length of the file the result is appended to: it is stored as the package
// start, and the decoder expects the separator at exactly that offset.
std::vector<std::uint8_t> encodePackage(const PlayerPackage& package, std::uint64_t playerSize)
{
    std::vector<std::uint8_t> out;
    std::size_t framesBytes = 0;
    for (const auto& frame : package.frames) framesBytes += frame.size();
    out.reserve(kSeparatorSize + 16 + kSoundTagSize + package.sound.size() + framesBytes +
                4 * package.frames.size() + kPackageTrailerSize);

    putText(out, kPackageSeparator);
    putText(out, std::to_string(package.width) + "," + std::to_string(package.height) + ";");
    std::uint64_t soundBlock = 0;
    // An empty tag means no sound: the block length stays 0 and package.sound is not written,
    // whatever it holds.
    if (!package.soundTag.empty()) {
        putText(out, canonicalTag(package.soundTag));
        out.insert(out.end(), package.sound.begin(), package.sound.end());
        // The length counts the tag too, so 1000 bytes of sound are stored as 1003.
        soundBlock = kSoundTagSize + package.sound.size();
    }
    for (const auto& frame : package.frames) out.insert(out.end(), frame.begin(), frame.end());
    for (const auto& frame : package.frames) putLe(out, frame.size(), 4);

    putText(out, kPackageMagic);
    putLe(out, playerSize, 8);
    putLe(out, soundBlock, 8);
    putLe(out, package.frames.size(), 4);
    putLe(out, durationUs(package.frameDurationMs), 4);
    return out;
}

std::optional<PlayerPackage> decodePackage(const std::vector<std::uint8_t>& fileBytes)
{
    // The bytes begin at the start of the file, so offsets in the file and in the vector are the
    // same.
    return decodePackageTail(fileBytes, 0);
}

std::optional<PlayerPackage> decodePackageTail(const std::vector<std::uint8_t>& tail, std::uint64_t tailOffset)
{
    // Every offset below is checked against the bytes at hand before it is
    // used, and sums are taken in 64 bits of values far below 2^63, so no
    // claim of the file can reach past its end or wrap around.
    const std::uint8_t* data = tail.data();
    const std::size_t size = tail.size();
    if (size < kPackageTrailerSize) return std::nullopt;
    const std::size_t trailer = size - kPackageTrailerSize;
    if (std::memcmp(data + trailer, kPackageMagic, kMagicSize) != 0) return std::nullopt;
    const std::uint64_t start = getLe(data + trailer + 8, 8);
    const std::uint64_t soundBlock = getLe(data + trailer + 16, 8);
    const std::uint64_t frameCount = getLe(data + trailer + 24, 4);
    const std::uint64_t frameUs = getLe(data + trailer + 28, 4);

    if (frameCount < 1 || frameCount > static_cast<std::uint64_t>(kMaxFrames)) return std::nullopt;
    // The same floor durationUs applies when writing.
    if (frameUs < 1000) return std::nullopt;
    // Must come before the subtraction below, which would otherwise wrap. With 1000 bytes and a
    // 32-byte trailer, trailer is 968, and 10 frames put the table at 928.
    if (4 * frameCount > trailer) return std::nullopt;
    const std::size_t table = trailer - 4 * frameCount;
    // start counts from the beginning of the file, tailOffset says where tail begins in it. From
    // here on pos never passes table, so table - pos cannot wrap.
    if (start < tailOffset || start - tailOffset > table) return std::nullopt;
    std::size_t pos = static_cast<std::size_t>(start - tailOffset);
    if (table - pos < kSeparatorSize || std::memcmp(data + pos, kPackageSeparator, kSeparatorSize) != 0)
        return std::nullopt;
    pos += kSeparatorSize;

    PlayerPackage package;
    const auto width = readSide(data, pos, table, ',');
    if (!width) return std::nullopt;
    const auto height = readSide(data, pos, table, ';');
    if (!height) return std::nullopt;
    // Both sides can be within range while the area is not: 16384 x 16384 is 2^28 pixels, against
    // a limit of 2^25.
    if (*width > kMaxCanvasSide || *height > kMaxCanvasSide ||
        static_cast<long long>(*width) * *height > kMaxCanvasPixels)
        return std::nullopt;
    package.width = *width;
    package.height = *height;
    package.frameDurationMs = static_cast<double>(frameUs) / 1000.0;

    if (soundBlock > 0) {
        // The block has to hold at least its tag and end before the table. Exactly 3 bytes is
        // accepted and gives a tag with empty sound.
        if (soundBlock < kSoundTagSize || soundBlock > table - pos) return std::nullopt;
        const std::string tag(reinterpret_cast<const char*>(data + pos), kSoundTagSize);
        if (tag != "MP3" && tag != "WAV") return std::nullopt;
        package.soundTag = tag;
        package.sound.assign(data + pos + kSoundTagSize, data + pos + soundBlock);
        pos += static_cast<std::size_t>(soundBlock);
    }

    // The frame table must account for exactly the bytes between the sound
    // and itself; only then is anything copied.
    std::vector<std::size_t> lengths(static_cast<std::size_t>(frameCount));
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        lengths[i] = static_cast<std::size_t>(getLe(data + table + 4 * i, 4));
        // An empty frame is refused here, so each entry in package.frames has bytes to decode.
        if (lengths[i] == 0) return std::nullopt;
        total += lengths[i];
    }
    // Equality, not just a fit: a surplus byte is refused like a shortfall. This is also what lets
    // the copy loop below go without checks, since its last step ends exactly at table.
    if (total != table - pos) return std::nullopt;
    package.frames.reserve(lengths.size());
    for (const std::size_t length : lengths) {
        package.frames.emplace_back(data + pos, data + pos + length);
        pos += length;
    }
    return package;
}

std::string soundTagFor(const std::string& soundPath)
{
    // Keeps size() - 3 from wrapping for a shorter path.
    if (soundPath.size() < 3) return "WAV";
    std::string tail = soundPath.substr(soundPath.size() - 3);
    // Taking unsigned char matters for paths in UTF-8: tolower is undefined for the negative
    // values a plain char can have.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == "mp3" ? "MP3" : "WAV";
}

}  // namespace tphcq
