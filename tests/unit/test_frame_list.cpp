/*
 * Checks the timeline strip on its own, without an editor: where cells lie, which frame a mouse
 * position means, and how a press, moves and a release become a selected range. TimelineStrip
 * carries the state between the calls, including the scroll offset and the selection, so a test
 * resets it first and then sends the mouse calls in the order a user would cause them. A drag
 * extends the range from the pressed cell, and the release puts its two ends in order and reports
 * whether the frame has to be shown anew.
 */
#include "animation/frame_list.h"
#include "document/document.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

TEST(FrameList, FramesAppendAtTheEndWithTheirAttributes)
{
    Document doc;
    EXPECT_EQ(doc.frameCount(), 1);  // there is always frame 1
    // The result is the number of the new frame, counted from 1, so frame 2 is found at
    // `frames[1]`.
    EXPECT_EQ(doc.appendFrame({true, 2}), 2);
    EXPECT_EQ(doc.appendFrame(), 3);
    EXPECT_EQ(doc.frameCount(), 3);
    EXPECT_TRUE(doc.frames[1].transparent);
    EXPECT_EQ(doc.frames[1].redrawMethod, 2);
    EXPECT_FALSE(doc.frames[2].transparent);
}

TEST(FrameList, CellGeometryOverlapsByOneColumn)
{
    TimelineStrip strip;
    strip.stripHeight = 20;
    resetStrip(strip, 3);
    // Cell n starts at (n - 1) * 9 and its right side is 10 further on: cell 3 runs from 18 to 28.
    // The step of 9 against a width of 10 makes neighbours share a column.
    EXPECT_EQ(strip.cellRect(1).left, 0);
    EXPECT_EQ(strip.cellRect(1).right, 10);
    EXPECT_EQ(strip.cellRect(2).left, 9);
    EXPECT_EQ(strip.cellRect(3).left, 18);
    EXPECT_EQ(strip.cellRect(3).right, 28);
    EXPECT_EQ(strip.cellRect(3).bottom, 19);
    EXPECT_EQ(strip.totalWidth, 28);
    // Cells left by deleted frames stay made, and the width never shrinks.
    stripFramesChanged(strip, 5);
    stripFramesChanged(strip, 2);
    EXPECT_EQ(strip.cellsMade, 5);
    EXPECT_EQ(strip.totalWidth, strip.cellRect(5).right);
}

TEST(FrameList, ResetSelectsCellOneOnly)
{
    // Both resets leave fewer cells than the 7 made before, so the selected cell 7 lies outside
    // the new count and must still be cleared.
    for (int frames : {5, 1}) {
        TimelineStrip strip;
        resetStrip(strip, 7);
        strip.setCellSelected(7, true);
        strip.scrollOffset = -30;
        resetStrip(strip, frames);
        EXPECT_EQ(strip.cellsMade, frames);
        EXPECT_EQ(strip.scrollOffset, 0);
        EXPECT_TRUE(strip.cellSelected(1));
        EXPECT_EQ(strip.totalWidth, strip.cellRect(frames).right);
        for (int n = 2; n <= 7; ++n) EXPECT_FALSE(strip.cellSelected(n));
    }
}

TEST(FrameList, HitRangesTileTheStripFromXOne)
{
    TimelineStrip strip;
    resetStrip(strip, 3);
    struct Case {
        int x, y, offset, cell;
    };
    // Cell n answers to x from (n - 1) * 9 + 1 to n * 9, so cell 3 takes 19 to 27, and 0 and 28
    // miss. Valid y values are 0 to 19. The scroll offset is subtracted first: x = 1 at offset -9
    // counts as 10, which is cell 2.
    for (const Case& c : {Case{0, 5, 0, 0}, Case{1, 5, 0, 1}, Case{9, 5, 0, 1}, Case{10, 5, 0, 2},
                          Case{18, 0, 0, 2}, Case{19, 19, 0, 3}, Case{27, 5, 0, 3}, Case{28, 5, 0, 0},
                          Case{5, 20, 0, 0}, Case{5, -1, 0, 0},
                          // Scrolled 9 to the left: the strip starts with cell 2.
                          Case{1, 5, -9, 2}, Case{0, 5, -9, 1}, Case{-5, 5, 0, 0}}) {
        strip.scrollOffset = c.offset;
        EXPECT_EQ(cellAt(strip, 3, c.x, c.y), c.cell) << "x " << c.x << " y " << c.y << " offset " << c.offset;
    }
}

TEST(FrameList, PressSelectsTheCellAndAMissKeepsNothingSelected)
{
    TimelineStrip strip;
    resetStrip(strip, 5);
    EXPECT_EQ(pressStrip(strip, 5, 14, 5), 2);
    EXPECT_EQ(selectedFrames(strip, 5), std::vector<int>{2});
    EXPECT_EQ(strip.selection.selectionStart, 2);
    EXPECT_EQ(strip.selection.selectionEnd, 2);
    EXPECT_EQ(strip.selection.previousSelectionStart, 0);
    EXPECT_TRUE(strip.selection.buttonDown);
    releaseStrip(strip);
    // Beyond the last frame: nothing selected, nothing painted.
    EXPECT_EQ(pressStrip(strip, 5, 200, 5), 0);
    EXPECT_TRUE(selectedFrames(strip, 5).empty());
    EXPECT_EQ(strip.selection.selectionStart, 0);
    // The start went from 2 to 0, but a press that hit no cell gives nothing to show, so the
    // release still returns false.
    EXPECT_FALSE(releaseStrip(strip));
}

TEST(FrameList, ReleaseShowsTheFrameOnlyWhenTheSelectionStartMoved)
{
    TimelineStrip strip;
    resetStrip(strip, 8);
    pressStrip(strip, 8, 40, 5);  // cell 5
    EXPECT_TRUE(releaseStrip(strip));
    pressStrip(strip, 8, 40, 5);
    EXPECT_FALSE(releaseStrip(strip));
    pressStrip(strip, 8, 49, 5);  // cell 6
    EXPECT_TRUE(releaseStrip(strip));
}

TEST(FrameList, DraggingRightSelectsTheCellsPassed)
{
    TimelineStrip strip;
    resetStrip(strip, 10);
    pressStrip(strip, 10, 14, 5);
    // The end follows the distance dragged and not the cell under the pointer: x = 28 is already
    // in cell 4, but the drag is 28 - 14 = 14, which reaches cell 3. The label names the end of
    // the range, so it says 3 as well. Moving on to x = 30 makes the drag 16 and adds cell 4.
    const std::optional<StripMove> move = moveOnStrip(strip, 10, 28, 5);
    ASSERT_TRUE(move);
    // Cell 4 would need a drag of 16.
    EXPECT_EQ(selectedFrames(strip, 10), (std::vector<int>{2, 3}));
    EXPECT_EQ(strip.selection.selectionEnd, 3);
    EXPECT_EQ(move->labelCell, 3);
    // The status bar names the range painted.
    EXPECT_EQ(selectedFramesText(strip, 10), "选中帧：2-3");
    const std::optional<StripMove> further = moveOnStrip(strip, 10, 30, 5);
    EXPECT_EQ(selectedFrames(strip, 10), (std::vector<int>{2, 3, 4}));
    ASSERT_TRUE(further);
    EXPECT_EQ(selectedFramesText(strip, 10), "选中帧：2-4");
    releaseStrip(strip);
    EXPECT_EQ(strip.selection.selectionStart, 2);
    EXPECT_EQ(strip.selection.selectionEnd, 4);
}

TEST(FrameList, DraggingLeftEndsWithTheSelectionInOrder)
{
    TimelineStrip strip;
    resetStrip(strip, 10);
    pressStrip(strip, 10, 50, 5);  // cell 6
    // The end moves one cell per step towards the pointer.
    for (int x = 45; x >= 20; x -= 5) moveOnStrip(strip, 10, x, 5);
    EXPECT_EQ(strip.selection.selectionEnd, 3);
    EXPECT_EQ(selectedFrames(strip, 10), (std::vector<int>{3, 4, 5, 6}));
    // During a drag to the left the end, 3, is below the pressed cell, 6. The release orders them,
    // so code that reads the selection afterwards can go from start to end.
    releaseStrip(strip);
    EXPECT_EQ(strip.selection.selectionStart, 3);
    EXPECT_EQ(strip.selection.selectionEnd, 6);
    // Level with the press nothing happens at all.
    EXPECT_FALSE(moveOnStrip(strip, 10, 50, 5));
}

TEST(FrameList, ScrolledDragSelectsTheCellsUnderThePointer)
{
    TimelineStrip strip;
    resetStrip(strip, 100);
    // 450 / 9 = 50 cells are scrolled out on the left, so x = 5 counts as 455, inside cell 51,
    // which takes 451 to 459.
    scrollStrip(strip, -450);  // the strip starts at cell 51
    EXPECT_EQ(pressStrip(strip, 100, 5, 5), 51);
    moveOnStrip(strip, 100, 19, 5);
    EXPECT_EQ(selectedFrames(strip, 100), (std::vector<int>{51, 52}));
}

TEST(FrameList, HoverNamesTheCellAndTheLabelFlipsAtTheRightEdge)
{
    TimelineStrip strip;
    resetStrip(strip, 20);
    // No button is down, so the move names the cell under the pointer and selects nothing. Past
    // the last cell there is still a result, with 0 as its cell.
    const std::optional<StripMove> hover = moveOnStrip(strip, 20, 30, 5);
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->labelCell, 4);
    EXPECT_EQ(moveOnStrip(strip, 20, 500, 5)->labelCell, 0);
    // The label goes 10 to the right of the pointer if it fits. At x = 78 it ends at 78 + 10 + 12
    // = 100, exactly the edge, and stays on the right. At x = 80 it would end at 102, so it moves
    // to the left side, at 80 - 10 - 12 = 58.
    EXPECT_EQ(hoverLabelLeft(strip, 30, 12, 100), 40);
    EXPECT_EQ(hoverLabelLeft(strip, 80, 12, 100), 58);
    EXPECT_EQ(hoverLabelLeft(strip, 78, 12, 100), 88);
}

}  // namespace
}  // namespace tphcq
