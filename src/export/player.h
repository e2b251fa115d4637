// The self-playing animation player apart from its window: its options, the
// package read from a file, the sound track put where the sound system can
// open it by name, and the clock that says when each frame is due.
#pragma once

#include "export/player_package.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTemporaryDir;

namespace tphcq {

inline constexpr const char* kPlayerCaption = "朔岚动画播放器";
inline constexpr const char* kNoAnimationData = "没有找到动画数据";

inline constexpr const char* kPlayerUsage =
    "usage: tphcq-player [--package FILE] [--frames N] [--help]\n"
    "Plays the animation appended to this program's own file, in a loop,\n"
    "until its window is closed (Esc closes it).\n"
    "  --package FILE  play the animation appended to FILE instead\n"
    "  --frames N      exit after N frames have been shown, printing the\n"
    "                  number of each shown frame on a line of its own;\n"
    "                  errors then go to standard error only\n"
    "  --help          show this text and exit\n";

struct PlayerOptions {
    std::string packagePath;  // empty: the player's own file
    int stopAfterFrames = 0;  // 0: play until the window closes
    bool help = false;
    std::string error;  // why the arguments cannot be followed; empty when they can
};

// The arguments after the program name. Arguments the player does not know
// are left alone: Qt takes its own (-platform ...) and desktop launchers
// sometimes add some.
PlayerOptions parsePlayerOptions(const std::vector<std::string>& args);

// The animation a file carries at its end. Only the package is read, never
// the program before it; nullopt when the file cannot be read, is no
// regular file (a FIFO or a device is never waited on), carries no package
// or one that does not hold together, or one beyond kMaxPackageBytes.
std::optional<PlayerPackage> loadPackage(const std::string& path);

// The whole package is held in memory while it plays.
constexpr std::uint64_t kMaxPackageBytes = 2ull << 30;

// Decoded frames kept for the next loop, counted in decoded bytes. Beyond
// it frames are decoded as they play; the player then holds the shown frame
// and the next one besides, each at most the canvas (kMaxCanvasPixels, 2^25
// pixels of 4 bytes: 128 MiB).
constexpr std::uint64_t kPlayerFramesBudgetBytes = 256ull << 20;

// The frames of a package as pictures, decoded when first asked for and
// kept while the budget allows. A frame is never larger than the canvas:
// the export writes every frame at the canvas size, so a frame whose header
// announces more comes from a forged package and is refused before it is
// decoded (a bomb of a few small JPEG files cannot ask for gigabytes).
class PlayerFrames {
public:
    // package must outlive this object.
    explicit PlayerFrames(const PlayerPackage& package, std::uint64_t budgetBytes = kPlayerFramesBudgetBytes);

    // Frame n (1-based) as ARGB32, at most the canvas in each direction; a
    // null image for a frame that is refused or does not decode (it shows
    // black and keeps its turn).
    QImage frame(int n);
    // Bytes of the decoded frames kept; never above budgetBytes().
    std::uint64_t cachedBytes() const { return cachedBytes_; }
    std::uint64_t budgetBytes() const { return budgetBytes_; }
    // Whether frame n was found larger than the canvas.
    bool refused(int n) const;

private:
    const PlayerPackage& package_;
    std::uint64_t budgetBytes_;
    std::uint64_t cachedBytes_ = 0;
    std::vector<QImage> cache_;
    std::vector<char> refused_;
};

// Where private temporary files go: $XDG_RUNTIME_DIR (the user's own
// folder) when it exists, else the system's temporary folder.
std::string privateTempBase();

// The sound track as a file, for a sound system that only plays files:
// written into a new folder under base that only its owner may enter, the
// file itself owner-only, and both removed with the object. The name ends
// in ".mp3" or ".wav" by the tag, so the sound system guesses the format.
class SoundTrackFile {
public:
    static std::unique_ptr<SoundTrackFile> create(const std::string& base, const std::string& soundTag,
                                                  const std::vector<std::uint8_t>& sound);
    ~SoundTrackFile();
    SoundTrackFile(const SoundTrackFile&) = delete;
    SoundTrackFile& operator=(const SoundTrackFile&) = delete;

    const std::string& path() const { return path_; }

private:
    SoundTrackFile() = default;
    std::unique_ptr<QTemporaryDir> folder_;
    std::string path_;
};

// When each frame is due. A frame's time is counted from when the previous
// one was due rather than from when the timer fired, so small delays of the
// timer do not add up over a loop; a player that fell more than a whole
// frame behind (a busy machine) goes on from the present instead of racing
// through the frames it missed. Every frame is shown, in order. Times in
// microseconds on any steady clock.
class FrameClock {
public:
    FrameClock(int frameCount, std::int64_t frameUs);

    // Frame 1, due at nowUs.
    void start(std::int64_t nowUs);
    // The next frame (1 after the last); true when that starts a new loop.
    bool advance(std::int64_t nowUs);
    // 1-based.
    int frame() const { return frame_; }
    // How long until the next frame is due; 0 when it is already.
    std::int64_t remainingUs(std::int64_t nowUs) const;

private:
    int frameCount_;
    std::int64_t frameUs_;
    int frame_ = 1;
    std::int64_t dueUs_ = 0;
};

}  // namespace tphcq
