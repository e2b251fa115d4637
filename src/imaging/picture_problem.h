// Picture files as the commands that add them open them, and why one could
// not be opened, in words a user can act on: the message boxes name the file
// and the reason on the line below.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tphcq {

// The reason bytes that did not decode were refused: empty, not a picture
// the editor opens, larger than the size limits (with the limit), or cut
// short / damaged.
std::string pictureProblem(const std::uint8_t* data, std::size_t size);

// "打开图像失败" with the file's name and the reason on the next line; the
// name is left out when there is none (a picture from the clipboard or a
// draft's background).
std::string openPictureFailedText(const std::string& path, const std::string& reason);

// A picture file's bytes and their picture as B, G, R, A; the picture is
// empty when the file could not be read or decoded, and problem says why.
struct OpenedPicture {
    Bytes bytes;
    cv::Mat picture;
    std::string problem;
    bool ok() const { return !picture.empty(); }
};
// The bytes decoded, with the reason when they do not.
OpenedPicture decodePictureBytes(const Bytes& bytes);
// The file read (within the picture size limit) and decoded.
OpenedPicture openPictureFile(const std::string& path);

}  // namespace tphcq
