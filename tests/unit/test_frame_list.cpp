#include "animation/frame_list.h"
#include "document/document.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

TEST(FrameList, FramesAppendAtTheEndWithTheirAttributes)
{
    Document doc;
    EXPECT_EQ(doc.frameCount(), 1);  // there is always frame 1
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

}  // namespace
}  // namespace tphcq
