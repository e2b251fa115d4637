// The animation's frame list: one cell per frame of the timeline strip. The
// used cells always form a prefix; their number is the frame count.
#pragma once

#include <vector>

namespace tphcq {

struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FrameCell {
    CellRect rect;
    bool used = false;
    bool selected = false;
    bool transparent = false;
    int redrawMethod = 0;
};

struct FrameSelection {
    int selectionStart = 0;
    int selectionEnd = 0;
    int previousSelectionStart = 0;
};

struct FrameList {
    std::vector<FrameCell> frameCells;  // 1-based through cell()
    int cellWidth = 10;
    int stripHeight = 20;
    int scrollOffset = 0;
    int totalWidth = 10;
    FrameSelection selection;

    int cellCount() const { return static_cast<int>(frameCells.size()); }
    FrameCell& cell(int n) { return frameCells.at(static_cast<std::size_t>(n - 1)); }
    const FrameCell& cell(int n) const { return frameCells.at(static_cast<std::size_t>(n - 1)); }
};

// Number of consecutive used cells from cell 1.
int frameCount(const FrameList& list);

// Marks the first unused cell used, or appends a cell; returns its number.
// Does not redraw anything.
int appendFrame(FrameList& list, bool transparent, int redrawMethod);

// Empties the list and appends defaultFrames frames (at least one, so that
// frame 1 always exists), selecting cell 1. The caller sets the document's
// current frame to 1.
void resetFrames(FrameList& list, int defaultFrames);

}  // namespace tphcq
