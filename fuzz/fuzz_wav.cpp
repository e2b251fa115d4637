// The WAV reader on arbitrary bytes: what it accepts has its samples inside
// the bytes and a format the writer would write the same way.
#include "fuzz_check.h"
#include "platform/wav_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    const auto info = readWav(data, size);
    if (!info) return 0;
    check(info->dataOffset >= 12 && info->dataOffset <= size && info->dataBytes <= size - info->dataOffset);
    const WavFormat& f = info->format;
    check(f.channels >= 1 && f.sampleRate >= 1 && f.blockAlign() >= 1);
    check(f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32);

    // The writer's header for the same samples reads back as the same.
    std::vector<std::uint8_t> copy = wavHeader(f, info->dataBytes);
    copy.insert(copy.end(), data + info->dataOffset, data + info->dataOffset + info->dataBytes);
    if (info->dataBytes & 1u) copy.push_back(0);
    const auto again = readWav(copy);
    check(again && again->format == f && again->dataBytes == info->dataBytes && again->dataOffset == 44);
    return 0;
}
