// The new animation element dialog's logic: the picture list it collects,
// the sizes and frames each picture gets, and the document change that
// turns the list into elements.
#pragma once

#include "document/document.h"
#include "platform/result.h"

#include <string>
#include <vector>

namespace tphcq {

// One row of "列表框_新建" with the picture it stands for. The texts are
// what the row shows: its running number, its delay in milliseconds and
// the file name.
struct PictureRow {
    std::string number;
    std::string delay;
    std::string fileName;
    Bytes bytes;
};

// Rows count from 0, as the list shows them.
class PictureList {
public:
    const std::vector<PictureRow>& rows() const { return rows_; }
    int size() const { return static_cast<int>(rows_.size()); }
    bool empty() const { return rows_.empty(); }

    // Appends a row numbered by its place in the list.
    void add(std::string fileName, Bytes bytes, std::string delay);
    // Swap the delay, the name and the picture with the row above (below);
    // the running numbers stay where they are. False at the ends.
    bool moveUp(int row);
    bool moveDown(int row);
    // Removes the rows and returns the row to select afterwards: the first
    // removed row's place when a row is still there, else the row before
    // it, or -1 when the list is empty.
    int removeRows(std::vector<int> rows);
    void clear() { rows_.clear(); }
    // The delay box's text into every given row.
    void setDelay(const std::vector<int>& rows, const std::string& delay);

private:
    std::vector<PictureRow> rows_;
};

// "图片设置".
enum class ScaleMode { Keep, FitCanvas, FitPictures, FixedWidth };

// The size a picture of its own size is drawn at. FitCanvas keeps the
// aspect ratio inside the canvas (fitInto); FixedWidth gives the width and the height
// that keeps the ratio (a picture without height keeps its own).
Size drawnSize(ScaleMode mode, Size own, Canvas canvas, int width);

// How many frames a picture with this delay spans: at least one.
int framesForDelay(int delayMs, double frameDurationMs);

// "组合框_透明色": "无", "左上角色", or a colour value as decimal text.
struct TransparentChoice {
    enum Kind { None, TopLeft, Value } kind = None;
    Colour colour = 0;
};
TransparentChoice transparentChoiceFromText(const std::string& text);

struct NewElementOptions {
    ScaleMode scale = ScaleMode::Keep;
    int width = 0;  // "编辑框_宽"
    Point position;
    TransparentChoice transparent;
    bool asSequence = false;  // "为动态元素"
    bool trimFrames = false;  // "调整帧数"
    int sequenceDelayMs = 0;  // the delay box's number
};

// A picture ready to be placed: processed, and written out in disk mode.
struct PreparedPicture {
    ImageSource source;
    Size own;
    Size drawn;
    int delayMs = 0;
};

struct PreparedPictures {
    std::vector<PreparedPicture> pictures;
    // "适应图片": the largest width and height over all pictures.
    Size largest;
};

// Decodes each row's picture for its size, keys out the transparent colour
// (the result is PNG), and in disk mode writes each picture to a free name
// "tp<k><extension>" in the folder. Fails, having written nothing it
// keeps, on the first picture that does not decode or cannot be written.
Result preparePictures(const PictureList& list, const NewElementOptions& options, Canvas canvas,
                       ImageStorage storage, const std::string& tempImageFolder, PreparedPictures& out);

// The document change of "确定": one element per picture on consecutive
// frames from firstFrame, or one sequence element there; then the canvas
// and the frame count as the options ask. Returns the index of the last
// element made.
int applyNewElements(Document& doc, const PreparedPictures& prepared, const NewElementOptions& options,
                     int firstFrame, ImageStorage storage, bool showToLastFrame);

}  // namespace tphcq
