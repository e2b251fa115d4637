/*
 * Picks an encoder by the path's extension and returns the file's bytes; writing them is left to
 * the caller.
 */
#include "imaging/composite_save.h"

#include "imaging/image_library.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>

namespace tphcq {

namespace {

std::string lowerAscii(std::string text)
{
    // Taken as unsigned char because tolower is undefined for negative values, which bytes of
    // non-ASCII names can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Must accept the same extensions as encodeComposite, which returns no bytes for others; "JPG"
// passes, "jpeg" does not.
bool isCompositeFormat(const std::string& path)
{
    const std::string extension = lowerAscii(extensionOf(path));
    return extension == "png" || extension == "jpg" || extension == "bmp";
}

std::vector<std::uint8_t> encodeComposite(const cv::Mat& picture, const std::string& path)
{
    const std::string extension = lowerAscii(extensionOf(path));
    if (extension == "png") return encodeImage(picture, "png", kPngCompression, 9);
    if (extension == "jpg") return encodeImage(picture, "jpg", kJpegQuality, 100);
    if (extension == "bmp") return matToBmp(picture);
    return {};
}

}  // namespace tphcq
