// The background removal tool: the removal over a picture with its masks,
// the picked range, the box values, and the removal of the selected element
// as one undoable step in memory and on disk.
#include "tools/background_removal.h"
#include "tools/background_removal_commands.h"

#include "editor/editor.h"
#include "editing/tool_commands.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "test_support.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace tphcq {
namespace {

using test::EditorFixture;

// The colour bytes are zero too, so the comparisons also fail on a pixel that has alpha 0 but
// still carries its old colour.
const cv::Vec4b kTransparent(0, 0, 0, 0);

// A 12 x 12 picture (B, G, R), white unless told, with a dark 8 x 8 square
// at rows and columns 2..9.
cv::Mat whiteWithDarkSquare(cv::Scalar background = cv::Scalar(255, 255, 255))
{
    // There are three channels and no alpha, so code under test has to add an opaque alpha before
    // it can return a picture with transparency.
    cv::Mat img(12, 12, CV_8UC3, background);
    cv::rectangle(img, cv::Rect(2, 2, 8, 8), cv::Scalar(30, 40, 50), cv::FILLED);
    return img;
}

// Where the removal keeps pixels: the rectangle, both corners included.
void expectKeptOnly(const cv::Mat& result, const cv::Mat& source, cv::Rect kept)
{
    // The type is checked first because at<cv::Vec4b>() reads four bytes per pixel and would
    // misread any other layout.
    ASSERT_EQ(result.type(), CV_8UC4);
    // A source without alpha is brought to four channels, so kept pixels can be compared whole,
    // alpha included.
    const cv::Mat src = toBgra(source);
    for (int y = 0; y < result.rows; ++y)
        for (int x = 0; x < result.cols; ++x) {
            // cv::Rect leaves out its right and bottom ends, so Rect(4, 4, 4, 4) keeps 4 to 7.
            // Points are given as (x, y) while at() takes (row, column), hence the swapped order.
            const cv::Vec4b expected = kept.contains({x, y}) ? src.at<cv::Vec4b>(y, x) : kTransparent;
            ASSERT_EQ(result.at<cv::Vec4b>(y, x), expected) << "at " << x << "," << y;
        }
}

// The expected HSV values come from OpenCV directly, not from the editor's code. In 8-bit images
// its hue is halved to fit a byte, so it stays below 180.
HsvRange hsvOf(cv::Vec3b bgr)
{
    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat hsv;
    cv::cvtColor(px, hsv, cv::COLOR_BGR2HSV);
    const cv::Vec3b c = hsv.at<cv::Vec3b>(0, 0);
    return {c[0], c[1], c[2]};
}

TEST(BackgroundRemoval, TopLeftWhiteGoesAndTheObjectShrinksByTheErosion)
{
    const cv::Mat picture = whiteWithDarkSquare();
    const HsvRange white = topLeftHsv(picture);
    EXPECT_EQ(white, (HsvRange{0, 0, 255}));
    // The same colour as lower and upper bound makes a range of one colour, so nothing but exact
    // white is taken for background.
    const RemovalResult r = removeBackground(picture, white, white);

    // The threshold marks exactly the white, the inversion the square.
    EXPECT_EQ(cv::countNonZero(r.threshold), 144 - 64);
    EXPECT_EQ(r.threshold.at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(r.threshold.at<std::uint8_t>(5, 5), 0);
    EXPECT_EQ(cv::countNonZero(r.inverted), 64);
    // Two passes of a 3 x 3 rectangle take two pixels off each side.
    EXPECT_EQ(cv::countNonZero(r.eroded), 16);
    // The square spans 2 to 9. Two pixels less on each side leaves 4 to 7, a 4 x 4 area of 16
    // pixels.
    expectKeptOnly(r.result, picture, cv::Rect(4, 4, 4, 4));
    EXPECT_EQ(r.result.at<cv::Vec4b>(4, 4), cv::Vec4b(30, 40, 50, 255));
}

TEST(BackgroundRemoval, TopLeftInTheObjectRemovesOnlyThatColour)
{
    // Red corners on white: the top-left red goes wherever it is, the white
    // stays, only trimmed next to the removed red and at the picture's edge.
    cv::Mat picture(16, 16, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    cv::rectangle(picture, cv::Rect(0, 0, 4, 4), cv::Scalar(0, 0, 255, 255), cv::FILLED);
    cv::rectangle(picture, cv::Rect(12, 12, 4, 4), cv::Scalar(0, 0, 255, 255), cv::FILLED);
    const HsvRange red = topLeftHsv(picture);
    EXPECT_EQ(red, (HsvRange{0, 255, 255}));
    // A pixel survives if nothing removed, nor the outside, lies within two pixels of it in any
    // direction, diagonals included. The inside is 2 to 13, or 144 pixels. The first red square
    // ends at 3 and so reaches to 5, taking 2 to 5 in both directions, 16 pixels. The second does
    // the same from the other corner, which leaves 112.
    const RemovalResult r = removeBackground(picture, red, red);

    const cv::Vec4b white(255, 255, 255, 255);
    // Both red squares are marked, 2 x 16 pixels. The second does not touch the first, so the
    // match goes by colour and not by connection to the corner.
    EXPECT_EQ(cv::countNonZero(r.threshold), 32);
    EXPECT_EQ(r.result.at<cv::Vec4b>(1, 1), kTransparent);
    EXPECT_EQ(r.result.at<cv::Vec4b>(14, 14), kTransparent);
    // (row, column): two pixels or more from the red and the edge it stays.
    EXPECT_EQ(r.result.at<cv::Vec4b>(6, 6), white);
    EXPECT_EQ(r.result.at<cv::Vec4b>(7, 2), white);
    EXPECT_EQ(r.result.at<cv::Vec4b>(5, 5), kTransparent);  // diagonal to the red corner (3, 3)
    EXPECT_EQ(r.result.at<cv::Vec4b>(7, 1), kTransparent);  // by the edge
    // The inside less two pixels at the edge, less a 4 x 4 beside each red.
    EXPECT_EQ(cv::countNonZero(r.eroded), 12 * 12 - 2 * 16);
}

TEST(BackgroundRemoval, AnEmptyRangeKeepsTheInsideAndTrimsTheEdges)
{
    // Nothing lies in a range whose lower bound is above its upper one; the
    // outside of the picture counts as background for the erosion.
    const cv::Mat picture(8, 8, CV_8UC3, cv::Scalar(10, 200, 30));
    // A freshly started pick has its bounds crossed in the same way, 180, 255, 255 over 0, 0, 0.
    // Removing with it would therefore mark nothing and still trim the border.
    const RemovalResult r = removeBackground(picture, HsvRange{255, 255, 255}, HsvRange{0, 0, 0});
    EXPECT_EQ(cv::countNonZero(r.threshold), 0);
    EXPECT_EQ(cv::countNonZero(r.inverted), 64);
    // From 8 pixels a side, two go at each edge, which leaves 2 to 5.
    expectKeptOnly(r.result, picture, cv::Rect(2, 2, 4, 4));
}

TEST(BackgroundRemoval, RangeBoundsAreInclusiveAndAlphaIsKept)
{
    cv::Mat picture(6, 6, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Three shades of grey: V 100, 150 and 200; a half-transparent object.
    picture(cv::Rect(0, 0, 6, 2)).setTo(cv::Scalar(100, 100, 100, 255));
    picture(cv::Rect(0, 2, 6, 2)).setTo(cv::Scalar(150, 150, 150, 128));
    picture(cv::Rect(0, 4, 6, 2)).setTo(cv::Scalar(200, 200, 200, 255));
    // Grey has hue and saturation 0, so V alone decides. The bounds lie exactly on the first two
    // shades, which shows that both ends count.
    const RemovalResult r = removeBackground(picture, HsvRange{0, 0, 100}, HsvRange{0, 0, 150});
    // Two bands of two rows with six pixels each: 4 x 6 = 24.
    EXPECT_EQ(cv::countNonZero(r.threshold), 24);
    EXPECT_EQ(r.threshold.at<std::uint8_t>(3, 0), 255);
    // Row 4 starts the third band with V 200, above the upper bound of 150.
    EXPECT_EQ(r.threshold.at<std::uint8_t>(4, 0), 0);
    EXPECT_EQ(r.result.at<cv::Vec4b>(2, 3), kTransparent);
    EXPECT_EQ(r.result.at<cv::Vec4b>(5, 3), kTransparent);  // the edge, eroded
    // An empty picture gives an empty result instead of an OpenCV exception from the colour
    // conversion.
    EXPECT_TRUE(removeBackground(cv::Mat(), HsvRange{}, HsvRange{}).result.empty());
}

TEST(PickedRange, ClicksWidenTheRangeByteByByte)
{
    PickedRange range;  // what starting to pick gives
    // The starting range has its lower bound at the limits and its upper bound at zero. Taking the
    // minimum and maximum then makes the first click both bounds without a special case: for the
    // hue, min(180, 20) and max(0, 20) are both 20.
    widenRange(range, HsvRange{20, 40, 200});
    EXPECT_EQ(range.lower, (HsvRange{20, 40, 200}));
    EXPECT_EQ(range.upper, (HsvRange{20, 40, 200}));
    // H, S and V are widened separately. The new saturation 10 lowers the lower bound while the
    // new hue 30 raises the upper one, so the bounds need not be colours that were clicked.
    widenRange(range, HsvRange{30, 10, 220});
    EXPECT_EQ(range.lower, (HsvRange{20, 10, 200}));
    EXPECT_EQ(range.upper, (HsvRange{30, 40, 220}));
    widenRange(range, HsvRange{25, 20, 210});  // inside: nothing moves
    EXPECT_EQ(range.lower, (HsvRange{20, 10, 200}));
    EXPECT_EQ(range.upper, (HsvRange{30, 40, 220}));
    // The order is the three lower values, then the three upper ones, each as H, S, V.
    EXPECT_EQ(sliderPositions(range), (std::array<int, 6>{20, 10, 200, 30, 40, 220}));
}

TEST(PickedRange, StartingOverShowsTheSlidersAtTheirLimits)
{
    EditorFixture f;
    // A range left from earlier picking is put in first, so the test fails if starting over does
    // not reset it.
    f.editor.editInteraction().pickedRange.lower = {1, 2, 3};
    EXPECT_EQ(startPicking(f.editor), CursorShape::Cross);
    EXPECT_TRUE(f.editor.interaction().pickingColour);
    EXPECT_EQ(f.editor.interaction().pickedRange, PickedRange{});
    EXPECT_EQ(sliderPositions(f.editor.interaction().pickedRange), (std::array<int, 6>{180, 255, 255, 0, 0, 0}));
    stopPicking(f.editor);
    EXPECT_FALSE(f.editor.interaction().pickingColour);
}

TEST(BoxByte, TextsBecomeBytesClampedIntoRange)
{
    // Numbers out of range go to the nearest limit, even one too long for the usual integer types.
    // Text that is not wholly a number gives 0, so "12a" is not read as 12 nor "1.5" as 1. Spaces
    // around it, a plus sign and leading zeros are accepted.
    const std::vector<std::pair<std::string, int>> cases = {
        {"0", 0},   {"17", 17}, {" 17 ", 17}, {"255", 255}, {"256", 255}, {"99999999999999999999", 255},
        {"+3", 3},  {"-5", 0},  {"", 0},      {"abc", 0},   {"12a", 0},   {"1.5", 0},
        {"-", 0},   {"007", 7},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(boxByte(text), expected) << "\"" << text << "\"";
}

// Adds to the editor fixture what the command tests share: an element built from given pictures in
// either storage mode, and a way to read back a picture as the document now holds it.
struct RemovalFixture : EditorFixture {
    // A picture element at the canvas's top-left, selected, in the current
    // frame.
    int addPicture(const std::vector<cv::Mat>& pictures, ImageStorage storage)
    {
        // The mode is set to agree with the slots built below, since the removal commands are
        // given no mode of their own.
        editor.setStorageMode(storage);
        std::vector<ImageSlot> slots;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            ImageSlot slot;
            // A slot is filled with a path or with bytes, never both. The file's stem matters to
            // the disk test, which expects the result to take the same stem with another
            // extension.
            if (storage == ImageStorage::Disk) {
                slot.path = editor.folders().tempImageFolder + "/tpys" + std::to_string(i) + ".png";
                test::writePicture(slot.path, pictures[i]);
            } else {
                // PNG is lossless, so the exact pixel comparisons in the tests hold after encoding
                // and decoding.
                slot.bytes = Bytes(encodeImage(pictures[i], "png"));
            }
            slots.push_back(slot);
        }
        const int frame = editor.editing().currentFrame;
        // The first picture sets the size for the whole element, so the list may not be empty and
        // the pictures of a sequence should share one size.
        const Size size{pictures.front().cols, pictures.front().rows};
        int index = 0;
        // The element is added through the editor's history. Tests that count undo steps therefore
        // take their starting number after this call.
        editor.change("添加图片", [&](Document& doc) {
            index = createImageElement(doc, ImageSource{slots.front().bytes, slots.front().path}, Point{0, 0}, size,
                                       size, frame);
            Element& e = doc.editElement(index);
            // The element was created from the first picture alone. The full list replaces its
            // images here, so that a sequence carries all of them.
            e.images = slots;
            e.isSequence = slots.size() > 1 ? 1 : 0;
        });
        // The removal works on the selected element, so tests can call it straight after adding
        // the picture.
        editor.select(index);
        return index;
    }
    // Slots count from 1 here while the images vector counts from 0: slot 2 is images[1].
    cv::Mat pictureOf(int index, int slot = 1)
    {
        return loadPicture(editor.document().element(index), slot, editor.cache());
    }
};

TEST(BackgroundRemovalCommand, OpeningWantsASelection)
{
    RemovalFixture f;
    EXPECT_FALSE(openBackgroundRemoval(f.editor));
    EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"请选择欲去除背景的图片"}));
    f.addPicture({whiteWithDarkSquare()}, ImageStorage::Memory);
    EXPECT_TRUE(openBackgroundRemoval(f.editor));
    // Still the one message from the failed attempt, so opening with a selection says nothing.
    EXPECT_EQ(f.ui.messages.size(), 1u);
}

TEST(BackgroundRemovalCommand, NothingSelectedOrNoPictureIsSaidAndChangesNothing)
{
    RemovalFixture f;
    // The range covers all colours, so a removal that did run would have an effect. Both commands
    // must stop at the missing selection, with the same message.
    EXPECT_FALSE(removeColourRange(f.editor, HsvRange{0, 0, 0}, HsvRange{180, 255, 255}));
    EXPECT_FALSE(removeTopLeftColour(f.editor));
    EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"请选中欲去除背景色的图片", "请选中欲去除背景色的图片"}));

    f.editor.change("文字", [](Document& doc) {
        Element e = newElement();
        e.kind = ElementKind::Text;
        appendElement(doc, e);
    });
    f.editor.select(1);
    // Counted after the text element was added, so a step recorded by the refused removal would
    // show.
    const int steps = f.editor.history().undoSteps();
    EXPECT_FALSE(removeColourRange(f.editor, HsvRange{0, 0, 0}, HsvRange{180, 255, 255}));
    EXPECT_EQ(f.ui.texts().back(), "只能对图片去除背景");
    EXPECT_EQ(f.editor.history().undoSteps(), steps);
}

TEST(BackgroundRemovalCommand, MemoryModeIsOneStepThatUndoesAndRedoesExactly)
{
    RemovalFixture f;
    // Green, so the canvas under the picture can be told from it.
    const cv::Mat picture = whiteWithDarkSquare(cv::Scalar(0, 200, 0));
    // The element sits at the top-left in its own size, so canvas positions below are the same as
    // positions in the picture.
    const int index = f.addPicture({picture}, ImageStorage::Memory);
    // The encoded bytes are kept, not just the pixels: undo has to bring back the very same data
    // and not an encoding of it made anew.
    const Bytes before = f.editor.document().element(index).images.front().bytes;
    const int steps = f.editor.history().undoSteps();

    const std::optional<RemovalResult> r = removeTopLeftColour(f.editor);
    ASSERT_TRUE(r);
    EXPECT_EQ(cv::countNonZero(r->eroded), 16);
    EXPECT_EQ(f.editor.history().undoSteps(), steps + 1);
    EXPECT_EQ(f.editor.history().undoLabel(), "背景色去除");
    const Bytes after = f.editor.document().element(index).images.front().bytes;
    // Stored as a BMP that keeps the alpha.
    const cv::Mat stored = bmpToMat(after.data(), after.size());
    ASSERT_EQ(stored.channels(), 4);
    expectKeptOnly(stored, picture, cv::Rect(4, 4, 4, 4));
    // The canvas shows what lies under the transparent area.
    // Seen without the selection's decorations.
    f.editor.select(0);
    // The canvas is composed again after the selection is cleared, otherwise the pixels read next
    // could still show its marks.
    f.editor.refresh();
    EXPECT_EQ(f.editor.canvasImage().at<cv::Vec4b>(1, 1), f.editor.backgroundLayer().at<cv::Vec4b>(1, 1));
    // This backs the check before it: if the background were the same green, the canvas would
    // match it even with nothing removed.
    EXPECT_NE(f.editor.backgroundLayer().at<cv::Vec4b>(1, 1), cv::Vec4b(0, 200, 0, 255));
    EXPECT_EQ(f.editor.canvasImage().at<cv::Vec4b>(5, 5), cv::Vec4b(30, 40, 50, 255));

    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.editor.document().element(index).images.front().bytes, before);
    // No refresh is called between undo and this read, so undo itself must bring the canvas up to
    // date. The same goes for redo below.
    EXPECT_EQ(f.editor.canvasImage().at<cv::Vec4b>(1, 1), cv::Vec4b(0, 200, 0, 255));
    ASSERT_TRUE(f.editor.redo());
    EXPECT_EQ(f.editor.document().element(index).images.front().bytes, after);
    EXPECT_EQ(f.editor.canvasImage().at<cv::Vec4b>(1, 1), f.editor.backgroundLayer().at<cv::Vec4b>(1, 1));
    EXPECT_TRUE(f.ui.messages.empty());
}

TEST(BackgroundRemovalCommand, DiskModeWritesANewFileSoUndoBringsTheOldPictureBack)
{
    RemovalFixture f;
    const cv::Mat picture = whiteWithDarkSquare();
    const int index = f.addPicture({picture}, ImageStorage::Disk);
    const std::string oldPath = f.editor.document().element(index).images.front().path;
    // The old file's content is kept for comparison because undo on disk restores just the path.
    // It can bring the picture back only while that file is unchanged.
    const std::vector<std::uint8_t> oldBytes = test::fileBytes(oldPath);

    // White is H 0, S 0, V 255 and lies inside the range. The dark square has V 50, the largest of
    // its three colour values, and stays out.
    ASSERT_TRUE(removeColourRange(f.editor, HsvRange{0, 0, 250}, HsvRange{180, 10, 255}));
    const std::string newPath = f.editor.document().element(index).images.front().path;
    EXPECT_EQ(newPath, f.editor.folders().tempImageFolder + "/tpys0.bmp");
    EXPECT_EQ(test::fileBytes(oldPath), oldBytes);
    expectKeptOnly(f.pictureOf(index), picture, cv::Rect(4, 4, 4, 4));

    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.editor.document().element(index).images.front().path, oldPath);
    // The rectangle covers the whole picture, so all pixels must be back and opaque.
    expectKeptOnly(f.pictureOf(index), picture, cv::Rect(0, 0, 12, 12));
    ASSERT_TRUE(f.editor.redo());
    // Redo points to the file already written. That file therefore has to stay on disk while the
    // step is undone.
    EXPECT_EQ(f.editor.document().element(index).images.front().path, newPath);
    expectKeptOnly(f.pictureOf(index), picture, cv::Rect(4, 4, 4, 4));

    // Removing again leaves the earlier result alone too.
    ASSERT_TRUE(removeColourRange(f.editor, HsvRange{0, 0, 250}, HsvRange{180, 10, 255}));
    // The picture is tpys0.bmp by now and that name is taken, so the result gets a numbered one.
    // Writing over it would spoil the picture that undo returns to.
    EXPECT_EQ(f.editor.document().element(index).images.front().path,
              f.editor.folders().tempImageFolder + "/tpys0(1).bmp");
    EXPECT_TRUE(fs::exists(newPath));
}

TEST(BackgroundRemovalCommand, EveryPictureOfASequenceIsProcessedWithItsOwnTopLeft)
{
    RemovalFixture f;
    const cv::Mat first = whiteWithDarkSquare();
    cv::Mat second(12, 12, CV_8UC3, cv::Scalar(0, 255, 0));  // green background
    // The square spans 3 to 9. Two pixels less on each side leaves 5 to 7, the 3 x 3 area expected
    // for the second picture.
    cv::rectangle(second, cv::Rect(3, 3, 7, 7), cv::Scalar(200, 0, 0), cv::FILLED);
    const int index = f.addPicture({first, second}, ImageStorage::Memory);

    // The two backgrounds are white and green, so a range taken from the first picture and used
    // for both would leave the second one's green in place.
    ASSERT_TRUE(removeTopLeftColour(f.editor));
    ASSERT_EQ(f.editor.document().element(index).images.size(), 2u);
    expectKeptOnly(f.pictureOf(index, 1), first, cv::Rect(4, 4, 4, 4));
    expectKeptOnly(f.pictureOf(index, 2), second, cv::Rect(5, 5, 3, 3));
    EXPECT_EQ(f.editor.history().undoLabel(), "背景色去除");
}

TEST(BackgroundRemovalCommand, APictureThatDoesNotLoadChangesNothing)
{
    RemovalFixture f;
    const int index = f.addPicture({whiteWithDarkSquare(), whiteWithDarkSquare()}, ImageStorage::Memory);
    f.editor.change("坏图", [&](Document& doc) {
        // Four bytes that form no image are put in the second slot. The first picture can still be
        // processed, which puts the failure in the middle of the work.
        doc.editElement(index).images[1].bytes = Bytes(std::vector<std::uint8_t>{1, 2, 3, 4});
    });
    // Taken after the slot was spoilt, so the comparison at the end covers the removal alone. It
    // also fails if the first picture was changed before the second one failed.
    const Document before = f.editor.document();
    const int steps = f.editor.history().undoSteps();
    EXPECT_FALSE(removeColourRange(f.editor, HsvRange{0, 0, 250}, HsvRange{180, 10, 255}));
    EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"图片无法读取，背景未去除"}));
    EXPECT_EQ(f.editor.history().undoSteps(), steps);
    EXPECT_TRUE(f.editor.document() == before);
}

// On disk, the pictures before the one that fails have already been
// written as new files: they are deleted again, so a failed removal leaves
// the temporary folder as it found it.
TEST(BackgroundRemovalCommand, DiskModeDeletesTheFilesWrittenWhenALaterPictureFails)
{
    struct Case {
        const char* what;
        // Gets the path of the last picture and makes it unreadable in one of two ways, by a
        // missing file or by wrong content.
        std::function<void(const std::string& path)> spoil;
    } cases[] = {
        {"the last picture's file is gone", [](const std::string& path) { fs::remove(path); }},
        {"the last picture's file is no picture", [](const std::string& path) { test::writeText(path, "no picture"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemovalFixture f;
        // With three pictures and the last one spoilt, two results can be written before the
        // failure, so there is something to clean up.
        const int index =
            f.addPicture({whiteWithDarkSquare(), whiteWithDarkSquare(), whiteWithDarkSquare()}, ImageStorage::Disk);
        c.spoil(f.editor.document().element(index).images[2].path);
        const std::string folder = f.editor.folders().tempImageFolder;
        auto filesIn = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
            // A directory iterator promises no order, so the names are sorted before two listings
            // are compared.
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = filesIn();
        // Two files remain if the last was deleted, three if it was overwritten. Fewer would mean
        // that the pictures are not in this folder and the comparison below would prove nothing.
        ASSERT_GE(before.size(), 2u);
        const Document doc = f.editor.document();
        const int steps = f.editor.history().undoSteps();

        EXPECT_FALSE(removeTopLeftColour(f.editor));
        EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"图片无法读取，背景未去除"}));
        EXPECT_EQ(filesIn(), before) << "the results of the first two pictures were left behind";
        EXPECT_EQ(f.editor.history().undoSteps(), steps);
        // After this check the spoilt picture is written again if it is missing or below 20 bytes.
        // The text "no picture" has 10, so both cases are repaired.
        EXPECT_TRUE(f.editor.document() == doc);
        // The same sequence whole again goes through, writing three results.
        if (!fs::exists(doc.element(index).images[2].path) || fs::file_size(doc.element(index).images[2].path) < 20)
            test::writePicture(doc.element(index).images[2].path, whiteWithDarkSquare());
        f.ui.messages.clear();
        // Counted after the repair, so the difference of three comes from the new results alone,
        // one for each picture.
        const std::size_t whole = filesIn().size();
        ASSERT_TRUE(removeTopLeftColour(f.editor));
        EXPECT_EQ(filesIn().size(), whole + 3);
    }
}

TEST(BackgroundRemovalCommand, APressWhilePickingTakesTheShownColourAndSelectsNothing)
{
    RemovalFixture f;
    cv::Mat picture(10, 20, CV_8UC3, cv::Scalar(40, 180, 90));
    // The right half, from column 10 on, gets a second colour. The presses at x 3 and x 15 fall
    // into different halves and so pick different colours.
    picture(cv::Rect(10, 0, 10, 10)).setTo(cv::Scalar(200, 60, 20));
    const int index = f.addPicture({picture}, ImageStorage::Memory);
    // With nothing selected, no selection marks can cover the colours on the canvas, and a press
    // that selected the picture would show in the index checked later.
    f.editor.select(0);
    f.editor.refresh();
    f.editor.setCurrentTool(0);
    startPicking(f.editor);

    EXPECT_EQ(canvasPress(f.editor, Point{3, 3}), CursorShape::None);
    // The move and release after the press must not drag or select either, so the whole gesture is
    // checked while picking is on.
    EXPECT_EQ(canvasMove(f.editor, Point{4, 4}, false), CursorShape::None);
    EXPECT_EQ(canvasRelease(f.editor, Point{4, 4}), CursorShape::None);
    canvasPress(f.editor, Point{15, 5});
    canvasRelease(f.editor, Point{15, 5});
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    EXPECT_FALSE(f.editor.interaction().pointerDown);

    // The colours are given in the order B, G, R, as they were painted above.
    const HsvRange a = hsvOf({40, 180, 90});
    const HsvRange b = hsvOf({200, 60, 20});
    PickedRange expected;
    widenRange(expected, a);
    widenRange(expected, b);
    EXPECT_EQ(f.editor.interaction().pickedRange, expected);
    // If both presses gave one colour, the bounds would be equal and the test could not tell
    // whether the second press widened anything.
    EXPECT_NE(expected.lower, expected.upper);

    // A press off the canvas image picks nothing.
    EXPECT_FALSE(pickColour(f.editor, Point{-1, 5}));
    // The refused press must leave the range as it was. A colour read from outside the image would
    // have widened it.
    EXPECT_EQ(f.editor.interaction().pickedRange, expected);

    // Picking over, the press selects again.
    stopPicking(f.editor);
    // The same point as the first press, which selected nothing then. The difference comes from
    // picking having been stopped, not from the place.
    canvasPress(f.editor, Point{3, 3});
    canvasRelease(f.editor, Point{3, 3});
    EXPECT_EQ(f.editor.selectedIndex(), index);
}

}  // namespace
}  // namespace tphcq
