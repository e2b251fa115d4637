/*
 * Checks the commands that act on the selected element, clear the document or set the canvas size
 * from typed text. The element tests start from three equal filled squares stacked on one spot, so
 * the pixel shown tells which is topmost, and they follow the squares by id because the numbers
 * change with the order. Refused commands answer with a message, and the undo history shows
 * whether they left a step.
 */
#include "editing/element_commands.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::EditorFixture;

Element rectangle(Colour colour)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.subkind = 2;
    e.firstFrame = e.lastFrame = 1;
    e.filled = 1;
    FrameState& s = e.frames.front();
    s.position = {0, 0};
    s.size = {10, 10};
    s.region = {{0, 0}, {9, 9}};
    s.foreColour = colour;
    return e;
}

// Number 1 is the bottom of the stack and 3 the top: a is red, b green, c blue. The ids are read
// once the elements are in the document and stay with them through moves and undo.
struct Three : EditorFixture {
    ElementId a, b, c;
    Three()
    {
        editor.change("测试", [](Document& d) {
            d.appendElement(rectangle(0x0000FF));
            d.appendElement(rectangle(0x00FF00));
            d.appendElement(rectangle(0xFF0000));
        });
        a = editor.document().idAt(1);
        b = editor.document().idAt(2);
        c = editor.document().idAt(3);
        ui.messages.clear();
    }
    std::vector<ElementId> order() const
    {
        std::vector<ElementId> ids;
        for (int i = 1; i <= editor.document().elementCount(); ++i) ids.push_back(editor.document().idAt(i));
        return ids;
    }
};

TEST(ElementCommands, NothingSelectedSaysSoAndChangesNothing)
{
    struct Case {
        void (*run)(Editor&);
        const char* message;
    };
    for (const Case& c : {Case{deleteSelected, "请选择欲删除的元素"}, Case{raiseSelected, "请选择欲操作的元素"},
                          Case{lowerSelected, "请选择欲操作的元素"}}) {
        Three f;
        // The fixture has already made a change of its own, so the count is compared with its
        // earlier value and not with zero.
        const int steps = f.editor.history().undoSteps();
        c.run(f.editor);
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(f.editor.history().undoSteps(), steps);
    }
}

TEST(ElementCommands, RaiseAndLowerWalkTheSelectionToTheEnds)
{
    Three f;
    f.editor.select(1);
    raiseSelected(f.editor);
    EXPECT_EQ(f.order(), (std::vector<ElementId>{f.b, f.a, f.c}));
    EXPECT_EQ(f.editor.selectedIndex(), 2) << "the selection follows the element";
    // This gives b, c, a: red has passed blue and now covers it.
    raiseSelected(f.editor);
    EXPECT_EQ(f.editor.selectedIndex(), 3);
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(5, 5), cv::Vec4b(0, 0, 255, 255)) << "red is on top now";
    raiseSelected(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"已到最上一层"});
    EXPECT_EQ(f.editor.history().undoLabel(), "上移一层");

    f.ui.messages.clear();
    lowerSelected(f.editor);
    lowerSelected(f.editor);
    EXPECT_EQ(f.order(), (std::vector<ElementId>{f.a, f.b, f.c}));
    lowerSelected(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"已到最下一层"});
    // The refused third lowering must leave no step behind. Undo then takes back the second
    // lowering and gives b, a, c; with a stray step the order would still read a, b, c.
    f.editor.undo();
    EXPECT_EQ(f.order(), (std::vector<ElementId>{f.b, f.a, f.c}));
}

TEST(ElementCommands, DeleteAndClearAreStepsThatUndo)
{
    Three f;
    f.editor.select(2);
    deleteSelected(f.editor);
    EXPECT_EQ(f.order(), (std::vector<ElementId>{f.a, f.c}));
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    EXPECT_EQ(f.editor.history().undoLabel(), "删除");
    f.editor.undo();
    EXPECT_EQ(f.order(), (std::vector<ElementId>{f.a, f.b, f.c}));

    f.editor.change("背景", [](Document& d) {
        d.backgroundColour = 0x00FFFF;
        d.background.present = 1;
        d.background.picture = cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255));
        d.appendFrame();
    });
    f.editor.select(3);
    clearDocument(f.editor);
    const Document& d = f.editor.document();
    EXPECT_EQ(d.elementCount(), 0);
    EXPECT_EQ(d.background.present, 0);
    EXPECT_EQ(d.backgroundColour, 0x00FFFF) << "the colour stays";
    EXPECT_EQ(d.frameCount(), 2) << "the frames stay";
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    // The squares covered this pixel before, so yellow shows they are gone from the picture as
    // well as from the document.
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(1, 1), cv::Vec4b(0, 255, 255, 255)) << "only the colour (yellow) shows";
    EXPECT_TRUE(f.ui.messages.empty()) << "no question";
    // One undo brings back the elements and the background together, so clearing counts as a
    // single step.
    f.editor.undo();
    EXPECT_EQ(f.editor.document().elementCount(), 3);
    EXPECT_EQ(f.editor.document().background.present, 1);
}

}  // namespace
}  // namespace tphcq

#include "editing/editing_commands.h"

namespace tphcq {
namespace {

TEST(CanvasSizeBoxes, EnterAppliesBothBoxesWithinTheLimits)
{
    struct Case {
        const char* w;
        const char* h;
        Canvas expected;
        bool refused;
    };
    // 7680 x 4320 is about 33 million pixels and passes, while 8000 x 8000 is 64 million and fails
    // on the total. A refusal applies neither box: the valid 10 beside 20000 is dropped too, and
    // 680 x 480 stays.
    const Case cases[] = {
        {"800", "600", {800, 600}, false},
        {"0", "-5", {1, 1}, false},          // below 1 is taken as 1
        {"abc", "30", {1, 30}, false},        // no number reads as 0
        {"7680", "4320", {7680, 4320}, false},
        {"20000", "10", {680, 480}, true},   // a side beyond the limit
        {"8000", "8000", {680, 480}, true},  // too many pixels
    };
    for (const Case& c : cases) {
        test::EditorFixture f;
        applyCanvasSizeText(f.editor, c.w, c.h);
        EXPECT_EQ(f.editor.document().canvas, c.expected) << c.w << " x " << c.h;
        EXPECT_EQ(f.view.lastShown.size(), cv::Size(c.expected.width, c.expected.height));
        if (c.refused) {
            EXPECT_EQ(f.ui.texts(), std::vector<std::string>{canvasTooLargeMessage()});
            // The editor is new for each case, so an undo step here could come from nothing but
            // the refused call.
            EXPECT_FALSE(f.editor.history().canUndo());
        } else {
            EXPECT_TRUE(f.ui.messages.empty());
        }
    }
}

}  // namespace
}  // namespace tphcq
