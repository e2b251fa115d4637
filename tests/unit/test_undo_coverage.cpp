// Every command that changes the document is one undoable, redoable step:
// a whole editing session is done, undone back to the empty document and
// redone, and at every step the document, the canvas and the strip are
// what they were.
#include "capture_support.h"
#include "test_support.h"

#include "animation/frame_commands.h"
#include "capture/camera_commands.h"
#include "platform/fake_timer.h"
#include "platform/process.h"
#include "animation/frame_list.h"
#include "editor/editor.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "editing/drawing_tools.h"
#include "editing/editing_commands.h"
#include "editing/element_commands.h"
#include "editing/tool_commands.h"
#include "imaging/image_library.h"
#include "import/new_element_commands.h"
#include "properties/format_commands.h"
#include "properties/property_commands.h"
#include "tools/background_removal_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tphcq;
using namespace tphcq::test;

namespace {

// Runs one long editing session, keeps a document snapshot from either side of each command, then
// walks that record backwards and forwards. Session::run() appends one Step per command; the test
// checks that neighbouring steps join up, undoes from last to first against the before snapshots
// and redoes from first to last against the after snapshots. The commands share one editor and
// build on each other's selection, frames and canvas size, so their order matters. After each undo
// and redo the canvas image, the strip and the current frame are compared with the document.
struct Step {
    std::string command;
    std::shared_ptr<const Document> before;
    std::shared_ptr<const Document> after;
};

class Session {
public:
    EditorFixture f;
    std::vector<Step> steps;

    // Runs a command that must change the document by exactly one step.
    void run(const std::string& command, const std::function<void()>& fn)
    {
        SCOPED_TRACE(command);
        const auto before = f.editor.snapshot();
        const int undoSteps = f.editor.history().undoSteps();
        fn();
        const auto after = f.editor.snapshot();
        // Compares the documents behind the pointers, so a command that only yields an equal copy
        // counts as no change.
        EXPECT_NE(*before, *after) << "changed nothing";
        EXPECT_EQ(f.editor.history().undoSteps(), undoSteps + 1) << "not one step";
        // EXPECT does not return, and an ASSERT inside fn leaves only the lambda, so a failed
        // command is still recorded and the replay keeps one entry per run() call.
        steps.push_back({command, before, after});
    }

    void drag(int tool, Point from, Point to)
    {
        chooseTool(f.editor, tool);
        canvasMove(f.editor, from, false);
        canvasPress(f.editor, from);
        // The halfway point gives the tool a real movement between press and release: (150, 20) to
        // (190, 60) passes through (170, 40).
        canvasMove(f.editor, {(from.x + to.x) / 2, (from.y + to.y) / 2}, false);
        canvasMove(f.editor, to, false);
        canvasRelease(f.editor, to);
    }

    void selectCells(int from, int to)
    {
        // Cells are taken as 9 pixels wide and counted from 1, so cell 1 is pressed at x = 5 and
        // cell 5 at x = 41.
        auto centre = [](int n) { return (n - 1) * 9 + 5; };
        stripPress(f.editor, centre(from), 5);
        // Moves one pixel at a time in either direction, so no cell on the way is skipped: cells 6
        // to 7 run from x = 50 to 59. With equal ends the loop does not run and the press alone
        // selects the cell.
        for (int x = centre(from); x != centre(to);) {
            x += centre(to) > x ? 1 : -1;
            stripMove(f.editor, x, 5);
        }
        stripRelease(f.editor);
    }

    // What the user sees follows the document: the canvas has its size and
    // the strip its frames.
    void expectViewFollows(const std::string& when)
    {
        const Document& doc = f.editor.document();
        EXPECT_EQ(f.editor.canvasImage().cols, doc.canvas.width) << when;
        EXPECT_EQ(f.editor.canvasImage().rows, doc.canvas.height) << when;
        // The strip may hold more cells than the document has frames, but not fewer.
        EXPECT_GE(f.editor.strip().cellsMade, doc.frameCount()) << when;
        // Frames count from 1. Undoing an added frame must pull the current frame back into range,
        // and even the empty document needs one frame to pass this pair of checks.
        EXPECT_GE(f.editor.editing().currentFrame, 1) << when;
        EXPECT_LE(f.editor.editing().currentFrame, doc.frameCount()) << when;
    }
};

Bytes pictureBytes(int w, int h, cv::Scalar bgra)
{
    return Bytes(encodeImage(solidPicture(w, h, bgra), "png"));
}

}  // namespace

TEST(UndoCoverage, EveryCommandUndoesAndRedoesAsOneStep)
{
    Session s;
    Editor& e = s.f.editor;
    // The replay goes back to the empty document, so the first step must still be in the history
    // after the last command.
    s.f.editor.setHistoryLimits({1000, std::size_t(1) << 30});
    const std::string picture =
        writePicture(s.f.dir.file("white.png"), solidPicture(60, 40, cv::Scalar(255, 255, 255, 255)));

    s.run("打开背景", [&] { ASSERT_TRUE(setBackgroundFromBytes(e, pictureBytes(300, 200, {40, 90, 20, 255}))); });
    s.run("添加图片", [&] { ASSERT_TRUE(addPictureFile(e, picture)); });
    s.run("矩形", [&] { s.drag(kToolRectangle, {150, 20}, {190, 60}); });
    s.run("椭圆", [&] { s.drag(kToolEllipse, {200, 100}, {260, 150}); });
    s.run("自由线", [&] { s.drag(kToolFreeLine, {10, 150}, {80, 190}); });
    s.run("直线", [&] { s.drag(kToolLine, {100, 180}, {140, 120}); });
    s.run("箭头", [&] { s.drag(kToolArrow, {220, 20}, {280, 40}); });
    s.run("文字", [&] {
        s.drag(kToolText, {20, 60}, {120, 90});
        commitText(e, "你好");
    });
    // A drag of the select tool is one step however many pointer steps it has.
    s.run("移动", [&] { s.drag(kToolSelect, {30, 20}, {40, 35}); });
    // Works on the element that the drag above left selected; index 0 would mean there is nothing
    // to edit.
    s.run("修改属性", [&] {
        ASSERT_GT(e.selectedIndex(), 0);
        ASSERT_TRUE(editSelectedProperty(e, "宽度", "30", 0));
    });
    s.run("上移", [&] { raiseSelected(e); });
    // Follows the raise, which guarantees a neighbour below, so lowering is a real change as run()
    // demands.
    s.run("下移", [&] { lowerSelected(e); });
    s.run("删除", [&] { deleteSelected(e); });
    s.run("画板大小", [&] { resizeCanvas(e, 320, 240); });
    s.run("背景色", [&] { applyBackgroundColour(e, 0x00FF00); });
    s.run("添加帧", [&] { addFrame(e); });
    s.run("添加指定帧数", [&] {
        // The scripted answer must be queued before the command that asks for it.
        s.f.ui.integerAnswers.push_back(4);
        addFrames(e);
    });
    s.run("插入帧", [&] { insertFrameAtCurrent(e); });
    s.run("透明帧", [&] { setFrameTransparent(e, true); });
    // The picture lasts five frames, then moves along them.
    s.run("结束帧", [&] {
        e.select(1);
        ASSERT_TRUE(editSelectedProperty(e, "结束帧", "5", 0));
    });
    s.run("终点", [&] {
        // The strip is used first and the element selected last, so the edit applies to element 1
        // on frame 5, the end frame set by the previous step.
        s.selectCells(5, 5);
        e.select(1);
        ASSERT_TRUE(editSelectedProperty(e, "左边", "200", 0));
    });
    s.run("动作补间", [&] {
        s.selectCells(1, 5);
        e.select(1);
        createMotionTween(e);
    });
    s.run("删除帧", [&] {
        // Frames 6 and 7 lie behind the tween's range of 1 to 5, which stays whole.
        s.selectCells(6, 7);
        deleteSelectedFrames(e);
    });
    s.run("新建动画元素", [&] {
        PictureList list;
        list.add("a.png", pictureBytes(30, 20, {255, 255, 255, 255}), "100");
        list.add("b.png", pictureBytes(30, 20, {255, 0, 0, 255}), "100");
        ASSERT_TRUE(createNewElements(e, list, {}));
    });
    s.run("背景去除", [&] {
        e.select(e.document().elementCount());
        // White has saturation 0 and value 255 and falls inside this range; the pure blue of b.png
        // has saturation 255 and stays outside.
        ASSERT_TRUE(removeColourRange(e, HsvRange{0, 0, 250}, HsvRange{180, 10, 255}));
    });
    // A recording of three changing pictures, stopped by its frame limit.
    FakeClock clock;
    ScriptedScreen screen;
    ScriptedHost host;
    CameraConnection camera;
    Recorder recorder(e, clock, screen, camera, host, [] { return std::make_unique<ScriptedSound>(false); });
    host.options.frameRateText = "10";
    host.options.frameLimitText = "3";
    s.run("录制", [&] {
        recorder.startRecording();
        // Ten pictures a second are 100 ms apart, so three pictures span two intervals; with the
        // 200 before them the clock moves 400.
        clock.advance(200 + 100 * 2);
        ASSERT_FALSE(recorder.recording());
    });
    // The live camera: a short video stands in for it.
    const std::string video = s.f.dir.file("camera.avi");
    ASSERT_TRUE(runProcess(findProgram("ffmpeg"),
                           {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "4",
                            "-c:v", "mpeg4", video},
                           60000)
                    .succeeded());
    setenv("TPHCQ_CAMERA", video.c_str(), 1);
    CameraController cameraView(e, clock, camera);
    s.run("打开摄像头", [&] { cameraView.openCamera("50", true); });
    // Its live picture is no step, and undo does not wait for it.
    clock.advance(150);
    ASSERT_TRUE(e.history().canUndo());
    // The live picture has changed the document since run() took its snapshot. Without this
    // refresh the chain check and the redo check would compare against an outdated picture.
    s.steps.back().after = e.snapshot();
    s.run("关闭摄像头", [&] { cameraView.closeCamera(); });
    unsetenv("TPHCQ_CAMERA");
    s.run("剪切", [&] {
        s.f.ui.yesNoAnswers.push_back(true);
        s.drag(kToolCrop, {10, 10}, {200, 150});
    });
    s.run("清空", [&] { clearDocument(e); });
    // Comes after the clearing, which therefore has to leave something for this command to change.
    s.run("全部删除", [&] { deleteAllFrames(e); });

    // The steps chain: each starts where the one before ended.
    for (std::size_t i = 1; i < s.steps.size(); ++i)
        EXPECT_EQ(*s.steps[i].before, *s.steps[i - 1].after) << s.steps[i].command;

    for (auto it = s.steps.rbegin(); it != s.steps.rend(); ++it) {
        // Stops at the first refused undo, because each later comparison would be one step off.
        ASSERT_TRUE(e.undo()) << it->command;
        EXPECT_EQ(e.document(), *it->before) << "undo " << it->command;
        s.expectViewFollows("undo " + it->command);
    }
    EXPECT_FALSE(e.history().canUndo());
    EXPECT_TRUE(e.document().elementCount() == 0);
    EXPECT_FALSE(e.modified());

    for (const Step& step : s.steps) {
        ASSERT_TRUE(e.redo()) << step.command;
        EXPECT_EQ(e.document(), *step.after) << "redo " << step.command;
        s.expectViewFollows("redo " + step.command);
    }
    EXPECT_FALSE(e.history().canRedo());
}
