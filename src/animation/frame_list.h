// The timeline strip's own state: cell geometry, scrolling and the frame
// selection. The frames themselves (how many, and their attributes) belong
// to the document; this is how the strip shows them.
#pragma once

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

// Back to the start: cell width 10, no scrolling, the given number of cells
// with cell 1 selected.
void resetStrip(TimelineStrip& strip, int frameCount);
// The document now has frameCount frames: cells are made up to it.
void stripFramesChanged(TimelineStrip& strip, int frameCount);
// The scroll bar moved: the cells shift left by -offset pixels (offset <= 0).
void scrollStrip(TimelineStrip& strip, int offset);

}  // namespace tphcq
