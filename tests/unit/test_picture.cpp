/*
 * Runs pictures through the real editor code and compares the pixels and document fields that come
 * out. The preparation tests build an Element without an editor, hand it to preparePicture with a
 * PictureCache of their own, and read the result from an output image. The cache test calls
 * PictureCache directly. The background and add tests use an EditorFixture instead: an answer
 * queued in f.ui.fileAnswers must be in place before the command that shows the dialog, and
 * results are then read from the document, the view, the settings and the messages.
 */
#include "imaging/picture.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"

#include "animation/frame_list.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "platform/files.h"
#include "test_support.h"
#include "platform/file_operations.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tphcq {
namespace {

using test::EditorFixture;

// Size and type are compared first because absdiff throws on images that do not match. reshape(1)
// then lays the channels side by side, since countNonZero takes one channel only: a 9 x 7 picture
// with four channels becomes 36 x 7 bytes, and alpha counts like any colour.
bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type()) return false;
    cv::Mat diff;
    cv::absdiff(a.reshape(1), b.reshape(1), diff);
    return cv::countNonZero(diff) == 0;
}

// The extension picks the format. PNG is lossless, so tests that compare exact colours use it; the
// JPEG cases check only size, channels and alpha.
std::vector<std::uint8_t> encoded(const std::string& ext, const cv::Mat& img)
{
    std::vector<std::uint8_t> buf;
    cv::imencode(ext, img, buf);
    return buf;
}

// A picture whose every pixel differs, alpha included, so any change shows.
cv::Mat gradientPicture(int w, int h)
{
    // cv::Mat takes rows before columns. At 9 x 7 the largest values are 56, 66, 14 and 114, so no
    // channel wraps round; from x = 37 on, x * 7 would pass 255.
    cv::Mat img(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 7), uchar(y * 11), uchar(x + y), uchar(100 + x + y));
    return img;
}

// The element is made by createImageElement in a throwaway document and returned by value, so it
// outlives that document. Its size is the picture's own, so nothing is resized until a test
// changes it. Element numbers start at 1.
Element pictureElement(const cv::Mat& img)
{
    Document doc;
    createImageElement(doc, ImageSource{Bytes(encoded(".png", img)), {}}, {0, 0}, {img.cols, img.rows}, std::nullopt, 1);
    return doc.element(1);
}

// count is the total to reach, not the number to add; a document that already has that many frames
// keeps them. All the frames are appended inside one change.
void addFrames(EditorFixture& f, int count)
{
    f.editor.change("测试", [&](Document& d) {
        while (d.frameCount() < count) d.appendFrame();
    });
}

// --------------------------------------------------------------- preparation

TEST(PicturePrepare, UnadjustedPictureIsCopiedUnchanged)
{
    // Width and height differ so that swapping them would show.
    const cv::Mat img = gradientPicture(9, 7);
    PictureCache cache;
    cv::Mat out;
    // The return value is the number of the frame state used, counted from 1; 0 means there was no
    // picture to prepare.
    EXPECT_EQ(preparePicture(pictureElement(img), 1, 100, cache, out), 1);
    EXPECT_TRUE(sameImage(out, img));
}

TEST(PicturePrepare, RotationHappensAtSourceSizeBeforeTheResize)
{
    // Left half red, right half blue; a quarter turn counter-clockwise puts
    // the blue half on top.
    cv::Mat img = test::solidPicture(40, 20, cv::Scalar(0, 0, 255, 255));
    // The sub-image shares its pixels with img, so setTo paints the right half of img itself.
    img(cv::Rect(20, 0, 20, 20)).setTo(cv::Scalar(255, 0, 0, 255));
    Element e = pictureElement(img);
    e.angle = 90;
    // This is the size of the picture after a quarter turn, so the resize has nothing left to do
    // and the result must equal rotateImage alone. Resizing to 20 x 40 first and turning
    // afterwards would give 40 x 20.
    e.frames.front().size = {20, 40};  // sourceSize stays 40 x 20
    PictureCache cache;
    cv::Mat out;
    ASSERT_EQ(preparePicture(e, 1, 100, cache, out), 1);
    ASSERT_EQ(out.size(), cv::Size(20, 40)) << "resized after the turn, not before";
    EXPECT_TRUE(sameImage(out, rotateImage(img, 90)));
    // at() takes the row first: row 5 lies in the upper half and row 35 in the lower, both well
    // away from the seam at row 20.
    EXPECT_EQ(out.at<cv::Vec4b>(5, 10), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(out.at<cv::Vec4b>(35, 10), cv::Vec4b(0, 0, 255, 255));
}

TEST(PicturePrepare, EachAdjustmentAppliesToItsState)
{
    const cv::Mat img = test::solidPicture(6, 4, cv::Scalar(100, 50, 200, 250));
    struct Case {
        const char* name;
        int brightness;
        double contrast;
        int transparency;
        Size size;
        cv::Vec4b expected;
    };
    // Contrast multiplies before brightness is added: 100 * 2 + 10 = 210, where the other order
    // would give 220. 200 * 2 + 10 = 410 stops at 255. Neither touches alpha. Transparency is
    // subtracted from alpha alone, 250 - 100 = 150, and stops at 0.
    const Case cases[] = {
        {"brightness", 20, 1.0, 0, {6, 4}, {120, 70, 220, 250}},
        {"contrast", 0, 1.2, 0, {6, 4}, {120, 60, 240, 250}},
        {"contrast within tolerance of 1", 0, 1.0 + 1e-9, 0, {6, 4}, {100, 50, 200, 250}},
        {"both, saturating", 10, 2.0, 0, {6, 4}, {210, 110, 255, 250}},
        {"transparency", 0, 1.0, 100, {6, 4}, {100, 50, 200, 150}},
        {"transparency beyond alpha", 0, 1.0, 510, {6, 4}, {100, 50, 200, 0}},
        {"tone then transparency", 5, 1.0, 50, {6, 4}, {105, 55, 205, 200}},
        {"resize", 0, 1.0, 0, {12, 2}, {100, 50, 200, 250}},
    };
    for (const Case& c : cases) {
        Element e = pictureElement(img);
        FrameState& s = e.frames.front();
        s.brightness = c.brightness;
        s.contrast = c.contrast;
        s.transparency = c.transparency;
        s.size = c.size;
        // A new cache for each case keeps a result prepared for an earlier one from being reused.
        PictureCache cache;
        cv::Mat out;
        ASSERT_EQ(preparePicture(e, 1, 100, cache, out), 1) << c.name;
        EXPECT_EQ(out.size(), cv::Size(c.size.w, c.size.h)) << c.name;
        // Row 1, column 1 exists even in the 12 x 2 result, and a picture of one colour keeps that
        // colour when resized.
        EXPECT_EQ(out.at<cv::Vec4b>(1, 1), c.expected) << c.name;
    }
}

TEST(PicturePrepare, StateIndexIsClampedAndTheFrameStatesAdjustmentIsUsed)
{
    const cv::Mat img = test::solidPicture(4, 4, cv::Scalar(100, 100, 100, 255));
    Element e = pictureElement(img);
    // The element spans six frames but gets only two states, so frame 5 has no state of its own
    // and falls back to the last one, number 2.
    e.lastFrame = 6;
    e.frames.push_back(e.frames.front());
    // The second state is a copy of the first, so this brightness is the only difference: 100 + 30
    // = 130 shows that the second was used.
    e.frames[1].brightness = 30;
    PictureCache cache;
    cv::Mat out;
    EXPECT_EQ(preparePicture(e, 1, 100, cache, out), 1);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[0], 100);
    EXPECT_EQ(preparePicture(e, 5, 100, cache, out), 2);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[0], 130);
}

// Picture i is filled with grey level i, so one pixel tells which picture was shown. The element
// has ten frames but a single state, which is why preparePicture returns 1 for whichever frame is
// asked for. A contrast of 1.0 leaves the grey levels as they are.
Element sequenceElement(int pictures, int delayMs, int totalMs)
{
    Element e = newElement();
    e.kind = ElementKind::Picture;
    e.imageStorage = ImageStorage::Memory;
    e.isSequence = 1;
    e.pictureDelayMs = delayMs;
    e.sequenceDurationMs = totalMs;
    e.firstFrame = 1;
    e.lastFrame = 10;
    e.images.clear();
    for (int i = 1; i <= pictures; ++i)
        e.images.push_back(ImageSlot{Bytes(encoded(".png", test::solidPicture(2, 2, cv::Scalar(i, i, i, 255)))), {}});
    e.frames.front().size = e.frames.front().sourceSize = {2, 2};
    e.frames.front().contrast = 1.0;
    return e;
}

TEST(PicturePrepare, SequencePictureFollowsTimeWrapsAndIsClamped)
{
    // 200 ms pictures, 600 ms in all, 250 ms frames: 250, 500, 750 -> 150 ->
    // (below one frame) 600.
    const Element e = sequenceElement(3, 200, 600);
    PictureCache cache;
    for (int frame = 1; frame <= 3; ++frame) {
        // The time is frame * 250 ms. 250 / 200 gives 1 and 500 / 200 gives 2. 750 wraps to 150,
        // which is less than one frame and so counts as the full 600, giving 3.
        EXPECT_EQ(sequencePictureIndex(e, frame, 250), frame);
        cv::Mat out;
        ASSERT_EQ(preparePicture(e, frame, 250, cache, out), 1);
        EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[0], frame) << "picture " << frame << " shown";
    }
    EXPECT_EQ(sequencePictureIndex(e, 4, 250), 2) << "1000 ms wraps to 400";

    struct Case { int pictures, delay, total, state; double frameMs; int expected; };
    // A result of 0 is raised to the first picture and one past the end is cut to the last. A
    // delay of 0 gives picture 1. With no total, 9 * 250 = 2250 ms is not wrapped, and 2250 / 200
    // = 11 is cut to 3.
    for (const Case& c : {Case{3, 200, 600, 1, 100, 1},     // 100 / 200 = 0
                          Case{3, 200, 1000, 4, 250, 3},    // 1000 / 200 = 5
                          Case{3, 0, 600, 2, 250, 1},       // no delay
                          Case{3, 200, 0, 9, 250, 3}})      // no total: no wrap
        EXPECT_EQ(sequencePictureIndex(sequenceElement(c.pictures, c.delay, c.total), c.state, c.frameMs),
                  c.expected);
}

TEST(PicturePrepare, UnloadablePicturesGiveZero)
{
    PictureCache cache;
    cv::Mat out;
    Element garbage = pictureElement(test::solidPicture(2, 2, cv::Scalar::all(255)));
    // Storage stays in memory, so these three bytes are what the decoder is given.
    garbage.images.front().bytes = Bytes(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(preparePicture(garbage, 1, 100, cache, out), 0);
    EXPECT_TRUE(out.empty());
    Element missing = garbage;
    // The copy still holds the broken bytes; Disk storage makes the path the source instead.
    missing.imageStorage = ImageStorage::Disk;
    missing.images.front().path = "/nonexistent/picture.png";
    EXPECT_EQ(preparePicture(missing, 1, 100, cache, out), 0);
    Element none = garbage;
    none.imageStorage = ImageStorage::None;
    EXPECT_EQ(preparePicture(none, 1, 100, cache, out), 0);
    // A broken buffer is tried once, not at every render.
    const auto decodes = cache.stats().decodes;
    // The same element and cache as before: the failure itself has to be remembered, or the decode
    // count would rise.
    EXPECT_EQ(preparePicture(garbage, 1, 100, cache, out), 0);
    EXPECT_EQ(cache.stats().decodes, decodes);
}

TEST(PicturePrepare, TemporaryFileIsReloadedWhenItChanges)
{
    test::TempDir dir;
    const std::string path = test::writePicture(dir.file("slot.png"), test::solidPicture(3, 3, cv::Scalar(1, 2, 3, 255)));
    Element e = pictureElement(test::solidPicture(3, 3, cv::Scalar::all(0)));
    e.imageStorage = ImageStorage::Disk;
    // With the bytes emptied, the picture can come only from the file.
    e.images.front().bytes = Bytes();
    e.images.front().path = path;
    PictureCache cache;
    cv::Mat out;
    ASSERT_EQ(preparePicture(e, 1, 100, cache, out), 1);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 255));
    preparePicture(e, 1, 100, cache, out);
    // Two calls, one decode: the second was served from the cache while the file was unchanged.
    EXPECT_EQ(cache.stats().decodes, 1u);

    test::writePicture(path, test::solidPicture(3, 3, cv::Scalar(9, 8, 7, 255)));
    // The new file has the same dimensions and may be written within the resolution of the file
    // clock. Moving its time on by two seconds makes the change certain to be seen.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    ASSERT_EQ(preparePicture(e, 1, 100, cache, out), 1);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(9, 8, 7, 255));
}

TEST(PictureCacheBudget, LeastRecentlyUsedEntriesGoFirst)
{
    const cv::Mat img = test::solidPicture(100, 100, cv::Scalar::all(1));  // 40,000 bytes
    // The budget holds two pictures, 80,000 bytes; a third would make 120,000, so one has to go.
    PictureCache cache(100000);
    cache.insert("a", img);
    cache.insert("b", img);
    // find() counts as a use, so this check is also what saves "a" and leaves "b" the oldest.
    EXPECT_FALSE(cache.find("a").empty());  // "a" is now the most recent
    cache.insert("c", img);
    EXPECT_FALSE(cache.find("a").empty());
    EXPECT_TRUE(cache.find("b").empty());
    EXPECT_FALSE(cache.find("c").empty());
    EXPECT_LE(cache.bytesUsed(), cache.budget());
    // 400 x 400 x 4 = 640,000 bytes, more than the whole budget.
    cache.insert("huge", test::solidPicture(400, 400, cv::Scalar::all(1)));
    EXPECT_TRUE(cache.find("huge").empty()) << "larger than the budget: not kept";
    EXPECT_FALSE(cache.find("a").empty()) << "and nothing pushed out for it";
    // Lowering the budget evicts at once, without waiting for an insert: two entries of 40,000
    // bytes become one.
    cache.setBudget(50000);
    EXPECT_EQ(cache.stats().entries, 1u);
}

// ---------------------------------------------------------------- background

TEST(PictureBackground, JpegAndPngBothEndWithFourChannels)
{
    cv::Mat withAlpha = test::solidPicture(6, 5, cv::Scalar(10, 20, 30, 255));
    withAlpha.at<cv::Vec4b>(2, 3) = cv::Vec4b(0, 0, 0, 0);
    // Five rows by six columns, the same size as the PNG, but without an alpha channel.
    cv::Mat rgb(5, 6, CV_8UC3, cv::Scalar(60, 120, 180));
    for (const auto& [ext, img] : {std::pair{".png", withAlpha}, std::pair{".jpg", rgb}}) {
        EditorFixture f;
        ASSERT_TRUE(setBackgroundFromBytes(f.editor, Bytes(encoded(ext, img)))) << ext;
        const cv::Mat& bg = f.editor.document().background.picture;
        EXPECT_EQ(f.editor.document().background.present, 1);
        EXPECT_EQ(bg.type(), CV_8UC4) << ext;
        EXPECT_EQ(bg.size(), cv::Size(6, 5));
        // ext is a plain character pointer, so it is turned into a string to compare the text and
        // not the address.
        if (std::string(ext) == ".png") {
            EXPECT_EQ(bg.at<cv::Vec4b>(2, 3)[3], 0);
        } else {
            // JPEG carries no alpha, so the added channel must be opaque.
            EXPECT_EQ(bg.at<cv::Vec4b>(2, 3)[3], 255);
        }
    }
}

TEST(PictureBackground, OpenBackgroundSizesTheCanvasAndKeepsElements)
{
    EditorFixture f;
    // This test never creates the folder recorded here, and the dialog is expected to open
    // elsewhere.
    f.editor.settings().write("记录", "图片目录", f.dir.path() + "/elsewhere/");
    // Taken before any edit. The later check that it still reads 680 x 480 means an edit must
    // leave the old document both unaltered and alive; the result has to be fetched afresh, as
    // "now" does below.
    const Document& doc = f.editor.document();
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.firstFrame = e.lastFrame = 1;
    e.frames.front().position = {7, 9};
    e.frames.front().size = {3, 3};
    e.filled = 1;
    e.frames.front().foreColour = 0x0000FF;
    f.editor.change("测试", [&](Document& d) { d.appendElement(e); });

    const std::string path =
        test::writePicture(f.dir.file("big.png"), test::solidPicture(1024, 768, cv::Scalar(5, 6, 7, 255)));
    f.ui.fileAnswers.push_back(path);
    openBackground(f.editor);

    ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_FALSE(f.ui.fileDialogWasSave.back());
    EXPECT_EQ(f.ui.fileDialogsShown.back().filter, kPictureFilter);
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Pictures))
        << "no start folder is set: the shared dialog's first use opens among the user's pictures";
    const Document& now = f.editor.document();
    EXPECT_EQ(now.canvas, (Canvas{1024, 768}));
    EXPECT_EQ(f.view.lastShown.size(), cv::Size(1024, 768));
    ASSERT_EQ(now.elementCount(), 1);
    EXPECT_EQ(now.element(1).frames.front().position, (Point{7, 9}));
    EXPECT_EQ(doc.canvas, (Canvas{680, 480})) << "the document before the change stays as it was";
    // Row 700, column 1000 lies outside the old 680 x 480 canvas, so both layers must have been
    // rebuilt at the new size to hold the picture's colour there.
    const std::vector<const cv::Mat*> layers{&f.editor.backgroundLayer(), &f.editor.backgroundSnapshot()};
    for (const cv::Mat* img : layers)
        EXPECT_EQ(img->at<cv::Vec4b>(700, 1000), cv::Vec4b(5, 6, 7, 255));
    // The rectangle covers columns 7 to 9 and rows 9 to 11, so row 10, column 8 is its middle.
    // Pixels are in B, G, R, A order, so 0x0000FF comes out red: the low byte of a colour is red.
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(10, 8), cv::Vec4b(0, 0, 255, 255)) << "elements stay visible";
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(f.editor.history().undoLabel(), "打开背景");
}

TEST(PictureBackground, UndecodableBytesChangeNothing)
{
    EditorFixture f;
    const std::string path = f.dir.file("fake.png");
    // The name ends in .png, so only the content can give the file away.
    test::writeText(path, "not a picture");
    f.ui.fileAnswers.push_back(path);
    openBackground(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开图像失败\nfake.png：不是能打开的图片（只能打开 PNG、JPEG 和 BMP）"});
    EXPECT_EQ(f.editor.document().background.present, 0);
    EXPECT_EQ(f.editor.document().canvas, (Canvas{680, 480}));

    f.ui.fileAnswers.push_back(f.dir.file("missing.png"));
    openBackground(f.editor);
    // The messages were not cleared, so the count of two covers both failures.
    EXPECT_EQ(f.ui.messages.size(), 2u);
}

// ------------------------------------------------------------------- add

TEST(PictureAdd, AddsTheFileBytesInTheCurrentFrameOnly)
{
    EditorFixture f;
    addFrames(f, 5);
    f.editor.setCurrentFrame(3);
    // The folder must exist before the picture is written into it.
    ASSERT_TRUE(makeFolders(f.dir.file("pics")));
    const std::string path =
        test::writePicture(f.dir.file("pics/a.png"), test::solidPicture(30, 20, cv::Scalar(1, 2, 3, 255)));
    f.ui.fileAnswers.push_back(path);
    addPicture(f.editor);

    ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Pictures)) << "default start folder";
    // The folder of the chosen file is recorded with a trailing slash, and the next dialog starts
    // from this value.
    EXPECT_EQ(f.editor.settings().read("记录", "图片目录", ""), f.dir.path() + "/pics/");
    ASSERT_EQ(f.editor.document().elementCount(), 1);
    const Element& e = f.editor.document().element(1);
    EXPECT_EQ(e.firstFrame, 3);
    EXPECT_EQ(e.lastFrame, 3);
    EXPECT_EQ(e.imageStorage, ImageStorage::Memory);
    // The element keeps the file's bytes exactly as they were, not a new encoding of the decoded
    // picture.
    EXPECT_EQ(e.images.front().bytes.vector(), test::fileBytes(path));
    EXPECT_EQ(e.frames.front().size, (Size{30, 20}));
    EXPECT_EQ(e.name, "图像1");
    EXPECT_TRUE(f.ui.messages.empty());

    // The next add starts where this one ended.
    addPicture(f.editor);
    // No answer was queued for this second dialog; only the folder it opened in matters.
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, f.dir.path() + "/pics/");
}

TEST(PictureAdd, ShowToLastFrameExtendsTheNewElement)
{
    EditorFixture f;
    addFrames(f, 5);
    f.editor.setCurrentFrame(2);
    f.editor.editFormat().showToLastFrame = true;
    const std::string path = test::writePicture(f.dir.file("b.jpg"), cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(90)));
    ASSERT_TRUE(addPictureFile(f.editor, path));
    const Element& e = f.editor.document().element(1);
    EXPECT_EQ(e.firstFrame, 2);
    EXPECT_EQ(e.lastFrame, 5);
    // Frames 2 to 5 inclusive, one state each: 5 - 2 + 1 = 4.
    EXPECT_EQ(e.frames.size(), 4u);
    EXPECT_EQ(f.editor.cache().stats().decodes, 0u) << "the first render reused the size probe's decode";
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(1, 1)[3], 255);
}

TEST(PictureAdd, FileThatIsNoPictureIsReportedAndAddsNothing)
{
    EditorFixture f;
    const std::string path = f.dir.file("notes.png");
    test::writeText(path, "hello");
    f.ui.fileAnswers.push_back(path);
    addPicture(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开图像失败\nnotes.png：不是能打开的图片（只能打开 PNG、JPEG 和 BMP）"});
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    // Called directly, without a dialog, a missing file is reported through the return value.
    EXPECT_FALSE(addPictureFile(f.editor, f.dir.file("missing.png")));
    EXPECT_EQ(f.editor.document().elementCount(), 0);
}

TEST(PictureAdd, CancelDoesNothing)
{
    // With no answers queued, both dialogs come back as cancelled.
    EditorFixture f;
    addPicture(f.editor);
    openBackground(f.editor);
    EXPECT_EQ(f.ui.fileDialogsShown.size(), 2u);
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    // The fallback "unset" comes back only if nothing was written, so a cancelled dialog must not
    // record a folder.
    EXPECT_EQ(f.editor.settings().read("记录", "图片目录", "unset"), "unset");
    EXPECT_TRUE(f.ui.messages.empty());
}

}  // namespace
}  // namespace tphcq
