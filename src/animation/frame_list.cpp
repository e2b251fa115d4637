#include "animation/frame_list.h"

#include <algorithm>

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
    if (n < 1) return;
    if (n > static_cast<int>(selectedCells.size())) selectedCells.resize(static_cast<std::size_t>(n), 0);
    selectedCells[static_cast<std::size_t>(n - 1)] = selected ? 1 : 0;
}

void resetStrip(TimelineStrip& strip, int frameCount)
{
    strip.cellWidth = 10;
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
    if (strip.cellsMade >= 1) strip.totalWidth = std::max(strip.totalWidth, strip.cellRect(strip.cellsMade).right);
}

void scrollStrip(TimelineStrip& strip, int offset) { strip.scrollOffset = std::min(offset, 0); }

}  // namespace tphcq
