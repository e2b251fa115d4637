#include "animation/frame_list.h"

#include <algorithm>

namespace tphcq {

int frameCount(const FrameList& list)
{
    int n = 0;
    for (const FrameCell& c : list.frameCells) {
        if (!c.used) break;
        ++n;
    }
    return n;
}

int appendFrame(FrameList& list, bool transparent, int redrawMethod)
{
    for (int n = 1; n <= list.cellCount(); ++n) {
        if (!list.cell(n).used) {
            list.cell(n).used = true;
            return n;
        }
    }
    FrameCell c;
    if (list.frameCells.empty()) {
        c.rect.left = 0;
    } else {
        c.rect.left = list.frameCells.back().rect.left + list.cellWidth - 1;
    }
    c.rect.top = 0;
    c.rect.right = c.rect.left + list.cellWidth;
    c.rect.bottom = list.stripHeight - 1;
    c.used = true;
    c.transparent = transparent;
    c.redrawMethod = redrawMethod;
    list.totalWidth = std::max(list.totalWidth, c.rect.right);
    list.frameCells.push_back(c);
    return list.cellCount();
}

void resetFrames(FrameList& list, int defaultFrames)
{
    list.cellWidth = 10;
    list.totalWidth = list.cellWidth;
    list.frameCells.clear();
    list.scrollOffset = 0;
    // A configured count below 1 would leave no frame 1 to select.
    const int count = std::max(1, defaultFrames);
    for (int i = 0; i < count; ++i) appendFrame(list, false, 0);
    list.cell(1).selected = true;
}

}  // namespace tphcq
