// The region overlay's rectangle without a window: drawing, grabbing,
// nudging, clearing and accepting it, and the texts the overlay shows.
#include "capture/region_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tphcq {
namespace {

// A selector on a screen of the given size with a rectangle drawn from
// `from` to `to` and released there.
RegionSelector drawn(Point from, Point to, int w = 1920, int h = 1080)
{
    // Plays the mouse events of a whole drag. The release orders the rectangle, so the drag may
    // run up or left, but the two points must differ, because a press and release in place fixes
    // nothing.
    RegionSelector s(w, h);
    s.mouseMoved(from.x, from.y);
    s.leftDown(from.x, from.y);
    s.mouseMoved((from.x + to.x) / 2, (from.y + to.y) / 2);
    s.mouseMoved(to.x, to.y);
    s.leftUp(to.x, to.y);
    return s;
}

// Checks the flags and leaves the rectangle out, because it depends on how the state was reached:
// the opening one, the cleared one, or the corner left by a plain click.
void expectInitial(const RegionSelector& s)
{
    const RegionSelection& st = s.selection();
    EXPECT_FALSE(st.hasSelection);
    EXPECT_FALSE(st.buttonHeld);
    EXPECT_FALSE(st.adjusting);
    EXPECT_FALSE(st.dragCancelled);
    EXPECT_FALSE(st.accepted);
}

TEST(RegionSelection, OpensResetAtMinusFive)
{
    RegionSelector s(800, 600);
    expectInitial(s);
    // With both corners at -5 the rectangle lies off the screen, which goes with showing no frame
    // yet.
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{-5, -5, -5, -5}));
    EXPECT_EQ(s.pointer(), RegionPointer::Overlay);
    EXPECT_FALSE(s.showsFrame());
}

TEST(RegionSelection, NormalizeSwapsOnlyReversedSides)
{
    struct Case {
        RegionRect in, out;
    };
    // The two axes are ordered independently: a reversed left and right must not also swap top and
    // bottom. Equal sides stay as they are.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{3, 2, 1, 4}, {1, 2, 3, 4}},
        {{1, 4, 3, 2}, {1, 2, 3, 4}},
        {{100, 100, 40, 30}, {40, 30, 100, 100}},
        {{5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeRect(c.in), c.out);
}

TEST(RegionSelection, HandleBoxesSitOnCornersAndTruncatedMiddles)
{
    // The rectangle is given reversed on both axes and becomes (101, 100) to (200, 151). A box
    // reaches two pixels to either side of its centre, so the top-left one runs from 99 to 103
    // across. Index 0 is the top-left corner and 7 the bottom-right.
    const auto boxes = handleBoxesFor({200, 151, 101, 100});
    EXPECT_EQ(boxes[0], (RegionRect{99, 98, 103, 102})) << "top-left of the normalized rectangle";
    EXPECT_EQ(boxes[1], (RegionRect{148, 98, 152, 102})) << "(101 + 200) / 2 = 150";
    EXPECT_EQ(boxes[3], (RegionRect{99, 123, 103, 127})) << "(100 + 151) / 2 = 125";
    EXPECT_EQ(boxes[7], (RegionRect{198, 149, 202, 153}));
    // Halves truncate toward zero, also left of the screen.
    EXPECT_EQ(handleBoxesFor({-5, -5, -2, -2})[1], (RegionRect{-5, -7, -1, -3}));
}

TEST(RegionSelection, DragUpLeftGivesTheOrderedRectangleAndItsSize)
{
    RegionSelector s(1920, 1080);
    s.leftDown(100, 100);
    s.mouseMoved(40, 30);
    EXPECT_TRUE(s.selection().buttonHeld);
    // During the drag the first corner stays at the press point and the second follows the mouse,
    // so the sides can be reversed until the release. Code that reads the rectangle before then
    // must order it, as the info lines do.
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{100, 100, 40, 30})) << "unordered while dragged";
    auto lines = infoBoxLines(s.selection().selectionRect, 40, 30);
    EXPECT_EQ(lines[1], "(40,30)");
    // Both edges belong to the rectangle, so the size is the difference plus one: 100 - 40 + 1 =
    // 61 and 100 - 30 + 1 = 71.
    EXPECT_EQ(lines[3], "(61,71)");

    const RegionReaction up = s.leftUp(40, 30);
    EXPECT_TRUE(up.redraw);
    EXPECT_EQ(up.close, RegionClose::No);
    EXPECT_TRUE(s.selection().hasSelection);
    EXPECT_FALSE(s.selection().buttonHeld);
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{40, 30, 100, 100}));
    EXPECT_EQ(infoBoxLines(s.selection().selectionRect, 40, 30)[3], "(61,71)");
    // The pointer is tested again on release, without waiting for another mouse move.
    EXPECT_EQ(s.pointer(), RegionPointer::DiagonalNwSe) << "released on the top-left handle";
}

TEST(RegionSelection, PressAndReleaseInPlaceFixesNothing)
{
    RegionSelector s(800, 600);
    s.leftDown(50, 50);
    s.leftUp(50, 50);
    expectInitial(s);
    // Still the initial state: a right click closes the overlay.
    EXPECT_EQ(s.rightUp().close, RegionClose::NotAccepted);
}

TEST(RegionSelection, AReleaseWithoutPressFixesNothing)
{
    RegionSelector s(800, 600);
    // Only a press noted by leftDown can lead to a rectangle, so this release must not take its
    // point as a corner.
    s.leftUp(300, 200);
    expectInitial(s);
    EXPECT_EQ(s.selection().selectionRect, kRegionOpenRect);
}

TEST(RegionSelection, InfoLinesDropTheBracketFromFourDigits)
{
    struct Case {
        RegionRect rect;
        int x, y;
        std::string size, cursor;
    };
    // The first number alone decides about the closing bracket: "(1000,5" lacks it although the
    // text is short, while "(5,1200)" keeps it. Sizes include both edges, so 0 to 998 is 999 wide
    // and 0 to 999 reaches four digits.
    const std::vector<Case> cases = {
        {{0, 0, 998, 9}, 999, 5, "(999,10)", "(999,5)"},
        {{0, 0, 999, 9}, 1000, 5, "(1000,10", "(1000,5"},
        {{100, 200, 1599, 299}, 1600, 299, "(1500,100", "(1600,299"},
        {{1599, 299, 100, 200}, 5, 1200, "(1500,100", "(5,1200)"},
    };
    for (const Case& c : cases) {
        // Even lines are headings and odd lines hold their values: top-left corner, size, cursor.
        const auto lines = infoBoxLines(c.rect, c.x, c.y);
        EXPECT_EQ(lines[0], "顶点位置");
        EXPECT_EQ(lines[2], "矩形大小");
        EXPECT_EQ(lines[4], "光标坐标");
        EXPECT_EQ(lines[3], c.size);
        EXPECT_EQ(lines[5], c.cursor);
    }
    EXPECT_EQ(infoBoxLines({1599, 299, 100, 200}, 5, 5)[1], "(100,200)");
}

TEST(RegionSelection, InfoBoxStaysOnTheScreen)
{
    struct Case {
        int x, y, w;
        Point origin;
    };
    // The box normally sits 8 pixels right of and below the cursor. Near the right edge it moves
    // to x - 64: at 1850 on a 1920 screen it still fits, at 1851 it goes to 1787. From y = 84 down
    // it moves to y - 80, so 83 gives 91 and 84 gives 4.
    const std::vector<Case> cases = {
        {1900, 50, 1920, {1836, 58}},
        {1850, 84, 1920, {1858, 4}},
        {1851, 83, 1920, {1787, 91}},
        {0, 0, 800, {8, 8}},
        {799, 599, 800, {735, 519}},
    };
    // No height is passed: whether the box goes above the cursor depends on y alone, whatever the
    // height of the screen.
    for (const Case& c : cases) EXPECT_EQ(infoBoxOrigin(c.x, c.y, c.w), c.origin) << c.x << "," << c.y;
    // The frame starts 3 pixels left of and above the text origin and reaches 55 to the right of
    // it and 75 below.
    EXPECT_EQ(infoBoxFrame({1836, 58}), (RegionRect{1833, 55, 1891, 133}));
}

TEST(RegionSelection, HitZonesFollowTheTableOrder)
{
    struct Case {
        int x, y, zone;
        RegionPointer pointer;
    };
    using P = RegionPointer;
    const RegionRect r{100, 100, 200, 150};
    // Handles reach two pixels around their centre and come before the edges: on the top edge x =
    // 197 is still the edge, 198 already the top-right handle. Elsewhere an edge is just its own
    // line, so (99, 120) is outside, and (103, 103) is the first point past the corner handle that
    // counts as inside. Opposite corners share a pointer.
    const std::vector<Case> cases = {
        {200, 150, kZoneBottomRight, P::DiagonalNwSe}, {202, 152, kZoneBottomRight, P::DiagonalNwSe},
        {100, 100, kZoneTopLeft, P::DiagonalNwSe},     {98, 98, kZoneTopLeft, P::DiagonalNwSe},
        {150, 100, kZoneTop, P::NorthSouth},           {120, 100, kZoneTop, P::NorthSouth},
        {197, 100, kZoneTop, P::NorthSouth},           {198, 100, kZoneTopRight, P::DiagonalNeSw},
        {100, 125, kZoneLeft, P::WestEast},            {100, 110, kZoneLeft, P::WestEast},
        {200, 125, kZoneRight, P::WestEast},           {200, 110, kZoneRight, P::WestEast},
        {100, 150, kZoneBottomLeft, P::DiagonalNeSw},  {150, 150, kZoneBottom, P::NorthSouth},
        {120, 150, kZoneBottom, P::NorthSouth},        {150, 120, kZoneInside, P::Move},
        {103, 103, kZoneInside, P::Move},              {99, 120, kZoneOutside, P::Overlay},
        {150, 153, kZoneOutside, P::Overlay},          {0, 0, kZoneOutside, P::Overlay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTestRegion(r, c.x, c.y), (RegionHit{c.zone, c.pointer})) << c.x << "," << c.y;
    // Overlapping boxes of a tiny rectangle: the bottom-right handle wins.
    EXPECT_EQ(hitTestRegion({10, 10, 12, 12}, 11, 11).zone, kZoneBottomRight);
    // An unordered rectangle is tested in its normalized form.
    EXPECT_EQ(hitTestRegion({200, 150, 100, 100}, 100, 100).zone, kZoneTopLeft);
}

TEST(RegionSelection, PointerFollowsTheMouseOnlyOverAFixedRectangle)
{
    RegionSelector s(800, 600);
    // No rectangle is fixed yet, so moving the mouse must not start any hit testing against the
    // opening one.
    s.mouseMoved(100, 100);
    EXPECT_EQ(s.pointer(), RegionPointer::Overlay);
    s = drawn({100, 100}, {200, 150});
    s.mouseMoved(150, 120);
    EXPECT_EQ(s.pointer(), RegionPointer::Move);
    // This is the bottom middle handle, at (100 + 200) / 2 = 150.
    s.mouseMoved(150, 150);
    EXPECT_EQ(s.pointer(), RegionPointer::NorthSouth);
    s.mouseMoved(10, 10);
    EXPECT_EQ(s.pointer(), RegionPointer::Overlay);
}

TEST(RegionSelection, GrabbingAZoneDragsItsSides)
{
    struct Case {
        Point grab, to;
        int zone;
        RegionRect result;
    };
    // Grabbed sides jump to the mouse, whatever the offset at the press: the top-left corner
    // grabbed at (101, 101) and taken to (90, 80) ends exactly there. Moving the inside shifts by
    // the distance instead, +10 and +15 in the first such case, and may leave the screen.
    const std::vector<Case> cases = {
        {{200, 150}, {250, 180}, kZoneBottomRight, {100, 100, 250, 180}},
        {{101, 101}, {90, 80}, kZoneTopLeft, {90, 80, 200, 150}},
        {{150, 100}, {170, 80}, kZoneTop, {100, 80, 200, 150}},
        {{199, 99}, {230, 70}, kZoneTopRight, {100, 70, 230, 150}},
        {{100, 112}, {60, 140}, kZoneLeft, {60, 100, 200, 150}},
        {{200, 125}, {300, 10}, kZoneRight, {100, 100, 300, 150}},
        {{100, 150}, {50, 170}, kZoneBottomLeft, {50, 100, 200, 170}},
        {{150, 150}, {0, 160}, kZoneBottom, {100, 100, 200, 160}},
        {{150, 120}, {160, 135}, kZoneInside, {110, 115, 210, 165}},
        {{150, 120}, {10, 5}, kZoneInside, {-40, -15, 60, 35}},
        // Past the opposite side: ordered again on release.
        {{100, 125}, {300, 125}, kZoneLeft, {200, 100, 300, 150}},
        {{150, 150}, {150, 20}, kZoneBottom, {100, 20, 200, 100}},
    };
    for (const Case& c : cases) {
        RegionSelector s = drawn({100, 100}, {200, 150});
        s.mouseMoved(c.grab.x, c.grab.y);
        s.leftDown(c.grab.x, c.grab.y);
        EXPECT_TRUE(s.selection().adjusting);
        EXPECT_EQ(s.selection().hitZone, c.zone) << c.grab.x << "," << c.grab.y;
        // The origin is the rectangle's corner, not the point grabbed; no case grabs at (100,
        // 100).
        EXPECT_EQ(s.selection().pressOrigin, (Point{100, 100}));
        // The stop halfway catches a move that adds the full distance each time. For the inside
        // case it gives +5 and +7 first, then +5 and +8, together +10 and +15.
        s.mouseMoved((c.grab.x + c.to.x) / 2, (c.grab.y + c.to.y) / 2);
        s.mouseMoved(c.to.x, c.to.y);
        s.leftUp(c.to.x, c.to.y);
        EXPECT_EQ(s.selection().selectionRect, c.result) << "zone " << c.zone;
        EXPECT_TRUE(s.selection().hasSelection);
        EXPECT_FALSE(s.selection().adjusting);
    }
}

TEST(RegionSelection, PressOutsideAFixedRectangleDoesNothing)
{
    RegionSelector s = drawn({100, 100}, {200, 150});
    s.mouseMoved(400, 400);
    // A press outside does not count as held, so the move and the release after it must not start
    // a new rectangle or change the fixed one.
    const RegionReaction down = s.leftDown(400, 400);
    EXPECT_FALSE(down.redraw);
    EXPECT_FALSE(s.selection().buttonHeld);
    s.mouseMoved(500, 500);
    s.leftUp(500, 500);
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{100, 100, 200, 150}));
    EXPECT_TRUE(s.selection().hasSelection);
    // Without a mouse move first, the press position still decides.
    s.mouseMoved(150, 120);
    s.leftDown(400, 400);
    EXPECT_FALSE(s.selection().buttonHeld);
}

TEST(RegionSelection, CancellingTheFirstDragReturnsToTheStartAndStaysOpen)
{
    // Escape and the right button take the same path while a drag is under way.
    for (bool byEscape : {false, true}) {
        RegionSelector s(800, 600);
        s.leftDown(10, 10);
        s.mouseMoved(50, 60);
        const RegionReaction cancel = byEscape ? s.keyPressed(RegionKey::Escape, false) : s.rightUp();
        EXPECT_EQ(cancel.close, RegionClose::No) << "byEscape " << byEscape;
        // The physical button is still down after a cancel. This flag marks that time, so further
        // moves change nothing, and the release clears it and restores the initial state.
        EXPECT_TRUE(s.selection().dragCancelled);
        EXPECT_EQ(s.selection().selectionRect, kRegionClearedRect);
        EXPECT_FALSE(s.showsFrame());
        s.mouseMoved(70, 80);
        EXPECT_EQ(s.selection().selectionRect, kRegionClearedRect) << "the drag is over";
        s.leftUp(70, 80);
        expectInitial(s);
        EXPECT_EQ(s.rightUp().close, RegionClose::NotAccepted) << "initial again: the next right click closes";
    }
}

TEST(RegionSelection, CancellingAnAdjustmentAlsoReturnsToTheStart)
{
    RegionSelector s = drawn({100, 100}, {200, 150});
    s.mouseMoved(200, 150);
    s.leftDown(200, 150);
    s.mouseMoved(260, 190);
    // Cancelling an adjustment does not bring back the rectangle from before the grab; it is
    // dropped altogether.
    EXPECT_EQ(s.rightUp().close, RegionClose::No);
    // The release has to come before the next press, because it ends the cancelled drag.
    s.leftUp(260, 190);
    expectInitial(s);
    // A new rectangle can be drawn at once.
    s.leftDown(5, 5);
    s.mouseMoved(20, 30);
    s.leftUp(20, 30);
    EXPECT_TRUE(s.selection().hasSelection);
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{5, 5, 20, 30}));
}

TEST(RegionSelection, RightClickClearsAFixedRectangleThenCloses)
{
    RegionSelector s = drawn({100, 100}, {200, 150});
    const RegionReaction first = s.rightUp();
    EXPECT_EQ(first.close, RegionClose::No);
    EXPECT_TRUE(first.redraw);
    expectInitial(s);
    EXPECT_EQ(s.selection().selectionRect, kRegionClearedRect);
    // The drawing drag ended on the bottom-right handle, so the pointer had its diagonal shape;
    // clearing must reset it without a mouse move.
    EXPECT_EQ(s.pointer(), RegionPointer::Overlay);
    EXPECT_EQ(s.rightUp().close, RegionClose::NotAccepted);
}

TEST(RegionSelection, EscapeTwiceCloses)
{
    RegionSelector s = drawn({100, 100}, {200, 150});
    // Escape works like the right button here: the first press gives up the rectangle, the second
    // closes without accepting.
    EXPECT_EQ(s.keyPressed(RegionKey::Escape, false).close, RegionClose::No);
    EXPECT_FALSE(s.selection().hasSelection);
    EXPECT_EQ(s.keyPressed(RegionKey::Escape, false).close, RegionClose::NotAccepted);
    EXPECT_FALSE(s.selection().accepted);
}

TEST(RegionSelection, KeysAndTheirConditions)
{
    // The last three fields are the outcome: how the overlay closes, whether a rectangle is still
    // fixed afterwards, and whether the window for typing a size is requested.
    struct Case {
        RegionKey key;
        bool modifier;
        bool withRectangle;
        RegionClose close;
        bool keepsRectangle;
        bool sizeWindow;
    };
    using K = RegionKey;
    using C = RegionClose;
    // Escape with a modifier skips the clearing step and closes at once, leaving the rectangle
    // fixed but not accepted. Delete clears but does not close, even with nothing to clear. Enter
    // needs a rectangle, while Space asks for the size window with or without one.
    const std::vector<Case> cases = {
        {K::Escape, false, true, C::No, false, false},
        {K::Escape, true, true, C::NotAccepted, true, false},
        {K::Escape, false, false, C::NotAccepted, false, false},
        {K::Delete, false, true, C::No, false, false},
        {K::Delete, false, false, C::No, false, false},
        {K::Enter, false, true, C::Accepted, true, false},
        {K::Enter, false, false, C::No, false, false},
        {K::Space, false, true, C::No, true, true},
        {K::Space, false, false, C::No, false, true},
        {K::Other, false, true, C::No, true, false},
    };
    for (const Case& c : cases) {
        RegionSelector s = c.withRectangle ? drawn({10, 20}, {60, 80}) : RegionSelector(800, 600);
        const RegionReaction r = s.keyPressed(c.key, c.modifier);
        // Several cases share a key, so the label adds the modifier and the rectangle to tell
        // which one failed.
        const auto label = ::testing::Message() << "key " << static_cast<int>(c.key) << " modifier " << c.modifier
                                                << " rectangle " << c.withRectangle;
        EXPECT_EQ(r.close, c.close) << label;
        EXPECT_EQ(r.showSizeWindow, c.sizeWindow) << label;
        EXPECT_EQ(s.selection().hasSelection, c.keepsRectangle) << label;
    }
}

TEST(RegionSelection, EnterTakesTheRectangle)
{
    RegionSelector s = drawn({10, 20}, {60, 80});
    EXPECT_EQ(s.keyPressed(RegionKey::Enter, false).close, RegionClose::Accepted);
    EXPECT_TRUE(s.selection().accepted);
    // A rectangle that lies on the screen is accepted with its corners unchanged.
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{10, 20, 60, 80}));
}

TEST(RegionSelection, ArrowsNudgeBothCornersAndRetestThePointer)
{
    struct Case {
        RegionKey key;
        RegionRect result;
    };
    // Both corners move by one pixel, so the size stays the same.
    const std::vector<Case> cases = {
        {RegionKey::Left, {99, 100, 199, 150}},
        {RegionKey::Up, {100, 99, 200, 149}},
        {RegionKey::Right, {101, 100, 201, 150}},
        {RegionKey::Down, {100, 101, 200, 151}},
    };
    for (const Case& c : cases) {
        RegionSelector s = drawn({100, 100}, {200, 150});
        EXPECT_TRUE(s.keyPressed(c.key, false).redraw);
        EXPECT_EQ(s.selection().selectionRect, c.result);
    }
    // The mouse rests just right of the bottom-right handle; three nudges
    // to the right bring the handle under it.
    RegionSelector s = drawn({100, 100}, {200, 150});
    // The handle around (200, 150) covers 198 to 202, so 205 is outside. After three nudges it
    // covers 201 to 205, and the pointer changes although the mouse has not moved.
    s.mouseMoved(205, 150);
    EXPECT_EQ(s.pointer(), RegionPointer::Overlay);
    for (int i = 0; i < 3; ++i) s.keyPressed(RegionKey::Right, false);
    EXPECT_EQ(s.pointer(), RegionPointer::DiagonalNwSe);
    // Without a rectangle the arrows do nothing.
    RegionSelector none(800, 600);
    EXPECT_FALSE(none.keyPressed(RegionKey::Left, false).redraw);
    EXPECT_EQ(none.selection().selectionRect, kRegionOpenRect);
}

TEST(RegionSelection, DoubleClickAcceptsOnlyInsideAndClampsToTheScreen)
{
    // 200 x 100 screen; the rectangle is nudged past its right and bottom.
    RegionSelector s = drawn({150, 60}, {199, 99}, 200, 100);
    // Nudging does not stop at the screen's edge: five steps take the right side from 199 to 204,
    // three take the bottom from 99 to 102.
    for (int i = 0; i < 5; ++i) s.keyPressed(RegionKey::Right, false);
    for (int i = 0; i < 3; ++i) s.keyPressed(RegionKey::Down, false);
    ASSERT_EQ(s.selection().selectionRect, (RegionRect{155, 63, 204, 102}));

    EXPECT_EQ(s.doubleClick(10, 10).close, RegionClose::No);
    EXPECT_EQ(s.doubleClick(154, 70).close, RegionClose::No) << "one pixel left of the rectangle";
    EXPECT_FALSE(s.selection().accepted);
    EXPECT_TRUE(s.selection().hasSelection);

    EXPECT_EQ(s.doubleClick(155, 63).close, RegionClose::Accepted) << "the corner counts as inside";
    EXPECT_TRUE(s.selection().accepted);
    // Accepting cuts off what overhangs, down to the last pixel of the 200 x 100 screen, (199,
    // 99). The rectangle gets smaller and is not pushed back in.
    EXPECT_EQ(s.selection().selectionRect, (RegionRect{155, 63, 199, 99}));

    // Drawn up to the left, it is ordered to (0, 0, 20, 30). The nudges make that (-4, -1, 16,
    // 29), and accepting raises the negative corner to 0.
    RegionSelector leftTop = drawn({20, 30}, {0, 0}, 200, 100);
    for (int i = 0; i < 4; ++i) leftTop.keyPressed(RegionKey::Left, false);
    leftTop.keyPressed(RegionKey::Up, false);
    EXPECT_EQ(leftTop.doubleClick(5, 5).close, RegionClose::Accepted);
    EXPECT_EQ(leftTop.selection().selectionRect, (RegionRect{0, 0, 16, 29}));
}

TEST(RegionSelection, DoubleClickWithoutAFixedRectangleDoesNothing)
{
    RegionSelector s(800, 600);
    s.leftDown(10, 10);
    s.mouseMoved(50, 50);
    // The point lies within the rectangle being dragged, but that one is not fixed until the
    // release, so it can't be accepted.
    EXPECT_EQ(s.doubleClick(20, 20).close, RegionClose::No);
    EXPECT_FALSE(s.selection().accepted);
}

TEST(RegionSelection, EnterOnARectangleNudgedOffTheScreenTakesNothing)
{
    RegionSelector s = drawn({0, 0}, {3, 3}, 200, 100);
    // Ten steps put the right side at 3 - 10 = -7, so no part is left on the screen. Enter then
    // has nothing to take: the overlay stays open and the rectangle stays fixed for further moves.
    for (int i = 0; i < 10; ++i) s.keyPressed(RegionKey::Left, false);
    ASSERT_EQ(s.selection().selectionRect, (RegionRect{-10, 0, -7, 3}));
    EXPECT_EQ(s.keyPressed(RegionKey::Enter, false).close, RegionClose::No);
    EXPECT_FALSE(s.selection().accepted);
    EXPECT_TRUE(s.selection().hasSelection);
}

TEST(RegionSelection, ManualSizeSetsRightAndBottomFromTheCorner)
{
    struct Case {
        std::string w, h;
        RegionRect result;
    };
    // The far side is the corner plus the size minus one: 10 + 300 - 1 = 309. An empty,
    // unreadable, zero or negative entry leaves its side as it was, independently of the other.
    // Large numbers stop at 1000000 and are not cut to the screen here.
    const std::vector<Case> cases = {
        {"300", "200", {10, 20, 309, 219}},
        {"300", "", {10, 20, 309, 80}},
        {"", "5", {10, 20, 60, 24}},
        {"", "", {10, 20, 60, 80}},
        {"120abc", " 7", {10, 20, 129, 26}},
        {"abc", "0", {10, 20, 60, 80}},
        {"-40", "1", {10, 20, 60, 20}},
        {"99999999999999999999", "1", {10, 20, 10 + 1000000 - 1, 20}},
    };
    for (const Case& c : cases) {
        RegionSelector s = drawn({10, 20}, {60, 80});
        // A redraw is asked for even when neither entry changes a side.
        EXPECT_TRUE(s.applyManualSize(c.w, c.h).redraw);
        EXPECT_EQ(s.selection().selectionRect, c.result) << "'" << c.w << "' x '" << c.h << "'";
        EXPECT_TRUE(s.selection().hasSelection);
    }
}

TEST(RegionSelection, ManualSizeWithoutAFixedRectangle)
{
    // Reset corners are left alone.
    RegionSelector opened(800, 600);
    opened.applyManualSize("100", "100");
    EXPECT_EQ(opened.selection().selectionRect, kRegionOpenRect);
    RegionSelector cleared = drawn({10, 20}, {60, 80});
    // The right click gives up the rectangle, which leaves the cleared corners in place of the
    // opening ones; a typed size must not bring either onto the screen.
    cleared.rightUp();
    cleared.applyManualSize("100", "100");
    EXPECT_EQ(cleared.selection().selectionRect, kRegionClearedRect);
    EXPECT_FALSE(cleared.showsFrame());

    // A click put the corner on the screen: the size is drawn from it, but
    // nothing becomes fixed, so it can not be taken.
    RegionSelector clicked(800, 600);
    clicked.leftDown(50, 60);
    clicked.leftUp(50, 60);
    clicked.applyManualSize("100", "40");
    // From the clicked corner, 50 + 100 - 1 = 149 and 60 + 40 - 1 = 99.
    EXPECT_EQ(clicked.selection().selectionRect, (RegionRect{50, 60, 149, 99}));
    EXPECT_TRUE(clicked.showsFrame());
    EXPECT_FALSE(clicked.selection().hasSelection);
    EXPECT_EQ(clicked.doubleClick(60, 70).close, RegionClose::No);
}

TEST(RegionSelection, CloseRequestClearsARectangleAndIsRefused)
{
    RegionSelector s = drawn({10, 20}, {60, 80});
    // A request to close acts like the right click, but the caller also learns through
    // closeRefused that it must stay open while a rectangle is being given up.
    const RegionReaction first = s.closeRequested();
    EXPECT_TRUE(first.closeRefused);
    EXPECT_EQ(first.close, RegionClose::No);
    expectInitial(s);
    const RegionReaction second = s.closeRequested();
    EXPECT_FALSE(second.closeRefused);
    EXPECT_EQ(second.close, RegionClose::NotAccepted);
}

TEST(RegionSelection, HelpPanelTextsByState)
{
    struct Case {
        const char* name;
        RegionSelector selector;
        std::vector<HelpLine> lines;
    };
    // A press without a release gives the state of a first drag; the selector is copied into its
    // case as it stands.
    RegionSelector holding(800, 600);
    holding.leftDown(5, 5);
    // A text starts ten pixels below the end of the previous one: 52 + 24 + 10 = 86, then 86 + 12
    // + 10 = 108. A changed height therefore moves the lines after it.
    const std::vector<Case> cases = {
        {"initial",
         RegionSelector(800, 600),
         {{"·按下鼠标左键不放选择截取范围", 52, 24},
          {"·按'ESC'键或鼠标右键退出", 86, 12},
          {"·按'空格键'手动输入圈选大小", 108, 12}}},
        {"first drag", holding, {{"·松开鼠标左键确定截取范围", 52, 12}, {"·按'ESC'键退出", 74, 12}}},
        {"fixed",
         drawn({5, 5}, {50, 50}),
         {{"·用鼠标左键调整截取范围的大小和位置", 52, 24},
          {"·截取范围内双击鼠标左键保存图像，结束操作", 86, 24},
          {"·点击鼠标右键重新选择", 120, 12}}},
    };
    for (const Case& c : cases) {
        const auto lines = helpPanelLines(c.selector.selection(), 0, 12, 255);
        // The pixel's colour comes first in these states and is not listed in the cases, hence the
        // one extra line and the offset of one below.
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << c.name;
        // The colour values are padded with spaces to three places, so the text keeps its length
        // while the mouse moves.
        EXPECT_EQ(lines[0].text, "·当前像素RGB(  0, 12,255)");
        EXPECT_EQ(lines[0].top, 30);
        EXPECT_EQ(lines[0].height, 12);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[i + 1].text, c.lines[i].text) << c.name;
            EXPECT_EQ(lines[i + 1].top, c.lines[i].top) << c.name << " " << i;
            EXPECT_EQ(lines[i + 1].height, c.lines[i].height) << c.name << " " << i;
        }
        // Every text fits the panel.
        EXPECT_LE(lines.back().top + lines.back().height, kHelpPanelHeight) << c.name;
    }
    EXPECT_EQ(helpPanelLines(RegionSelection{}, 7, 100, 1)[0].text, "·当前像素RGB(  7,100,  1)");
}

TEST(RegionSelection, HelpPanelMovesAwayFromTheMouse)
{
    // With the mouse in the left half the panel goes to the right: 1920 - 172 - 8 = 1740. From the
    // middle, 960, it goes to 8 pixels from the left edge.
    EXPECT_EQ(helpPanelLeft(100, 1920, 172), 1740);
    EXPECT_EQ(helpPanelLeft(959, 1920, 172), 1740);
    EXPECT_EQ(helpPanelLeft(960, 1920, 172), 8);
    EXPECT_EQ(helpPanelLeft(1800, 1920, 172), 8);
}

TEST(RegionSelection, LeadingNumberReadsLikeABox)
{
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit. Without a number at the start the result is 0, which applyManualSize takes as leaving
    // the side alone.
    EXPECT_EQ(leadingNumber("640"), 640);
    EXPECT_EQ(leadingNumber("  12px"), 12);
    EXPECT_EQ(leadingNumber("x12"), 0);
    EXPECT_EQ(leadingNumber(""), 0);
    EXPECT_EQ(leadingNumber("-3"), -3);
    EXPECT_EQ(leadingNumber("+8"), 8);
}

}  // namespace
}  // namespace tphcq
