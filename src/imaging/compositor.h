// The frame compositor: draws one document frame into the canvas image, owns
// the images rendering starts from, and the canvas-size operations that
// remake them. One compositor serves the canvas, playback, composite save,
// export and the command line.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tphcq {

struct Editor;

// Draws the selection frame and handles of the selected element's state
// (1-based) onto the canvas image; filled in by the canvas editing code.
using SelectionDecorator = std::function<void(cv::Mat& canvasImage, const Document& doc, int stateIndex)>;

struct Compositor {
    cv::Mat canvasImage;
    cv::Mat backgroundLayer;
    cv::Mat backgroundSnapshot;
    std::atomic<bool> rendering{false};
    std::atomic<bool> refreshPending{false};
    std::mutex renderLock;
    PictureCache cache;
    SelectionDecorator drawSelectionDecorations;
    // Element pictures already reported as undecodable, by buffer identity,
    // so each failure is reported once rather than at every refresh.
    std::set<std::string> reportedFailures;
};

struct RenderOptions {
    bool outputMode = false;     // no checkerboard, no selection outline
    bool hideSelection = false;  // no selection outline
    std::optional<int> frame;    // default: the document's current frame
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

// Renders into `out` (made canvas-sized, 4 channels). backgroundLayer is the
// prepared edit-mode background; the cache may be shared with other renders.
RenderResult renderFrameInto(cv::Mat& out, const Document& doc, const cv::Mat& backgroundLayer,
                             PictureCache& cache, const RenderOptions& options,
                             const SelectionDecorator& decorate = {});

// The operations below that take an Editor and touch the compositor's images
// hold its render lock while they do, so a background refresh never races
// them; none of them may be called while the caller holds that lock.

// Renders into the editor's canvasImage; reports failures through the editor's
// Ui once per element unless `quiet`.
RenderResult renderFrame(Editor& editor, const RenderOptions& options, bool quiet = false);
// Reports a render's failures through the Ui: "加载图像错误" once per picture
// that does not load, "帧索引错误" for the selection. User-interface thread only.
void reportRenderProblems(Editor& editor, const RenderResult& result);

// Sets every pixel to the colour with alpha 255, or every byte to 0 for -1.
void fillBackground(cv::Mat& img, Colour colour);
// 8 x 8 squares, white and 0xCCCCCC, the first row starting with white.
void drawCheckerboard(cv::Mat& img);

// Render and show the current (or given) frame in edit mode; reports problems
// after releasing the lock.
void refresh(Editor& editor, std::optional<int> frame = std::nullopt);
// The same under the render lock; clears refreshPending. Worker-safe: it
// reports no message.
void refreshLocked(Editor& editor);
void showCanvas(Editor& editor);

void rebuildBackgroundLayer(Editor& editor);
// Largest canvas side the editor accepts; larger requests are clamped.
constexpr int kMaxCanvasSide = 16384;
void setCanvasSize(Editor& editor, int width, int height, bool keepImage = false);
void resizeCanvas(Editor& editor, int width, int height);
void setCanvasAtStart(Editor& editor, int width, int height);

}  // namespace tphcq
