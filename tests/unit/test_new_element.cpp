/*
 * Checks how a list of pictures becomes elements of a document. The rows of a PictureList go
 * through preparePictures, which scales them, removes a transparent colour if asked and stores
 * them in memory or as files; applyNewElements then places the prepared result in the document, so
 * preparing has to succeed first. The size and frame-count rules behind this are also tested
 * alone, with plain numbers. The last tests go through the editor, where the whole insertion is
 * one undo step and chosen files fill the list. Small helpers build lists and documents and turn
 * results into text or number pairs for comparison.
 */
#include "import/new_element.h"
#include "import/new_element_commands.h"

#include "imaging/colour_key.h"
#include "imaging/image_library.h"
#include "platform/file_operations.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tphcq;
using namespace tphcq::test;

namespace {

struct SizeCase {
    ScaleMode mode;
    Size own;
    Canvas canvas;
    // The wanted width for FixedWidth; the cases of the other modes pass 0.
    int width;
    Size expected;
};

TEST(NewElementSizes, FollowTheScaleMode)
{
    // FitCanvas keeps the proportions and uses the smaller of the two factors. A 100 x 30 picture
    // on 640 x 480 could grow 6.4 times in width and 16 times in height, so it grows 6.4 times to
    // 640 x 192. FixedWidth scales the height along: 300 * 100 / 400 is 75, and a width of 0 gives
    // an empty size.
    const SizeCase cases[] = {
        {ScaleMode::FitCanvas, {800, 400}, {400, 400}, 0, {400, 200}},
        {ScaleMode::FitCanvas, {200, 400}, {400, 400}, 0, {200, 400}},
        {ScaleMode::FitCanvas, {400, 400}, {400, 400}, 0, {400, 400}},
        {ScaleMode::FitCanvas, {100, 30}, {640, 480}, 0, {640, 192}},
        {ScaleMode::FitCanvas, {33, 100}, {640, 480}, 0, {158, 480}},
        {ScaleMode::FixedWidth, {400, 300}, {640, 480}, 100, {100, 75}},
        {ScaleMode::FixedWidth, {400, 300}, {640, 480}, 0, {0, 0}},
        {ScaleMode::Keep, {800, 400}, {400, 400}, 0, {800, 400}},
        {ScaleMode::FitPictures, {800, 400}, {400, 400}, 0, {800, 400}},
    };
    for (const SizeCase& c : cases) {
        const Size got = drawnSize(c.mode, c.own, c.canvas, c.width);
        EXPECT_EQ(got.w, c.expected.w) << c.own.w << "x" << c.own.h << " mode " << static_cast<int>(c.mode);
        EXPECT_EQ(got.h, c.expected.h) << c.own.w << "x" << c.own.h << " mode " << static_cast<int>(c.mode);
    }
}

TEST(NewElementSizes, FramesForADelayAreAtLeastOne)
{
    // As a float, a third of a second is slightly more than 1000 / 3, so 1000 divided by it in
    // double is just under 3. The expected result is still 3, while 999 must give 2: neither plain
    // truncation of that quotient nor rounding to the nearest number passes both. Zero and
    // negative delays give one frame.
    const double third = static_cast<float>(1000.0 / 3);
    const struct {
        int delay;
        double duration;
        int frames;
    } cases[] = {{200, third, 1}, {1000, third, 3}, {0, third, 1}, {-50, third, 1}, {999, third, 2}, {100, 40, 2}, {40, 40, 1}};
    for (const auto& c : cases) EXPECT_EQ(framesForDelay(c.delay, c.duration), c.frames) << c.delay;
}

TEST(NewElementTransparentBox, ReadsNoneTopLeftOrAColourValue)
{
    EXPECT_EQ(transparentChoiceFromText("无").kind, TransparentChoice::None);
    EXPECT_EQ(transparentChoiceFromText("左上角色").kind, TransparentChoice::TopLeft);
    // Text other than the two fixed words is taken as a colour number.
    const TransparentChoice red = transparentChoiceFromText("255");
    EXPECT_EQ(red.kind, TransparentChoice::Value);
    EXPECT_EQ(red.colour, 255);
    // A text that is no number is the value 0 (black), as every number box.
    EXPECT_EQ(transparentChoiceFromText("abc").colour, 0);
}

// Writes each row as name@number/delay, for example "a.png@1/100", so one comparison covers the
// order, the running numbers and the delays.
std::vector<std::string> fileNames(const PictureList& list)
{
    std::vector<std::string> names;
    for (const PictureRow& r : list.rows()) names.push_back(r.fileName + "@" + r.number + "/" + r.delay);
    return names;
}

PictureList listOf(int n)
{
    PictureList list;
    // Names and delays both follow the original position (a.png with 100, b.png with 200), so a
    // row can be recognised after it has moved. The bytes stay empty because the row tests never
    // decode them. Names are single letters, which limits n to 26.
    for (int i = 0; i < n; ++i) list.add(std::string(1, static_cast<char>('a' + i)) + ".png", Bytes(), std::to_string(100 * (i + 1)));
    return list;
}

TEST(PictureListRows, MovesSwapEverythingButTheRunningNumber)
{
    // Rows are addressed from 0, while the running numbers shown start at 1. Moving the first row
    // up or the last one down is refused. Moving row 2 up takes c.png and its delay of 300 to the
    // second place, where the number remains 2.
    PictureList list = listOf(3);
    EXPECT_FALSE(list.moveUp(0));
    EXPECT_FALSE(list.moveDown(2));
    EXPECT_TRUE(list.moveUp(2));
    EXPECT_EQ(fileNames(list), (std::vector<std::string>{"a.png@1/100", "c.png@2/300", "b.png@3/200"}));
    EXPECT_TRUE(list.moveDown(0));
    EXPECT_EQ(fileNames(list), (std::vector<std::string>{"c.png@1/300", "a.png@2/100", "b.png@3/200"}));
}

TEST(PictureListRows, RemovingSelectsTheRowThatTookThePlaceOrTheOneBefore)
{
    // The indices refer to the list before the removal and may come in any order, as in {2, 0}.
    // Removing 1 and 2 of four rows puts d.png at index 1, which is selected, and it keeps its
    // number 4. Removing 2 and 3 leaves nothing at index 2, so the row before is selected. An
    // emptied list or an empty removal gives -1.
    const struct {
        int rows;
        std::vector<int> removed;
        int select;
        std::vector<std::string> left;
    } cases[] = {
        {4, {1, 2}, 1, {"a.png@1/100", "d.png@4/400"}},
        {4, {2, 3}, 1, {"a.png@1/100", "b.png@2/200"}},
        {2, {0, 1}, -1, {}},
        {3, {2, 0}, 0, {"b.png@2/200"}},
        {3, {}, -1, {"a.png@1/100", "b.png@2/200", "c.png@3/300"}},
    };
    for (const auto& c : cases) {
        PictureList list = listOf(c.rows);
        EXPECT_EQ(list.removeRows(c.removed), c.select);
        EXPECT_EQ(fileNames(list), c.left);
    }
}

// Pictures in memory as PNG bytes, with their delays.
PictureList pictures(const std::vector<std::pair<Size, int>>& specs)
{
    PictureList list;
    int k = 0;
    for (const auto& [size, delay] : specs) {
        // The first channel changes with k, so pictures of equal size still have different bytes
        // and a mix-up shows in a byte comparison. Here k is still the zero-based index; the name
        // below uses it after the increment, starting at p1.png.
        const cv::Mat img = solidPicture(size.w, size.h, cv::Scalar(10.0 * k, 200, 30, 255));
        list.add("p" + std::to_string(++k) + ".png", Bytes(encodeImage(img, "png")), std::to_string(delay));
    }
    return list;
}

// Frames are added to those a new document already has, so a count at or below that leaves it
// unchanged.
Document documentWithFrames(int frames)
{
    Document doc;
    while (doc.frameCount() < frames) doc.appendFrame();
    return doc;
}

// Besides collecting the first and last frames, this checks for each element that it has exactly
// one frames entry per frame shown: an element from 2 to 4 needs three.
std::vector<std::pair<int, int>> spans(const Document& doc)
{
    std::vector<std::pair<int, int>> s;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        EXPECT_EQ(static_cast<int>(e.frames.size()), e.lastFrame - e.firstFrame + 1) << "element " << i;
        s.emplace_back(e.firstFrame, e.lastFrame);
    }
    return s;
}

TEST(NewElementPlacement, OnePicturePerFrameSpansItsDelay)
{
    // Each picture starts one frame after the one before it. A delay of 1000 ms lasts three
    // frames, giving 1-3, 2-4 and 3-5, so a one-frame document grows to 5 and one with 8 frames
    // stays at 8. Trimming cuts ten frames back to the last one used, 4, but does not prevent
    // three frames from growing to 4.
    const struct {
        int delay;
        int startFrames;
        int currentFrame;
        bool trim;
        std::vector<std::pair<int, int>> spans;
        int frameCount;
    } cases[] = {
        {200, 1, 1, false, {{1, 1}, {2, 2}, {3, 3}}, 3},
        {1000, 1, 1, false, {{1, 3}, {2, 4}, {3, 5}}, 5},
        {1000, 8, 1, false, {{1, 3}, {2, 4}, {3, 5}}, 8},
        {200, 10, 2, true, {{2, 2}, {3, 3}, {4, 4}}, 4},
        {200, 3, 2, true, {{2, 2}, {3, 3}, {4, 4}}, 4},
    };
    for (const auto& c : cases) {
        Document doc = documentWithFrames(c.startFrames);
        const PictureList list = pictures({{{40, 30}, c.delay}, {{40, 30}, c.delay}, {{40, 30}, c.delay}});
        NewElementOptions options;
        options.trimFrames = c.trim;
        options.position = Point{5, 7};
        PreparedPictures prepared;
        ASSERT_TRUE(preparePictures(list, options, doc.canvas, ImageStorage::Memory, {}, prepared));
        // The final false leaves each span as its delay gives it; the sequence test passes true to
        // extend the element to the last frame.
        applyNewElements(doc, prepared, options, c.currentFrame, ImageStorage::Memory, false);
        EXPECT_EQ(spans(doc), c.spans) << "delay " << c.delay;
        EXPECT_EQ(doc.frameCount(), c.frameCount) << "delay " << c.delay;
        EXPECT_EQ(doc.element(1).frames.front().position, (Point{5, 7}));
        // The second element must hold the second row's picture with its bytes unchanged.
        EXPECT_EQ(doc.element(2).images.front().bytes, list.rows()[1].bytes);
    }
}

TEST(NewElementPlacement, OneSequenceElementCyclesThroughEveryPicture)
{
    Document doc = documentWithFrames(6);
    // The largest width (80) and the largest height (30) belong to different pictures, so the
    // expected 80 x 30 canvas cannot come from one picture alone.
    const PictureList list = pictures({{{40, 30}, 100}, {{80, 20}, 250}, {{10, 10}, 50}});
    NewElementOptions options;
    options.asSequence = true;
    options.sequenceDelayMs = 100;
    options.scale = ScaleMode::FitPictures;
    PreparedPictures prepared;
    ASSERT_TRUE(preparePictures(list, options, doc.canvas, ImageStorage::Memory, {}, prepared));
    const int index = applyNewElements(doc, prepared, options, 2, ImageStorage::Memory, true);

    ASSERT_EQ(doc.elementCount(), 1);
    const Element& e = doc.element(index);
    EXPECT_EQ(e.isSequence, 1);
    // Counts the pictures in the cycle, not the frames the element is shown in, which are five
    // here, from 2 to 6.
    EXPECT_EQ(e.frameCount, 3);
    EXPECT_EQ(e.pictureDelayMs, 100);
    // The sum of the rows' own delays, 100 + 250 + 50, and not three times the sequence delay.
    EXPECT_EQ(e.sequenceDurationMs, 400);
    ASSERT_EQ(e.images.size(), 3u);
    EXPECT_EQ(e.images[2].bytes, list.rows()[2].bytes);
    // The second frame shows the second picture and takes its size and its own delay of 250, not
    // the 100 set for the sequence.
    EXPECT_EQ(e.frames[1].size, (Size{80, 20}));
    EXPECT_EQ(e.frames[1].delayMs, 250);
    // "显示到最后帧" carries it from frame 2 to the last frame.
    EXPECT_EQ(e.firstFrame, 2);
    EXPECT_EQ(e.lastFrame, 6);
    // "适应图片": the canvas takes the largest width and height.
    EXPECT_EQ(doc.canvas, (Canvas{80, 30}));
}

TEST(NewElementPlacement, DiskModeWritesEachPictureWithItsExtension)
{
    TempDir dir;
    PictureList list = pictures({{{8, 8}, 100}});
    list.add("noextension", list.rows()[0].bytes, "100");
    NewElementOptions options;
    PreparedPictures prepared;
    ASSERT_TRUE(preparePictures(list, options, Canvas{100, 100}, ImageStorage::Disk, dir.path(), prepared));
    ASSERT_EQ(prepared.pictures.size(), 2u);
    EXPECT_EQ(prepared.pictures[0].source.path, dir.file("tp1.png"));
    // The extension comes from the row's name and not from the content. A name without one gets
    // .bmp, although the bytes written are still those of the first row's PNG.
    EXPECT_EQ(prepared.pictures[1].source.path, dir.file("tp2.bmp"));
    EXPECT_EQ(fileBytes(dir.file("tp2.bmp")), list.rows()[1].bytes.vector());
    // A second dialog never overwrites the pictures of the first.
    ASSERT_TRUE(preparePictures(list, options, Canvas{100, 100}, ImageStorage::Disk, dir.path(), prepared));
    // The same prepared object is passed in again, and its first entry now names a new file: a
    // second call replaces the earlier result instead of adding to it.
    EXPECT_NE(prepared.pictures[0].source.path, dir.file("tp1.png"));
    EXPECT_TRUE(std::filesystem::exists(prepared.pictures[0].source.path));
}

TEST(NewElementPlacement, AFailedWriteAddsNothingAndLeavesNoFiles)
{
    TempDir dir;
    const PictureList list = pictures({{{8, 8}, 100}, {{8, 8}, 100}});
    PreparedPictures prepared;
    const Result r = preparePictures(list, {}, Canvas{100, 100}, ImageStorage::Disk, dir.file("missing/folder"), prepared);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message().find("写入文件失败"), std::string::npos);
    // After a failure the result is empty, so no partly prepared list can be placed in a document.
    EXPECT_TRUE(prepared.pictures.empty());
}

TEST(ColourKey, MakesTheKeyTransparentAndShrinksTheRestByAPixel)
{
    // A 3-channel picture: white with a red 4 x 4 square inside.
    cv::Mat img(10, 10, CV_8UC3, cv::Scalar(255, 255, 255));
    // The square covers columns and rows 3 to 6.
    img(cv::Rect(3, 3, 4, 4)).setTo(cv::Scalar(0, 0, 255));
    const cv::Mat keyed = keyOutColour(img, topLeftColour(img));
    ASSERT_EQ(keyed.type(), CV_8UC4);
    EXPECT_EQ(keyed.at<cv::Vec4b>(0, 0)[3], 0);
    EXPECT_EQ(keyed.at<cv::Vec4b>(3, 3)[3], 0);  // the square's edge is eroded
    EXPECT_EQ(keyed.at<cv::Vec4b>(4, 4)[3], 255);
    EXPECT_EQ(keyed.at<cv::Vec4b>(5, 5)[3], 255);
    cv::Mat alpha;
    cv::extractChannel(keyed, alpha, 3);
    // Losing one pixel on every side shrinks the 4 x 4 square to 2 x 2, from 4 to 5 in both
    // directions, which leaves four visible pixels.
    EXPECT_EQ(cv::countNonZero(alpha), 4);
    EXPECT_EQ(keyed.at<cv::Vec4b>(4, 4)[2], 255);  // colour untouched

    // A keyed picture is stored as PNG with its alpha.
    PictureList list;
    // The row is called .jpg although its bytes are PNG. JPEG has no alpha channel, so the keyed
    // result has to be encoded as PNG whatever the name says.
    list.add("k.jpg", Bytes(encodeImage(img, "png")), "100");
    NewElementOptions options;
    options.transparent = {TransparentChoice::Value, 0xFFFFFF};
    PreparedPictures prepared;
    ASSERT_TRUE(preparePictures(list, options, Canvas{10, 10}, ImageStorage::Memory, {}, prepared));
    const cv::Mat stored = decodeImage(prepared.pictures[0].source.bytes.vector());
    ASSERT_EQ(stored.channels(), 4);
    EXPECT_EQ(stored.at<cv::Vec4b>(0, 0)[3], 0);
    EXPECT_EQ(stored.at<cv::Vec4b>(5, 5)[3], 255);
}

TEST(NewElementCommand, EmptyListIsRefusedAndAPictureListBecomesOneUndoableStep)
{
    EditorFixture f;
    EXPECT_FALSE(createNewElements(f.editor, PictureList{}, {}));
    EXPECT_TRUE(f.ui.shown("没有添加图片"));

    // Both snapshots are copies and not references, because undo and redo change the editor's
    // document while they are being compared.
    const Document before = f.editor.document();
    ASSERT_TRUE(createNewElements(f.editor, pictures({{{40, 30}, 1000}, {{40, 30}, 1000}}), {}));
    const Document after = f.editor.document();
    EXPECT_EQ(after.elementCount(), 2);
    EXPECT_EQ(f.editor.history().undoLabel(), "新建动画元素");
    ASSERT_TRUE(f.editor.undo());
    EXPECT_TRUE(f.editor.document() == before);
    ASSERT_TRUE(f.editor.redo());
    EXPECT_TRUE(f.editor.document() == after);
}

TEST(NewElementCommand, AddingPicturesReadsTheChosenFilesAndRemembersTheFolder)
{
    EditorFixture f;
    const std::string folder = f.dir.file("图片 $(touch x) 'q'");
    std::filesystem::create_directories(folder);
    const std::string a = writePicture(folder + "/a.png", solidPicture(4, 4, cv::Scalar(0, 0, 255, 255)));
    const std::string b = writePicture(folder + "/b b.jpg", solidPicture(6, 4, cv::Scalar(0, 255, 0, 255)));
    writeBytes(folder + "/empty.png", {});
    writeText(folder + "/notes.txt", "not a picture");

    // Several chosen files arrive as one text separated by semicolons. The two good pictures
    // alternate with an empty file and a text file, so a rejected file must not end the reading.
    f.ui.chooserAnswers.push_back(a + ";" + folder + "/empty.png;" + b + ";" + folder + "/notes.txt");
    PictureList list;
    EXPECT_EQ(addPicturesToList(f.editor, list, "150"), 2);
    ASSERT_EQ(f.ui.choosersShown.size(), 1u);
    EXPECT_EQ(f.ui.choosersShown[0].typeIndex, 2);
    // Nothing remembered yet: the user's pictures (or home), never the
    // program's own folder.
    EXPECT_EQ(f.ui.choosersShown[0].initialFolder, userFolders().pictures);
    EXPECT_NE(f.ui.choosersShown[0].initialFolder, f.editor.folders().runDir);
    EXPECT_TRUE(std::filesystem::is_directory(f.ui.choosersShown[0].initialFolder));
    // Running numbers go to accepted pictures without gaps, so the .jpg is 2 although it was third
    // in the answer. The rejected files share a single message that names both.
    EXPECT_EQ(fileNames(list), (std::vector<std::string>{"a.png@1/150", "b b.jpg@2/150"}));
    EXPECT_EQ(list.rows()[1].bytes.vector(), fileBytes(b));
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_NE(f.ui.messages[0].text.find("empty.png"), std::string::npos);
    EXPECT_NE(f.ui.messages[0].text.find("notes.txt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("x")));

    // An empty answer means the chooser was cancelled: nothing is added, but the chooser did open
    // in the folder used before.
    f.ui.chooserAnswers.push_back("");
    EXPECT_EQ(addPicturesToList(f.editor, list, "150"), 0);
    EXPECT_EQ(f.ui.choosersShown.back().initialFolder, folder);
}

}  // namespace
