// The package a self-playing animation carries: the player program's own
// bytes come first, the package is appended to them, so the file plays
// itself. Layout, from the package's first byte P:
//
//   separator   the 10 bytes \$#|@*|&$/
//   header      "W,H;" - the canvas width and height in ASCII decimal
//   sound       "MP3" or "WAV" followed by the sound file's bytes; absent
//               when the animation has no sound track
//   frames      frame 1 .. frame N, each a complete JPEG file
//   frame table N little-endian u32: the byte length of each frame
//   trailer     32 bytes: "TPHCQPLY", u64 LE P (offset of the separator from
//               the start of the file), u64 LE length of the sound block
//               (tag included, 0 for none), u32 LE N, u32 LE frame
//               duration in microseconds
//
// The trailer sits at the very end, so a player finds its package by
// reading the last 32 bytes of its own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

inline constexpr char kPackageSeparator[] = "\\$#|@*|&$/";
inline constexpr char kPackageMagic[] = "TPHCQPLY";
constexpr std::size_t kPackageTrailerSize = 32;

struct PlayerPackage {
    int width = 0;
    int height = 0;
    double frameDurationMs = 0;
    // "MP3" or "WAV"; empty for no sound.
    std::string soundTag;
    std::vector<std::uint8_t> sound;
    // JPEG files, in order.
    std::vector<std::vector<std::uint8_t>> frames;
};

// The package to append to a player whose file is playerSize bytes long.
// A sound tag other than "MP3" is written as "WAV", like soundTagFor; the
// frame duration is kept to the microsecond, at least 1 ms. Frames are
// pictures of the canvas, far below the 4 GiB a table entry holds.
std::vector<std::uint8_t> encodePackage(const PlayerPackage& package, std::uint64_t playerSize);

// The package at the end of a file's bytes; nullopt when the file carries
// none or it does not hold together (lengths past the end, a bad separator
// or header, no frames, sizes out of bounds).
std::optional<PlayerPackage> decodePackage(const std::vector<std::uint8_t>& fileBytes);

// decodePackage over the end of a file only: tail holds the file's bytes
// from tailOffset to its end, so a player need not read its own program
// into memory. A package starting before tailOffset is refused.
std::optional<PlayerPackage> decodePackageTail(const std::vector<std::uint8_t>& tail, std::uint64_t tailOffset);

// "MP3" for a file name ending in "mp3" (any case), else "WAV".
std::string soundTagFor(const std::string& soundPath);

}  // namespace tphcq
