// "打开视频": the fit and rate arithmetic, where the pictures go and which
// frames come and go, and whole imports of short videos made by ffmpeg:
// the pictures, the rate, undo, disk mode, cancel, and files that are no
// video or carry hostile names.
#include "animation/frame_operations.h"
#include "imaging/image_library.h"
#include "import/video_commands.h"
#include "import/video_import.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <filesystem>
#include <limits>

namespace tphcq {
namespace {

using test::EditorFixture;

// A testsrc video of `frames` frames at `fps` frames a second.
std::string makeVideo(const std::string& path, int frames, int fps, std::vector<std::string> codec = {})
{
    // A caller's codec list replaces this default as a whole, so it has to name the pixel format
    // itself where that matters.
    if (codec.empty()) codec = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    std::vector<std::string> args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=" + std::to_string(fps), "-frames:v",
                                     std::to_string(frames)};
    // ffmpeg applies options to the file that follows them, so the codec goes after the testsrc
    // input and before the output path.
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    const ProcessOutcome outcome = runProcess(findProgram("ffmpeg"), args, 60000);
    // ASSERT_TRUE returns without a value and cannot stand in a function that returns a string. A
    // failed ffmpeg run is therefore recorded with its output, and the test goes on with the path.
    EXPECT_TRUE(outcome.succeeded()) << outcome.output;
    return path;
}

// The video's frames as OpenCV decodes them, independently of the import.
std::vector<cv::Mat> decodeAll(const std::string& path)
{
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    // read() may fill the same pixel buffer again on the next turn. Without clone() the stored
    // frames could all end up showing the last picture.
    for (cv::Mat m; capture.read(m) && !m.empty();) frames.push_back(m.clone());
    return frames;
}

// `total` is the count wanted afterwards, not the number to add: a document of 1 frame and a total
// of 5 append 4. The change is an undo step of its own.
void addFrames(EditorFixture& f, int total)
{
    f.editor.change("添加指定帧数…", [&](Document& doc) { appendFrames(doc, total - doc.frameCount()); });
    ASSERT_EQ(f.editor.frameCount(), total);
}

// Sets the path alone and leaves the other options at their defaults, so each test states just the
// ones it is about.
VideoImportOptions optionsFor(const std::string& path)
{
    VideoImportOptions o;
    o.path = path;
    return o;
}

// ------------------------------------------------------------ arithmetic --

TEST(VideoImportArithmetic, FitIntoKeepsTheRatioInWholeNumbers)
{
    // w x h is the picture and W x H the canvas it has to fit into.
    struct Case {
        int w, h, W, H;
        Size expected;
    };
    // The awkward rows check that multiplication comes before division. 7 x 10 into 1000 x 720
    // gives 7 * 720 / 10 = 504 in whole numbers, where a ratio held in a double would truncate to
    // 503. In the same way 1 x 75 at width 100 gives 75 * 100 / 1 = 7500 and not 7499.
    const Case cases[] = {
        {800, 400, 400, 400, {400, 200}},   // wider: the canvas width
        {200, 400, 400, 400, {200, 400}},   // taller: the canvas height
        {400, 400, 400, 400, {400, 400}},   // equal sizes stay
        {1280, 720, 680, 480, {680, 382}},  // 382.5 truncated
        {100, 100, 680, 480, {480, 480}},   // smaller pictures grow too
        {7, 10, 1000, 720, {504, 720}},     // 0.7 x 720 is 503.99.. in doubles
        {1, 75, 100, 100000, {100, 7500}},  // 7499.99.. in doubles
        {0, 48, 680, 480, {0, 48}},         // no area: kept, never divided by
        {64, 0, 680, 480, {64, 0}},
        {64, 48, 0, 480, {64, 48}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitInto(c.w, c.h, c.W, c.H), c.expected) << c.w << "x" << c.h << " into " << c.W << "x" << c.H;
}

TEST(VideoImportArithmetic, FrameDurationFromTheReportedRate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fps;
        std::optional<double> expected;
    };
    // 1000 / 30 has no exact value, so the expected numbers pass through float as the result does;
    // the plain double would differ in its last digits. 29.97 becomes 29 and gives about 34.48 ms,
    // 5000 would give 0.2 ms and is raised to 1, and 0.5 becomes 0, for which there is no
    // duration.
    const Case cases[] = {
        {25, 40.0},
        {30, static_cast<float>(1000.0 / 30)},
        {29.97, static_cast<float>(1000.0 / 29)},  // the rate is truncated first
        {1, 1000.0},
        {5000, 1.0},  // never below a millisecond
        {0, std::nullopt},
        {0.5, std::nullopt},
        {-25, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
    };
    // The comparison is exact, with no tolerance, so a change in the rounding shows up here.
    for (const Case& c : cases) EXPECT_EQ(videoFrameDuration(c.fps), c.expected) << c.fps;
}

TEST(VideoImportArithmetic, FrameCountAsReportedAndTheLoadedText)
{
    EXPECT_EQ(reportedFrameCount(10), 10);
    EXPECT_EQ(reportedFrameCount(12.9), 12);
    EXPECT_EQ(reportedFrameCount(0), 0);
    // A negative report is passed on as it is, not turned into 0; a later test relies on total()
    // showing such a count.
    EXPECT_EQ(reportedFrameCount(-1.92154e14), -192154000000000LL);
    EXPECT_EQ(reportedFrameCount(std::numeric_limits<double>::quiet_NaN()), 0);
    // Converting a double beyond the range of a 64-bit integer is undefined in C++, so a huge
    // report has to be capped before the cast. NaN has no integer value either and becomes 0.
    EXPECT_EQ(reportedFrameCount(1e300), 9000000000000000000LL);
    EXPECT_EQ(loadedFramesText(3, 10), "已加载帧数：3/10");
    EXPECT_EQ(loadedFramesText(0, -5), "已加载帧数：0/-5");
}

// ------------------------------------------------------------- placement --

std::vector<ImageSource> pictures(int n)
{
    std::vector<ImageSource> v;
    // The first byte is the picture's number, by which the tests recognise the order after
    // placing. The bytes are no real image, so placing must work without decoding them.
    for (int i = 0; i < n; ++i) v.push_back({Bytes(std::vector<std::uint8_t>{std::uint8_t(i), 1, 2}), {}});
    return v;
}

TEST(VideoImportPlacement, OnePictureAFrameFromTheCurrentFrame)
{
    struct Case {
        int frames, current, pictures;
        bool adjust;
        int expectedFrames;
    };
    // The video's last frame is current + pictures - 1, so 3 + 10 - 1 = 12 in the first row.
    // Without adjusting, the document ends at the larger of that and its old count; with
    // adjusting, it ends at exactly that frame.
    const Case cases[] = {
        {5, 3, 10, false, 12},   // frames 6-12 appended
        {20, 1, 5, true, 5},     // "调整帧数" deletes 6-20
        {20, 1, 5, false, 20},   // without it they stay
        {5, 3, 2, true, 4},      // 3 + 2 - 1 = 4 < 5: frame 5 goes
        {5, 5, 1, true, 5},      // the last picture on the last frame
        {1, 1, 1, true, 1},
    };
    for (const Case& c : cases) {
        Document doc;
        // A new document already has one frame, hence one fewer is appended.
        appendFrames(doc, c.frames - 1);
        VideoPlacement p;
        p.firstFrame = c.current;
        p.own = {64, 48};
        p.adjustFrames = c.adjust;
        placeVideoFrames(doc, p, pictures(c.pictures));
        EXPECT_EQ(doc.frameCount(), c.expectedFrames) << c.frames << " " << c.current << " " << c.pictures;
        // Fatal on purpose: the loop below reads elements by index and would run past the end if
        // pictures were missing.
        ASSERT_EQ(doc.elementCount(), c.pictures);
        for (int i = 1; i <= c.pictures; ++i) {
            const Element& e = doc.element(i);
            // First and last frame are the same, so a picture shows on one frame only: with
            // current 3, the first on 3, the second on 4 and so on.
            EXPECT_EQ(e.firstFrame, c.current + i - 1);
            EXPECT_EQ(e.lastFrame, c.current + i - 1);
            EXPECT_EQ(e.images.front().bytes.data()[0], i - 1) << "in video order";
            EXPECT_EQ(e.frames.front().position, (Point{0, 0}));
        }
    }
}

TEST(VideoImportPlacement, PicturesStopAtTheFrameLimit)
{
    Document doc;
    // Leaves the document one frame short of the limit. Starting on that last frame, the first
    // picture needs no new frame, the second needs one, and the remaining three have no place and
    // are dropped.
    appendFrames(doc, kMaxFrames - 2);
    VideoPlacement p;
    p.firstFrame = kMaxFrames - 1;
    p.own = {64, 48};
    placeVideoFrames(doc, p, pictures(5));
    EXPECT_EQ(doc.frameCount(), kMaxFrames);
    ASSERT_EQ(doc.elementCount(), 2);
    EXPECT_EQ(doc.element(2).firstFrame, kMaxFrames);
}

TEST(VideoImportPlacement, ScaleModesRateAndClearing)
{
    Document base;
    base.canvas = {400, 400};
    // An element with the byte 9, which the video pictures made below do not carry, so it can be
    // told apart from them.
    createImageElement(base, {Bytes(std::vector<std::uint8_t>{9}), {}}, {5, 5}, {10, 10}, std::nullopt, 1);
    const double rate = base.frameDurationMs;
    struct Case {
        VideoScaleMode scale;
        Size own;
        Canvas canvas;
        Size drawn;
    };
    // Keep draws the video at its own size even where it sticks out of the canvas. FitCanvas
    // shrinks 800 x 400 to 400 x 200 and leaves the canvas alone. FitVideo does the reverse: the
    // canvas takes the video's size and the picture is not scaled.
    const Case cases[] = {
        {VideoScaleMode::Keep, {800, 400}, {400, 400}, {800, 400}},
        {VideoScaleMode::FitCanvas, {800, 400}, {400, 400}, {400, 200}},
        {VideoScaleMode::FitCanvas, {200, 400}, {400, 400}, {200, 400}},
        {VideoScaleMode::FitVideo, {800, 400}, {800, 400}, {800, 400}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because FitVideo changes the canvas.
        Document doc = base;
        VideoPlacement p;
        p.scale = c.scale;
        p.own = c.own;
        placeVideoFrames(doc, p, pictures(1));
        EXPECT_EQ(doc.canvas, c.canvas);
        ASSERT_EQ(doc.elementCount(), 2);
        // Index 2, since the element of `base` stays first and new pictures go after it.
        EXPECT_EQ(doc.element(2).frames.front().size, c.drawn);
        // The source size stays the video's own, whatever size it is drawn at.
        EXPECT_EQ(doc.element(2).frames.front().sourceSize, c.own);
        EXPECT_EQ(doc.frameDurationMs, rate) << "no rate given: the animation keeps its own";
    }
    Document doc = base;
    VideoPlacement p;
    p.own = {64, 48};
    p.frameDurationMs = 40;
    p.clearExisting = true;
    placeVideoFrames(doc, p, pictures(2));
    EXPECT_EQ(doc.frameDurationMs, 40);
    ASSERT_EQ(doc.elementCount(), 2) << "the earlier element is gone";
    // Byte 0 is the first video picture; a 9 would mean the old element had survived.
    EXPECT_EQ(doc.element(1).images.front().bytes.data()[0], 0);
}

// --------------------------------------------------------- whole imports --

class VideoImportTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so editor, messages and folder start
    // afresh.
    EditorFixture f;
    std::string file(const std::string& name) { return f.dir.file(name); }
};

TEST_F(VideoImportTest, TwentyFiveFramesASecondVideoSetsTheRateAndPlacesEveryFrame)
{
    const std::string video = makeVideo(file("clip.mp4"), 10, 25);
    addFrames(f, 5);
    f.editor.setCurrentFrame(3);
    // Read after addFrames, whose own change is a step as well; the import is then compared with
    // this number.
    const int steps = f.editor.history().undoSteps();
    ASSERT_TRUE(importVideo(f.editor, optionsFor(video)));

    const Document& doc = f.editor.document();
    // 1000 / 25 = 40 ms a frame.
    EXPECT_EQ(doc.frameDurationMs, 40.0);
    EXPECT_EQ(doc.frameCount(), 12) << "frames 6-12 appended";
    EXPECT_EQ(f.editor.history().undoSteps(), steps + 1) << "one step";
    EXPECT_EQ(f.editor.history().undoLabel(), "打开视频");
    EXPECT_TRUE(f.ui.messages.empty());
    const std::vector<cv::Mat> decoded = decodeAll(video);
    // Checked first, because the loop indexes `decoded` by element number.
    ASSERT_EQ(decoded.size(), 10u);
    ASSERT_EQ(doc.elementCount(), 10);
    for (int i = 1; i <= 10; ++i) {
        const Element& e = doc.element(i);
        // The first picture goes on the current frame, 3, so picture i is on frame 2 + i and the
        // tenth on 12.
        EXPECT_EQ(e.firstFrame, 2 + i);
        EXPECT_EQ(e.lastFrame, 2 + i);
        EXPECT_EQ(e.kind, ElementKind::Picture);
        EXPECT_EQ(e.imageStorage, ImageStorage::Memory);
        EXPECT_EQ(e.frames.front().size, (Size{64, 48}));
        EXPECT_EQ(e.frames.front().sourceSize, (Size{64, 48}));
        // The very JPEG at quality 90 of that video frame.
        EXPECT_EQ(e.images.front().bytes.vector(),
                  encodeImage(decoded[static_cast<std::size_t>(i - 1)], "jpg", kJpegQuality, 90))
            << "frame " << i;
    }
}

TEST_F(VideoImportTest, AdjustingFramesDeletesTheFramesAfterTheVideo)
{
    // 10 frames a second gives 1000 / 10 = 100 ms, and five frames from frame 1 end on frame 5.
    // The AVI with MPEG-4 also takes the import through another container and codec than the
    // default.
    const std::string video = makeVideo(file("five.avi"), 5, 10, {"-c:v", "mpeg4"});
    addFrames(f, 20);
    f.editor.setCurrentFrame(1);
    VideoImportOptions o = optionsFor(video);
    o.adjustFrames = true;
    ASSERT_TRUE(importVideo(f.editor, o));
    EXPECT_EQ(f.editor.frameCount(), 5) << "frames 6-20 deleted";
    EXPECT_EQ(f.editor.document().elementCount(), 5);
    EXPECT_EQ(f.editor.document().frameDurationMs, 100.0);
}

TEST_F(VideoImportTest, UndoGivesBackTheDocumentBeforeAndRedoTheOneAfter)
{
    const std::string video = makeVideo(file("clip.mp4"), 4, 25);
    // An edit made before the import, so that undo has something to bring back and clearExisting
    // something to remove.
    f.editor.change("添加图片", [](Document& doc) {
        createImageElement(doc, {Bytes(std::vector<std::uint8_t>{1, 2}), {}}, {3, 3}, {5, 5}, std::nullopt, 1);
    });
    const std::shared_ptr<const Document> before = f.editor.snapshot();
    VideoImportOptions o = optionsFor(video);
    // Together these options make the import change the canvas, the elements and the frame rate,
    // which one undo then has to take back in one go.
    o.scale = VideoScaleMode::FitVideo;
    o.clearExisting = true;
    ASSERT_TRUE(importVideo(f.editor, o));
    const std::shared_ptr<const Document> after = f.editor.snapshot();
    EXPECT_EQ(after->canvas, (Canvas{64, 48}));
    EXPECT_EQ(after->elementCount(), 4) << "the picture there was is cleared";
    // Without a real difference between the two, the comparisons after undo and redo would prove
    // nothing.
    EXPECT_NE(*after, *before);

    ASSERT_TRUE(f.editor.undo());
    // Compares whole documents by value, so a field that undo forgets fails here even though no
    // line names it.
    EXPECT_EQ(f.editor.document(), *before);
    ASSERT_TRUE(f.editor.redo());
    EXPECT_EQ(f.editor.document(), *after);
}

TEST_F(VideoImportTest, ANameThatIsNoFileIsRefusedBeforeAnyDecoding)
{
    test::writeText(file("not a video.mp4"), "hello");
    // An empty name, a file that does not exist and a folder: each exists as a path at most, never
    // as a file to read.
    for (const std::string& path : {std::string(), file("missing.mp4"), f.dir.path()}) {
        f.ui.messages.clear();
        // Calls start() itself instead of importVideo(), to show that the refusal comes as a null
        // result before there is an import to run.
        EXPECT_FALSE(VideoImport::start(f.editor, optionsFor(path))) << path;
        ASSERT_EQ(f.ui.messages.size(), 1u) << path;
        EXPECT_EQ(f.ui.messages[0].text, "指定文件名错误");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::None);
    }
    // A refused import must leave no empty step in the history.
    EXPECT_FALSE(f.editor.history().canUndo());
}

TEST_F(VideoImportTest, AFileThatIsNoVideoOrIsCutShortIsSaidSo)
{
    test::writeText(file("text.mp4"), "hello, no video in here\n");
    const std::string whole = makeVideo(file("whole.mp4"), 30, 25);
    const std::vector<std::uint8_t> bytes = test::fileBytes(whole);
    // Its index sits at the end, so the first half cannot be opened.
    test::writeBytes(file("cut.mp4"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    test::writeBytes(file("empty.mp4"), {});
    // Plain text, half an MP4 and no bytes at all: the names pass the check for a file, so the
    // failure comes from opening them as video.
    for (const char* name : {"text.mp4", "cut.mp4", "empty.mp4"}) {
        f.ui.messages.clear();
        EXPECT_FALSE(importVideo(f.editor, optionsFor(file(name)))) << name;
        // Compares the full list, so a second message about the same failure would also fail the
        // test.
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开视频文件失败"}) << name;
    }
    EXPECT_FALSE(f.editor.history().canUndo());
    EXPECT_EQ(f.editor.document().elementCount(), 0);
}

TEST_F(VideoImportTest, AVideoCutShortGivesTheFramesItHolds)
{
    // Index first: the half that is left still opens and says 60 frames.
    const std::string whole = makeVideo(file("whole.mp4"), 60, 25,
                                        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-movflags", "+faststart"});
    // With +faststart the index comes before the pictures, so cutting the file in half loses
    // picture data but not the index. The -g 10 puts a key frame at least every ten frames.
    const std::vector<std::uint8_t> bytes = test::fileBytes(whole);
    test::writeBytes(file("cut.mp4"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    ASSERT_TRUE(importVideo(f.editor, optionsFor(file("cut.mp4"))));
    // How many frames survive depends on where the cut falls in the encoded data, so only the
    // bounds are checked.
    const int n = f.editor.document().elementCount();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 60);
    EXPECT_TRUE(f.ui.messages.empty()) << "a video that ends early is no failure";
}

TEST_F(VideoImportTest, AFrameCountThatIsNoCountReadsToTheEnd)
{
    // A bare H.264 stream has no frame count; OpenCV reports a wild one.
    const std::string video = makeVideo(file("raw.h264"), 10, 25, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"});
    // Runs start() and finish() separately, because total() has to be looked at before the import
    // is over.
    std::unique_ptr<VideoImport> import = VideoImport::start(f.editor, optionsFor(video));
    ASSERT_NE(import, nullptr);
    EXPECT_LE(import->total(), 0) << "this stream's count is not a count";
    ASSERT_TRUE(import->finish());
    // With no usable total, the end of the stream has to stop the reading, and all ten frames must
    // still arrive.
    EXPECT_EQ(import->loaded(), 10);
    EXPECT_EQ(f.editor.document().elementCount(), 10);
}

TEST_F(VideoImportTest, HostileAndChineseNamesAreJustNames)
{
    // Each name means something to some layer that might interpret it: quotes, $( ) and backticks
    // to a shell, %05d as a numbered image sequence, " ! " as a GStreamer pipeline, and "concat:"
    // as an ffmpeg protocol.
    const std::vector<std::string> names = {
        "a b.mp4", "it's \"quoted\".mp4", "$(touch pwned).mp4", "`touch pwned`.mp4; touch pwned",
        "视频 片段.mp4", "a%05d.mp4", "x ! fakesink.mp4", "concat:x.mp4",
    };
    for (const std::string& name : names) {
        const std::string path = makeVideo(file("plain.mp4"), 2, 25);
        // The video is made under a plain name and renamed afterwards, so that it is the import,
        // not the ffmpeg call of the test, that meets the odd name.
        std::filesystem::rename(path, file(name));
        f.ui.messages.clear();
        // The pictures of earlier rounds stay in the document, so each round is measured by its
        // growth of 2.
        const int before = f.editor.document().elementCount();
        EXPECT_TRUE(importVideo(f.editor, optionsFor(file(name)))) << name;
        EXPECT_EQ(f.editor.document().elementCount(), before + 2) << name;
        EXPECT_TRUE(f.ui.messages.empty()) << name;
    }
    // Looks both in the test's folder and in the working directory, where a command run through a
    // shell would leave its file.
    EXPECT_FALSE(fileExists(file("pwned")));
    EXPECT_FALSE(fileExists("pwned"));
}

TEST_F(VideoImportTest, DiskModeWritesFreeSpFiles)
{
    const std::string video = makeVideo(file("clip.mp4"), 3, 25);
    f.editor.setStorageMode(ImageStorage::Disk);
    const std::string folder = f.editor.folders().tempImageFolder;
    ASSERT_TRUE(makeFolders(folder));
    // Takes the name the first picture would get. That picture then has to move to sp0(1).jpg,
    // while the next ones go on with sp1 and sp2.
    test::writeText(folder + "/sp0.jpg", "an earlier picture");
    ASSERT_TRUE(importVideo(f.editor, optionsFor(video)));

    const Document& doc = f.editor.document();
    ASSERT_EQ(doc.elementCount(), 3);
    const std::string expected[] = {folder + "/sp0(1).jpg", folder + "/sp1.jpg", folder + "/sp2.jpg"};
    for (int i = 1; i <= 3; ++i) {
        const Element& e = doc.element(i);
        EXPECT_EQ(e.imageStorage, ImageStorage::Disk);
        // In disk mode the element holds the path and no bytes, so the file is the picture's only
        // copy.
        EXPECT_TRUE(e.images.front().bytes.empty());
        EXPECT_EQ(e.images.front().path, expected[i - 1]);
        // Reading the file back shows that it is a complete image of the video's size and not just
        // a name that was reserved.
        const cv::Mat picture = readImage(e.images.front().path);
        EXPECT_EQ(picture.cols, 64);
        EXPECT_EQ(picture.rows, 48);
    }
    EXPECT_EQ(test::fileBytes(folder + "/sp0.jpg"), std::vector<std::uint8_t>(
                                                         {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'p',
                                                          'i', 'c', 't', 'u', 'r', 'e'}))
        << "an existing file is never overwritten";
}

TEST_F(VideoImportTest, ADiskWriteThatFailsIsSaidAndAddsNothing)
{
    const std::string video = makeVideo(file("clip.mp4"), 3, 25);
    f.editor.setStorageMode(ImageStorage::Disk);
    // A file stands where the folder would have to be made.
    test::writeText(file("blocker"), "x");
    {
        // No folder can be made below a regular file, whatever rights the user has, so this fails
        // for root too, which a folder without write permission would not.
        WorkingFolders folders = f.editor.folders();
        folders.tempImageFolder = file("blocker") + "/lstpml";
        f.editor.useFolders(folders);
    }
    EXPECT_FALSE(importVideo(f.editor, optionsFor(video)));
    ASSERT_EQ(f.ui.messages.size(), 1u);
    // The message names the first file that could not be written. A single message is expected,
    // not one for each of the three frames.
    EXPECT_EQ(f.ui.messages[0].text, "写入视频帧失败：" + file("blocker") + "/lstpml/sp0.jpg");
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    EXPECT_FALSE(f.editor.history().canUndo());
}

TEST_F(VideoImportTest, CancelKeepsTheFramesLoadedSoFarAsOneStep)
{
    // Long enough that a cancel after three frames comes well before the end.
    const std::string video = makeVideo(file("long.mp4"), 250, 25);
    f.editor.setCurrentFrame(1);
    int seen = 0;
    // Returning false asks the import to stop, here from the third frame on. The import still
    // returns true, since the loaded frames are kept.
    ASSERT_TRUE(importVideo(f.editor, optionsFor(video), [&](int loaded) {
        seen = loaded;
        return loaded < 3;
    }));
    const Document& doc = f.editor.document();
    const int n = doc.elementCount();
    // More frames than the callback last saw may be placed, so the count has lower bounds and only
    // has to stay below the whole video.
    EXPECT_GE(n, 3);
    EXPECT_GE(n, seen);
    EXPECT_LT(n, 250);
    // The document started with one frame and the pictures begin on it, so frames and pictures
    // must be equal in number, with no empty frame left after a cancel.
    EXPECT_EQ(doc.frameCount(), n);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(doc.element(i).firstFrame, i);
    EXPECT_EQ(f.editor.history().undoLabel(), "打开视频");
    EXPECT_TRUE(f.ui.messages.empty());
}

}  // namespace
}  // namespace tphcq
