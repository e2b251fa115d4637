// The format tab's commands: values the tools read later, the background
// colour and the current frame's attributes as undoable steps.
#include "properties/format_commands.h"
#include "properties/format_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace tphcq;
using namespace tphcq::test;

namespace {

// gtest builds a new fixture object for every TEST_F, so the editor's document, history and format
// values start afresh and no test depends on what another one set.
struct FormatCommandsTest : ::testing::Test, EditorFixture {
    // The canvas pixel as B, G, R, A.
    cv::Vec4b canvasPixel(int x, int y) const { return editor.canvasImage().at<cv::Vec4b>(y, x); }

    // Grows the document by appending until it has `count` frames; with a count at or below the
    // present number it appends nothing. The work goes through `editor.change`, which can leave an
    // undo step, so a test that counts steps reads `undoSteps` after calling this.
    void makeFrames(int count)
    {
        editor.change("帧", [&](Document& doc) {
            while (doc.frameCount() < count) doc.appendFrame();
        });
    }
};

TEST(FormatSettingsTest, StartsAsTheTabFirstShowsIt)
{
    // Default-constructed with no editor around it, so these are the struct's own initial values
    // and not something a command or a stored setting put there.
    const FormatSettings f;
    EXPECT_EQ(f.penColour, 0);
    EXPECT_EQ(f.penThickness, 1);
    EXPECT_EQ(f.brushType, kHollowBrush) << "outlines until the user picks a brush";
    EXPECT_EQ(f.fontColour, 0);
    EXPECT_EQ(f.textBackground, 0xFFFFFF);
    EXPECT_EQ(f.fontSize, 14);
    EXPECT_EQ(f.fontName, "楷体");
    EXPECT_FALSE(f.bold || f.italic || f.underline || f.showToLastFrame || f.loopPlayback);
}

TEST(FormatSettingsTest, NumberBoxTextsReadAsIntegers)
{
    // Reading stops at the first character that cannot belong to an integer: "12px" gives 12,
    // "3.9" gives 3, and a text with no leading number gives 0. A number too large for int ends at
    // 2147483647. The pen thickness is the same integer held between 0 and kMaxThickness, which is
    // why "-4" keeps its sign in the second column and becomes 0 in the third.
    const std::vector<std::tuple<std::string, int, int>> cases = {
        // text, integer, pen thickness
        {"5", 5, 5},
        {"abc", 0, 0},
        {"12px", 12, 12},
        {"", 0, 0},
        {" 7", 7, 7},
        {"3.9", 3, 3},
        {"-4", -4, 0},
        {"1000", 1000, kMaxThickness},
        {"99999999999", 2147483647, kMaxThickness},
    };
    for (const auto& [text, integer, thickness] : cases) {
        EXPECT_EQ(integerFromBox(text), integer) << '"' << text << '"';
        EXPECT_EQ(penThicknessFromText(text), thickness) << '"' << text << '"';
    }
}

TEST(FormatSettingsTest, ColourFromRgbPutsRedInTheLowByte)
{
    // Three different parts show the order: 0x12 stays in the low byte, 0x34 moves up 8 bits and
    // 0x56 moves up 16. White and black read the same in either order, so they prove nothing about
    // it.
    EXPECT_EQ(colourFromRgb(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(colourFromRgb(255, 255, 255), 0xFFFFFF);
    EXPECT_EQ(colourFromRgb(0, 0, 0), 0);
}

TEST_F(FormatCommandsTest, SettingCommandsOnlySetTheFormatValues)
{
    // A copy and not a reference, because it has to keep the state from before the commands for
    // the comparison further down.
    const Document before = editor.document();
    const int steps = editor.history().undoSteps();

    setPenColour(editor, 0x0000FF);
    setPenThickness(editor, "5");
    setBrushType(editor, kSolidBrush);
    setFontColour(editor, 0x00FF00);
    setTextBackground(editor, 0x123456);
    setFontSize(editor, "20pt");
    setFontName(editor, "黑体");
    setFontBold(editor, true);
    setFontItalic(editor, true);
    setFontUnderline(editor, true);
    setLoopPlayback(editor, true);
    setShowToLastFrame(editor, true);

    // Held by reference, so the checks after the later commands in this test see the new values
    // without calling `format` again.
    const FormatSettings& f = editor.format();
    EXPECT_EQ(f.penColour, 0x0000FF);
    EXPECT_EQ(f.penThickness, 5);
    EXPECT_EQ(f.brushType, kSolidBrush);
    EXPECT_EQ(f.fontColour, 0x00FF00);
    EXPECT_EQ(f.textBackground, 0x123456);
    EXPECT_EQ(f.fontSize, 20);
    EXPECT_EQ(f.fontName, "黑体");
    EXPECT_TRUE(f.bold && f.italic && f.underline && f.loopPlayback && f.showToLastFrame);
    EXPECT_TRUE(editor.document() == before) << "format values are not part of the document";
    EXPECT_EQ(editor.history().undoSteps(), steps);

    // A text without a number is not ignored: it reads as 0 and replaces the thickness of 5.
    setPenThickness(editor, "abc");
    EXPECT_EQ(f.penThickness, 0);
    setBrushType(editor, kHollowBrush);
    EXPECT_EQ(f.brushType, kHollowBrush);
    setBrushType(editor, -1);
    EXPECT_EQ(f.brushType, kHollowBrush) << "a box with nothing chosen changes no brush";
}

TEST_F(FormatCommandsTest, BackgroundColourIsOneUndoableStepAndShowsOnTheCanvas)
{
    ASSERT_EQ(editor.document().backgroundColour, kNoColour);
    // Pixel (8, 0) lies on a grey square and (0, 0) on a white one, so looking at both tells a
    // filled background from the pattern.
    ASSERT_EQ(canvasPixel(8, 0), cv::Vec4b(0xCC, 0xCC, 0xCC, 255)) << "checkerboard at the start";
    const int steps = editor.history().undoSteps();

    // Red sits in the low byte of the colour value but third in a B, G, R, A pixel, hence 0x0000FF
    // in the document and (0, 0, 255, 255) on the canvas.
    applyBackgroundColour(editor, colourFromRgb(255, 0, 0));
    EXPECT_EQ(editor.document().backgroundColour, 0x0000FF);
    EXPECT_EQ(editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(editor.history().undoLabel(), "背景色");
    EXPECT_EQ(canvasPixel(8, 0), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(canvasPixel(0, 0), cv::Vec4b(0, 0, 255, 255));

    applyBackgroundColour(editor, 0x0000FF);
    EXPECT_EQ(editor.history().undoSteps(), steps + 1) << "the same colour again is no step";

    // Taking the colour away is a change like setting one, so it adds a step of its own and both
    // checkerboard squares come back.
    applyBackgroundColour(editor, kNoColour);
    EXPECT_EQ(editor.history().undoSteps(), steps + 2);
    EXPECT_EQ(canvasPixel(8, 0), cv::Vec4b(0xCC, 0xCC, 0xCC, 255));
    EXPECT_EQ(canvasPixel(0, 0), cv::Vec4b(255, 255, 255, 255));

    // Two undos cover the whole test: the first brings red back, the second goes to no colour. Had
    // the repeated red left a step, the second undo would still show red.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.document().backgroundColour, 0x0000FF);
    EXPECT_EQ(canvasPixel(8, 0), cv::Vec4b(0, 0, 255, 255));
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.document().backgroundColour, kNoColour);
    EXPECT_EQ(canvasPixel(8, 0), cv::Vec4b(0xCC, 0xCC, 0xCC, 255));
}

TEST_F(FormatCommandsTest, FrameAttributesGoToTheCurrentFrameOnly)
{
    makeFrames(5);
    // Frame 4 of 5 has neighbours on both sides, so a value written one frame too early or too
    // late is caught by the loop below.
    editor.setCurrentFrame(4);
    const int steps = editor.history().undoSteps();

    setFrameTransparent(editor, true);
    setFrameRedrawMethod(editor, 2);
    for (int frame = 1; frame <= 5; ++frame) {
        const FrameAttributes& a = at1(editor.document().frames, frame);
        EXPECT_EQ(a.transparent, frame == 4) << "frame " << frame;
        EXPECT_EQ(a.redrawMethod, frame == 4 ? 2 : 0) << "frame " << frame;
    }
    EXPECT_EQ(editor.history().undoSteps(), steps + 2);
    EXPECT_EQ(editor.history().undoLabel(), "帧属性");

    setFrameRedrawMethod(editor, 2);
    EXPECT_EQ(editor.history().undoSteps(), steps + 2) << "the same method again is no step";
    // The two values just outside the valid range, which runs from 0 to kRedrawMethodCount - 1.
    // Both are refused and the 2 set earlier stays.
    for (const int bad : {-1, kRedrawMethodCount}) {
        setFrameRedrawMethod(editor, bad);
        EXPECT_EQ(at1(editor.document().frames, 4).redrawMethod, 2) << bad;
    }

    editor.setCurrentFrame(5);
    setFrameRedrawMethod(editor, 3);
    EXPECT_EQ(at1(editor.document().frames, 5).redrawMethod, 3);
    EXPECT_FALSE(at1(editor.document().frames, 5).transparent);

    // The steps come off in reverse: method 3 of frame 5, then method 2 of frame 4, then the
    // transparency of frame 4. That frame 4 is still transparent after the second undo shows that
    // its two attributes were separate steps.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(at1(editor.document().frames, 5).redrawMethod, 0);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(at1(editor.document().frames, 4).redrawMethod, 0);
    EXPECT_TRUE(at1(editor.document().frames, 4).transparent);
    ASSERT_TRUE(editor.undo());
    EXPECT_FALSE(at1(editor.document().frames, 4).transparent);
}

TEST_F(FormatCommandsTest, FrameAttributesNeedACurrentFrame)
{
    makeFrames(3);
    const Document before = editor.document();
    // Frames count from 1, so with three frames these are the number just below the first, a
    // negative one and the number just past the last.
    for (const int frame : {0, -2, 4}) {
        editor.setCurrentFrame(frame);
        setFrameTransparent(editor, true);
        setFrameRedrawMethod(editor, 1);
        EXPECT_TRUE(editor.document() == before) << "current frame " << frame;
    }
}

}  // namespace
