// The RIFF/WAVE format of recorded sound: PCM samples behind a header whose
// sizes are only known when the recording ends.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct WavFormat {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 16;

    int blockAlign() const { return channels * (bitsPerSample / 8); }
    bool operator==(const WavFormat&) const = default;
};

// The canonical 44-byte header of a PCM WAV whose data chunk holds dataBytes
// bytes. An odd dataBytes counts the pad byte that follows the data in the
// RIFF size.
std::vector<std::uint8_t> wavHeader(const WavFormat& format, std::uint32_t dataBytes);

struct WavInfo {
    WavFormat format;
    std::size_t dataOffset = 0;  // where the samples start in the file
    std::uint32_t dataBytes = 0;
};

// Reads a whole PCM WAV file's bytes: its format and where its samples are.
// Chunks other than "fmt " and "data" are skipped. nullopt when the bytes are
// not an uncompressed PCM WAV or the data chunk runs past their end.
std::optional<WavInfo> readWav(const std::uint8_t* bytes, std::size_t size);
inline std::optional<WavInfo> readWav(const std::vector<std::uint8_t>& bytes)
{
    return readWav(bytes.data(), bytes.size());
}

// Writes a WAV as its samples arrive. The file is made beside the target
// under a temporary name, owner-only (0600), and renamed over the target by
// finish() once the header holds the final sizes; a writer destroyed before
// that removes its file. Failures carry a Chinese reason (no prefix) and an
// English detail.
class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Throws away an unfinished file first.
    Result open(const std::string& targetPath, const WavFormat& format);
    // False when the file cannot take the bytes, after which finish() fails.
    bool append(const void* data, std::size_t size);
    Result finish();
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t dataBytes() const { return dataBytes_; }
    // The temporary file being written; empty when none is open.
    const std::string& temporaryPath() const { return tempPath_; }

private:
    int fd_ = -1;
    std::string targetPath_;
    std::string tempPath_;
    WavFormat format_;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace tphcq
