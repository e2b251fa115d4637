#include "document/history.h"

#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "editor/document_defaults.h"
#include "editing/editing_commands.h"
#include "properties/format_commands.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace tphcq {
namespace {

using test::EditorFixture;

Element rectangleAt(int x)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.firstFrame = e.lastFrame = 1;
    e.frames.front().position = {x, 0};
    return e;
}

TEST(History, StepsUndoRedoAndTheirNames)
{
    DocumentHistory h;
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.modified());
    const std::uint64_t start = h.revision();
    ASSERT_TRUE(h.apply("添加", [](Document& d) { d.appendElement(rectangleAt(1)); }));
    ASSERT_TRUE(h.apply("移动", [](Document& d) { d.editElement(1).frames.front().position.x = 9; }));
    EXPECT_EQ(h.revision(), start + 2);
    EXPECT_TRUE(h.modified());
    EXPECT_EQ(h.undoLabel(), "移动");
    EXPECT_EQ(h.redoLabel(), "");

    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.current().element(1).frames.front().position.x, 1);
    EXPECT_EQ(h.undoLabel(), "添加");
    EXPECT_EQ(h.redoLabel(), "移动");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.current().elementCount(), 0);
    EXPECT_FALSE(h.modified()) << "back where it started";
    EXPECT_FALSE(h.undo());
    ASSERT_TRUE(h.redo());
    ASSERT_TRUE(h.redo());
    EXPECT_FALSE(h.redo());
    EXPECT_EQ(h.current().element(1).frames.front().position.x, 9);

    // A new step drops what was undone; a change that changes nothing is no
    // step at all.
    h.undo();
    ASSERT_TRUE(h.apply("颜色", [](Document& d) { d.backgroundColour = 0x123456; }));
    EXPECT_FALSE(h.canRedo());
    EXPECT_FALSE(h.apply("颜色", [](Document& d) { d.backgroundColour = 0x123456; }));
    EXPECT_EQ(h.undoSteps(), 2);

    h.markSaved();
    EXPECT_FALSE(h.modified());
    h.undo();
    EXPECT_TRUE(h.modified());
    h.redo();
    EXPECT_FALSE(h.modified());
}

TEST(History, SnapshotsStayAsTheyWereAndShareUnchangedElements)
{
    DocumentHistory h;
    h.apply("添加", [](Document& d) {
        for (int i = 0; i < 5; ++i) d.appendElement(rectangleAt(i));
    });
    const std::shared_ptr<const Document> before = h.snapshot();
    h.apply("移动", [](Document& d) { d.editElement(3).frames.front().position.x = 99; });
    const std::shared_ptr<const Document> after = h.snapshot();
    EXPECT_EQ(before->element(3).frames.front().position.x, 2);
    EXPECT_EQ(after->element(3).frames.front().position.x, 99);
    for (int i : {1, 2, 4, 5}) EXPECT_TRUE(after->sharesElement(*before, i)) << i;
    EXPECT_FALSE(after->sharesElement(*before, 3));
    EXPECT_EQ(after->idAt(3), before->idAt(3));
}

TEST(History, BoundedByStepsAndBytesWithSharedPicturesCountedOnce)
{
    DocumentHistory h;
    h.setLimits({3, std::size_t(1) << 30});
    for (int i = 0; i < 6; ++i) h.apply("步", [i](Document& d) { d.appendElement(rectangleAt(i)); });
    EXPECT_EQ(h.undoSteps(), 3);
    while (h.undo()) {
    }
    EXPECT_EQ(h.current().elementCount(), 3) << "the oldest steps went first";

    // One 4 MB picture moved in 20 steps costs its bytes once.
    DocumentHistory p;
    const Bytes picture(std::vector<std::uint8_t>(4 << 20, 7));
    p.apply("添加图片", [&](Document& d) {
        createImageElement(d, ImageSource{picture, {}}, {0, 0}, {10, 10}, std::nullopt, 1);
    });
    const std::size_t one = p.bytesHeld();
    for (int i = 0; i < 20; ++i) p.apply("移动", [i](Document& d) { d.editElement(1).frames.front().position.x = i + 1; });
    EXPECT_LT(p.bytesHeld(), one + (std::size_t(1) << 20));

    // Twenty different 4 MB pictures under a 32 MB budget: the history keeps
    // what fits and drops the oldest steps.
    DocumentHistory q;
    q.setLimits({1000, std::size_t(32) << 20});
    for (int i = 0; i < 20; ++i)
        q.apply("换图片", [&](Document& d) {
            if (d.elementCount() > 0) d.removeElement(1);  // one picture per document
            createImageElement(d, ImageSource{Bytes(std::vector<std::uint8_t>(4 << 20, std::uint8_t(i))), {}}, {0, 0},
                               {10, 10}, std::nullopt, 1);
        });
    EXPECT_LE(q.bytesHeld(), std::size_t(32) << 20);
    EXPECT_GE(q.undoSteps(), 5);
    EXPECT_LT(q.undoSteps(), 20);
    EXPECT_EQ(q.current().elementCount(), 1) << "the published document always stays";
}

TEST(History, AGestureIsPublishedAtEveryStepAndRecordedOnce)
{
    DocumentHistory h;
    h.apply("添加", [](Document& d) { d.appendElement(rectangleAt(0)); });
    const std::uint64_t revision = h.revision();
    for (int x = 1; x <= 5; ++x) h.preview("移动", [x](Document& d) { d.editElement(1).frames.front().position.x = x; });
    EXPECT_EQ(h.revision(), revision + 5) << "readers see every step";
    EXPECT_EQ(h.snapshot()->element(1).frames.front().position.x, 5);
    EXPECT_EQ(h.undoSteps(), 1);
    EXPECT_FALSE(h.undo()) << "no undo in the middle of a drag";
    ASSERT_TRUE(h.commitPreview());
    EXPECT_EQ(h.undoSteps(), 2);
    EXPECT_EQ(h.undoLabel(), "移动");
    h.undo();
    EXPECT_EQ(h.current().element(1).frames.front().position.x, 0);
    h.redo();

    // A gesture that ends where it began records nothing.
    h.preview("移动", [](Document& d) { d.editElement(1).frames.front().position.x = 9; });
    h.preview("移动", [](Document& d) { d.editElement(1).frames.front().position.x = 5; });
    EXPECT_FALSE(h.commitPreview());
    EXPECT_EQ(h.undoSteps(), 2);

    // A command during a drag records the drag first, then itself.
    h.preview("移动", [](Document& d) { d.editElement(1).frames.front().position.x = 7; });
    h.apply("删除", [](Document& d) { d.removeElement(1); });
    EXPECT_EQ(h.undoLabel(), "删除");
    h.undo();
    EXPECT_EQ(h.undoLabel(), "移动");
    EXPECT_EQ(h.current().element(1).frames.front().position.x, 7);
}

TEST(History, SnapshotIsSafeToTakeFromAnotherThread)
{
    DocumentHistory h;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop || seen < 100) {
            const auto doc = h.snapshot();
            if (doc->elementCount() >= 0) ++seen;
        }
    });
    for (int i = 0; i < 200; ++i) h.apply("添加", [i](Document& d) { d.appendElement(rectangleAt(i)); });
    stop = true;
    reader.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(h.snapshot()->elementCount(), 200);
}

// Every command that exists changes the document as one step: undo gives
// back the document from before, redo the one from after.
TEST(EditorUndo, EveryCommandIsOneStep)
{
    EditorFixture f;
    const std::string background =
        test::writePicture(f.dir.file("bg.png"), test::solidPicture(50, 40, {1, 2, 3, 255}));
    const std::string picture = test::writePicture(f.dir.file("p.png"), test::solidPicture(8, 6, {9, 9, 9, 255}));
    struct Case {
        const char* label;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"打开背景", [&] { f.ui.fileAnswers.push_back(background); openBackground(f.editor); }},
        {"添加图片", [&] { f.ui.fileAnswers.push_back(picture); addPicture(f.editor); }},
        {"画板大小", [&] { resizeCanvas(f.editor, 300, 200); }},
        {"帧率", [&] { setFrameRate(f.editor, "12"); }},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<const Document> before = f.editor.snapshot();
        const int steps = f.editor.history().undoSteps();
        c.run();
        const std::shared_ptr<const Document> after = f.editor.snapshot();
        ASSERT_FALSE(*after == *before) << c.label;
        EXPECT_EQ(f.editor.history().undoSteps(), steps + 1) << c.label;
        EXPECT_EQ(f.editor.history().undoLabel(), c.label);
        ASSERT_TRUE(f.editor.undo());
        EXPECT_TRUE(f.editor.document() == *before) << c.label;
        EXPECT_EQ(f.view.lastShown.size(), cv::Size(before->canvas.width, before->canvas.height)) << c.label;
        ASSERT_TRUE(f.editor.redo());
        EXPECT_TRUE(f.editor.document() == *after) << c.label;
    }
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_TRUE(f.editor.history().modified());

    // Opening a draft starts a new history that counts as saved; saving
    // marks the document saved.
    const std::string path = f.dir.file("d.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));
    ASSERT_TRUE(openDraftFile(f.editor, path));
    EXPECT_FALSE(f.editor.history().canUndo());
    EXPECT_FALSE(f.editor.history().modified());
}

TEST(EditorUndo, SelectionAndFrameFollowWhatUndoTakesAway)
{
    EditorFixture f;
    f.editor.change("帧", [](Document& d) {
        d.appendFrame();
        d.appendFrame();
    });
    f.editor.change("添加", [](Document& d) { d.appendElement(rectangleAt(3)); });
    f.editor.select(1);
    f.editor.setCurrentFrame(3);
    const int selectionEvents = f.view.selectionChanges;
    f.editor.undo();
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    EXPECT_EQ(f.editor.editing().selected, 0u);
    EXPECT_GT(f.view.selectionChanges, selectionEvents);
    f.editor.undo();
    EXPECT_EQ(f.editor.editing().currentFrame, 1) << "frame 3 is gone";
    // Redo brings the element back with its id, but not the selection.
    f.editor.redo();
    f.editor.redo();
    EXPECT_EQ(f.editor.document().elementCount(), 1);
    EXPECT_EQ(f.editor.selectedIndex(), 0);
}

TEST(EditorUndo, LimitsComeFromTheSettingsFile)
{
    test::TempDir home;
    Settings settings(home.file("tphcq.ini"));
    EXPECT_EQ(historyLimits(settings).maxSteps, 100);
    EXPECT_EQ(historyLimits(settings).byteBudget, std::size_t(256) << 20);
    settings.write("设置", "撤销步数", "7");
    settings.write("设置", "撤销内存", "16");
    EXPECT_EQ(historyLimits(settings).maxSteps, 7);
    EXPECT_EQ(historyLimits(settings).byteBudget, std::size_t(16) << 20);
    settings.write("设置", "撤销步数", "-3");
    EXPECT_EQ(historyLimits(settings).maxSteps, 0);
}

}  // namespace
}  // namespace tphcq
