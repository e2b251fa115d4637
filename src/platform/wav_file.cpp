/*
 * Reads and writes PCM sound as RIFF/WAVE. wavHeader() and readWav() work on bytes in memory, one
 * little-endian field at a time, so the machine's own byte order plays no part. A WavFileWriter
 * goes through open(), then append() as samples arrive, then finish(): open() writes a header with
 * a data size of 0 to hold the place, append() counts the bytes behind it in dataBytes_, and
 * finish() overwrites the header and renames the file. discard() leads back to the closed state
 * from anywhere.
 */
#include "platform/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tphcq {
namespace {

// RIFF sizes are 32-bit and count the 36 header bytes after the size field
// and the pad byte of an odd data chunk.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36 - 1;

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Low byte first: 0x44 0xAC gives 0xAC44, which is 44100.
std::uint32_t getU16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t getU32(const std::uint8_t* p) { return getU16(p) | (getU16(p + 2) << 16); }

bool isTag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

std::string systemError(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// write() may take fewer bytes than it was given, so the loop moves on by what was taken and
// retries a call that a signal interrupted. After false, errno is that of the failed write and
// part of the data may already be in the file.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Like writeAll(), but pwrite() takes its own offset and leaves the descriptor's position at the
// end of the samples.
bool writeAllAt(int fd, const std::vector<std::uint8_t>& bytes, off_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk too; a
// folder that cannot be synced still holds a complete file.
void syncFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a.wav" gives ".", "/a.wav" gives "/" and "/rec/a.wav" gives "/rec".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::vector<std::uint8_t> wavHeader(const WavFormat& format, std::uint32_t dataBytes)
{
    // Five data bytes are padded to 6, so the RIFF size is 42 while the data chunk's own size
    // field still says 5.
    const std::uint64_t padded = std::uint64_t{dataBytes} + (dataBytes & 1u);
    const std::uint64_t riffSize = std::min<std::uint64_t>(36 + padded, 0xFFFFFFFFull);
    const auto blockAlign = static_cast<std::uint32_t>(format.blockAlign());
    std::vector<std::uint8_t> out;
    out.reserve(44);
    putTag(out, "RIFF");
    putU32(out, static_cast<std::uint32_t>(riffSize));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);  // uncompressed PCM
    putU16(out, static_cast<std::uint32_t>(format.channels));
    putU32(out, static_cast<std::uint32_t>(format.sampleRate));
    // Bytes per second: 44100 Hz with two 16-bit channels is 44100 * 4 = 176400.
    putU32(out, static_cast<std::uint32_t>(format.sampleRate) * blockAlign);
    putU16(out, blockAlign);
    putU16(out, static_cast<std::uint32_t>(format.bitsPerSample));
    putTag(out, "data");
    putU32(out, dataBytes);
    return out;
}

std::optional<WavInfo> readWav(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 12 || !isTag(bytes, "RIFF") || !isTag(bytes + 8, "WAVE")) return std::nullopt;
    // The RIFF size leaves out the 8 bytes of its tag and itself: 40 means the file ends at 48.
    // Bytes after that end are ignored, and an end beyond the buffer is refused, so checks against
    // riffEnd also keep reads within size.
    const std::uint64_t riffEnd = 8 + std::uint64_t{getU32(bytes + 4)};
    if (riffEnd > size || riffEnd < 12) return std::nullopt;

    std::optional<WavFormat> format;
    std::uint64_t pos = 12;
    while (pos + 8 <= riffEnd) {
        const std::uint8_t* chunk = bytes + pos;
        const std::uint64_t chunkSize = getU32(chunk + 4);
        const std::uint64_t body = pos + 8;
        // Positions are 64-bit, so adding a 32-bit chunk size cannot wrap around and slip past
        // this check. It must come before the chunk's fields are read below.
        if (body + chunkSize > riffEnd) return std::nullopt;
        if (isTag(chunk, "fmt ")) {
            if (chunkSize < 16 || getU16(chunk + 8) != 1) return std::nullopt;
            WavFormat f;
            f.channels = static_cast<int>(getU16(chunk + 10));
            f.sampleRate = static_cast<int>(getU32(chunk + 12));
            const std::uint32_t byteRate = getU32(chunk + 16);
            const std::uint32_t blockAlign = getU16(chunk + 20);
            f.bitsPerSample = static_cast<int>(getU16(chunk + 22));
            const bool bitsOk = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 ||
                                f.bitsPerSample == 32;
            // The redundant fields must agree with the basic ones. A sample rate too large for int
            // turns negative in the cast and is refused here too.
            if (!bitsOk || f.channels < 1 || f.sampleRate < 1 ||
                blockAlign != static_cast<std::uint32_t>(f.blockAlign()) ||
                byteRate != static_cast<std::uint32_t>(f.sampleRate) * blockAlign)
                return std::nullopt;
            format = f;
        } else if (isTag(chunk, "data")) {
            // Samples are meaningless without the format that precedes them.
            if (!format) return std::nullopt;
            return WavInfo{*format, static_cast<std::size_t>(body), static_cast<std::uint32_t>(chunkSize)};
        }
        // Chunks start at even offsets: a 5-byte body is followed by one pad byte that its size
        // does not count.
        pos = body + chunkSize + (chunkSize & 1u);
    }
    return std::nullopt;
}

WavFileWriter::~WavFileWriter() { discard(); }

Result WavFileWriter::open(const std::string& targetPath, const WavFormat& format)
{
    discard();
    const auto slash = targetPath.rfind('/');
    // The slash stays on the folder, so "/rec/a.wav" leads to a temporary "/rec/.a.wav.XXXXXX".
    // Sharing the target's folder lets finish() replace the target with a plain rename.
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    if (name.empty()) return Result::failure("无法创建录音文件 " + targetPath, "the path names no file");

    // mkstemp creates the file 0600 and never reuses a name, so another user
    // of the folder can neither read the sound nor plant a file in its place.
    std::string tmpl = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Result::failure("无法创建录音文件 " + targetPath, systemError("mkstemp " + tmpl, errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    const auto header = wavHeader(format, 0);
    if (!writeAll(fd, header.data(), header.size())) {
        // Saved first, because close() and unlink() may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return Result::failure("无法创建录音文件 " + targetPath, systemError("write " + tmpl, err));
    }
    // Members are set only once the header is written, so a failed open() leaves the writer
    // closed.
    fd_ = fd;
    targetPath_ = targetPath;
    tempPath_ = tmpl;
    format_ = format;
    dataBytes_ = 0;
    failed_ = false;
    failure_.clear();
    return Result::success();
}

bool WavFileWriter::append(const void* data, std::size_t size)
{
    if (fd_ < 0 || failed_) return false;
    // Past the largest size the header can state, the rest of the sound is
    // dropped and what came before stays a valid file.
    if (dataBytes_ + size > kMaxDataBytes) return false;
    if (!writeAll(fd_, static_cast<const std::uint8_t*>(data), size)) {
        // A failed write may have left some bytes behind that dataBytes_ does not count. The flag
        // stops further appends, which would land after them, and makes finish() refuse the file.
        failed_ = true;
        failure_ = systemError("write " + tempPath_, errno);
        return false;
    }
    dataBytes_ += size;
    return true;
}

Result WavFileWriter::finish()
{
    if (fd_ < 0) return Result::failure("没有正在写入的录音文件", "no recording file is open");
    const std::string target = targetPath_;
    auto fail = [&](const std::string& detail) {
        discard();
        return Result::failure("无法保存录音文件 " + target, detail);
    };
    if (failed_) return fail(failure_);

    const auto dataBytes = static_cast<std::uint32_t>(dataBytes_);
    // The pad byte goes in before the header is rewritten and stays out of the data size that
    // wavHeader() receives.
    if (dataBytes & 1u) {
        const std::uint8_t pad = 0;
        if (!writeAll(fd_, &pad, 1)) return fail(systemError("write " + tempPath_, errno));
    }
    if (!writeAllAt(fd_, wavHeader(format_, dataBytes), 0)) return fail(systemError("write " + tempPath_, errno));
    // The contents must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(fd_) != 0) return fail(systemError("fsync " + tempPath_, errno));
    const int fd = fd_;
    // Forgotten before close(), because a descriptor must not be closed again even when close()
    // reports an error.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return Result::failure("无法保存录音文件 " + target, systemError("close", err));
    }
    if (::rename(tempPath_.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return Result::failure("无法保存录音文件 " + target, systemError("rename to " + target, err));
    }
    // The temporary name is gone after the rename; clearing it keeps a later discard() from
    // unlinking whatever might bear that name by then.
    tempPath_.clear();
    syncFolderOf(target);
    return Result::success();
}

// Can be called in any state and repeatedly: the descriptor and the temporary file are each
// released only if still held. The target itself is not touched.
void WavFileWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    dataBytes_ = 0;
    failed_ = false;
    failure_.clear();
}

}  // namespace tphcq
