// A picture element's image for one frame: decoding through the cache,
// the sequence timing, and the adjustments of the frame's state.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"

#include <opencv2/core.hpp>

#include <string>

namespace tphcq {

// The filter of both picture commands.
extern const char* const kPictureFilter;

// The cache key of the stored picture in slot pictureIndex (1-based): file
// bytes by buffer, a temporary file by path, time and size. Names a missing
// file or an empty slot too, so failures can be told apart.
std::string pictureSourceKey(const Element& e, int pictureIndex);

// The slot's picture as B, G, R, A, decoded at most once per buffer (or per
// version of a temporary file) and kept in the cache; empty when it cannot
// be loaded. Safe to call from several threads on one cache.
cv::Mat loadPicture(const Element& e, int pictureIndex, PictureCache& cache);

// The picture index preparePicture shows for document frame F.
int pictureIndexForFrame(const Element& e, int frame, double frameDurationMs);

// The 1-based picture index of a sequence element for state f, clamped to the
// element's pictures.
int sequencePictureIndex(const Element& e, int stateIndex, double frameDurationMs);

// The element's picture for frame F with the frame's adjustments applied;
// returns the state index used, 0 when the picture could not be loaded. The
// result may be shared with the cache: do not write to it.
int preparePicture(const Element& e, int frame, double frameDurationMs, PictureCache& cache, cv::Mat& out);

struct PreparedPicture {
    int stateIndex = 0;  // 0: the picture could not be loaded
    cv::Mat image;       // shared with the cache; empty when nothing shows
    Point at;            // where its top-left goes on the canvas
};
// Like preparePicture, for drawing on a canvas of the given size: a picture
// scaled far beyond the canvas is resized only where it shows, so its cost
// follows the visible part rather than the state's size.
PreparedPicture preparePictureOnCanvas(const Element& e, int frame, double frameDurationMs, PictureCache& cache,
                                       Canvas canvas);

}  // namespace tphcq
