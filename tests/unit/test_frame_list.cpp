#include "animation/frame_list.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

TEST(FrameList, CountStopsAtFirstUnusedCell)
{
    FrameList list;
    EXPECT_EQ(frameCount(list), 0);
    resetFrames(list, 3);
    EXPECT_EQ(frameCount(list), 3);
    list.cell(2).used = false;
    EXPECT_EQ(frameCount(list), 1);
    // The first unused cell is reused before a new one is appended.
    EXPECT_EQ(appendFrame(list, true, 2), 2);
    EXPECT_FALSE(list.cell(2).transparent);
    EXPECT_EQ(list.cellCount(), 3);
    EXPECT_EQ(appendFrame(list, true, 2), 4);
    EXPECT_TRUE(list.cell(4).transparent);
    EXPECT_EQ(list.cell(4).redrawMethod, 2);
}

TEST(FrameList, CellGeometryOverlapsByOneColumn)
{
    FrameList list;
    list.stripHeight = 20;
    resetFrames(list, 3);
    EXPECT_EQ(list.cell(1).rect.left, 0);
    EXPECT_EQ(list.cell(1).rect.right, 10);
    EXPECT_EQ(list.cell(2).rect.left, 9);
    EXPECT_EQ(list.cell(3).rect.left, 18);
    EXPECT_EQ(list.cell(3).rect.right, 28);
    EXPECT_EQ(list.cell(3).rect.bottom, 19);
    EXPECT_EQ(list.totalWidth, 28);
}

TEST(FrameList, ResetKeepsAtLeastOneFrameSelected)
{
    for (int requested : {5, 1, 0, -3}) {
        FrameList list;
        resetFrames(list, 7);
        list.cell(7).selected = true;
        resetFrames(list, requested);
        EXPECT_EQ(frameCount(list), std::max(1, requested));
        EXPECT_TRUE(list.cell(1).selected);
        EXPECT_EQ(list.totalWidth, list.cell(list.cellCount()).rect.right);
        for (int n = 2; n <= list.cellCount(); ++n) EXPECT_FALSE(list.cell(n).selected);
    }
}

}  // namespace
}  // namespace tphcq
