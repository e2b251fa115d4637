// The screen recorder: its period arithmetic, the new-picture test, what a
// recording makes of changing and unchanged pictures (elements, frames,
// names of frame files, the frame limit), one undoable step per recording,
// an element that went away between two pictures, sound without a device,
// failed frame files, the window picker and the region. Pictures come from a
// scripted screen and time from the fake clock.
#include "capture/recorder_commands.h"
#include "capture/screen_recorder.h"
#include "editing/element_commands.h"
#include "imaging/image_library.h"
#include "platform/fake_timer.h"
#include "platform/files.h"
#include "capture_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace tphcq {
namespace {

using test::EditorFixture;

using test::ScriptedHost;
using test::ScriptedScreen;
using test::ScriptedSound;

struct Recording : EditorFixture {
    FakeClock clock;
    ScriptedScreen screen;
    ScriptedHost host;
    CameraConnection camera;
    bool soundDevice = false;
    Recorder recorder{editor, clock, screen, camera, host,
                      [this] { return std::make_unique<ScriptedSound>(soundDevice); }};

    // The editor keeps its own clock: the fake one paces the recorder's
    // timers alone, so what it has due is theirs.
    Recording()
    {
        host.options.frameRateText = "10";
    }
    ~Recording() { editor.waitForBackgroundRender(); }

    // The first picture comes 200 ms after the start, then one every
    // period (100 ms at 10 frames a second).
    void run(int pictures) { clock.advance(200 + 100 * (pictures - 1)); }
    std::vector<const Element*> pictures() const
    {
        std::vector<const Element*> found;
        for (int i = 1; i <= editor.document().elementCount(); ++i) found.push_back(&editor.document().element(i));
        return found;
    }
};

TEST(RecorderArithmetic, PeriodFromTheRateAndTheRearmDelay)
{
    struct Case {
        const char* rate;
        double current;
        std::int64_t took;
        double period;
        int delay;
    };
    const float third = static_cast<float>(1000.0 / 3);
    const Case cases[] = {
        {"3", 100, 40, third, 293},
        {"3", 100, 0, third, 333},
        {"10", 100, 99, 100, 1},
        {"10", 100, 150, 100, 1},
        {"25", 100, 10, 40, 30},
        {"2000", 100, 0, 1, 1},
        // No rate: the period stays what it was, never a 1 ms busy loop.
        {"0", 250, 50, 250, 200},
        {"abc", 250, 0, 250, 250},
        {"-5", 250, 0, 250, 250},
        {"7.9", 100, 0, static_cast<float>(1000.0 / 7), 142},
    };
    for (const Case& c : cases) {
        const double period = recordingFrameDuration(c.rate, c.current);
        EXPECT_NEAR(period, c.period, 1e-4) << c.rate;
        EXPECT_EQ(recordRearmDelay(period, c.took), c.delay) << c.rate << " took " << c.took;
    }
}

TEST(RecorderArithmetic, NewPictureByLengthThenBytes)
{
    const cv::Mat a(4, 6, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    cv::Mat b = a.clone();
    EXPECT_FALSE(isNewPicture(a, b));
    b.at<cv::Vec4b>(3, 5)[0] = 9;
    EXPECT_TRUE(isNewPicture(a, b));
    EXPECT_TRUE(isNewPicture(a, cv::Mat(4, 7, CV_8UC4, cv::Scalar(1, 2, 3, 255))));
    // Same length, other shape.
    EXPECT_TRUE(isNewPicture(a, cv::Mat(6, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255))));
    EXPECT_TRUE(isNewPicture(cv::Mat(), a));
    EXPECT_TRUE(isNewPicture(a, cv::Mat()));
    EXPECT_FALSE(isNewPicture(cv::Mat(), cv::Mat()));
    // A view into a larger picture compares by its own pixels.
    const cv::Mat big(10, 10, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    EXPECT_FALSE(isNewPicture(a, big(cv::Rect(2, 2, 6, 4))));
}

TEST(RecorderArithmetic, RegionFromTheOverlayAndCropping)
{
    EXPECT_EQ(regionFromOverlay(10, 20, 109, 69), (ScreenRect{10, 20, 110, 70}));
    EXPECT_FALSE(regionFromOverlay(10, 20, 11, 69));
    const cv::Mat screen(50, 80, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    EXPECT_EQ(cropToScreen(screen, {70, 40, 100, 60}).size(), cv::Size(10, 10));
    EXPECT_TRUE(cropToScreen(screen, {90, 0, 100, 10}).empty());
    EXPECT_EQ(frameLimitFromText("12x"), 12);
    EXPECT_EQ(frameLimitFromText("-3"), 0);
}

TEST(ScreenRecording, FrameLimitMakesThatManyElementsFromTheCurrentFrame)
{
    Recording r;
    r.editor.change("帧", [](Document& d) { d.frames.assign(4, FrameAttributes{}); });
    r.editor.setCurrentFrame(2);
    r.host.options.frameLimitText = "5";
    r.recorder.startRecording();
    EXPECT_EQ(r.host.caption(), "停止");
    r.run(8);
    EXPECT_FALSE(r.recorder.recording());
    EXPECT_EQ(r.host.caption(), "录制");
    EXPECT_EQ(r.ui.texts(), std::vector<std::string>{"录制完毕！"});
    EXPECT_EQ(r.ui.messages.back().icon, MessageIcon::Information);
    const auto made = r.pictures();
    ASSERT_EQ(made.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(made[i]->firstFrame, 2 + i);
        EXPECT_EQ(made[i]->lastFrame, 2 + i);
        EXPECT_EQ(made[i]->kind, ElementKind::Picture);
        EXPECT_EQ(made[i]->frames.front().size, (Size{32, 24}));
        // "jpg" is not chosen: BMP bytes in memory.
        EXPECT_EQ(made[i]->imageStorage, ImageStorage::Memory);
        EXPECT_EQ(made[i]->images.front().bytes.vector()[0], 'B');
    }
    EXPECT_EQ(r.editor.frameCount(), 6);
    EXPECT_EQ(r.view.status[0], "帧数：5");
    // The canvas takes the pictures' size; no timer is left running.
    EXPECT_EQ(r.editor.document().canvas, (Canvas{32, 24}));
    EXPECT_FALSE(r.clock.nextDueMs());
}

TEST(ScreenRecording, StartingAfterTheLastFrameAppendsFramesUpToIt)
{
    Recording r;
    ASSERT_EQ(r.editor.frameCount(), 1);
    r.editor.setCurrentFrame(3);
    r.recorder.startRecording();
    r.run(1);
    r.recorder.stopRecording();
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    EXPECT_EQ(r.editor.document().element(1).firstFrame, 3);
    EXPECT_EQ(r.editor.frameCount(), 3);
}

TEST(ScreenRecording, UnchangedScreenLengthensTheElementAndTheCountStays)
{
    Recording r;
    r.screen.changing = false;
    r.recorder.startRecording();
    r.run(1);
    EXPECT_EQ(r.view.status[0], "帧数：1");
    EXPECT_EQ(r.editor.frameCount(), 1);
    r.clock.advance(400);  // four more pictures, all the same
    r.recorder.stopRecording();
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    const Element& e = r.editor.document().element(1);
    EXPECT_EQ(e.firstFrame, 1);
    EXPECT_EQ(e.lastFrame, 5);
    EXPECT_EQ(r.editor.frameCount(), 5);
    EXPECT_EQ(r.view.status[0], "帧数：1");
    EXPECT_EQ(r.recorder.state().newPictureCount, 1);
}

// A clock that changes once a second, recorded at 10 frames a second: every
// tick is a frame, so each picture holds the frames it was on screen and the
// next one follows it, in the order they were taken.
TEST(ScreenRecording, EveryTickIsAFrameAndThePicturesFollowEachOther)
{
    Recording r;
    r.screen.script = {1, 1, 1, 2, 2, 3, 3, 3, 3, 4};
    r.recorder.startRecording();
    r.run(12);
    EXPECT_EQ(r.view.status[0], "帧数：4");
    r.recorder.stopRecording();
    EXPECT_EQ(r.view.status[0], "帧数：4");
    struct Span { int first, last; };
    const std::vector<Span> expected{{1, 3}, {4, 5}, {6, 9}, {10, 12}};
    const auto made = r.pictures();
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i]->firstFrame, expected[i].first);
        EXPECT_EQ(made[i]->lastFrame, expected[i].last);
    }
    EXPECT_EQ(r.editor.frameCount(), 12);
    // The picture shown in each frame is the one taken at that tick.
    for (int frame = 1; frame <= 12; ++frame) {
        int shown = 0;
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i]->firstFrame <= frame && frame <= made[i]->lastFrame) shown += 1;
        EXPECT_EQ(shown, 1) << "frame " << frame;
    }
}

TEST(ScreenRecording, TheTimerFollowsTheFrameRate)
{
    Recording r;
    r.host.options.frameRateText = "3";
    r.recorder.startRecording();
    EXPECT_EQ(r.clock.nextDueMs(), 200);
    r.clock.advance(200);
    EXPECT_EQ(r.editor.document().elementCount(), 1);
    EXPECT_EQ(r.clock.nextDueMs(), 200 + 333);
    // A rate that reads 0 keeps the document's period (333 ms here) rather
    // than capturing every millisecond.
    r.recorder.stopRecording();
    r.host.options.frameRateText = "0";
    const std::int64_t start = r.clock.nowMs();
    r.recorder.startRecording();
    r.clock.advance(200);
    EXPECT_EQ(*r.clock.nextDueMs() - start, 200 + 333);
    r.recorder.stopRecording();
}

TEST(ScreenRecording, DiskModeNamesFramesLxAndASecondRecordingKeepsTheFirstFiles)
{
    Recording r;
    r.editor.setStorageMode(ImageStorage::Disk);
    r.host.options.jpeg = true;
    const std::string folder = r.editor.folders().tempImageFolder;
    r.recorder.startRecording();
    r.run(2);
    r.recorder.stopRecording();
    r.recorder.startRecording();
    r.run(1);
    r.recorder.stopRecording();
    const auto made = r.pictures();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->images.front().path, folder + "/lx1.jpg");
    EXPECT_EQ(made[1]->images.front().path, folder + "/lx2.jpg");
    EXPECT_EQ(made[2]->images.front().path, folder + "/lx1(1).jpg");
    for (const Element* e : made) {
        EXPECT_EQ(e->imageStorage, ImageStorage::Disk);
        const cv::Mat back = readImage(e->images.front().path);
        EXPECT_EQ(back.size(), cv::Size(32, 24));
    }
}

TEST(ScreenRecording, StopWithoutANewPictureLeavesTheDocument)
{
    Recording r;
    const Canvas before = r.editor.document().canvas;
    const int steps = r.editor.history().undoSteps();
    r.recorder.startRecording();
    r.recorder.stopRecording();
    EXPECT_EQ(r.editor.document().canvas, before);
    EXPECT_EQ(r.editor.history().undoSteps(), steps);
    EXPECT_EQ(r.host.caption(), "录制");
    // The timer is gone too: nothing comes later.
    r.clock.advance(1000);
    EXPECT_EQ(r.editor.document().elementCount(), 0);
}

TEST(ScreenRecording, ARecordingIsOneUndoableStep)
{
    Recording r;
    r.editor.change("帧", [](Document& d) { d.frames.assign(2, FrameAttributes{}); });
    const Document before = r.editor.document();
    const int steps = r.editor.history().undoSteps();
    r.recorder.startRecording();
    r.run(3);
    r.screen.changing = false;
    r.clock.advance(300);
    r.recorder.stopRecording();
    EXPECT_EQ(r.editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(r.editor.history().undoLabel(), "录制");
    EXPECT_EQ(r.editor.document().elementCount(), 4);
    ASSERT_TRUE(r.editor.undo());
    EXPECT_TRUE(r.editor.document() == before);
    ASSERT_TRUE(r.editor.redo());
    EXPECT_EQ(r.editor.document().elementCount(), 4);
}

TEST(ScreenRecording, AnElementThatWentAwayIsNeverLengthened)
{
    Recording r;
    r.screen.changing = false;
    r.recorder.startRecording();
    r.run(1);
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    // Deleted during the recording (the pictures so far become a step).
    r.editor.select(1);
    deleteSelected(r.editor);
    ASSERT_EQ(r.editor.document().elementCount(), 0);
    const int frames = r.editor.frameCount();
    r.clock.advance(300);
    EXPECT_EQ(r.editor.document().elementCount(), 0);
    EXPECT_EQ(r.editor.frameCount(), frames);

    // A draft opened during the recording whose element has the id the
    // recorded one had: it is another element and stays as it is.
    Document draft;
    createImageElement(draft, ImageSource{Bytes(matToBmp(test::solidPicture(4, 4, {1, 2, 3, 255}))), {}},
                       Point{}, Size{4, 4}, std::nullopt, 1);
    r.editor.replaceDocument(draft);
    r.clock.advance(300);
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    EXPECT_EQ(r.editor.document().element(1).lastFrame, 1);
    r.recorder.stopRecording();

    // The next recording starts afresh: the same screen is a new picture.
    r.recorder.startRecording();
    r.run(1);
    r.recorder.stopRecording();
    EXPECT_EQ(r.editor.document().elementCount(), 2);
}

TEST(ScreenRecording, NoSoundDeviceRecordsPicturesAndSaysSoOnce)
{
    Recording r;
    r.host.options.recordSound = true;
    r.recorder.startRecording();
    EXPECT_EQ(r.view.status[2], "无法录音：没有录音设备，本次录制没有声音");
    r.run(2);
    r.recorder.stopRecording();
    EXPECT_EQ(r.editor.document().elementCount(), 2);
    EXPECT_TRUE(r.editor.soundTrackPath().empty());
    EXPECT_TRUE(r.ui.messages.empty());
}

TEST(ScreenRecording, SoundGoesToTheEditorsOwnFolderAndPlaybackPlaysIt)
{
    Recording r;
    r.soundDevice = true;
    r.host.options.recordSound = true;
    r.recorder.startRecording();
    r.run(1);
    r.recorder.stopRecording();
    const std::string path = r.editor.folders().tempImageFolder + "/录制文件.wav";
    EXPECT_EQ(r.editor.soundTrackPath(), path);
    EXPECT_EQ(r.recorder.state().recordedSoundPath, path);
    EXPECT_TRUE(fileExists(path));
    // A recording without sound forgets it.
    r.host.options.recordSound = false;
    r.recorder.startRecording();
    r.recorder.stopRecording();
    EXPECT_TRUE(r.editor.soundTrackPath().empty());
}

TEST(ScreenRecording, AFrameFileThatCannotBeWrittenIsSaidOnceAndRecordsNothing)
{
    Recording r;
    r.editor.setStorageMode(ImageStorage::Disk);
    {
        WorkingFolders folders = r.editor.folders();
        folders.tempImageFolder = r.dir.file("missing/folder");
        r.editor.useFolders(folders);
    }
    r.recorder.startRecording();
    r.run(3);
    EXPECT_EQ(r.ui.messages.size(), 1u);
    EXPECT_EQ(r.ui.messages.front().text, "录制图片写入失败：" + r.dir.file("missing/folder") + "/lx1.bmp");
    EXPECT_EQ(r.editor.document().elementCount(), 0);
    // The folder comes back: the next picture is recorded as the first.
    ASSERT_TRUE(makeFolders(r.dir.file("missing/folder")));
    r.clock.advance(100);
    r.recorder.stopRecording();
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    EXPECT_EQ(r.editor.document().element(1).images.front().path, r.dir.file("missing/folder") + "/lx1.bmp");
    EXPECT_EQ(r.ui.messages.size(), 1u);
}

TEST(ScreenRecording, WaylandIsSaidOnceAtTheFirstStart)
{
    Recording r;
    r.screen.wayland = true;
    r.recorder.startRecording();
    r.recorder.stopRecording();
    r.recorder.startRecording();
    r.recorder.stopRecording();
    ASSERT_EQ(r.ui.messages.size(), 1u);
    EXPECT_NE(r.ui.messages.front().text.find("Wayland"), std::string::npos);
}

TEST(ScreenRecording, WindowTargets)
{
    Recording r;
    r.screen.titles = {{7, "记事本"}};
    r.screen.clients = {{7, ScreenRect{4, 2, 14, 12}}};
    r.host.options.target = CaptureTarget::Window;
    // No window picked: the whole screen.
    EXPECT_EQ(r.recorder.capturePicture(r.host.options)->size(), cv::Size(32, 24));

    // The picker: a first click stops it without picking, then the title
    // under the pointer shows until the button goes down over a window.
    r.recorder.togglePicker();
    EXPECT_EQ(r.view.status[1], "请点击要录制的窗口的标题");
    r.recorder.togglePicker();
    r.clock.advance(1000);
    EXPECT_EQ(r.recorder.state().pickedWindow, 0u);
    r.host.options.target = CaptureTarget::FullScreen;
    r.recorder.togglePicker();
    r.screen.pointerWindow = 7;
    r.clock.advance(200);
    EXPECT_EQ(r.view.status[2], "记事本");
    EXPECT_TRUE(r.recorder.picking());
    r.screen.buttonDown = true;
    r.clock.advance(200);
    EXPECT_FALSE(r.recorder.picking());
    EXPECT_EQ(r.recorder.state().pickedWindow, 7u);
    EXPECT_EQ(r.host.options.target, CaptureTarget::Window);
    EXPECT_EQ(r.view.status[1], "");
    EXPECT_EQ(r.host.previews, 1);
    EXPECT_EQ(r.editor.document().elementCount(), 0);  // a preview, no element

    EXPECT_EQ(r.recorder.capturePicture(r.host.options)->size(), cv::Size(10, 8));
    r.host.options.clientArea = true;
    EXPECT_EQ(r.recorder.capturePicture(r.host.options)->size(), cv::Size(10, 10));
    r.screen.minimized.insert(7);
    EXPECT_TRUE(r.recorder.capturePicture(r.host.options)->empty());
    // A window that shows nothing makes no element of no size.
    r.recorder.startRecording();
    r.run(3);
    r.recorder.stopRecording();
    EXPECT_EQ(r.editor.document().elementCount(), 0);
    EXPECT_EQ(r.editor.document().canvas, (Canvas{kDefaultCanvasWidth, kDefaultCanvasHeight}));
}

TEST(ScreenRecording, RegionTarget)
{
    Recording r;
    EXPECT_FALSE(r.recorder.regionChosen(5, 5, 6, 9));
    EXPECT_EQ(r.host.options.target, CaptureTarget::FullScreen);
    ASSERT_TRUE(r.recorder.regionChosen(2, 3, 11, 7));
    EXPECT_EQ(r.host.options.target, CaptureTarget::Region);
    EXPECT_EQ(r.recorder.state().recordRegion, (ScreenRect{2, 3, 12, 8}));
    r.recorder.startRecording();
    r.run(1);
    r.recorder.stopRecording();
    ASSERT_EQ(r.editor.document().elementCount(), 1);
    EXPECT_EQ(r.editor.document().element(1).frames.front().size, (Size{10, 5}));
    EXPECT_EQ(r.editor.document().canvas, (Canvas{10, 5}));
}

TEST(ScreenRecording, MinimizesAndRestoresTheMainWindowWhenAsked)
{
    Recording r;
    r.host.options.minimize = true;
    r.recorder.startRecording();
    EXPECT_EQ(r.host.minimized, 1);
    r.recorder.stopRecording();
    EXPECT_EQ(r.host.restored, 1);
}

TEST(ScreenRecording, CameraTargetThatDoesNotOpenDoesNotStart)
{
    Recording r;
    const char* old = std::getenv("TPHCQ_CAMERA");
    const std::string saved = old ? old : "";
    setenv("TPHCQ_CAMERA", r.dir.file("no-such-video.mp4").c_str(), 1);
    r.host.options.target = CaptureTarget::Camera;
    r.recorder.startRecording();
    if (old) setenv("TPHCQ_CAMERA", saved.c_str(), 1); else unsetenv("TPHCQ_CAMERA");
    EXPECT_EQ(r.ui.texts(), std::vector<std::string>{"打开摄像头失败"});
    EXPECT_FALSE(r.recorder.recording());
    EXPECT_TRUE(r.host.recordingCaptions.empty());
    EXPECT_FALSE(r.clock.nextDueMs());
}

}  // namespace
}  // namespace tphcq
