// The self-playing animation's package on arbitrary bytes: a package that is
// read holds together (canvas within bounds, at least one frame), comes back
// the same when written again, and none of its frames decodes to more than
// its canvas nor does the player keep more decoded bytes than its budget.
#include "export/player.h"
#include "export/player_package.h"
#include "document/document.h"
#include "fuzz_check.h"

#include <opencv2/core/utility.hpp>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto package = decodePackage(bytes);
    if (!package) return 0;
    check(package->width >= 1 && package->height >= 1 && package->width <= kMaxCanvasSide &&
          package->height <= kMaxCanvasSide &&
          static_cast<long long>(package->width) * package->height <= kMaxCanvasPixels);
    check(!package->frames.empty() && package->frames.size() <= static_cast<std::size_t>(kMaxFrames));
    check(package->soundTag.empty() || package->soundTag == "MP3" || package->soundTag == "WAV");

    const auto again = decodePackage(encodePackage(*package, 0));
    check(again && again->width == package->width && again->height == package->height &&
          again->frames == package->frames && again->soundTag == package->soundTag && again->sound == package->sound);

    // A budget of two canvases: some frames are kept, the rest decoded anew.
    const std::uint64_t budget = std::uint64_t(package->width) * std::uint64_t(package->height) * 4 * 2;
    PlayerFrames frames(*package, budget);
    const int shown = static_cast<int>(std::min<std::size_t>(package->frames.size(), 4));
    for (int loop = 0; loop < 2; ++loop) {
        for (int n = 1; n <= shown; ++n) {
            const QImage image = frames.frame(n);
            check(image.isNull() || (image.width() <= package->width && image.height() <= package->height));
            check(frames.cachedBytes() <= frames.budgetBytes());
        }
    }
    return 0;
}
