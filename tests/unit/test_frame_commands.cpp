/*
 * Runs the frame and tween commands on a whole editor and checks what they leave behind: the
 * document, the current frame, the strip's selection, the undo label and the messages shown. `box`
 * makes elements with a known span, and `Frames` puts them into a document, matches the strip to
 * it and empties the message list. A test then picks frames, through `setCurrentFrame` or with
 * mouse events on the strip, calls a command and compares. Frame and element numbers count from 1,
 * while the vectors behind them are indexed from 0.
 */
#include "animation/frame_commands.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

// An element shown from frame `first` to frame `last`, both included, with one equal state for
// every frame: `frames[k]` belongs to frame first + k, so box(3, 4) has two states. `last` must
// not be more than one below `first`, as a negative count would turn into a huge size.
Element box(int first, int last, Point at = {0, 0})
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.subkind = 2;
    e.firstFrame = first;
    e.lastFrame = last;
    FrameState s = newFrameState();
    s.position = at;
    s.size = {10, 10};
    // The region names its last pixel and not the one after it, so a size of 10 ends at `at` + 9.
    s.region = {at, {at.x + 9, at.y + 9}};
    e.frames.assign(static_cast<std::size_t>(last - first + 1), s);
    return e;
}

struct Frames : test::EditorFixture {
    explicit Frames(int frames = 6, std::vector<Element> elements = {})
    {
        // `assign` replaces the frame a new document already has, so the count is exactly
        // `frames`. This preparation goes through the history too, which is why tests compare step
        // counts with an earlier reading and not with zero.
        editor.change("准备", [&](Document& d) {
            d.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
            for (const Element& e : elements) d.appendElement(e);
        });
        resetStrip(editor.editStrip(), frames);
        // Cleared last, so the messages a test counts come from the commands it runs.
        ui.messages.clear();
    }
    // Presses and releases on cell `from`, dragging to cell `to` on the way.
    void selectCells(int from, int to)
    {
        // Cells lie 9 pixels apart, so cell 3 is aimed at with x = 2 * 9 + 5 = 23.
        auto centre = [](int n) { return (n - 1) * 9 + 5; };
        stripPress(editor, centre(from), 5);
        // Moves one pixel at a time because the end of the selection follows the pointer
        // gradually; one jump to a distant cell could leave it short. With `from` equal to `to`
        // the loop does not run and this is a plain click.
        for (int x = centre(from); x != centre(to);) {
            x += centre(to) > x ? 1 : -1;
            stripMove(editor, x, 5);
        }
        stripRelease(editor);
    }
};

TEST(FrameCommands, AddFrameMakesTheNewFrameCurrentAsOneStep)
{
    Frames f(3);
    addFrame(f.editor);
    EXPECT_EQ(f.editor.frameCount(), 4);
    EXPECT_EQ(f.editor.editing().currentFrame, 4);
    EXPECT_EQ(selectedFrames(f.editor.strip(), 4), std::vector<int>{4});
    EXPECT_EQ(f.editor.history().undoLabel(), "添加帧");
    // Undo does not return to the frame that was current before the command. Frame 4 is gone, so
    // the current frame falls back to 3, the last one left.
    f.editor.undo();
    EXPECT_EQ(f.editor.frameCount(), 3);
    EXPECT_EQ(f.editor.editing().currentFrame, 3);
}

TEST(FrameCommands, AddFramesAsksHowMany)
{
    struct Case {
        std::optional<int> answer;
        int frames;
        bool limitSaid;
    };
    // No answer, zero and a negative number add nothing and say nothing. An answer of 5 gives 2 +
    // 5 = 7 frames. kMaxFrames on top of the 2 present would pass the limit, so the count stops
    // there and one message says so. Unlike `addFrame`, the current frame stays at 1.
    for (const Case& c : {Case{std::nullopt, 2, false}, Case{0, 2, false}, Case{-4, 2, false}, Case{5, 7, false},
                          Case{kMaxFrames, kMaxFrames, true}}) {
        Frames f(2);
        f.ui.integerAnswers.push_back(c.answer);
        addFrames(f.editor);
        EXPECT_EQ(f.editor.frameCount(), c.frames);
        EXPECT_EQ(f.editor.editing().currentFrame, 1);
        EXPECT_EQ(f.ui.messages.size(), c.limitSaid ? 1u : 0u);
    }
}

TEST(FrameCommands, InsertMovesTheElementsFromTheCurrentFrame)
{
    Frames f(6, {box(1, 5), box(3, 4)});
    // The first element spans frame 3, so it keeps its start and its end goes from 5 to 6. The
    // second starts at frame 3, so it moves as a whole and begins at 4.
    f.editor.setCurrentFrame(3);
    insertFrameAtCurrent(f.editor);
    EXPECT_EQ(f.editor.frameCount(), 7);
    EXPECT_EQ(f.editor.document().element(1).lastFrame, 6);
    EXPECT_EQ(f.editor.document().element(2).firstFrame, 4);
    f.editor.undo();
    EXPECT_EQ(f.editor.document().element(2).firstFrame, 3);
}

TEST(FrameCommands, DuplicateCopiesTheCurrentFrameAfterItAsOneStep)
{
    // Shown at frame 3 and on (moving), ending at 3, starting later, over
    // before it, and one with fewer states than frames.
    Element moving = box(1, 5);
    // Gives frames 1 to 5 the x positions 0, 10, 20, 30 and 40, so a state copied from the wrong
    // frame is noticed; the states made by `box` are all equal.
    for (int k = 0; k < 5; ++k) moving.frames[static_cast<std::size_t>(k)].position = {10 * k, 0};
    Element shortOfStates = box(2, 6);
    // One state is left for the five frames 2 to 6. Indexing by frame would run past the vector,
    // which is why the comparisons below go through `clampedStateIndex`.
    shortOfStates.frames.resize(1);
    Frames f(6, {moving, box(2, 3), box(4, 6), box(1, 2), shortOfStates});
    // Index 2 is frame 3. Values unlike the defaults let the later check on `frames[3]` tell a
    // copied frame from a newly made one.
    f.editor.change("准备", [](Document& d) { d.frames[2] = {true, 2}; });
    f.editor.setCurrentFrame(3);
    const Document before = f.editor.document();

    duplicateCurrentFrame(f.editor);
    const Document& doc = f.editor.document();
    EXPECT_EQ(doc.frameCount(), 7);
    EXPECT_EQ(f.editor.editing().currentFrame, 4);
    EXPECT_EQ(selectedFrames(f.editor.strip(), 7), std::vector<int>{4});
    EXPECT_EQ(f.editor.history().undoLabel(), "复制帧");
    EXPECT_EQ(doc.frames[3], (FrameAttributes{true, 2}));
    // Frame 4 shows what frame 3 showed; the frames after show what they did.
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        const Element& old = before.element(i);
        auto shows = [](const Element& x, int frame) { return frame >= x.firstFrame && frame <= x.lastFrame; };
        EXPECT_EQ(shows(e, 4), shows(old, 3)) << i;
        if (shows(old, 3))
            EXPECT_EQ(e.frames[static_cast<std::size_t>(clampedStateIndex(e, 4) - 1)],
                      old.frames[static_cast<std::size_t>(clampedStateIndex(old, 3) - 1)]) << i;
        for (int frame = 1; frame <= 6; ++frame) {
            // Maps an old frame number to its new one: 1 to 3 stay, and 4 to 6 become 5 to 7. The
            // copy, frame 4, is left out here because it was compared with old frame 3 above.
            const int now = frame <= 3 ? frame : frame + 1;
            EXPECT_EQ(shows(e, now), shows(old, frame)) << i << " " << frame;
            if (shows(old, frame))
                EXPECT_EQ(e.frames[static_cast<std::size_t>(clampedStateIndex(e, now) - 1)],
                          old.frames[static_cast<std::size_t>(clampedStateIndex(old, frame) - 1)]) << i << " " << frame;
        }
    }
    EXPECT_EQ(doc.element(2).lastFrame, 4) << "an element ending at the frame grows by one";

    f.editor.undo();
    EXPECT_EQ(f.editor.document(), before);
    EXPECT_EQ(f.editor.frameCount(), 6);

    // Without a current frame there is nothing to copy.
    f.editor.setCurrentFrame(0);
    duplicateCurrentFrame(f.editor);
    EXPECT_EQ(f.editor.frameCount(), 6);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"请选择要复制的帧"});
}

TEST(FrameCommands, DeleteTakesTheDraggedRangeOrTheCurrentFrame)
{
    // Dragged over 3..4: both go, and B (4-6) starts at 3.
    Frames range(6, {box(2, 4), box(4, 6)});
    range.selectCells(3, 4);
    deleteSelectedFrames(range.editor);
    EXPECT_EQ(range.editor.frameCount(), 4);
    // B loses its frame 4, and its old frame 5 moves down by the two deleted frames to 3.
    EXPECT_EQ(range.editor.document().element(2).firstFrame, 3);
    EXPECT_EQ(range.editor.history().undoLabel(), "删除帧");
    // The deleted range is no longer selected: the frame now in its place is.
    EXPECT_EQ(selectedFrames(range.editor.strip(), 4), std::vector<int>{3});
    EXPECT_EQ(range.editor.editing().currentFrame, 3);

    // One cell pressed: the current frame goes; an element on it alone goes
    // with it and is no longer selected; the current frame stays within the
    // frames left.
    Frames single(6, {box(1, 6), box(6, 6)});
    // The click comes before `select`, since releasing on another cell would clear the element
    // selection that this case needs.
    single.selectCells(6, 6);
    single.editor.select(2);
    deleteSelectedFrames(single.editor);
    EXPECT_EQ(single.editor.frameCount(), 5);
    EXPECT_EQ(single.editor.document().elementCount(), 1);
    EXPECT_EQ(single.editor.selectedIndex(), 0);
    EXPECT_EQ(single.editor.editing().currentFrame, 5);
}

TEST(FrameCommands, DeleteNeedsASelectedFrameAndKeepsTheLastOne)
{
    Frames none(4);
    stripPress(none.editor, 500, 5);  // beyond the cells: nothing selected
    stripRelease(none.editor);
    deleteSelectedFrames(none.editor);
    EXPECT_EQ(none.ui.texts(), std::vector<std::string>{"请选择要删除的帧"});
    EXPECT_EQ(none.ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(none.editor.frameCount(), 4);

    // Cell 1 is selected from the start, so the command stops because this is the last frame, not
    // for want of a selection. It does so without a message.
    Frames one(1);
    deleteSelectedFrames(one.editor);
    EXPECT_EQ(one.editor.frameCount(), 1);
    EXPECT_TRUE(one.ui.messages.empty());
}

TEST(FrameCommands, DeleteAllGoesBackToTheDefaultFramesKeepingElements)
{
    Frames f(8, {box(5, 8)});
    f.editor.settings().write("设定", "默认帧数", "3");
    f.editor.setCurrentFrame(6);
    deleteAllFrames(f.editor);
    EXPECT_EQ(f.editor.frameCount(), 3);
    EXPECT_EQ(f.editor.editing().currentFrame, 1);
    EXPECT_EQ(selectedFrames(f.editor.strip(), 3), std::vector<int>{1});
    // The element lies wholly beyond the three frames left, yet it is neither removed nor moved,
    // unlike an element whose frames go through `deleteSelectedFrames`.
    EXPECT_EQ(f.editor.document().element(1).firstFrame, 5);
}

TEST(FrameCommands, TweensSayWhatIsMissingAndRunAsOneStep)
{
    Frames f(5, {box(1, 5, {0, 0})});
    createMotionTween(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"请选择要创建补间动画的图形"});
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Information);

    // Frames first: a new frame selection drops the element selection.
    f.selectCells(1, 2);
    f.editor.select(1);
    createMotionTween(f.editor);
    createSizeTween(f.editor);
    EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"请选择要创建补间动画的图形", "最少选择三帧才能创建补间动画",
                                                      "最少经过三帧的图形才能创建补间动画"}));

    // Frame 5 is the end point at x = 100 and frame 1 stays at 0, so the tween must put frame 3,
    // two of the four steps along, at 100 * 2 / 4 = 50. `steps` is read after this edit, so the
    // edit is not counted.
    f.editor.change("终点", [](Document& d) { d.editElement(1).frames[4].position = {100, 0}; });
    const int steps = f.editor.history().undoSteps();
    f.selectCells(1, 5);
    // Stops the test here if the simulated drag did not reach cell 5, as the tween results below
    // would then mean nothing.
    ASSERT_EQ(f.editor.strip().selection.selectionEnd, 5);
    f.editor.select(1);
    createMotionTween(f.editor);
    EXPECT_EQ(f.editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(f.editor.history().undoLabel(), "位移补间");
    EXPECT_EQ(f.editor.document().element(1).frames[2].position, (Point{50, 0}));
    // The tween redraws nothing; the status bar says what it did.
    EXPECT_EQ(f.view.status[2], "位移补间：帧 1-5");
    f.editor.select(1);
    createSizeTween(f.editor);
    EXPECT_EQ(f.view.status[2], "大小补间：帧 1-5");
    // Takes back the size tween and then the motion tween, so frame 3 returns to x = 0.
    f.editor.undo();
    f.editor.undo();
    EXPECT_EQ(f.editor.document().element(1).frames[2].position, (Point{0, 0}));
    // Another document: what part 2 said is no longer true.
    f.editor.replaceDocument(Document{});
    EXPECT_EQ(f.view.status[2], "");
}

TEST(FrameCommands, PressingACellShowsItOnReleaseAndDropsTheElementSelection)
{
    Frames f(6, {box(1, 6)});
    f.editor.select(1);
    const int shows = f.view.shows;
    stripPress(f.editor, 23, 5);  // cell 3
    EXPECT_EQ(f.editor.editing().currentFrame, 3);
    EXPECT_EQ(f.view.status[0], "当前帧：3");
    // The press already changes the current frame and the status text, but the view is not shown
    // anew until the button is released.
    EXPECT_EQ(f.view.shows, shows);
    stripRelease(f.editor);
    EXPECT_GT(f.view.shows, shows);
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    // The same cell again: nothing to show anew.
    const int again = f.view.shows;
    stripPress(f.editor, 23, 5);
    stripRelease(f.editor);
    EXPECT_EQ(f.view.shows, again);
}

}  // namespace
}  // namespace tphcq
