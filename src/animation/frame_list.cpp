/*
 * Maps strip pixels to frame cells and turns a press, a drag and a release into a frame selection.
 * The press records the pointer's x and the starting cell, moves repaint the cells measured from
 * that x, and the release puts the two ends in order. The painted cells are stored apart from
 * those ends, and the lists and texts of selected frames read only the painted cells. The frame
 * count is passed in each time, because the strip can hold more cells than there are frames.
 */
#include "animation/frame_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tphcq {

CellRect TimelineStrip::cellRect(int n) const
{
    CellRect r;
    r.left = (n - 1) * (cellWidth - 1);
    r.right = r.left + cellWidth;
    r.top = 0;
    r.bottom = stripHeight - 1;
    return r;
}

bool TimelineStrip::cellSelected(int n) const
{
    return n >= 1 && n <= static_cast<int>(selectedCells.size()) && selectedCells[static_cast<std::size_t>(n - 1)];
}

void TimelineStrip::setCellSelected(int n, bool selected)
{
    // Cells are 1-based, so 0 ("no cell") is dropped here. A cell past the vector's end grows it,
    // and the cells in between start unselected.
    if (n < 1) return;
    if (n > static_cast<int>(selectedCells.size())) selectedCells.resize(static_cast<std::size_t>(n), 0);
    selectedCells[static_cast<std::size_t>(n - 1)] = selected ? 1 : 0;
}

int cellAt(const TimelineStrip& strip, int frameCount, int x, int y)
{
    const int step = strip.cellWidth - 1;
    // A cell width of 1 gives a step of 0, which the division below cannot take.
    if (step < 1) return 0;
    const CellRect probe = strip.cellRect(1);
    if (y < probe.top || y > probe.bottom) return 0;
    // Cell n's range is offset + (n - 1) x step + 1 .. offset + (n - 1) x
    // step + cellWidth - 1: the ranges tile the strip, so the cell follows
    // from x alone.
    const long long local = static_cast<long long>(x) - strip.scrollOffset - 1;
    // Division rounds toward zero, so without this test a point just left of the strip would count
    // as cell 1. With width 10 and no scrolling, x = 9 gives cell 1 and x = 10 gives cell 2.
    if (local < 0) return 0;
    const long long n = local / step + 1;
    if (n > frameCount) return 0;
    const CellRect r = strip.cellRect(static_cast<int>(n));
    const long long sx = static_cast<long long>(x) - strip.scrollOffset;
    return sx >= r.left + 1 && sx <= r.right - 1 ? static_cast<int>(n) : 0;
}

int pressStrip(TimelineStrip& strip, int frameCount, int x, int y)
{
    const int c = cellAt(strip, frameCount, x, y);
    strip.selectedCells.clear();
    FrameSelection& sel = strip.selection;
    if (c == 0) {
        sel.selectionStart = sel.selectionEnd = 0;
    } else {
        strip.setCellSelected(c, true);
        // Kept for releaseStrip, which compares it with the new start. A press outside the used
        // cells leaves it alone and sets the start to 0.
        sel.previousSelectionStart = sel.selectionStart;
        sel.selectionStart = sel.selectionEnd = c;
    }
    sel.mouseDownX = x;
    sel.mouseDownY = y;
    sel.buttonDown = true;
    return c;
}

std::optional<StripMove> moveOnStrip(TimelineStrip& strip, int frameCount, int x, int y)
{
    StripMove result;
    FrameSelection& sel = strip.selection;
    const int dx = x - sel.mouseDownX;
    if (dx == 0) return std::nullopt;
    int c = 0;
    if (sel.buttonDown) {
        const double half = strip.cellWidth / 2.0;
        const double third = strip.cellWidth / 3.0;
        for (int n = 1; n <= frameCount; ++n) {
            // Where the cell is on screen, so a scrolled strip selects the
            // cells under the pointer.
            const int left = strip.scrollOffset + strip.cellRect(n).left;
            bool inRange = false;
            if (dx < 0) {
                // Dragging left takes the cells whose middle the pointer has reached. With width
                // 10 and no scrolling, a press at 50 dragged to 30 paints cells 4 to 6.
                inRange = std::abs(std::trunc(left + half - sel.mouseDownX)) <= -dx && left < sel.mouseDownX;
                if (inRange && n < sel.selectionEnd) c = n;
            } else {
                // Dragging right takes a cell once the pointer is about a third into it: from 50
                // to 70, cells 6 to 8 are painted.
                inRange = std::trunc(left - sel.mouseDownX + third) <= dx && left > sel.mouseDownX - strip.cellWidth;
                if (inRange) c = n;
            }
            // Written for each frame on every move, so cells the drag has backed away from lose
            // their paint.
            strip.setCellSelected(n, inRange);
        }
        if (c >= 1) sel.selectionEnd = c;
    } else {
        c = cellAt(strip, frameCount, x, y);
    }
    result.labelCell = c;
    return result;
}

bool releaseStrip(TimelineStrip& strip)
{
    FrameSelection& sel = strip.selection;
    sel.buttonDown = false;
    if (sel.selectionStart <= 0) return false;
    if (sel.selectionEnd < sel.selectionStart) std::swap(sel.selectionStart, sel.selectionEnd);
    // Compared after the swap, so a backward drag from 8 to 5 is judged by 5, its lower end.
    return sel.selectionStart != sel.previousSelectionStart;
}

int hoverLabelLeft(const TimelineStrip& strip, int x, int labelWidth, int stripWidth)
{
    // With width 10, a 20 pixel label and a 300 pixel strip, x = 270 puts the label at 280, while
    // x = 271 flips it to 241.
    if (x + strip.cellWidth + labelWidth > stripWidth) return x - strip.cellWidth - labelWidth;
    return x + strip.cellWidth;
}

std::string currentFrameText(int currentFrame, int frameCount)
{
    std::string text = "当前帧：";
    if (currentFrame >= 1 && currentFrame <= frameCount) text += std::to_string(currentFrame);
    return text;
}

std::string selectedFramesText(const TimelineStrip& strip, int frameCount)
{
    const std::vector<int> frames = selectedFrames(strip, frameCount);
    std::string text = "选中帧：";
    if (frames.empty()) return text;
    text += std::to_string(frames.front());
    if (frames.back() != frames.front()) text += "-" + std::to_string(frames.back());
    return text;
}

std::vector<int> selectedFrames(const TimelineStrip& strip, int frameCount)
{
    std::vector<int> frames;
    // Cells painted past the last frame are left out.
    const int last = std::min(frameCount, static_cast<int>(strip.selectedCells.size()));
    for (int n = 1; n <= last; ++n)
        if (strip.cellSelected(n)) frames.push_back(n);
    return frames;
}

void selectOnlyCell(TimelineStrip& strip, int n)
{
    strip.selectedCells.clear();
    strip.setCellSelected(n, true);
}

void resetStrip(TimelineStrip& strip, int frameCount)
{
    strip.cellWidth = 10;
    // Width and cell count must be set back before stripFramesChanged, which only ever raises
    // them.
    strip.totalWidth = strip.cellWidth;
    strip.scrollOffset = 0;
    strip.cellsMade = 0;
    strip.selectedCells.clear();
    strip.selection = FrameSelection{};
    stripFramesChanged(strip, frameCount);
    strip.setCellSelected(1, true);
}

void stripFramesChanged(TimelineStrip& strip, int frameCount)
{
    strip.cellsMade = std::max(strip.cellsMade, frameCount);
    // 50 cells of width 10 end at 49 x 9 + 10 = 451. Dropping to 20 frames keeps that width.
    if (strip.cellsMade >= 1) strip.totalWidth = std::max(strip.totalWidth, strip.cellRect(strip.cellsMade).right);
}

void scrollStrip(TimelineStrip& strip, int offset) { strip.scrollOffset = std::min(offset, 0); }

int offsetWithinFrames(const TimelineStrip& strip, int frameCount, int visibleWidth)
{
    if (frameCount < 1) return 0;
    // With 20 frames ending at 181 and 100 visible pixels the lowest offset is 99 - 181 = -82:
    // -300 becomes -82, -40 stays.
    const int lowest = std::min(0, visibleWidth - 1 - strip.cellRect(frameCount).right);
    return std::max(strip.scrollOffset, lowest);
}

}  // namespace tphcq
