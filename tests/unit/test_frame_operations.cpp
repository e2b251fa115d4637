#include "animation/frame_operations.h"

#include <gtest/gtest.h>

#include <map>

namespace tphcq {
namespace {

Element spanning(int first, int last, const std::string& name)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.name = name;
    e.firstFrame = first;
    e.lastFrame = last;
    e.frames.assign(static_cast<std::size_t>(last - first + 1), newFrameState());
    return e;
}

Document framesWith(int frames, std::initializer_list<Element> elements)
{
    Document doc;
    doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    for (const Element& e : elements) doc.appendElement(e);
    return doc;
}

// name -> "first-last" for every element left.
std::map<std::string, std::string> spans(const Document& doc)
{
    std::map<std::string, std::string> out;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        out[e.name] = std::to_string(e.firstFrame) + "-" + std::to_string(e.lastFrame);
    }
    return out;
}

TEST(FrameOperations, DeletingFramesMovesShortensOrRemovesElements)
{
    struct Case {
        int first, last;
        int framesLeft;
        std::map<std::string, std::string> spans;
    };
    // Frames 1-6, A on 2-4, B on 4-6, C on 6-8 (reaching past the end).
    const Case cases[] = {
        {3, 4, 4, {{"A", "2-4"}, {"B", "3-4"}, {"C", "4-6"}}},
        {4, 6, 3, {{"A", "2-4"}}},
        {2, 3, 4, {{"A", "2-2"}, {"B", "2-4"}, {"C", "4-6"}}},
        // Deleting every frame leaves one empty frame.
        {1, 6, 1, {}},
    };
    for (const Case& c : cases) {
        Document doc = framesWith(6, {spanning(2, 4, "A"), spanning(4, 6, "B"), spanning(6, 8, "C")});
        deleteFrameRange(doc, c.first, c.last);
        EXPECT_EQ(doc.frameCount(), c.framesLeft) << c.first << "-" << c.last;
        EXPECT_EQ(spans(doc), c.spans) << c.first << "-" << c.last;
    }
}

TEST(FrameOperations, FrameAttributesLeaveWithTheirFrames)
{
    Document doc = framesWith(5, {});
    doc.frames[4] = FrameAttributes{true, 3};
    deleteFrameRange(doc, 2, 3);
    ASSERT_EQ(doc.frameCount(), 3);
    EXPECT_EQ(doc.frames[2], (FrameAttributes{true, 3}));
    EXPECT_EQ(doc.frames[1], FrameAttributes{});
}

TEST(FrameOperations, InsertingAFrameMovesLaterElementsAndStretchesSpanningOnes)
{
    Document doc = framesWith(6, {spanning(1, 5, "A"), spanning(3, 4, "C"), spanning(1, 2, "D")});
    insertFrame(doc, 3);
    EXPECT_EQ(doc.frameCount(), 7);
    EXPECT_EQ(spans(doc), (std::map<std::string, std::string>{{"A", "1-6"}, {"C", "4-5"}, {"D", "1-2"}}));
    // States are not added: the stretched element shows its last state.
    EXPECT_EQ(doc.element(1).frames.size(), 5u);
}

TEST(FrameOperations, AppendingStopsAtTheFrameLimit)
{
    Document doc;
    EXPECT_EQ(appendFrames(doc, -3), 0);
    EXPECT_EQ(appendFrames(doc, 4), 4);
    EXPECT_EQ(doc.frameCount(), 5);
    EXPECT_EQ(appendFrames(doc, 2'000'000'000), kMaxFrames - 5);
    EXPECT_EQ(doc.frameCount(), kMaxFrames);
}

TEST(FrameOperations, GrowingCopiesTheLastStateAndShrinkingDropsStates)
{
    Element e = spanning(1, 2, "A");
    e.frames[1].position = {7, 8};
    e.frames[1].text = "b";
    e.lastFrame = 5;
    fitStatesToRange(e, 40);
    ASSERT_EQ(e.frames.size(), 5u);
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(at1(e.frames, i), e.frames[1]);
    // Copies, not links: one frame's edit stays in that frame.
    e.frames[3].text = "changed";
    EXPECT_EQ(e.frames[4].text, "b");
    e.lastFrame = 3;
    fitStatesToRange(e, 40);
    EXPECT_EQ(e.frames.size(), 3u);
    // A start after the end leaves the states alone.
    e.firstFrame = 9;
    fitStatesToRange(e, 40);
    EXPECT_EQ(e.frames.size(), 3u);
}

TEST(FrameOperations, GrowingASequenceFollowsItsPictureTiming)
{
    Element e = spanning(1, 3, "S");
    e.kind = ElementKind::Picture;
    e.isSequence = 1;
    e.pictureDelayMs = 100;
    e.sequenceDurationMs = 300;
    for (int i = 1; i <= 3; ++i) at1(e.frames, i).delayMs = i;
    e.lastFrame = 10;
    fitStatesToRange(e, 40);
    ASSERT_EQ(e.frames.size(), 10u);
    // Frame 4 (160 ms) shows picture 1, 5 (200 ms) picture 2, 8 (320 ms,
    // wrapping to 20 ms, less than a frame) the last, 9 (360 -> 60 ms)
    // picture 1 again; k = 0 counts as 1.
    const int expected[] = {0, 1, 2, 3, 1, 2, 2, 2, 3, 1, 1};
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(at1(e.frames, i).delayMs, expected[i]) << "frame " << i;
    // Timing that cannot be used (no duration) copies the last state.
    Element broken = spanning(1, 2, "T");
    broken.isSequence = 1;
    broken.frames[1].delayMs = 9;
    broken.lastFrame = 4;
    fitStatesToRange(broken, 40);
    EXPECT_EQ(broken.frames[3].delayMs, 9);
}

Element tweenable(int states, Point first, Point last)
{
    Element e = spanning(1, states, "T");
    for (FrameState& s : e.frames) {
        s.position = first;
        s.size = {20, 10};
        s.region = {first, {first.x + 19, first.y + 9}};
    }
    e.frames.back().position = last;
    return e;
}

TEST(FrameOperations, MotionTweenSpreadsTheDistanceEvenly)
{
    struct Case {
        Point from, to;
        int selectionEnd;
        std::vector<Point> between;  // states 2 .. end - 1
    };
    const Case cases[] = {
        {{0, 0}, {100, 0}, 5, {{25, 0}, {50, 0}, {75, 0}}},
        {{0, 0}, {10, 10}, 5, {{3, 3}, {5, 5}, {8, 8}}},
        {{100, 50}, {0, 50}, 5, {{75, 50}, {50, 50}, {25, 50}}},
        {{30, 40}, {30, 40}, 5, {{30, 40}, {30, 40}, {30, 40}}},
        // Beyond the element's 5 states: the end is state 5, the distance
        // still divides by the 6 frames selected.
        {{0, 0}, {100, 0}, 7, {{17, 0}, {33, 0}, {50, 0}}},
    };
    for (const Case& c : cases) {
        Element e = tweenable(5, c.from, c.to);
        EXPECT_EQ(motionTween(e, 1, c.selectionEnd), "");
        for (std::size_t k = 0; k < c.between.size(); ++k) {
            const FrameState& s = e.frames[k + 1];
            EXPECT_EQ(s.position, c.between[k]) << "state " << k + 2;
            // The region moves along, so the element is picked where it shows.
            EXPECT_EQ(s.region.pointA, c.between[k]);
            EXPECT_EQ(s.size, (Size{20, 10}));
        }
        EXPECT_EQ(e.frames.back().position, c.to);
    }
    // 500 pixels over 75 frames: no step larger than one pixel more than the
    // others, the last one included.
    Element e = tweenable(75, {0, 0}, {500, -150});
    EXPECT_EQ(motionTween(e, 1, 75), "");
    for (std::size_t i = 1; i < e.frames.size(); ++i) {
        const int stepX = e.frames[i].position.x - e.frames[i - 1].position.x;
        const int stepY = e.frames[i].position.y - e.frames[i - 1].position.y;
        EXPECT_TRUE(stepX == 6 || stepX == 7) << "state " << i + 1 << " x step " << stepX;
        EXPECT_TRUE(stepY == -2 || stepY == -3) << "state " << i + 1 << " y step " << stepY;
    }
}

TEST(FrameOperations, SizeTweenMovesTheCentreEvenlyWithTheSize)
{
    struct Case {
        const char* what;
        Point firstAt;
        Size firstSize;
        Point lastAt;
        Size lastSize;
        std::vector<Size> sizes;  // states 2 .. 4
        std::vector<Point> places;
    };
    const Case cases[] = {
        // Resized about the centre: the centre stays and half the growth
        // goes to each side.
        {"about the centre", {100, 100}, {100, 50}, {50, 100}, {200, 50},
         {{125, 50}, {150, 50}, {175, 50}}, {{87, 100}, {75, 100}, {62, 100}}},
        // Resized from the bottom-right corner: the top-left corner stays,
        // so the last frame does not jump.
        {"from a corner", {100, 100}, {100, 50}, {100, 100}, {200, 50},
         {{125, 50}, {150, 50}, {175, 50}}, {{100, 100}, {100, 100}, {100, 100}}},
        // Shrinking about the centre moves the position right and down.
        {"shrinking", {100, 100}, {100, 60}, {124, 120}, {52, 20},
         {{88, 50}, {76, 40}, {64, 30}}, {{106, 105}, {112, 110}, {118, 115}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Element e = tweenable(5, c.firstAt, c.lastAt);
        e.frames.front().size = c.firstSize;
        e.frames.back().size = c.lastSize;
        EXPECT_EQ(sizeTween(e, 1, 5), "");
        for (std::size_t k = 0; k < 3; ++k) {
            const FrameState& s = e.frames[k + 1];
            EXPECT_EQ(s.size, c.sizes[k]) << "state " << k + 2;
            EXPECT_EQ(s.position, c.places[k]) << "state " << k + 2;
            EXPECT_EQ(s.region.pointA, c.places[k]);
            EXPECT_EQ(s.region.pointB.x - s.region.pointA.x, c.sizes[k].w - 1);
        }
    }
}

TEST(FrameOperations, TweensRefuseTooFewFramesOrASelectionOutsideTheElement)
{
    struct Case {
        int first, selectionStart, selectionEnd;
    };
    for (const Case& c : {Case{1, 1, 2}, Case{1, 3, 3}, Case{3, 1, 5}, Case{1, 7, 9}}) {
        Element e = tweenable(5, {0, 0}, {100, 0});
        e.firstFrame = c.first;
        e.lastFrame = c.first + 4;
        const Element before = e;
        EXPECT_EQ(motionTween(e, c.selectionStart, c.selectionEnd), "最少选择三帧才能创建补间动画");
        EXPECT_EQ(sizeTween(e, c.selectionStart, c.selectionEnd), "最少经过三帧的图形才能创建补间动画");
        EXPECT_EQ(e, before);
    }
}

}  // namespace
}  // namespace tphcq
