// The live camera view with a short video standing in for the camera
// (TPHCQ_CAMERA): the camera element, its picture following the frames at
// the interval without a single undo step, pause and continue, close, a
// second open, the skip under a drag, and a camera that does not open.
#include "capture/camera_commands.h"
#include "capture/camera_view.h"
#include "editing/element_commands.h"
#include "imaging/image_library.h"
#include "platform/fake_timer.h"
#include "platform/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tphcq {
namespace {

// Points TPHCQ_CAMERA at a file for the life of the object.
class CameraStandIn {
public:
    // The old value is copied into old_ before setenv runs, because the pointer getenv returns may
    // no longer be valid once the environment changes.
    explicit CameraStandIn(const std::string& path)
    {
        const char* old = std::getenv("TPHCQ_CAMERA");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TPHCQ_CAMERA", path.c_str(), 1);
    }
    ~CameraStandIn()
    {
        // had_ keeps an unset variable apart from one set to an empty string: the first is removed
        // again, the second gets its empty value back.
        if (had_) setenv("TPHCQ_CAMERA", old_.c_str(), 1);
        else unsetenv("TPHCQ_CAMERA");
    }

private:
    bool had_ = false;
    std::string old_;
};

// A testsrc video: its pictures differ from frame to frame.
std::string makeVideo(const std::string& path, int frames)
{
    // Six frames at ten per second give 0.6 seconds of video. The -y flag lets ffmpeg overwrite an
    // existing file instead of asking, which would stall an unattended run.
    const std::vector<std::string> args = {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                                           "-frames:v", std::to_string(frames), "-c:v", "mpeg4", path};
    const ProcessOutcome outcome = runProcess(findProgram("ffmpeg"), args, 60000);
    // A failed encode is recorded here with ffmpeg's own output, but the path is still returned,
    // so the test goes on and later checks may fail as a result.
    EXPECT_TRUE(outcome.succeeded()) << outcome.output;
    return path;
}

// Members are built in the order written and destroyed in reverse. The clock and the connection
// therefore stand before the controller that is given them, and must stay there.
struct Camera : test::EditorFixture {
    FakeClock clock;
    CameraConnection connection;
    CameraController camera{editor, clock, connection};
    std::unique_ptr<CameraStandIn> standIn;

    Camera()
    {
        // The video can only be made in the body, since dir belongs to the base fixture. The
        // variable is thus set after the controller is built but before a test calls openCamera.
        standIn = std::make_unique<CameraStandIn>(makeVideo(dir.file("camera.avi"), 6));
    }
    // The destructor body runs before any member or base goes away, so a render still in the
    // background finishes while the editor is whole.
    ~Camera() { editor.waitForBackgroundRender(); }

    // The editing state remembers the camera element by a value that indexOf turns into a
    // position, so the result follows the element when others are added or deleted below it. The
    // two helpers after this one need the camera element to be in the document.
    int cameraIndex() const { return editor.document().indexOf(editor.editing().cameraElement); }
    const Element& cameraElement() const { return editor.document().element(cameraIndex()); }
    Bytes picture() const { return cameraElement().images.front().bytes; }
};

TEST(CameraView, OpenAddsTheCameraElementOnTop)
{
    Camera c;
    c.editor.change("文字", [](Document& d) {
        Element text = newElement();
        text.kind = ElementKind::Text;
        text.subkind = 2;
        d.appendElement(text);
    });
    c.editor.setCurrentFrame(1);
    // The second argument is the auto refresh tick. With false one picture is taken and no timer
    // is armed, which the last check of this test relies on.
    c.camera.openCamera("50", false);
    ASSERT_TRUE(c.ui.messages.empty()) << c.ui.texts().front();
    ASSERT_EQ(c.editor.document().elementCount(), 2);
    EXPECT_EQ(c.cameraIndex(), 2);
    EXPECT_EQ(findCameraElement(c.editor.document()), 2);
    const Element& e = c.cameraElement();
    EXPECT_EQ(e.kind, ElementKind::Picture);
    EXPECT_EQ(e.subkind, 2);
    EXPECT_EQ(e.name, "图像2");
    EXPECT_EQ(e.imageStorage, ImageStorage::Memory);
    EXPECT_EQ(e.firstFrame, 1);
    EXPECT_EQ(e.lastFrame, 1);
    EXPECT_EQ(e.frames.front().size, (Size{64, 48}));
    // Region corners are inclusive, so a picture of 64 x 48 placed at the origin ends at 63, 47.
    EXPECT_EQ(e.frames.front().region.pointB, (Point{63, 47}));
    EXPECT_DOUBLE_EQ(e.frames.front().contrast, 1.0);
    const cv::Mat shown = decodeImage(e.images.front().bytes.vector());
    EXPECT_EQ(shown.size(), cv::Size(64, 48));
    EXPECT_EQ(shown.channels(), 4);
    const CameraView& v = c.camera.view();
    EXPECT_TRUE(v.cameraOpen);
    EXPECT_FALSE(v.openEnabled);
    EXPECT_TRUE(v.pauseEnabled);
    EXPECT_TRUE(v.closeEnabled);
    EXPECT_EQ(c.editor.history().undoLabel(), "打开摄像头");
    // Without "自动刷新" the first picture stays.
    EXPECT_FALSE(c.clock.nextDueMs());
}

TEST(CameraView, TheRefreshFollowsTheCameraWithoutUndoSteps)
{
    Camera c;
    c.camera.openCamera("50", true);
    // Counted after the open, which is itself an undo step; the refreshes that follow must leave
    // this number as it is.
    const int steps = c.editor.history().undoSteps();
    EXPECT_EQ(c.clock.nextDueMs(), 50);
    const Bytes first = c.picture();
    c.clock.advance(50);
    const Bytes second = c.picture();
    EXPECT_FALSE(second == first);
    c.clock.advance(50 * 20);  // past the video's end: it starts again
    EXPECT_FALSE(c.picture() == second);
    EXPECT_EQ(c.editor.history().undoSteps(), steps);

    // Paused ticks change nothing; the timer goes on.
    c.camera.pauseCamera();
    EXPECT_TRUE(c.camera.view().pauseShowsContinue);
    const Bytes paused = c.picture();
    // Four intervals of 50 ms pass, so one skipped tick is not enough to pass the check.
    c.clock.advance(200);
    EXPECT_TRUE(c.picture() == paused);
    EXPECT_TRUE(c.clock.nextDueMs());
    // The same call continues a paused camera, and the next tick shows a new picture.
    c.camera.pauseCamera();
    c.clock.advance(50);
    EXPECT_FALSE(c.picture() == paused);

    // Unticking "自动刷新" stops the timer; ticking starts it again.
    c.camera.setAutoRefresh(false);
    EXPECT_FALSE(c.clock.nextDueMs());
    c.camera.setAutoRefresh(true);
    EXPECT_TRUE(c.clock.nextDueMs());
}

TEST(CameraView, NoPictureChangeUnderADrag)
{
    Camera c;
    c.camera.openCamera("50", true);
    const Bytes before = c.picture();
    // The flag is set by hand in place of a real press; ticks that fall due while it is set leave
    // the document alone.
    c.editor.editInteraction().pointerDown = true;
    c.clock.advance(200);
    EXPECT_TRUE(c.picture() == before);
    // Lifting the pointer is enough: the timer kept running under the drag, so the next interval
    // brings a new picture without reopening.
    c.editor.editInteraction().pointerDown = false;
    c.clock.advance(50);
    EXPECT_FALSE(c.picture() == before);
}

TEST(CameraView, CloseRemovesTheElementAsOneStepAndUndoBringsItBack)
{
    Camera c;
    c.camera.openCamera("50", true);
    c.clock.advance(100);
    // Taken after two refreshes, so the difference checked below belongs to the close alone.
    const int steps = c.editor.history().undoSteps();
    c.camera.closeCamera();
    EXPECT_EQ(c.editor.document().elementCount(), 0);
    EXPECT_EQ(c.editor.editing().cameraElement, 0u);
    EXPECT_EQ(c.editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(c.editor.history().undoLabel(), "关闭摄像头");
    EXPECT_FALSE(c.clock.nextDueMs());
    const CameraView& v = c.camera.view();
    EXPECT_FALSE(v.cameraOpen);
    EXPECT_TRUE(v.openEnabled);
    EXPECT_FALSE(v.pauseEnabled);
    EXPECT_FALSE(v.closeEnabled);
    EXPECT_FALSE(c.connection.isOpen());
    ASSERT_TRUE(c.editor.undo());
    // The element is looked for in the document itself, because closing set
    // editing().cameraElement to 0.
    EXPECT_EQ(findCameraElement(c.editor.document()), 1);
}

TEST(CameraView, ClosingWhilePausedKeepsContinueAndTheNextOpenRuns)
{
    Camera c;
    c.camera.openCamera("50", true);
    c.camera.pauseCamera();
    c.camera.closeCamera();
    EXPECT_TRUE(c.camera.view().pauseShowsContinue);
    c.camera.openCamera("50", true);
    EXPECT_EQ(c.camera.view().cameraRunning, 1);
    const Bytes first = c.picture();
    c.clock.advance(50);
    EXPECT_FALSE(c.picture() == first);
    // The label still said continue from before the close, so this press acts as a continue: the
    // label clears while the camera keeps running.
    c.camera.pauseCamera();
    EXPECT_FALSE(c.camera.view().pauseShowsContinue);
    EXPECT_EQ(c.camera.view().cameraRunning, 1);
}

TEST(CameraView, OpeningTwiceKeepsOneCameraElementOnTop)
{
    Camera c;
    c.camera.openCamera("50", true);
    // This picture lands above the camera element, so the second open has to bring the camera back
    // to the top as well as avoid adding another.
    c.editor.change("图", [](Document& d) {
        createImageElement(d, ImageSource{Bytes(matToBmp(test::solidPicture(4, 4, {1, 2, 3, 255}))), {}}, Point{},
                           Size{4, 4}, std::nullopt, 1);
    });
    c.camera.openCamera("0", true);
    ASSERT_EQ(c.editor.document().elementCount(), 2);
    EXPECT_EQ(c.cameraIndex(), 2);
    // Subkind tells the two pictures apart: 1 is the ordinary image, 2 the camera's.
    EXPECT_EQ(c.editor.document().element(1).subkind, 1);
    // Interval "0" counts as 1 ms.
    EXPECT_EQ(c.camera.view().refreshMs, 1);
    // Deleting the element below keeps the camera element found.
    c.editor.select(1);
    // With the lower element gone the camera element slides from position 2 to 1, and the lookup
    // has to follow it.
    deleteSelected(c.editor);
    EXPECT_EQ(c.cameraIndex(), 1);
    EXPECT_EQ(c.cameraElement().subkind, 2);
}

TEST(CameraView, ACameraThatDoesNotOpenSaysSo)
{
    Camera c;
    CameraStandIn missing(c.dir.file("none.avi"));
    c.camera.openCamera("50", true);
    EXPECT_EQ(c.ui.texts(), std::vector<std::string>{"未打开摄像头"});
    EXPECT_TRUE(c.camera.view().openEnabled);
    EXPECT_FALSE(c.camera.view().cameraOpen);
    EXPECT_EQ(c.editor.document().elementCount(), 0);
}

TEST(CameraView, RefreshIntervalFromItsBox)
{
    // Text that is no number and numbers below 1 both end at 1 ms, so the timer gets a positive
    // interval.
    EXPECT_EQ(cameraRefreshMs("50"), 50);
    EXPECT_EQ(cameraRefreshMs("0"), 1);
    EXPECT_EQ(cameraRefreshMs("abc"), 1);
    EXPECT_EQ(cameraRefreshMs("-7"), 1);
}

}  // namespace
}  // namespace tphcq
