/*
 * Reads the playback options and the package at a file's end, and supplies what playing it takes:
 * decoded frames, a sound file on disk and the timing of each frame. Loading goes from the trailer
 * back to the package start, then hands those bytes to decodePackageTail. PlayerFrames decodes out
 * of the loaded package, which has to stay in place meanwhile. FrameClock does no waiting itself:
 * its caller passes in the time, calling start first, then remainingUs and advance for each frame.
 */
#include "export/player.h"

#include "imaging/image_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tphcq {
namespace {

// A regular file opened without waiting: a FIFO given as the package would
// otherwise block the open until someone writes to it.
class ReadFile {
public:
    explicit ReadFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        // fstat looks at the descriptor already open, so the check and the later reads concern the
        // same file even if the path is replaced in between.
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        // Taken once at opening. size_ stays empty when the open or the check failed, which keeps
        // "no file" apart from a file of 0 bytes.
        if (fd_ >= 0) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~ReadFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::optional<std::uint64_t> size() const { return size_; }
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count)
    {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        // pread may give fewer bytes than asked, so the loop goes on from where it stopped. A
        // return of 0 means the file ended early, for instance because it shrank after its size
        // was taken, and counts as failure; into may then be partly filled.
        while (count > 0) {
            const ssize_t n = ::pread(fd_, into, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            into += n;
            offset += static_cast<std::uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    std::optional<std::uint64_t> size_;
};

std::uint64_t le64(const std::uint8_t* at)
{
    std::uint64_t value = 0;
    // Starts at the most significant byte, the last one: 10 27 followed by six zeros gives 0x2710,
    // or 10000.
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

// Stops at the first error, leaving what was parsed before it in place. An option given twice
// keeps its last value.
PlayerOptions parsePlayerOptions(const std::vector<std::string>& args)
{
    PlayerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            o.help = true;
        } else if (arg == "--package") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                o.error = "--package needs a file";
                return o;
            }
            o.packagePath = args[++i];
        } else if (arg == "--frames") {
            const std::string value = i + 1 < args.size() ? args[++i] : "";
            int n = 0;
            const char* end = value.data() + value.size();
            // The whole text has to be the number: "12x" stops before end, "99999999999" sets ec
            // as out of range, and "0" falls to the n < 1 test.
            const auto [ptr, ec] = std::from_chars(value.data(), end, n);
            if (value.empty() || ec != std::errc{} || ptr != end || n < 1) {
                o.error = "--frames needs a whole number of at least 1";
                return o;
            }
            o.stopAfterFrames = n;
        }
    }
    return o;
}

std::optional<PlayerPackage> loadPackage(const std::string& path)
{
    ReadFile file(path);
    if (!file.ok()) return std::nullopt;
    const auto size = file.size();
    // Without this the subtraction below would wrap around for a file shorter than a trailer.
    if (!size || *size < kPackageTrailerSize) return std::nullopt;

    std::uint8_t trailer[kPackageTrailerSize];
    if (!file.read(*size - kPackageTrailerSize, trailer, kPackageTrailerSize)) return std::nullopt;
    if (std::memcmp(trailer, kPackageMagic, sizeof(kPackageMagic) - 1) != 0) return std::nullopt;
    const std::uint64_t start = le64(trailer + 8);
    // Bounds the allocation below, as start is whatever the file claims. The order matters: *size
    // - start cannot wrap once start is known to be smaller.
    if (start >= *size || *size - start > kMaxPackageBytes) return std::nullopt;

    std::vector<std::uint8_t> tail(static_cast<std::size_t>(*size - start));
    if (!file.read(start, tail.data(), tail.size())) return std::nullopt;
    // start goes along because the trailer counts from the beginning of the file, while tail
    // begins at the package.
    return decodePackageTail(tail, start);
}

// Both vectors get one slot per frame here and are indexed by frame number from then on, so the
// package's frame list must keep its length.
PlayerFrames::PlayerFrames(const PlayerPackage& package, std::uint64_t budgetBytes)
    : package_(package),
      budgetBytes_(budgetBytes),
      cache_(package.frames.size()),
      refused_(package.frames.size(), 0)
{
}

bool PlayerFrames::refused(int n) const
{
    return n >= 1 && static_cast<std::size_t>(n) <= refused_.size() && refused_[static_cast<std::size_t>(n - 1)];
}

QImage PlayerFrames::frame(int n)
{
    if (n < 1 || static_cast<std::size_t>(n) > package_.frames.size()) return {};
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (!cache_[i].isNull()) return cache_[i];
    // A refused frame returns at once, so its message is printed once and not on every loop.
    if (refused_[i]) return {};
    const std::vector<std::uint8_t>& bytes = package_.frames[i];
    // The header says the size before anything is decoded.
    const auto header = probePicture(bytes.data(), bytes.size());
    if (!header) return {};
    if (header->width > package_.width || header->height > package_.height) {
        refused_[i] = 1;
        std::fprintf(stderr, "tphcq-player: frame %d is %d x %d, larger than the canvas %d x %d; it shows black\n", n,
                     header->width, header->height, package_.width, package_.height);
        return {};
    }
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    // The decoded picture is measured again, so the canvas limit does not rest on the header
    // alone.
    if (picture.empty() || picture.cols > package_.width || picture.rows > package_.height) return {};
    const QImage image = toQImage(picture);
    const auto size = static_cast<std::uint64_t>(image.sizeInBytes());
    // Nothing is evicted: frames that found room stay, and one that does not fit is still
    // returned, only not kept. At 1920 x 1080 a frame takes 8294400 bytes, so 256 MiB holds 32 of
    // them and the others are decoded on each loop.
    if (cachedBytes_ + size <= budgetBytes_) {
        cache_[i] = image;
        cachedBytes_ += size;
    }
    return image;
}

std::string privateTempBase()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const QFileInfo info(QString::fromLocal8Bit(runtime));
        if (info.isDir() && info.isWritable()) return info.absoluteFilePath().toStdString();
    }
    return QDir::tempPath().toStdString();
}

// Every early return destroys track, and the QTemporaryDir with it, which removes the folder and
// any half-written file. path_ is set only once the sound is completely written.
std::unique_ptr<SoundTrackFile> SoundTrackFile::create(const std::string& base, const std::string& soundTag,
                                                       const std::vector<std::uint8_t>& sound)
{
    std::unique_ptr<SoundTrackFile> track(new SoundTrackFile);
    // mkdtemp underneath: a fresh folder of mode 0700 that no one else can
    // have prepared, whatever else lives in a shared base.
    track->folder_ = std::make_unique<QTemporaryDir>(QString::fromStdString(base) + "/tphcq-player-XXXXXX");
    if (!track->folder_->isValid()) return nullptr;
    const QString name = track->folder_->filePath(soundTag == "MP3" ? "sound.mp3" : "sound.wav");
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return nullptr;
    const auto written = out.write(reinterpret_cast<const char*>(sound.data()), static_cast<qint64>(sound.size()));
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (written != static_cast<qint64>(sound.size()) || !out.flush()) return nullptr;
    track->path_ = name.toStdString();
    return track;
}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the complete
// type to delete it.
SoundTrackFile::~SoundTrackFile() = default;

// Raising both values to at least 1 keeps the frame number valid and makes the due time move
// forward on every advance.
FrameClock::FrameClock(int frameCount, std::int64_t frameUs)
    : frameCount_(std::max(frameCount, 1)), frameUs_(std::max<std::int64_t>(frameUs, 1))
{
}

void FrameClock::start(std::int64_t nowUs)
{
    frame_ = 1;
    dueUs_ = nowUs;
}

bool FrameClock::advance(std::int64_t nowUs)
{
    dueUs_ += frameUs_;
    // With frames of 40000 us, the first due at 0, an advance at 41000 keeps 40000 as the due
    // time, so the next wait is 39000 and the delay is made up. An advance at 95000 is 55000 late,
    // more than a frame, and the count restarts from 95000.
    if (nowUs - dueUs_ > frameUs_) dueUs_ = nowUs;
    const bool loops = frame_ >= frameCount_;
    frame_ = loops ? 1 : frame_ + 1;
    return loops;
}

std::int64_t FrameClock::remainingUs(std::int64_t nowUs) const
{
    // dueUs_ belongs to the frame now showing, hence the added frameUs_.
    return std::max<std::int64_t>(dueUs_ + frameUs_ - nowUs, 0);
}

}  // namespace tphcq
