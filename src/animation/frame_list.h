// The timeline strip's own state: cell geometry, scrolling and the frame
// selection. The frames themselves (how many, and their attributes) belong
// to the document; this is how the strip shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FrameSelection {
    int selectionStart = 0;
    int selectionEnd = 0;
    int previousSelectionStart = 0;
    // Where the left button went down on the strip, and whether it is held.
    int mouseDownX = 0;
    int mouseDownY = 0;
    bool buttonDown = false;
};

struct TimelineStrip {
    int cellWidth = 10;
    int stripHeight = 20;
    int scrollOffset = 0;
    int totalWidth = 10;
    // Cells made since the last reset; those beyond the frame count (left by
    // deleted frames) show as empty cells.
    int cellsMade = 0;
    // Cells painted as selected (black), 1-based through cellSelected.
    std::vector<char> selectedCells;
    FrameSelection selection;

    // Neighbouring cells share one pixel column: cell n starts at
    // (n - 1) x (cellWidth - 1), before scrolling.
    CellRect cellRect(int n) const;
    bool cellSelected(int n) const;
    void setCellSelected(int n, bool selected);
};

// The used cell (1..frameCount) whose hit range holds the strip point, 0 for
// none. Ranges leave out each cell's left border column, so a point on the
// column two cells share belongs to the left one.
int cellAt(const TimelineStrip& strip, int frameCount, int x, int y);

// A left press: the used cell under the point becomes the selection, the
// current frame and the only painted one; elsewhere the selection is
// cleared. Returns the cell, 0 for none.
int pressStrip(TimelineStrip& strip, int frameCount, int x, int y);

struct StripMove {
    // The cell the hover label names, 0 to hide it.
    int labelCell = 0;
};
// The pointer moved over the strip: with the button held the painted range
// follows the drag and the selection's end moves with it, otherwise the
// label names the cell under the pointer. Nothing happens (nullopt) when
// the pointer is level with where the button last went down.
std::optional<StripMove> moveOnStrip(TimelineStrip& strip, int frameCount, int x, int y);

// The left button came up: the selection runs forward. True when it starts
// on another frame than before the press, so the canvas must show it.
bool releaseStrip(TimelineStrip& strip);

// Where the hover label goes: right of the pointer, or left of it when it
// would pass the strip's right edge.
int hoverLabelLeft(const TimelineStrip& strip, int x, int labelWidth, int stripWidth);

// The status bar's frame parts as they stand: "当前帧：" with the current
// frame (bare without one), and "选中帧：" with the selected frame or range
// ("选中帧：7-9"; bare when no frame is selected).
std::string currentFrameText(int currentFrame, int frameCount);
std::string selectedFramesText(const TimelineStrip& strip, int frameCount);

// The selected cells, 1..frameCount, in order.
std::vector<int> selectedFrames(const TimelineStrip& strip, int frameCount);
// Only cell n is painted.
void selectOnlyCell(TimelineStrip& strip, int n);

// Back to the start: cell width 10, no scrolling, the given number of cells
// with cell 1 selected.
void resetStrip(TimelineStrip& strip, int frameCount);
// The document now has frameCount frames: cells are made up to it.
void stripFramesChanged(TimelineStrip& strip, int frameCount);
// The scroll bar moved: the cells shift left by -offset pixels (offset <= 0).
void scrollStrip(TimelineStrip& strip, int offset);

// The scroll offset that keeps the strip within the frames: when frames were
// taken away (an undo of many added ones) the strip may show only cells past
// the last frame; it then moves back so the last frame ends at its right
// edge. Otherwise the offset stays as it is.
int offsetWithinFrames(const TimelineStrip& strip, int frameCount, int visibleWidth);

}  // namespace tphcq
