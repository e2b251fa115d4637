// The property grid's logic: the rows each kind of element shows, where rows
// and their editors sit, the slider arithmetic, and how every row writes an
// edited value back, alone and through the editor as one undoable step.
#include "imaging/picture.h"
#include "properties/property_commands.h"
#include "properties/property_grid.h"

#include "test_support.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tphcq {
namespace {

using test::EditorFixture;

// A 100 x 50 picture, left half red and right half blue, as PNG bytes.
Bytes pngPicture(int w = 100, int h = 50)
{
    // OpenCV keeps four-channel pixels as blue, green, red, alpha, so this fill is opaque red.
    // Reading the scalar as RGB would swap the two halves.
    cv::Mat img(h, w, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    // The right part starts at w / 2 and takes the rest, so an odd width gives it the extra
    // column: 5 splits into 2 red and 3 blue.
    img(cv::Rect(w / 2, 0, w - w / 2, h)).setTo(cv::Scalar(255, 0, 0, 255));
    std::vector<std::uint8_t> png;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so does not
    // compile in a function that returns Bytes.
    EXPECT_TRUE(cv::imencode(".png", img, png));
    return Bytes(std::move(png));
}

// Goes through createImageElement in a throwaway Document, the same call the editor fixture below
// makes, and returns a copy that outlives the document. Passing other bytes gives a picture that
// does not decode.
Element picture(Point at, Bytes bytes = pngPicture())
{
    Document doc;
    const int i = createImageElement(doc, ImageSource{bytes, {}}, at, Size{100, 50}, std::nullopt, 1);
    return doc.element(i);
}

// One state serves frames 2 to 4 here; tests that need more states copy it. The region holds
// inclusive corners: 5 + 40 - 1 = 44 and 6 + 30 - 1 = 35.
Element drawn(ElementKind kind)
{
    Element e = newElement();
    e.kind = kind;
    e.subkind = 2;
    e.name = "线条3";
    e.firstFrame = 2;
    e.lastFrame = 4;
    FrameState& s = e.frames.front();
    s.position = {5, 6};
    s.size = {40, 30};
    s.region = {{5, 6}, {44, 35}};
    s.foreColour = 0x00FF00;
    s.thickness = 3;
    return e;
}

// Builds on drawn, so position, size, frames 2 to 4 and thickness carry over and the common rows
// expect the same numbers for both.
Element text(const std::string& content)
{
    Element e = drawn(ElementKind::Text);
    e.name = "文本1";
    e.frames.front().text = content;
    e.frames.front().fontName = "宋体";
    e.frames.front().foreColour = 0x0000FF;
    return e;
}

// The part of a row that is compared as a list. Colour, combo text and rectangles are left out and
// checked one by one where they matter; centred defaults to false so that expected rows can omit
// it.
struct ShownRow {
    std::string name;
    EditorKind editor;
    std::vector<std::string> options;
    bool centred = false;
};

// Rows with an empty name are dropped, so an expectation lists just the named rows and needs no
// placeholders for the blank ones.
std::vector<ShownRow> shownRows(const PropertyGrid& grid)
{
    std::vector<ShownRow> rows;
    for (const PropertyRow& r : grid.rows)
        if (!r.name.empty()) rows.push_back({r.name, r.editor, r.options, r.centred});
    return rows;
}

void expectRows(const PropertyGrid& grid, const std::vector<ShownRow>& expected)
{
    const std::vector<ShownRow> rows = shownRows(grid);
    // The sizes must match before the loop indexes both lists. ASSERT leaves only this helper, so
    // the calling test still runs its remaining checks.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].editor, expected[i].editor);
        EXPECT_EQ(rows[i].options, expected[i].options);
        EXPECT_EQ(rows[i].centred, expected[i].centred);
    }
}

// The seven rows that pictures, shapes and text all begin with. Numbers appear as plain decimal
// text in the single option of an edit box, and whatever a kind adds starts at row 8.
std::vector<ShownRow> commonRows(const std::string& name, int x, int y, int w, int h, int first, int last)
{
    const auto edit = [](const char* n, std::string v) { return ShownRow{n, EditorKind::Edit, {std::move(v)}}; };
    return {edit("名称", name),
            edit("左边", std::to_string(x)),
            edit("顶边", std::to_string(y)),
            edit("宽度", std::to_string(w)),
            edit("高度", std::to_string(h)),
            edit("开始帧", std::to_string(first)),
            edit("结束帧", std::to_string(last))};
}

// Joins the common rows with those of one kind. The left operand is taken by value, so the
// appended rows go into a copy and neither argument changes.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PropertyGrid, APictureShowsItsGeometryFramesAndAdjustments)
{
    Element e = picture({12, 34});
    e.name = "图片1";
    e.firstFrame = 2;
    e.lastFrame = 5;
    e.angle = 12.5;
    e.frames.front().brightness = -20;
    // As a float, 1.1 is held as about 1.10000002; the contrast row shows a hundred times the
    // value and must still read 110.
    e.frames.front().contrast = static_cast<float>(1.1);
    PropertyGrid grid;
    grid.setWidth(240);
    ASSERT_TRUE(buildRows(grid, e, 2));
    // Seven common rows and four of the picture's own make eleven, so one of the twelve stays
    // blank.
    EXPECT_EQ(grid.rows.size(), 12u) << "twelve rows, the unused ones blank";
    EXPECT_EQ(grid.currentRow, 0);
    // A slider row carries three options: the lower end, the upper end and the value as text. A
    // centred slider still shows its signed value, here -20, not the position on its scale.
    expectRows(grid, commonRows("图片1", 12, 34, 100, 50, 2, 5) +
                         std::vector<ShownRow>{{"透明度", EditorKind::Slider, {"0", "510", "0"}, true},
                                               {"亮度", EditorKind::Slider, {"0", "510", "-20"}, true},
                                               {"对比度", EditorKind::Slider, {"0", "300", "110"}, false},
                                               {"角度", EditorKind::Edit, {"12.5"}}});
}

TEST(PropertyGrid, DrawnShapesShowColourAndThickness)
{
    for (ElementKind kind : {ElementKind::FreeLine, ElementKind::Line, ElementKind::Rectangle, ElementKind::Ellipse,
                             ElementKind::Polygon, ElementKind::Arrow}) {
        SCOPED_TRACE(kindName(kind));
        PropertyGrid grid;
        ASSERT_TRUE(buildRows(grid, drawn(kind), 3));
        expectRows(grid, commonRows("线条3", 5, 6, 40, 30, 2, 4) +
                             std::vector<ShownRow>{{"颜色", EditorKind::Colour, {}}, {"粗细", EditorKind::Edit, {"3"}}});
        // The colour row has no options; its value sits in the colour field. Rows count from 1, so
        // 8 is the first after the seven common ones.
        EXPECT_EQ(grid.row(8).colour, 0x00FF00);
    }
}

TEST(PropertyGrid, TextShowsColourFontAndContentOnOneLine)
{
    PropertyGrid grid;
    // Only the pair CR LF turns into a space. The lone LF and the lone CR at the end stay in the
    // row's text, so "a\r\nb\nc\r" becomes "a b\nc\r".
    ASSERT_TRUE(buildRows(grid, text("a\r\nb\nc\r"), 2));
    expectRows(grid, commonRows("文本1", 5, 6, 40, 30, 2, 4) +
                         std::vector<ShownRow>{{"颜色", EditorKind::Colour, {}},
                                               {"字体", EditorKind::Combo, {"宋体"}},
                                               {"内容", EditorKind::Edit, {"a b\nc\r"}}});
    EXPECT_EQ(grid.row(8).colour, 0x0000FF);
    EXPECT_EQ(grid.row(9).comboText, "宋体");
    EXPECT_EQ(contentOnOneLine("a\r\nb"), "a b");
}

TEST(PropertyGrid, OtherKindsLeaveTheRowsAsTheyAre)
{
    PropertyGrid grid;
    ASSERT_TRUE(buildRows(grid, drawn(ElementKind::Line), 2));
    // A new grid has current row 0 after a build, so a 3 here would expose a refused build that
    // resets it.
    grid.currentRow = 3;
    Element none = drawn(ElementKind::Line);
    none.kind = ElementKind::None;
    // A name other than the one already shown makes an overwritten first row visible.
    none.name = "无";
    EXPECT_FALSE(buildRows(grid, none, 2));
    EXPECT_EQ(grid.row(1).options, std::vector<std::string>{"线条3"});
    EXPECT_EQ(grid.currentRow, 3);
}

TEST(PropertyGrid, ValuesComeFromTheStateTheCanvasShows)
{
    Element e = drawn(ElementKind::Rectangle);
    // Three states from frame 3 reach to frame 5 although the last frame stays 4. The state shown
    // is frame - first + 1, held within 1 and the number of states: frame 1 gives -1 and so state
    // 1, frame 5 gives state 3, and frame 9 gives 7 and so state 3.
    e.firstFrame = 3;
    e.frames = {e.frames.front(), e.frames.front(), e.frames.front()};
    // The left edge encodes the state number, 100, 200 or 300, so the row's text tells which state
    // was read.
    for (int s = 1; s <= 3; ++s) at1(e.frames, s).position.x = s * 100;
    struct Case {
        int frame;
        const char* left;
    };
    for (const Case c : {Case{1, "100"}, Case{3, "100"}, Case{4, "200"}, Case{5, "300"}, Case{9, "300"}}) {
        PropertyGrid grid;
        ASSERT_TRUE(buildRows(grid, e, c.frame));
        EXPECT_EQ(rowOption(grid.row(2), 1), c.left) << "frame " << c.frame;
    }
}

TEST(PropertyGrid, RowsStackTwentyPixelsHighWithALabelColumnOfEighty)
{
    PropertyGrid grid;
    ASSERT_TRUE(buildRows(grid, drawn(ElementKind::Line), 1));
    // The width is set after the rows exist, so setWidth has to place rows that are already built.
    grid.setWidth(240);
    const PropertyRow& r = grid.row(3);
    // Row n begins at (n - 1) * 20, which puts row 3 at 40 to 60. The value starts one pixel after
    // the label ends, and the button takes the last 20 pixels of the width.
    EXPECT_EQ(r.labelRect, (GridRect{0, 40, 80, 60}));
    EXPECT_EQ(r.valueRect, (GridRect{81, 40, 240, 60}));
    EXPECT_EQ(r.rowRect, (GridRect{0, 40, 240, 60}));
    EXPECT_EQ(r.buttonRect, (GridRect{220, 40, 240, 60}));
    EXPECT_EQ(grid.row(12).rowRect, (GridRect{0, 220, 240, 240})) << "blank rows have their place too";

    struct Case {
        int x, y, row;
        bool value;
    };
    // Edges count as hits and the earlier row wins a shared one: y = 20 is both the bottom of row
    // 1 and the top of row 2, and gives row 1. In the same way x = 80 still belongs to the label,
    // and x = 240 to the row, while 241 misses.
    for (const Case c : {Case{10, 5, 1, false}, Case{100, 5, 1, true}, Case{100, 20, 1, true}, Case{80, 30, 2, false},
                         Case{81, 30, 2, true}, Case{240, 239, 12, true}, Case{10, 241, 0, false},
                         Case{241, 5, 0, false}, Case{-1, 5, 0, false}}) {
        // No case expects row 7, so a press that fails to set the current row can't pass by
        // chance.
        grid.currentRow = 7;
        const GridPress press = pressGrid(grid, c.x, c.y);
        EXPECT_EQ(press.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(press.valueClick, c.value) << c.x << "," << c.y;
        EXPECT_EQ(grid.currentRow, c.row) << "a press makes its row current, a miss none";
        EXPECT_EQ(rowAt(grid, c.x, c.y), c.row);
    }
}

TEST(PropertyGrid, EachEditorOpensOverItsRowsValue)
{
    PropertyGrid grid;
    ASSERT_TRUE(buildRows(grid, drawn(ElementKind::Line), 1));
    grid.setWidth(240);
    struct Case {
        EditorKind kind;
        EditorPlacement at;
    };
    // Row 2 has its value at 81 to 240 across and 20 to 40 down. Edit and colour editors are inset
    // by 3 pixels from 81, the combo box starts right at it, the button begins at 240 - 32 = 208
    // and the slider at 81 + 24 = 105.
    for (const Case c : {Case{EditorKind::Edit, {84, 21, 159, 19}}, Case{EditorKind::Colour, {84, 21, 159, 19}},
                         Case{EditorKind::Combo, {81, 21, 159, 19}}, Case{EditorKind::Button, {208, 21, 32, 18}},
                         Case{EditorKind::Slider, {105, 21, 133, 17}}}) {
        // Changing the kind on the same row keeps its rectangles fixed, so a different placement
        // can come only from the kind.
        grid.row(2).editor = c.kind;
        EXPECT_EQ(editorPlacement(grid, 2), c.at) << static_cast<int>(c.kind);
    }
}

TEST(PropertyGrid, SlidersOpenAtTheShownValueAndGiveBackWhatTheyStore)
{
    Element e = picture({0, 0});
    PropertyGrid grid;
    ASSERT_TRUE(buildRows(grid, e, 1));
    // Both references point into the grid's rows. They are used only until the grid is rebuilt
    // below; after that the rows are fetched again.
    const PropertyRow& transparency = grid.row(8);
    const PropertyRow& contrast = grid.row(10);
    ASSERT_EQ(transparency.name, "透明度");
    ASSERT_EQ(contrast.name, "对比度");

    // A centred slider adds half its maximum to the value to get the position and subtracts it on
    // the way back: 0 sits at 255, and position 300 gives 300 - 255 = 45. The contrast slider is
    // not centred, so its position is the shown value.
    EXPECT_EQ(sliderSetting(transparency), (SliderSetting{0, 510, 255})) << "transparency 0 sits mid-way";
    EXPECT_EQ(sliderValue(transparency, 300), 45);
    EXPECT_EQ(sliderValue(transparency, 0), -255);
    EXPECT_EQ(sliderValue(transparency, 510), 255);
    EXPECT_EQ(sliderSetting(contrast), (SliderSetting{0, 300, 100})) << "contrast 1.0 shows 100";
    EXPECT_EQ(sliderValue(contrast, 150), 150);

    // A copy with an odd maximum: 301 / 2 is 150 in integer division, both for the opening
    // position and for the value at position 0.
    PropertyRow odd = transparency;
    odd.options = {"0", "301", "0"};
    EXPECT_EQ(sliderSetting(odd).position, 150);
    EXPECT_EQ(sliderValue(odd, 0), -150) << "half the maximum, truncated toward zero";

    PictureCache cache;
    applyProperty(e, 1, "透明度", "0", sliderValue(transparency, 300), 1, 100, cache);
    applyProperty(e, 1, "对比度", "0", sliderValue(contrast, 150), 1, 100, cache);
    EXPECT_EQ(e.frames.front().transparency, 45);
    // 1.5 has an exact binary form, so plain equality works here; a value such as 1.1 would need a
    // tolerance or a matching type.
    EXPECT_EQ(e.frames.front().contrast, 1.5);
    ASSERT_TRUE(buildRows(grid, e, 1));
    EXPECT_EQ(rowOption(grid.row(8), 3), "45");
    EXPECT_EQ(rowOption(grid.row(10), 3), "150");
}

// Each row's edit on state 2 of a two-state element shown in frame 3.
TEST(PropertyGrid, EveryRowWritesItsValueIntoTheShownState)
{
    // Edit boxes deliver text, while sliders and the colour row deliver the number. The function
    // makes the expected change on a copy of the element, whose shown state it also receives.
    struct Case {
        const char* row;
        const char* text;
        int number;
        std::function<void(Element&, FrameState&)> expect;
    };
    // Text is read as a leading number: "abc" counts as 0, "70px" as 70, " 44" as 44. The row's
    // name alone picks the field, so a text element also takes thickness or transparency, which
    // its own grid does not show. An empty or unknown name changes nothing.
    const std::vector<Case> cases = {
        {"名称", "主角", 0, [](Element& e, FrameState&) { e.name = "主角"; }},
        {"左边", "30", 0,
         [](Element&, FrameState& s) {
             // Moving sets the region from the new position and the size: 30 + 40 = 70 for the
             // second corner. Shifting the old corner 44 by 25 would give 69 instead.
             s.position.x = 30;
             s.region.pointA.x = 30;
             s.region.pointB.x = 70;
         }},
        {"顶边", "abc", 0,
         [](Element&, FrameState& s) {
             s.position.y = 0;
             s.region.pointA.y = 0;
             s.region.pointB.y = 30;
         }},
        {"宽度", "70px", 0, [](Element&, FrameState& s) { s.size.w = 70; }},
        {"高度", " 44", 0, [](Element&, FrameState& s) { s.size.h = 44; }},
        {"左边", "99999999999", 0,
         [](Element&, FrameState& s) {
             // The typed number exceeds 32 bits and must end at the limit rather than wrap. The
             // limit applies to the position; the second corner may lie beyond it by the width.
             s.position.x = kMaxCoordinate;
             s.region.pointA.x = kMaxCoordinate;
             s.region.pointB.x = kMaxCoordinate + 40;
         }},
        {"颜色", "", 0x123456, [](Element&, FrameState& s) { s.foreColour = 0x123456; }},
        {"粗细", "7", 0, [](Element&, FrameState& s) { s.thickness = 7; }},
        {"粗细", "5000", 0, [](Element&, FrameState& s) { s.thickness = kMaxThickness; }},
        {"内容", "新的 文字", 0, [](Element&, FrameState& s) { s.text = "新的 文字"; }},
        {"字体", "黑体", 0, [](Element&, FrameState& s) { s.fontName = "黑体"; }},
        {"透明度", "", -30, [](Element&, FrameState& s) { s.transparency = -30; }},
        {"亮度", "", 80, [](Element&, FrameState& s) { s.brightness = 80; }},
        {"对比度", "", 25, [](Element&, FrameState& s) { s.contrast = 0.25; }},
        {"", "12", 12, [](Element&, FrameState&) {}},
        {"其他", "12", 12, [](Element&, FrameState&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " = " + c.text);
        Element e = text("x");
        e.firstFrame = 2;
        e.lastFrame = 3;
        // With two states from frame 2, frame 3 shows the second one, which is why the expected
        // change goes to frames[1].
        e.frames.push_back(e.frames.front());
        Element expected = e;
        c.expect(expected, expected.frames[1]);
        PictureCache cache;
        applyProperty(e, 3, c.row, c.text, c.number, 8, 100, cache);
        // The whole element is compared, so a value written into the first state, or a second
        // field touched along the way, fails as well.
        EXPECT_EQ(e, expected);
    }
}

TEST(PropertyGrid, StartAndEndFramesStayWithinTheAnimationAndTheStatesFollow)
{
    struct Case {
        const char* row;
        const char* text;
        int first, last, states;
    };
    // Both frames are held within 1 and the animation's 8 frames, and unreadable text counts as 0.
    // While the range is not empty the states become last - first + 1, as 2 to 6 gives 5. When
    // start passes end, as in 8 to 4 or 2 to 1, the three states stay.
    for (const Case c : {Case{"开始帧", "12", 8, 4, 3}, Case{"开始帧", "0", 1, 4, 4}, Case{"开始帧", "x", 1, 4, 4},
                         Case{"开始帧", "3", 3, 4, 2}, Case{"结束帧", "6", 2, 6, 5}, Case{"结束帧", "99", 2, 8, 7},
                         Case{"结束帧", "-4", 2, 1, 3}}) {
        SCOPED_TRACE(std::string(c.row) + " = " + c.text);
        Element e = drawn(ElementKind::Line);
        e.frames = {e.frames.front(), e.frames.front(), e.frames.front()};
        for (int s = 1; s <= 3; ++s) at1(e.frames, s).position.x = s;
        PictureCache cache;
        applyProperty(e, 2, c.row, c.text, 0, 8, 100, cache);
        EXPECT_EQ(e.firstFrame, c.first);
        EXPECT_EQ(e.lastFrame, c.last);
        ASSERT_EQ(static_cast<int>(e.frames.size()), c.states);
        // Shrinking cuts states off the end, even when it is the start frame that moved: start 3
        // leaves states 1 and 2, so the last one has x = 2. Growing leaves x = 3 at the end.
        EXPECT_EQ(e.frames.back().position.x, std::min(c.states, 3)) << "added states copy the last one";
    }
}

TEST(PropertyGrid, TurningAPictureKeepsItsCentre)
{
    Element e = picture({200, 200});
    PictureCache cache;
    applyProperty(e, 1, "角度", "90", 0, 1, 100, cache);
    // The reference stays on the element's state, so the checks after the second turn read the new
    // values through it.
    const FrameState& s = e.frames.front();
    EXPECT_EQ(e.angle, 90.0);
    // The centre is (250, 225). A quarter turn makes the picture 50 x 100, so its corner moves to
    // 250 - 25 = 225 and 225 - 50 = 175.
    EXPECT_EQ(s.position, (Point{225, 175}));
    EXPECT_EQ(s.size, (Size{50, 100}));
    EXPECT_EQ(s.sourceSize, (Size{50, 100}));
    EXPECT_EQ(s.region, (Region{{225, 175}, {274, 274}}));

    cv::Mat shown;
    ASSERT_EQ(preparePicture(e, 1, 100, cache, shown), 1);
    EXPECT_EQ(shown.size(), cv::Size(50, 100)) << "drawn upright, no longer squeezed";
    // The pixel is addressed by row, then column: row 90 of 100 lies near the bottom of the turned
    // picture.
    EXPECT_EQ(shown.at<cv::Vec4b>(90, 25), cv::Vec4b(0, 0, 255, 255)) << "a quarter turn left puts the red half below";

    applyProperty(e, 1, "角度", "0", 0, 1, 100, cache);
    EXPECT_EQ(s.position, (Point{200, 200})) << "turning back puts it where it was";
    EXPECT_EQ(s.size, (Size{100, 50}));
    EXPECT_EQ(s.region, (Region{{200, 200}, {299, 249}}));
}

TEST(PropertyGrid, APictureThatDoesNotLoadTakesTheAngleAndKeepsItsPlace)
{
    const std::vector<std::uint8_t> junk = {1, 2, 3, 4};
    Element e = picture({10, 10}, Bytes(junk));
    // This has to be a copy; a reference would follow the edit and compare the state with itself.
    const FrameState before = e.frames.front();
    PictureCache cache;
    applyProperty(e, 1, "角度", "45.5", 0, 1, 100, cache);
    EXPECT_EQ(e.angle, 45.5);
    EXPECT_EQ(e.frames.front(), before);
}

// An editor with a picture as element 1, shown in three frames with a state for each, and
// selected. The setup goes through the editor too, so tests count undo steps from where it ends
// and not from zero.
struct EditorWithPicture : EditorFixture {
    EditorWithPicture()
    {
        editor.change("添加", [](Document& d) {
            // Frames are added before the picture, so that extending it to the last frame reaches
            // frame 3.
            d.appendFrame();
            d.appendFrame();
            createImageElement(d, ImageSource{pngPicture(), {}}, Point{200, 200}, Size{100, 50}, std::nullopt, 1);
            extendToLastFrame(d, 1);
        });
        editor.select(1);
    }
    // Looks the element up on each call, so a check after an edit or an undo reads the document as
    // it is at that moment.
    const Element& element() const { return editor.document().element(1); }
};

TEST(PropertyCommands, EachEditIsOneStepThatUndoTakesBack)
{
    struct Case {
        const char* row;
        const char* text;
        int number;
        std::function<bool(const Element&)> changed;
    };
    // Ending at frame 1 drops two of the three states, and turning changes position and size
    // together, so these two show that undo restores more than a single field.
    const std::vector<Case> cases = {
        {"名称", "背景人物", 0, [](const Element& e) { return e.name == "背景人物"; }},
        {"左边", "300", 0, [](const Element& e) { return e.frames.front().position.x == 300; }},
        {"宽度", "20", 0, [](const Element& e) { return e.frames.front().size.w == 20; }},
        {"透明度", "", 45, [](const Element& e) { return e.frames.front().transparency == 45; }},
        {"对比度", "", 150, [](const Element& e) { return e.frames.front().contrast == 1.5; }},
        {"结束帧", "1", 0, [](const Element& e) { return e.lastFrame == 1 && e.frames.size() == 1; }},
        {"角度", "90", 0, [](const Element& e) { return e.frames.front().position == Point{225, 175}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A new editor for each case keeps one edit from affecting the next case's document or
        // step count.
        EditorWithPicture f;
        const Document before = f.editor.document();
        const int steps = f.editor.history().undoSteps();
        ASSERT_TRUE(editSelectedProperty(f.editor, c.row, c.text, c.number));
        EXPECT_TRUE(c.changed(f.element()));
        EXPECT_EQ(f.editor.history().undoSteps(), steps + 1);
        EXPECT_EQ(f.editor.history().undoLabel(), std::string("修改属性：") + c.row);
        ASSERT_TRUE(f.editor.undo());
        EXPECT_TRUE(f.editor.document() == before);
    }
}

TEST(PropertyCommands, AnEditShowsOnTheCanvas)
{
    EditorWithPicture f;
    // Row 210, column 210 lies ten pixels inside the picture at (200, 200), in its red left half.
    // After the move the same spot of the picture is at column 410.
    ASSERT_EQ(f.view.lastShown.at<cv::Vec4b>(210, 210), cv::Vec4b(0, 0, 255, 255));
    ASSERT_TRUE(editSelectedProperty(f.editor, "左边", "400", 0));
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(210, 410), cv::Vec4b(0, 0, 255, 255)) << "the picture moved";
    EXPECT_NE(f.view.lastShown.at<cv::Vec4b>(210, 210), cv::Vec4b(0, 0, 255, 255));
}

TEST(PropertyCommands, OnlyTheCurrentFramesStateChanges)
{
    EditorWithPicture f;
    f.editor.setCurrentFrame(2);
    ASSERT_TRUE(editSelectedProperty(f.editor, "顶边", "10", 0));
    // The picture starts in frame 1, so frame 2 is frames[1]; the neighbours on both sides must
    // keep 200.
    EXPECT_EQ(f.element().frames[0].position.y, 200);
    EXPECT_EQ(f.element().frames[1].position.y, 10);
    EXPECT_EQ(f.element().frames[2].position.y, 200);
}

TEST(PropertyCommands, WithNothingSelectedNothingChanges)
{
    EditorWithPicture f;
    f.editor.select(0);
    const int steps = f.editor.history().undoSteps();
    EXPECT_FALSE(editSelectedProperty(f.editor, "左边", "5", 0));
    // With no selection the preview must not begin, otherwise the commit below would have
    // something to record and return true.
    previewSelectedProperty(f.editor, "透明度", "", 10);
    EXPECT_FALSE(commitPropertyPreview(f.editor));
    EXPECT_EQ(f.editor.history().undoSteps(), steps);
    EXPECT_EQ(f.element().frames.front().position.x, 200);
    EXPECT_EQ(f.element().frames.front().transparency, 0);
}

TEST(PropertyCommands, ASliderDragIsOneStep)
{
    EditorWithPicture f;
    const int steps = f.editor.history().undoSteps();
    // Previews write straight into the document without a history entry; the commit turns the
    // whole drag into one.
    for (int v : {10, 30, 45}) {
        previewSelectedProperty(f.editor, "透明度", "0", v);
        EXPECT_EQ(f.element().frames.front().transparency, v) << "each step shows at once";
        EXPECT_EQ(f.editor.history().undoSteps(), steps) << "nothing recorded while dragging";
    }
    ASSERT_TRUE(commitPropertyPreview(f.editor));
    f.editor.waitForBackgroundRender();
    EXPECT_EQ(f.editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(f.editor.history().undoLabel(), "修改属性：透明度");
    ASSERT_TRUE(f.editor.undo());
    // Undo goes back to the value before the first preview, 0, and not to the 30 that came just
    // before the last one.
    EXPECT_EQ(f.element().frames.front().transparency, 0);
}

}  // namespace
}  // namespace tphcq
