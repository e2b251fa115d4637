/*
 * Decodes picture bytes, from memory or from a file, and attaches a user-readable reason when no
 * picture results. The file path reads first and then shares the in-memory decoding, so both give
 * the same reasons for bad data.
 */
#include "imaging/picture_problem.h"

#include "imaging/image_codecs.h"
#include "imaging/image_raster.h"
#include "platform/files.h"

namespace tphcq {

std::string pictureProblem(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) return "文件是空的";
    // The checks run from general to specific, and the size test needs the header's dimensions.
    const std::optional<PictureHeader> header = probePicture(data, size);
    if (!header) return "不是能打开的图片（只能打开 PNG、JPEG 和 BMP）";
    if (!pictureSizeAllowed(header->width, header->height))
        return "图片太大：" + std::to_string(header->width) + " x " + std::to_string(header->height) +
               "，最多 8192 x 8192 像素，每边不超过 " + std::to_string(kMaxPictureSide);
    // Reached by elimination, so it holds only for bytes whose decoding already failed; intact
    // ones would get this text too.
    return "图片不完整或已损坏";
}

std::string openPictureFailedText(const std::string& path, const std::string& reason)
{
    std::string text = "打开图像失败";
    if (path.empty() && reason.empty()) return text;
    text += "\n";
    if (!path.empty()) text += fileNameOf(path) + "：";
    return text + reason;
}

OpenedPicture decodePictureBytes(const Bytes& bytes)
{
    OpenedPicture opened;
    opened.bytes = bytes;
    opened.picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (opened.picture.empty()) opened.problem = pictureProblem(bytes.data(), bytes.size());
    return opened;
}

OpenedPicture openPictureFile(const std::string& path)
{
    FileRead file = readFileUpTo(path, kMaxPictureFileBytes);
    if (!file) {
        OpenedPicture failed;
        // A failed read passes its own error on and leaves bytes empty.
        failed.problem = file.error;
        return failed;
    }
    return decodePictureBytes(Bytes(std::move(*file.bytes)));
}

}  // namespace tphcq
