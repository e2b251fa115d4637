/*
 * Plays pointer gestures against an editor fixture and compares the resulting document, undo
 * label, cursor shape and shown pixels with exact values. A tool is chosen first, then presses,
 * moves and releases go to the canvas functions, which end in a new element or a crop. Polygons
 * grow over several clicks in the interaction state, and text becomes an element at commitText,
 * not at the release. Elements and frames are numbered from 1, and a selection of 0 means none.
 * The handle and guide tests check plain geometry without an editor.
 */
#include "editing/drawing_tools.h"

#include "editing/tool_commands.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::EditorFixture;

struct Drawing : EditorFixture {
    Drawing()
    {
        editor.change("白底", [](Document& d) { d.backgroundColour = 0xFFFFFF; });
        ui.messages.clear();
    }
    // The path needs at least one point, because front() and back() of an empty vector are
    // undefined. With a single point the loop does nothing and the gesture becomes a plain click,
    // as the second ellipse below uses.
    void drag(int tool, std::vector<Point> path)
    {
        chooseTool(editor, tool);
        canvasMove(editor, path.front(), false);
        canvasPress(editor, path.front());
        for (std::size_t i = 1; i < path.size(); ++i) canvasMove(editor, path[i], false);
        canvasRelease(editor, path.back());
    }
    void click(Point at)
    {
        canvasMove(editor, at, false);
        canvasPress(editor, at);
        canvasRelease(editor, at);
    }
    // The count doubles as the number of the newest element, so call this after something has been
    // drawn; on an empty document it would ask for element 0.
    const Element& last() const { return editor.document().element(editor.document().elementCount()); }
    const FrameState& lastState() const { return last().frames.front(); }
};

TEST(DrawingTools, ShapesStoreTheSweptBoxAndTheirPoints)
{
    Drawing f;
    f.drag(kToolRectangle, {{50, 50}, {30, 30}, {10, 10}});
    EXPECT_EQ(f.last().kind, ElementKind::Rectangle);
    EXPECT_EQ(f.last().name, "矩形1");
    EXPECT_EQ(f.lastState().position, (Point{10, 10}));
    // Both edges belong to the box: 50 - 10 + 1 = 41. Points are kept relative to its top-left
    // corner, so the press at 50 becomes 40 and the release at 10 becomes 0.
    EXPECT_EQ(f.lastState().size, (Size{41, 41}));
    EXPECT_EQ(f.lastState().points, (std::vector<Point>{{40, 40}, {0, 0}}));
    EXPECT_EQ(f.lastState().basePoints, f.lastState().points);
    EXPECT_EQ(f.lastState().sourceSize, f.lastState().size);
    EXPECT_EQ(f.lastState().region, (Region{{10, 10}, {50, 50}}));
    EXPECT_EQ(f.editor.history().undoLabel(), "矩形");

    // Out and back: the swept box counts, not the release point.
    f.drag(kToolRectangle, {{10, 10}, {100, 100}, {60, 60}});
    EXPECT_EQ(f.lastState().size, (Size{91, 91}));

    f.drag(kToolEllipse, {{100, 100}, {130, 110}});
    // The press is the centre, and the radius works out as the mean of both distances: (30 + 10) /
    // 2 = 20. The box runs from 100 - 20 = 80 to 100 + 20 = 120, and its size is twice the radius
    // with no extra pixel.
    EXPECT_EQ(f.lastState().radius, 20);
    EXPECT_EQ(f.lastState().position, (Point{80, 80}));
    EXPECT_EQ(f.lastState().size, (Size{40, 40}));
    EXPECT_EQ(f.lastState().region, (Region{{80, 80}, {120, 120}}));
    EXPECT_EQ(f.lastState().dragStart, (Point{100, 100})) << "the swept box before the ellipse's own";

    // An ellipse click before... after a drag keeps the latest radius.
    f.drag(kToolEllipse, {{200, 200}});
    EXPECT_EQ(f.lastState().radius, 20);

    f.drag(kToolLine, {{5, 5}, {25, 15}});
    f.drag(kToolArrow, {{5, 5}, {25, 15}});
    EXPECT_EQ(f.editor.document().elementCount(), 6);
    EXPECT_EQ(f.last().name, "6") << "an arrow is named by its number alone";
    EXPECT_EQ(f.lastState().points, (std::vector<Point>{{0, 0}, {20, 10}}));
    EXPECT_EQ(f.last().firstFrame, 1);
    EXPECT_EQ(f.editor.selectedIndex(), 0) << "a new element is not selected";
}

TEST(DrawingTools, BrushAndPenShapeThePreviewAndTheElementAlike)
{
    for (int brush : {0, 1}) {
        Drawing f;
        f.editor.editFormat().brushType = brush;
        f.editor.editFormat().penColour = 0x0000FF;
        f.editor.editFormat().penThickness = 3;
        chooseTool(f.editor, kToolRectangle);
        canvasPress(f.editor, {10, 10});
        canvasMove(f.editor, {50, 50}, false);
        // Copying a cv::Mat shares its pixels, so the clone keeps the preview apart from whatever
        // the release draws.
        const cv::Mat preview = f.view.lastShown.clone();
        canvasRelease(f.editor, {50, 50});
        EXPECT_EQ(f.last().filled, brush);
        EXPECT_EQ(f.lastState().thickness, 3);
        // Colours hold red in the lowest byte, so 0x0000FF is red, while the pixels are ordered
        // blue, green, red, alpha.
        const cv::Vec4b red(0, 0, 255, 255);
        const cv::Vec4b white(255, 255, 255, 255);
        EXPECT_EQ(preview.at<cv::Vec4b>(30, 30), brush == 1 ? red : white) << brush;
        EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(30, 30), brush == 1 ? red : white) << brush;
        // at() takes the row first: this is y 10, x 30, on the top edge, which has the pen colour
        // with either brush.
        EXPECT_EQ(preview.at<cv::Vec4b>(10, 30), red);
        EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(10, 30), red);
    }
}

TEST(DrawingTools, FreeLineGathersEveryNewPointerPosition)
{
    Drawing f;
    f.editor.editFormat().penColour = 0x00FF00;
    // Four positions give three points, because the repeated {20, 10} adds nothing. The pixel
    // tested below lies on the last stretch, down x = 20 from y 10 to 30.
    f.drag(kToolFreeLine, {{10, 10}, {20, 10}, {20, 10}, {20, 30}});
    EXPECT_EQ(f.last().kind, ElementKind::FreeLine);
    EXPECT_EQ(f.last().name, "线1");
    EXPECT_EQ(f.lastState().position, (Point{10, 10}));
    EXPECT_EQ(f.lastState().points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 20}}));
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(20, 20), cv::Vec4b(0, 255, 0, 255)) << "drawn in the pen colour";
}

TEST(DrawingTools, PolygonByClicksClosesOnItsFirstVertex)
{
    Drawing f;
    chooseTool(f.editor, kToolPolygon);
    f.click({10, 10});
    // The path holds the first vertex twice, so two clicks leave three points.
    f.click({60, 10});
    // Two vertices so far: a click near the first one adds a vertex.
    EXPECT_EQ(f.editor.interaction().pathPoints, (std::vector<Point>{{10, 10}, {10, 10}, {60, 10}}));
    f.click({60, 60});
    EXPECT_EQ(f.editor.interaction().pathPoints, (std::vector<Point>{{10, 10}, {10, 10}, {60, 10}, {60, 60}}));
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    EXPECT_EQ(canvasMove(f.editor, {11, 11}, false), CursorShape::Cross) << "within 2 pixels of the first vertex";
    // A release near the first vertex finishes the shape without a press. Its own position {11,
    // 11} is dropped, and the doubled first vertex stays in the stored points.
    canvasRelease(f.editor, {11, 11});
    ASSERT_EQ(f.editor.document().elementCount(), 1);
    EXPECT_EQ(f.last().kind, ElementKind::Polygon);
    EXPECT_EQ(f.last().name, "多边型1");
    EXPECT_EQ(f.lastState().points, (std::vector<Point>{{0, 0}, {0, 0}, {50, 0}, {50, 50}}));
    EXPECT_TRUE(f.editor.interaction().pathPoints.empty());
}

TEST(DrawingTools, ShowToLastFrameAndChoosingAToolClearsTheSelection)
{
    Drawing f;
    // Four more frames make five, so an element drawn on frame 2 and kept to the last one needs 5
    // - 2 + 1 = 4 states.
    f.editor.change("帧", [](Document& d) {
        for (int i = 0; i < 4; ++i) d.appendFrame();
    });
    f.editor.setCurrentFrame(2);
    f.editor.editFormat().showToLastFrame = true;
    f.drag(kToolLine, {{1, 1}, {9, 9}});
    EXPECT_EQ(f.last().firstFrame, 2);
    EXPECT_EQ(f.last().lastFrame, 5);
    EXPECT_EQ(f.last().frames.size(), 4u);

    f.editor.select(1);
    EXPECT_EQ(chooseTool(f.editor, kToolRectangle), CursorShape::Cross);
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    EXPECT_EQ(chooseTool(f.editor, kToolSelect), CursorShape::Arrow);
}

}  // namespace
}  // namespace tphcq

namespace tphcq {
namespace {

TEST(CropTool, ConfirmedCropShrinksTheCanvasAndMovesEveryStateOnce)
{
    struct Case {
        Point from, to;
        bool answer;
        bool asked;
        Canvas canvas;
        Point moved;
    };
    // The new canvas is the plain difference of the corners, 110 - 10 by 70 - 20, without the
    // extra pixel a rectangle counts. The content moves by the top-left corner of the crop: {30,
    // 40} becomes {20, 20}.
    const Case cases[] = {
        {{10, 20}, {110, 70}, true, true, {100, 50}, {20, 20}},
        {{110, 70}, {10, 20}, true, true, {100, 50}, {20, 20}},  // dragged up and left
        {{10, 20}, {110, 70}, false, true, {680, 480}, {30, 40}}, // declined
        {{10, 20}, {11, 70}, true, false, {680, 480}, {30, 40}},  // one pixel wide: nothing asked
    };
    for (const Case& c : cases) {
        test::EditorFixture f;
        Element e = newElement();
        e.kind = ElementKind::Rectangle;
        e.firstFrame = 1;
        e.lastFrame = 2;
        e.frames.front().position = {30, 40};
        e.frames.front().size = {5, 5};
        e.frames.front().region = {{30, 40}, {34, 44}};
        // Frames 1 and 2 need one state each. A state shifted twice would stand out at {10, 0}
        // instead of {20, 20}.
        e.frames.push_back(e.frames.front());
        f.editor.change("测试", [&](Document& d) {
            d.appendFrame();
            d.appendElement(e);
        });
        f.ui.yesNoAnswers.push_back(c.answer);
        chooseTool(f.editor, kToolCrop);
        canvasPress(f.editor, c.from);
        canvasMove(f.editor, {(c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2}, false);
        canvasMove(f.editor, c.to, false);
        canvasRelease(f.editor, c.to);
        EXPECT_EQ(f.ui.questions, c.asked ? std::vector<std::string>{"确定剪裁图片吗？"} : std::vector<std::string>{});
        EXPECT_EQ(f.editor.document().canvas, c.canvas);
        for (const FrameState& s : f.editor.document().element(1).frames) {
            EXPECT_EQ(s.position, c.moved);
            EXPECT_EQ(s.region.pointA, c.moved);
        }
        if (c.answer && c.asked) {
            EXPECT_EQ(f.editor.history().undoLabel(), "剪切");
            EXPECT_EQ(f.view.lastShown.size(), cv::Size(c.canvas.width, c.canvas.height));
            EXPECT_EQ(f.editor.document().element(1).boundsPos, (Point{-10, -20}));
        }
    }
}

TEST(CropTool, GuidesStopAtTheCanvasEdge)
{
    cv::Mat img(100, 150, CV_8UC4, cv::Scalar::all(0));
    // The point is x 100, y 20 in an image 150 wide and 100 high, so the guides run along row 20
    // and column 100. The pixel one step diagonally off must stay untouched.
    drawCropGuides(img, {100, 20});
    EXPECT_EQ(img.at<cv::Vec4b>(20, 149), cv::Vec4b(0, 0, 255, 255)) << "right guide ends on the last column";
    EXPECT_EQ(img.at<cv::Vec4b>(99, 100), cv::Vec4b(0, 0, 255, 255)) << "down guide ends on the last row";
    EXPECT_EQ(img.at<cv::Vec4b>(21, 101), cv::Vec4b(0, 0, 0, 0));
}

}  // namespace
}  // namespace tphcq

#include "editing/canvas_size_handles.h"

namespace tphcq {
namespace {

TEST(CanvasSizeHandles, PlacesAndDragArithmetic)
{
    const auto places = canvasHandlePlaces({0, 0}, {680, 480});
    EXPECT_EQ(places[0], (Point{680, 240}));
    EXPECT_EQ(places[1], (Point{680, 480}));
    EXPECT_EQ(places[2], (Point{340, 480}));

    struct Case {
        int mode;
        Point grab, pointer;
        Size expected;
    };
    // A grab at 3 takes 4 off the pointer: 724 - 4 = 720 and 454 - 4 = 450. The 900s sit on the
    // axis that an edge handle ignores.
    const Case cases[] = {
        {kHandleRight, {3, 3}, {724, 900}, {720, 480}},   // +40 wide; height untouched
        {kHandleBottom, {3, 3}, {900, 454}, {680, 450}},
        {kHandleCorner, {3, 3}, {724, 454}, {720, 450}},
        {kHandleCorner, {3, 3}, {-50, -50}, {1, 1}},      // never below 1 x 1
    };
    for (const Case& c : cases) {
        const Point offset = canvasHandleGrabOffset(c.mode, c.grab);
        EXPECT_EQ(canvasSizeAt(c.mode, offset, c.pointer, {0, 0}, {680, 480}), c.expected) << c.mode;
    }
}

}  // namespace
}  // namespace tphcq

namespace tphcq {
namespace {

TEST(TextTool, CommitTakesTheDraggedBoxAndTheFormatFont)
{
    Drawing f;
    f.editor.change("帧", [](Document& d) {
        d.appendFrame();
        d.appendFrame();
    });
    f.editor.setCurrentFrame(3);
    f.editor.editFormat().showToLastFrame = true;
    f.editor.editFormat().fontSize = 0;  // an empty size box
    f.editor.editFormat().fontName = "黑体";
    f.editor.editFormat().fontColour = 0x0000FF;
    chooseTool(f.editor, kToolText);
    canvasPress(f.editor, {100, 100});
    canvasMove(f.editor, {50, 50}, false);
    // The release leaves the box open, and it outlives the empty commit too, since the second
    // commit still uses its position.
    canvasRelease(f.editor, {50, 50});
    commitText(f.editor, "");
    EXPECT_EQ(f.editor.document().elementCount(), 0) << "an empty box commits nothing";
    commitText(f.editor, "甲\n乙");
    const FrameState& s = f.lastState();
    // The press point only counts towards the top-left: dragged up and left,
    // the bottom-right comes from the moves alone.
    EXPECT_EQ(s.position, (Point{50, 50}));
    // From 50 to 50 inclusive is one pixel. Had the press counted for the far corner, the side
    // would be 100 - 50 + 1 = 51.
    EXPECT_EQ(s.size, (Size{1, 1}));
    EXPECT_EQ(s.dragEnd, (Point{50, 50}));
    EXPECT_EQ(s.text, "甲\n乙");
    EXPECT_EQ(s.thickness, 0);
    EXPECT_EQ(s.fontName, "黑体");
    EXPECT_EQ(s.foreColour, 0x0000FF);
    EXPECT_EQ(f.last().firstFrame, 3);
    EXPECT_EQ(f.last().lastFrame, 3) << "already at the last frame";
    EXPECT_EQ(f.last().frames.size(), 1u);
}

}  // namespace
}  // namespace tphcq
