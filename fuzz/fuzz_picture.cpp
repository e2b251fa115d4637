// The picture reader on arbitrary bytes: the header probe, the decoder and
// the editor's own BMP reader must neither crash nor let a picture through
// that the probe did not announce or that breaks the size limits. A picture
// that decodes is written again by the editor's PNG writer and must come
// back unchanged.
#include "imaging/image_library.h"
#include "imaging/png_writer.h"

#include <opencv2/core/utility.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One thread: the writer's parts are the same either way, and libFuzzer
    // measures coverage more cleanly without a pool.
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    const auto header = probePicture(data, size);
    const cv::Mat img = decodeImage(data, size);
    if (!img.empty()) {
        check(header.has_value());
        check(img.cols == header->width && img.rows == header->height);
        check(pictureSizeAllowed(img.cols, img.rows));
        check(img.depth() == CV_8U && img.channels() >= 1 && img.channels() <= 4);
        if (img.total() <= 256 * 256) {
            const cv::Mat again = decodeImage(encodePng(img));
            const cv::Mat expected = img.channels() == 2 ? toBgra(img) : img;
            check(again.size() == expected.size() && again.type() == expected.type());
            check(cv::norm(again, expected, cv::NORM_INF) == 0);
        }
    }
    const cv::Mat bmp = bmpToMat(data, size);
    if (!bmp.empty()) check(header && header->format == PictureFormat::Bmp && pictureSizeAllowed(bmp.cols, bmp.rows));
    return 0;
}
