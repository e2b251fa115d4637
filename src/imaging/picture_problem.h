// Why a picture file could not be opened, in words a user can act on: the
// message boxes name the file and this reason on the line below.
#pragma once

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

}  // namespace tphcq
