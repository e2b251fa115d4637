#include "imaging/picture_problem.h"

#include "imaging/image_codecs.h"

namespace tphcq {

std::string pictureProblem(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) return "文件是空的";
    const std::optional<PictureHeader> header = probePicture(data, size);
    if (!header) return "不是能打开的图片（只能打开 PNG、JPEG 和 BMP）";
    if (!pictureSizeAllowed(header->width, header->height))
        return "图片太大：" + std::to_string(header->width) + " x " + std::to_string(header->height) +
               "，最多 8192 x 8192 像素，每边不超过 " + std::to_string(kMaxPictureSide);
    return "图片不完整或已损坏";
}

std::string openPictureFailedText(const std::string& path, const std::string& reason)
{
    std::string text = "打开图像失败";
    if (path.empty() && reason.empty()) return text;
    text += "\n";
    if (!path.empty()) text += path.substr(path.rfind('/') + 1) + "：";
    return text + reason;
}

}  // namespace tphcq
