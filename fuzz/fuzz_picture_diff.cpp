// The editor's own PNG and JPEG decoders against the image library's, on
// the same bytes (both over the same libpng and libjpeg): a picture the
// direct decoders accept must come out of the image library too, with the
// same size, channels and every pixel the same. The direct decoders may
// refuse more (a JPEG cut short, chunks and scans beyond their limits).
#include "fuzz_check.h"

#include "imaging/image_library.h"
#include "imaging/png_jpeg_decoders.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    const auto header = probePicture(data, size);
    if (!header || header->format == PictureFormat::Bmp || !pictureSizeAllowed(header->width, header->height))
        return 0;
    cv::Mat direct;
    const DirectDecode r = header->format == PictureFormat::Png
                               ? decodePngDirect(data, size, header->width, header->height, direct)
                               : decodeJpegDirect(data, size, header->width, header->height, direct);
    if (r != DirectDecode::Decoded) return 0;
    check(direct.cols == header->width && direct.rows == header->height && direct.depth() == CV_8U);
    const cv::Mat buffer(1, int(size), CV_8U, const_cast<std::uint8_t*>(data));
    const cv::Mat library = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
    check(!library.empty());
    check(library.size() == direct.size() && library.type() == direct.type());
    check(cv::norm(library, direct, cv::NORM_INF) == 0);
    return 0;
}
