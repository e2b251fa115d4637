/*
 * Checks selecting, moving and resizing elements on the canvas, first as plain functions and then
 * as a tool. The early tests feed hand-built elements to the selection geometry, the hit tests and
 * moveResizeStep, and compare exact pixels and coordinates. The later ones drive a real editor
 * through hover, press, move and release, in that order, and look at the document, the undo
 * history and the last picture shown. Rendering runs in the background there, so a test waits for
 * it or advances the fake clock before it judges what the view received.
 */
#include "editing/canvas_interaction.h"

#include "editing/select_commands.h"
#include "platform/fake_timer.h"
#include "test_support.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::EditorFixture;

// Makes an element with a single state on frame 1; tests that need more frames change lastFrame or
// frames afterwards. The region is inclusive: position 10, 10 with size 40 x 40 ends at 49, 49.
Element shape(ElementKind kind, Point position, Size size, std::vector<Point> points = {{0, 0}}, int filled = 0)
{
    Element e = newElement();
    e.kind = kind;
    e.subkind = 2;
    e.firstFrame = e.lastFrame = 1;
    e.filled = filled;
    FrameState& s = e.frames.front();
    s.position = position;
    s.size = size;
    s.sourceSize = size;
    s.points = points;
    // The points are kept twice: points is what a resize rewrites, basePoints the shape as drawn.
    // Both start out equal, as they would for an element that has not been resized.
    s.basePoints = points;
    s.region = {position, {position.x + size.w - 1, position.y + size.h - 1}};
    s.thickness = 1;
    return e;
}

std::vector<std::uint8_t> png(const cv::Mat& img)
{
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", img, bytes);
    return bytes;
}

TEST(Selection, FrameAndHandlesSitAroundTheRegion)
{
    FrameState s = newFrameState();
    s.position = {100, 100};
    s.size = {100, 50};
    s.region = {{100, 100}, {199, 149}};
    const SelectionGeometry g = selectionGeometry(s);
    // The frame runs one pixel outside the region. The region covers 100..199 by 100..149, so the
    // frame covers 99..200 by 99..150, which is 102 x 52.
    EXPECT_EQ(g.frame, cv::Rect(99, 99, 102, 52));
    EXPECT_EQ(g.handleRects[0], (RectI{146, 94, 152, 100})) << "handle 1: trunc(100 + 49.5 - 3)";
    EXPECT_EQ(g.handleRects[3], (RectI{199, 149, 205, 155})) << "handle 4";
    EXPECT_EQ(g.handleRects[6], (RectI{94, 121, 100, 127})) << "handle 7: cy = trunc(100 + 24.5 - 3)";
    EXPECT_EQ(g.handleRects[7], (RectI{94, 94, 100, 100})) << "handle 8";

    // Pixels are read below as at(row, column), so y comes first, and colours are in BGRA order:
    // 0, 255, 255 is yellow and 255, 0, 0 is blue.
    cv::Mat img(200, 260, CV_8UC4, cv::Scalar::all(0));
    drawSelectionDecorations(img, s);
    EXPECT_EQ(img.at<cv::Vec4b>(99, 120), cv::Vec4b(0, 255, 255, 255)) << "yellow frame, top edge";
    // This pixel also lies within handle 4's rectangle, 199..205 by 149..155, and must still show
    // the frame's yellow.
    EXPECT_EQ(img.at<cv::Vec4b>(150, 200), cv::Vec4b(0, 255, 255, 255)) << "frame bottom-right corner";
    EXPECT_EQ(img.at<cv::Vec4b>(155, 205), cv::Vec4b(255, 0, 0, 255)) << "blue handle 4, far corner";
    EXPECT_EQ(img.at<cv::Vec4b>(120, 150), cv::Vec4b(0, 0, 0, 0)) << "inside stays untouched";

    struct Case {
        int x, y, handle;
        CursorShape shape;
    };
    // Several points sit exactly on a handle's border, such as x = 205 for handle 2 and 199, 149
    // for handle 4, since both ends of a handle rectangle count as hits. The last point is inside
    // the region but on no handle, which gives 0 and no cursor.
    for (const Case& c : {Case{149, 97, 1, CursorShape::SizeNS}, Case{205, 95, 2, CursorShape::SizeNESW},
                          Case{202, 124, 3, CursorShape::SizeWE}, Case{199, 149, 4, CursorShape::SizeNWSE},
                          Case{146, 155, 5, CursorShape::SizeNS}, Case{94, 155, 6, CursorShape::SizeNESW},
                          Case{97, 121, 7, CursorShape::SizeWE}, Case{94, 94, 8, CursorShape::SizeNWSE},
                          Case{150, 120, 0, CursorShape::None}})
        EXPECT_EQ(hitTestHandle(g.handleRects, c.x, c.y), std::make_pair(c.handle, c.shape)) << c.x << "," << c.y;
}

TEST(Selection, HitTestFindsTheTopmostVisiblePixel)
{
    Document doc;
    doc.canvas = {200, 200};
    doc.appendFrame();
    // Element 1 covers 10..49 and element 2 covers 30..69 both ways, so 40, 40 lies in both and
    // 60, 60 in the second alone. That is how the cases tell a see-through middle with something
    // below from one with nothing below.
    doc.appendElement(shape(ElementKind::Rectangle, {10, 10}, {40, 40}, {{0, 0}}, 1));  // 1 filled
    doc.appendElement(shape(ElementKind::Rectangle, {30, 30}, {40, 40}));                // 2 outline
    Element gone = shape(ElementKind::Rectangle, {100, 100}, {20, 20}, {{0, 0}}, 1);
    doc.appendElement(gone);  // 3: only frame 1
    // 4: a picture with a transparent left half, placed at (120, 10).
    cv::Mat pic(20, 20, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    // The cleared half is canvas x 120..129 and the opaque half 130..139, so x = 125 misses and x
    // = 135 hits.
    pic(cv::Rect(0, 0, 10, 20)).setTo(cv::Scalar::all(0));
    createImageElement(doc, ImageSource{Bytes(png(pic)), {}}, {120, 10}, {20, 20}, std::nullopt, 1);
    // The region is set to the picture's own place, with the inclusive corner at 120 + 20 - 1 =
    // 139 and 10 + 20 - 1 = 29.
    doc.editElement(4).frames.front().region = {{120, 10}, {139, 29}};
    // 5: a line whose states end before frame 2: frame 2 uses the last one.
    Element line = shape(ElementKind::Line, {150, 150}, {20, 20}, {{0, 0}, {19, 19}});
    // Only lastFrame grows; the element still has one state, so frame 2 has none of its own.
    line.lastFrame = 2;
    doc.appendElement(line);

    PictureCache cache;
    struct Case {
        int frame, x, y, expected;
        const char* what;
    };
    const Case cases[] = {
        {1, 31, 31, 2, "the outline of the upper rectangle"},
        {1, 40, 40, 1, "the middle of the outline shows the filled one below"},
        {1, 60, 60, 0, "the middle of a lone outline is empty"},
        {1, 105, 105, 3, "a filled rectangle"},
        {2, 105, 105, 0, "an element that ended is not hit"},
        {1, 135, 20, 4, "an opaque picture pixel"},
        {1, 125, 20, 0, "a transparent picture pixel"},
        {2, 160, 160, 5, "a short frame list uses its last state"},
        {1, 5, 5, 0, "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(hitTestElement(doc, c.frame, c.x, c.y, cache), c.expected) << c.what;

    // A picture's region starts at the origin: a point left of the picture
    // is in the region but misses.
    Document d2;
    createImageElement(d2, ImageSource{Bytes(png(cv::Mat(50, 100, CV_8UC4, cv::Scalar::all(255)))), {}}, {10, 20},
                       {100, 50}, std::nullopt, 1);
    EXPECT_EQ(hitTestElement(d2, 1, 5, 5, cache), 0);
    // The point 15, 25 is pixel 5, 5 of the picture, since the picture stands at 10, 20.
    EXPECT_EQ(hitTestElement(d2, 1, 15, 25, cache), 1);
}

TEST(MoveResize, EveryHandleFollowsItsRule)
{
    // Each case is one step from 0, 0 to move. The handle number says which edges follow: 0 moves
    // the body, 1 to 8 go clockwise from the middle of the top edge. With Shift the height comes
    // from the width, 330 / 1.5 = 220, and the 7 pixels of vertical movement do not count.
    struct Case {
        int handle;
        Point move;
        bool shift;
        Point position;
        Size size;
        const char* what;
    };
    // Start: position (100, 100), size 300 x 200 (aspect 1.5).
    const Case cases[] = {
        {0, {15, -4}, false, {115, 96}, {300, 200}, "the body moves"},
        {1, {0, 250}, false, {100, 100}, {300, 200}, "top edge past the bottom: dropped"},
        {1, {0, -10}, false, {100, 90}, {300, 210}, "top edge up by 10"},
        {2, {20, -5}, false, {100, 95}, {320, 205}, "top right"},
        {3, {-400, 0}, false, {100, 100}, {1, 200}, "right edge past the left: width 1"},
        {4, {30, 7}, true, {100, 100}, {330, 220}, "Shift keeps the aspect"},
        {4, {30, 7}, false, {100, 100}, {330, 207}, "bottom right"},
        {5, {0, 9}, false, {100, 100}, {300, 209}, "bottom"},
        {6, {10, 10}, false, {110, 100}, {290, 210}, "bottom left"},
        {7, {300, 0}, false, {100, 100}, {300, 200}, "left edge onto the right: dropped"},
        {8, {-5, -6}, false, {95, 94}, {305, 206}, "top left"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh element, as a step changes the state it is given and the
        // next case would otherwise start from the wrong size.
        Element e = shape(ElementKind::Rectangle, {100, 100}, {300, 200});
        e.frames.front().aspect = 1.5;
        moveResizeStep(e, 1, c.handle, {0, 0}, c.move, c.shift);
        const FrameState& s = e.frames.front();
        EXPECT_EQ(s.position, c.position) << c.what;
        // The two ways of running out of room differ. The right edge pulled 400 to the left stops
        // at width 1, because the position need not change; a top or left edge that would leave no
        // height or width drops the step, so position and size both stay.
        EXPECT_EQ(s.size, c.size) << c.what;
        EXPECT_EQ(s.region, (Region{c.position, {c.position.x + c.size.w - 1, c.position.y + c.size.h - 1}}))
            << c.what;
    }

    // Shift on a shape without an aspect keeps a positive height.
    Element noAspect = shape(ElementKind::Rectangle, {0, 0}, {10, 10});
    moveResizeStep(noAspect, 1, 4, {0, 0}, {5, 5}, true);
    // Only the lower bound is held here; the exact height for a shape without an aspect is left
    // open.
    EXPECT_GE(noAspect.frames.front().size.h, 1);
}

TEST(MoveResize, PointsScaleFromTheShapeAsDrawn)
{
    Element line = shape(ElementKind::Line, {0, 0}, {100, 50}, {{0, 0}, {99, 49}});
    moveResizeStep(line, 1, 4, {0, 0}, {100, 0}, false);
    // The width doubles from 100 to 200, so x goes from 99 to 99 * 200 / 100 = 198, while the
    // unchanged height leaves y at 49.
    EXPECT_EQ(line.frames.front().points[1], (Point{198, 49}));

    const std::vector<Point> drawn{{0, 0}, {37, 11}, {80, 49}, {13, 45}};
    Element polygon = shape(ElementKind::Polygon, {0, 0}, {81, 50}, drawn);
    moveResizeStep(polygon, 1, 4, {0, 0}, {-40, -25}, false);
    EXPECT_NE(polygon.frames.front().points, drawn);
    // Scaling the already scaled points could not pass this. At half height y = 11 becomes 5.5,
    // stored as 5 or 6, and doubling gives 10 or 12. Scaling from basePoints at the full size
    // gives 11 again.
    moveResizeStep(polygon, 1, 4, {0, 0}, {40, 25}, false);
    EXPECT_EQ(polygon.frames.front().points, drawn) << "half and back restores the drawn points";

    // A body move leaves the points alone.
    moveResizeStep(polygon, 1, 0, {0, 0}, {7, 7}, false);
    EXPECT_EQ(polygon.frames.front().points, drawn);
}

// The select tool through its commands, on a real editor with a fake clock
// for the trailing refresh.
struct DragFixture : EditorFixture {
    FakeClock clock;
    DragFixture()
    {
        editor.setClock(clock);
        Element e = shape(ElementKind::Rectangle, {10, 10}, {40, 30}, {{0, 0}}, 1);
        e.lastFrame = 3;
        // Frames 2 and 3 get copies of the first state, so each frame has its own and a change to
        // one shows up against the other two.
        e.frames.resize(3, e.frames.front());
        editor.change("测试", [&](Document& d) {
            d.appendFrame();
            d.appendFrame();
            d.appendElement(e);
        });
        // Frame 2 lies between two others, so an edit that spilled either way would be noticed.
        editor.setCurrentFrame(2);
    }
    // Takes a frame number counted from 1, and at() throws when there is no such state instead of
    // reading past the end.
    const FrameState& state(int s) const { return editor.document().element(1).frames.at(std::size_t(s - 1)); }
};

TEST(SelectTool, ClickSelectsAndADragIsOneStepOnTheCurrentFrameOnly)
{
    DragFixture f;
    const int steps = f.editor.history().undoSteps();
    selectToolMove(f.editor, {20, 20}, false);
    selectToolPress(f.editor, {20, 20});
    EXPECT_EQ(f.editor.selectedIndex(), 1);
    EXPECT_TRUE(f.editor.interaction().handlesShown);
    // The last move ends at 35, 17, as 15 / 4 is 3 in whole numbers. The release comes at 35, 16,
    // so the expected position 10 + 15, 10 - 4 = 25, 6 holds only if the release applies a last
    // step of its own.
    for (int i = 1; i <= 15; ++i) selectToolMove(f.editor, {20 + i, 20 - i / 4}, false);
    // Waits for the worker first, so the counter read next is not taken in the middle of a render.
    f.editor.waitForBackgroundRender();
    const int changesBefore = f.view.selectionChanges;
    selectToolRelease(f.editor, {35, 16});
    EXPECT_EQ(f.state(2).position, (Point{25, 6}));
    EXPECT_EQ(f.state(1).position, (Point{10, 10})) << "frame 1 keeps its state";
    EXPECT_EQ(f.state(3).position, (Point{10, 10})) << "frame 3 keeps its state";
    EXPECT_EQ(f.editor.history().undoSteps(), steps + 1) << "the whole drag is one step";
    EXPECT_EQ(f.editor.history().undoLabel(), "移动");
    EXPECT_GT(f.view.selectionChanges, changesBefore) << "the property grid follows a drag";
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(10, 30), cv::Vec4b(0, 0, 0, 255)) << "the final position is shown";
    f.editor.undo();
    EXPECT_EQ(f.state(2).position, (Point{10, 10}));

    // A drag that starts on empty canvas moves the selected element; a
    // release where the press was does not rebuild the grid.
    f.editor.redo();
    selectToolMove(f.editor, {150, 150}, false);
    selectToolPress(f.editor, {150, 150});
    EXPECT_EQ(f.editor.selectedIndex(), 1);
    selectToolMove(f.editor, {155, 150}, false);
    selectToolRelease(f.editor, {155, 150});
    // The move of 5 to the right adds to where the first drag, restored by the redo, left the
    // element: 25 + 5 = 30.
    EXPECT_EQ(f.state(2).position, (Point{30, 6}));
    const int quiet = f.view.selectionChanges;
    selectToolPress(f.editor, {150, 150});
    selectToolRelease(f.editor, {150, 150});
    EXPECT_EQ(f.view.selectionChanges, quiet);
}

TEST(SelectTool, HandlesResizeAndHoverShowsTheirShapesOnce)
{
    DragFixture f;
    selectToolPress(f.editor, {20, 20});
    selectToolRelease(f.editor, {20, 20});
    // The tool reports a shape only when it differs from the one remembered here, so clearing it
    // makes the first hover below report.
    f.editor.editInteraction().cursorShape = CursorShape::None;
    // Handle 4 sits at the region's bottom-right corner (49, 39).
    EXPECT_EQ(selectToolMove(f.editor, {50, 40}, false), CursorShape::SizeNWSE);
    EXPECT_EQ(selectToolMove(f.editor, {51, 41}, false), CursorShape::None) << "the same shape is not set again";
    EXPECT_EQ(selectToolMove(f.editor, {30, 20}, false), CursorShape::SizeAll);
    EXPECT_EQ(selectToolMove(f.editor, {150, 150}, false), CursorShape::Arrow);

    selectToolMove(f.editor, {50, 40}, false);
    selectToolPress(f.editor, {50, 40});
    selectToolMove(f.editor, {60, 45}, false);
    selectToolRelease(f.editor, {60, 45});
    // The pointer went 10 right and 5 down, so 40 x 30 becomes 50 x 35.
    EXPECT_EQ(f.state(2).size, (Size{50, 35}));
    EXPECT_EQ(f.editor.history().undoLabel(), "缩放");

    // With nothing selected, where the handles were shows the arrow.
    f.editor.select(0);
    // The resized region ends at 59, 44, so this point is outside the body as well as where handle
    // 4 was; without a selection neither a resize nor a move cursor applies.
    EXPECT_EQ(selectToolMove(f.editor, {60, 45}, false), CursorShape::Arrow);
}

TEST(SelectTool, TrailingRefreshShowsTheLastStepWhileTheWorkerWasBusy)
{
    DragFixture f;
    selectToolPress(f.editor, {20, 20});
    // The moves follow each other with no clock time between them, so a render may still be
    // running when later steps arrive.
    for (int i = 1; i <= 30; ++i) selectToolMove(f.editor, {20 + i, 20}, false);
    f.editor.waitForBackgroundRender();
    // Whatever the worker showed, the trailing refresh shows the last step.
    f.clock.advance(100);
    f.clock.advance(100);
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(20, 48), cv::Vec4b(0, 0, 0, 255));
    // The drag took the rectangle from x 10..49 to 40..79, so x = 15 was covered at the start and
    // must be free now.
    EXPECT_NE(f.view.lastShown.at<cv::Vec4b>(20, 15), cv::Vec4b(0, 0, 0, 255)) << "the old place is empty";
    // The checks above ran with the pointer still down, so the picture has to be right before the
    // release; this only ends the drag.
    selectToolRelease(f.editor, {50, 20});
}

}  // namespace
}  // namespace tphcq
