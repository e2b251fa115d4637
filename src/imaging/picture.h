// Pictures in: the background picture and picture elements, and the
// preparation of a picture element's image for one frame.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"

#include <opencv2/core.hpp>

#include <string>

namespace tphcq {

struct Editor;

// The filter of both picture commands.
extern const char* const kPictureFilter;

// "打开背景": shared file dialog, then setBackgroundFromBytes.
void openBackground(Editor& editor);
// Decodes the bytes as the background picture and sizes the canvas to it;
// reports "打开图像失败" and changes nothing when they do not decode.
bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes);
// "添加图片". A file that is no picture is reported and adds nothing.
void addPicture(Editor& editor);
// Adds the picture file as a new top element; false (nothing added) when it
// does not decode.
bool addPictureFile(Editor& editor, const std::string& path);

// The cache key of the stored picture in slot pictureIndex (1-based): file
// bytes by buffer, a temporary file by path, time and size. Names a missing
// file or an empty slot too, so failures can be told apart.
std::string pictureSourceKey(const Element& e, int pictureIndex);

// The picture index preparePicture shows for document frame F.
int pictureIndexForFrame(const Element& e, int frame, double frameDurationMs);

// The 1-based picture index of a sequence element for state f, clamped to the
// element's pictures.
int sequencePictureIndex(const Element& e, int stateIndex, double frameDurationMs);

// The element's picture for frame F with the frame's adjustments applied;
// returns the state index used, 0 when the picture could not be loaded. The
// result may be shared with the cache: do not write to it.
int preparePicture(const Element& e, int frame, double frameDurationMs, PictureCache& cache, cv::Mat& out);

}  // namespace tphcq
