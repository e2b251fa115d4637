// The frame compositor: draws one frame of a document. It reads a const
// document and writes only the image it is given, so the canvas, playback,
// composite save, export, autosave and the command line can all call it, on
// any thread, on a published snapshot.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tphcq {

// Draws the selection frame and handles of the selected element's state
// (1-based) onto the canvas image; filled in by the canvas editing code.
using SelectionDecorator =
    std::function<void(cv::Mat& canvasImage, const Document& doc, int elementIndex, int stateIndex)>;

struct RenderOptions {
    int frame = 1;
    bool outputMode = false;  // no checkerboard, no selection outline
    int selectedIndex = 0;    // element whose selection outline is drawn; 0 none
    // Edit mode only: the previous frame's elements at 30 % and the next
    // frame's at 15 % under this frame's, so motion can be judged while
    // drawing.
    bool onionSkin = false;
};

struct RenderResult {
    // 1-based indices of picture elements that could not be loaded; they
    // were skipped and everything else was drawn.
    std::vector<int> failedElements;
    // Their pictures, by the cache's source key (one per failed element).
    std::vector<std::string> failedPictures;
    // The selected element has no state at or before the frame.
    bool selectionFrameError = false;
};

// Renders into `out` (made canvas-sized, 4 channels). backgroundLayer, when
// canvas-sized, is the prepared edit-mode background (makeBackgroundLayer);
// otherwise the background is painted. The cache may be shared with renders
// on other threads.
RenderResult renderFrameInto(cv::Mat& out, const Document& doc, const RenderOptions& options,
                             const cv::Mat& backgroundLayer, PictureCache& cache,
                             const SelectionDecorator& decorate = {});

// Opacities of the neighbouring frames under onion skin, in 1/256.
constexpr int kOnionPreviousWeight = 77;  // 30 %
constexpr int kOnionNextWeight = 38;      // 15 %

// The edit-mode background of the document's canvas: colour, or the
// checkerboard when there is none, then the background picture.
cv::Mat makeBackgroundLayer(const Document& doc);

// Sets every pixel to the colour with alpha 255, or every byte to 0 for -1.
void fillBackground(cv::Mat& img, Colour colour);
// 8 x 8 squares, white and 0xCCCCCC, the first row starting with white.
void drawCheckerboard(cv::Mat& img);

}  // namespace tphcq
