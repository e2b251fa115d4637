/*
 * Checks how a document becomes an image, by comparing rendered pixels with reference drawings
 * made directly in OpenCV or with values worked out by hand. Small builders make documents,
 * elements and PNG bytes. Rendering then takes one of two paths: renderFrameInto in output mode,
 * which leaves out checkerboard and selection outline, or a refresh of an EditorFixture, whose
 * result is read from view.lastShown. Tests that go through the editor share its picture cache and
 * message list between steps, so their order of calls matters: counts and messages build up from
 * one step to the next.
 */
#include "imaging/compositor.h"

#include "animation/frame_list.h"
#include "editing/editing_commands.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "test_support.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace tphcq {
namespace {

using test::EditorFixture;

const cv::Vec4b kWhite(255, 255, 255, 255);
const cv::Vec4b kGrey(0xCC, 0xCC, 0xCC, 255);
constexpr Colour kRed = 0x0000FF;    // COLORREF: red in the low byte
constexpr Colour kGreen = 0x00FF00;
constexpr Colour kBlue = 0xFF0000;
// The same red as kRed in OpenCV's channel order, for reference drawings that do not go through
// the compositor's colour conversion.
const cv::Scalar kRedBgra(0, 0, 255, 255);

// Takes x before y, while cv::Mat::at wants the row first. The image must be CV_8UC4, as at() does
// not convert.
cv::Vec4b px(const cv::Mat& img, int x, int y) { return img.at<cv::Vec4b>(y, x); }

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    // absdiff throws on images of different size or type, so these count as unequal before it is
    // reached. Below, reshape(1) lays the channels side by side because countNonZero accepts one
    // channel only; a difference in alpha therefore counts too.
    if (a.size() != b.size() || a.type() != b.type()) return false;
    cv::Mat diff;
    cv::absdiff(a.reshape(1), b.reshape(1), diff);
    return cv::countNonZero(diff) == 0;
}

Document whiteDoc(int w, int h)
{
    Document doc;
    doc.canvas = {w, h};
    doc.backgroundColour = 0xFFFFFF;
    return doc;
}

// Builds an element for frame 1 with a single state. Points are offsets from the position: with
// position (5, 7), the point (20, 9) lands on the canvas at (25, 16). Tests that need more frames
// or states alter the returned element.
Element shape(ElementKind kind, Point position, Size size, std::vector<Point> points, Colour colour,
              int thickness, int filled = 0)
{
    Element e = newElement();
    e.kind = kind;
    e.subkind = 2;
    e.firstFrame = 1;
    e.lastFrame = 1;
    e.filled = filled;
    FrameState& s = e.frames.front();
    s.position = position;
    s.size = size;
    s.sourceSize = size;
    s.points = std::move(points);
    s.foreColour = colour;
    s.thickness = thickness;
    return e;
}

cv::Mat renderOutput(const Document& doc, int frame = 1)
{
    // A new cache for each call, so nothing decoded by an earlier render can influence this one.
    // An empty matrix is passed where the editor variant hands over its background layer.
    PictureCache cache;
    cv::Mat out;
    RenderOptions options;
    options.outputMode = true;
    options.frame = frame;
    renderFrameInto(out, doc, options, cv::Mat(), cache);
    return out;
}

// What an output render of the editor's current frame gives.
cv::Mat renderEditorOutput(Editor& editor)
{
    cv::Mat out;
    RenderOptions options;
    options.outputMode = true;
    options.frame = editor.editing().currentFrame;
    renderFrameInto(out, editor.document(), options, editor.backgroundLayer(), editor.cache());
    return out;
}

// The cv::Mat constructor takes rows first, hence h before w.
cv::Mat whiteCanvas(int w, int h) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(255, 255, 255, 255)); }

// PNG is lossless and stores alpha, so tests can expect the exact pixels of img after decoding.
std::vector<std::uint8_t> pngBytes(const cv::Mat& img)
{
    std::vector<std::uint8_t> buf;
    cv::imencode(".png", img, buf);
    return buf;
}

// ---------------------------------------------------------------- background

TEST(CompositorBackground, CheckerboardStartsWhiteAndIsCutAtTheEdges)
{
    // 13 rows by 21 columns: neither is a multiple of 8, so the last squares are cut off at both
    // edges.
    cv::Mat img = newImage(13, 21);
    drawCheckerboard(img);
    // Squares are 8 pixels wide and the parity of the two square indices picks the colour: (8, 0)
    // gives 1 + 0, odd, so grey; (8, 8) gives 1 + 1, even, so white.
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x)
            ASSERT_EQ(px(img, x, y), ((x / 8 + y / 8) % 2 == 0) ? kWhite : kGrey) << x << "," << y;
}

TEST(CompositorBackground, FillUsesTheColourOpaqueOrClearsForNoColour)
{
    // Filled with 9 in all four channels beforehand, so that a channel left untouched, alpha
    // included, would show.
    cv::Mat img(3, 4, CV_8UC4, cv::Scalar(9, 9, 9, 9));
    // Red sits in the low byte, so 0x99 is red and 0x33 is blue, which puts 0x33 first in the BGRA
    // pixel expected below.
    fillBackground(img, 0x00336699);
    EXPECT_EQ(px(img, 3, 2), cv::Vec4b(0x33, 0x66, 0x99, 255));
    fillBackground(img, kNoColour);
    EXPECT_EQ(cv::countNonZero(img.reshape(1)), 0);
}

TEST(CompositorBackground, NoColourIsTransparentInOutputAndCheckeredInEditMode)
{
    EditorFixture f;
    resizeCanvas(f.editor, 20, 12);
    EXPECT_EQ(cv::countNonZero(renderEditorOutput(f.editor).reshape(1)), 0);

    f.editor.refresh();
    cv::Mat expected = newImage(12, 20);
    drawCheckerboard(expected);
    EXPECT_TRUE(sameImage(f.view.lastShown, expected));
}

TEST(CompositorBackground, ColourAndPictureInBothModes)
{
    EditorFixture f;
    f.editor.change("测试", [](Document& d) {
        d.backgroundColour = 0x00102030;
        d.background.present = 1;
        // The picture is 4 x 3 and the canvas 10 x 8. Pixel (0, 0) must come from the picture and
        // (9, 7) from the colour, so the picture is neither stretched nor repeated over the
        // canvas.
        d.background.picture = test::solidPicture(4, 3, cv::Scalar(1, 2, 3, 255));
    });
    resizeCanvas(f.editor, 10, 8);
    for (bool output : {false, true}) {
        const cv::Mat img = output ? renderEditorOutput(f.editor) : f.view.lastShown;
        EXPECT_EQ(px(img, 0, 0), cv::Vec4b(1, 2, 3, 255)) << output;
        EXPECT_EQ(px(img, 9, 7), cv::Vec4b(0x10, 0x20, 0x30, 255)) << output;  // COLORREF 0x00BBGGRR
    }
}

// ------------------------------------------------------------- frames/layers

TEST(CompositorFrames, ElementShownOnlyFromFirstToLastFrameWithStateClamped)
{
    Document doc = whiteDoc(30, 10);
    Element e = shape(ElementKind::Rectangle, {0, 0}, {2, 2}, {{0, 0}}, kRed, 1, 1);
    e.firstFrame = 2;
    e.lastFrame = 5;
    e.frames.push_back(e.frames.front());
    e.frames[1].position = {10, 0};  // state 2, also used for frames 4 and 5
    doc.appendElement(e);

    struct Case { int frame; bool atState1; bool atState2; };
    // The state is the frame's distance from the first frame, clamped to the states there are:
    // frame 2 takes state 1, frame 3 state 2, and frame 5 would take state 4 but gets state 2.
    // Frames 1 and 6 lie just outside the range and must show nothing.
    for (const Case& c : {Case{1, false, false}, Case{2, true, false}, Case{3, false, true},
                          Case{5, false, true}, Case{6, false, false}}) {
        const cv::Mat img = renderOutput(doc, c.frame);
        EXPECT_EQ(px(img, 0, 0) != kWhite, c.atState1) << "frame " << c.frame;
        EXPECT_EQ(px(img, 10, 0) != kWhite, c.atState2) << "frame " << c.frame;
    }
}

TEST(CompositorFrames, HigherLayerCoversLowerOne)
{
    Document doc = whiteDoc(10, 10);
    doc.appendElement(shape(ElementKind::Rectangle, {0, 0}, {6, 6}, {{0, 0}}, kRed, 1, 1));
    doc.appendElement(shape(ElementKind::Rectangle, {3, 3}, {6, 6}, {{0, 0}}, kBlue, 1, 1));
    cv::Mat img = renderOutput(doc);
    // (4, 4) lies in both squares, which cover 0 to 5 and 3 to 8, and (1, 1) in the first alone.
    // The element appended later is on top until the swap.
    EXPECT_EQ(px(img, 4, 4), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(px(img, 1, 1), cv::Vec4b(0, 0, 255, 255));
    doc.swapElements(1, 2);
    img = renderOutput(doc);
    EXPECT_EQ(px(img, 4, 4), cv::Vec4b(0, 0, 255, 255));
}

// --------------------------------------------------------------------- kinds

TEST(CompositorKinds, EachKindFollowsItsDrawingRule)
{
    struct Case {
        const char* name;
        Element element;
        std::function<void(cv::Mat&)> reference;  // what must be on a white canvas
    };
    const Point at{5, 7};
    std::vector<Case> cases;
    // Only the first two points count for a line: the third, (30, 30), must leave no trace.
    cases.push_back({"line", shape(ElementKind::Line, at, {}, {{0, 0}, {20, 9}, {30, 30}}, kRed, 2),
                     [](cv::Mat& m) { cv::line(m, {5, 7}, {25, 16}, kRedBgra, 2, cv::LINE_8); }});
    // Unlike the other shapes here, the arrow is antialiased, and its head is a tenth of its
    // length. Exact comparison needs both to match.
    cases.push_back({"arrow", shape(ElementKind::Arrow, at, {}, {{1, 1}, {40, 20}}, kRed, 3),
                     [](cv::Mat& m) { cv::arrowedLine(m, {6, 8}, {45, 27}, kRedBgra, 3, cv::LINE_AA, 0, 0.1); }});
    // Corners are inclusive in cv::rectangle, so a 20 x 10 box at (5, 7) ends at (5 + 20 - 1, 7 +
    // 10 - 1) = (24, 16).
    cases.push_back({"rectangle outline", shape(ElementKind::Rectangle, at, {20, 10}, {{0, 0}}, kRed, 3),
                     [](cv::Mat& m) { cv::rectangle(m, cv::Point(5, 7), cv::Point(24, 16), kRedBgra, 3, cv::LINE_8); }});
    cases.push_back({"filled rectangle ignores thickness",
                     shape(ElementKind::Rectangle, at, {20, 10}, {{0, 0}}, kRed, 9, 1),
                     [](cv::Mat& m) { m(cv::Rect(5, 7, 20, 10)).setTo(kRedBgra); }});
    // The polygon is filled although its filled flag is 0, and its thickness of 4 has no effect.
    cases.push_back({"polygon", shape(ElementKind::Polygon, at, {}, {{0, 0}, {30, 0}, {15, 25}}, kRed, 4),
                     [](cv::Mat& m) {
                         std::vector<cv::Point> p{{5, 7}, {35, 7}, {20, 32}};
                         cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, kRedBgra, cv::LINE_8);
                     }});
    // Each point is joined to the next, and the last is not joined back to the first.
    cases.push_back({"free line", shape(ElementKind::FreeLine, at, {}, {{0, 0}, {10, 20}, {30, 5}}, kRed, 1),
                     [](cv::Mat& m) {
                         cv::line(m, {5, 7}, {15, 27}, kRedBgra, 1, cv::LINE_8);
                         cv::line(m, {15, 27}, {35, 12}, kRedBgra, 1, cv::LINE_8);
                     }});
    // One point makes no segment: the canvas stays white instead of getting a dot.
    cases.push_back({"single-point line", shape(ElementKind::Line, at, {}, {{0, 0}}, kRed, 5), [](cv::Mat&) {}});
    cases.push_back({"single-point free line", shape(ElementKind::FreeLine, at, {}, {{3, 3}}, kRed, 5),
                     [](cv::Mat&) {}});
    // A state stretched to 100 x 40 by a handle, bounding box still 0 x 0:
    // the circle takes half the width.
    cases.push_back({"ellipse radius from width",
                     shape(ElementKind::Ellipse, at, {100, 40}, {{0, 0}}, kRed, 1, 1),
                     [](cv::Mat& m) { cv::circle(m, {55, 57}, 50, kRedBgra, -1, cv::LINE_8); }});
    Element wide = shape(ElementKind::Ellipse, at, {100, 40}, {{0, 0}}, kRed, 2);
    // With a recorded bounding box wider than it is high, the height decides: radius 40 / 2 = 20
    // and centre (5 + 20, 7 + 20) = (25, 27).
    wide.boundsSize = {100, 40};
    cases.push_back({"ellipse radius from height of a wide box", wide,
                     [](cv::Mat& m) { cv::circle(m, {25, 27}, 20, kRedBgra, 2, cv::LINE_8); }});

    for (const Case& c : cases) {
        Document doc = whiteDoc(120, 120);
        doc.appendElement(c.element);
        cv::Mat expected = whiteCanvas(120, 120);
        c.reference(expected);
        EXPECT_TRUE(sameImage(renderOutput(doc), expected)) << c.name;
    }
}

TEST(CompositorKinds, TextSizeZeroDrawsAtFourteenAndBoldDiffers)
{
    // For text, the thickness field carries the font size. That is why 0 and 14 are passed here as
    // thickness and must give the same image.
    auto textDoc = [](int thickness, bool bold) {
        Document doc = whiteDoc(160, 60);
        Element e = shape(ElementKind::Text, {4, 4}, {}, {{0, 0}}, kBlue, thickness);
        e.frames.front().text = "文字Ab";
        e.frames.front().fontName = "楷体";
        e.frames.front().bold = bold;
        doc.appendElement(e);
        return renderOutput(doc);
    };
    const cv::Mat zero = textDoc(0, false);
    // The comparison gives a mask that is non-zero for every channel differing from 255, so a
    // single such channel proves that something was drawn.
    EXPECT_GT(cv::countNonZero(zero.reshape(1) != 255), 0) << "text drawn";
    EXPECT_TRUE(sameImage(zero, textDoc(14, false)));
    EXPECT_FALSE(sameImage(zero, textDoc(28, false)));
    EXPECT_FALSE(sameImage(zero, textDoc(0, true)));

    // The compositor hands the text primitive weight 70 for bold, 400 else.
    cv::Mat expected = whiteCanvas(160, 60);
    TextStyle style;
    style.fontName = "楷体";
    style.size = 14;
    style.weight = 70;
    drawText(expected, "文字Ab", {4, 4}, colourToScalar(kBlue), style);
    EXPECT_TRUE(sameImage(textDoc(0, true), expected));
}

// ------------------------------------------------------------------ pictures

TEST(CompositorPictures, PictureBlendedAtItsPosition)
{
    Document doc = whiteDoc(20, 20);
    cv::Mat pic = test::solidPicture(4, 3, cv::Scalar(10, 20, 30, 255));
    pic.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 0, 0);  // one transparent corner
    createImageElement(doc, ImageSource{Bytes(pngBytes(pic)), {}}, {5, 6}, {4, 3}, std::nullopt, 1);
    // Placed at (5, 6), the 4 x 3 picture covers x 5 to 8 and y 6 to 8. So (8, 8) is its last
    // pixel and (9, 8) the first one beyond it, while (5, 6) stays white because the picture is
    // transparent there.
    const cv::Mat img = renderOutput(doc);
    EXPECT_EQ(px(img, 5, 6), kWhite);
    EXPECT_EQ(px(img, 6, 6), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(px(img, 8, 8), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(px(img, 9, 8), kWhite);
}

TEST(CompositorPictures, UndecodablePictureIsSkippedAndReportedOnce)
{
    EditorFixture f;
    const std::vector<std::uint8_t> garbage{'n', 'o', ' ', 'p', 'i', 'c'};
    f.editor.change("测试", [&](Document& doc) {
        doc.backgroundColour = 0xFFFFFF;
        doc.canvas = {30, 30};
        // The broken picture is the lowest element and spans the whole canvas. Both rectangles
        // above it must still appear, so one failure may not end the render.
        createImageElement(doc, ImageSource{Bytes(garbage), {}}, {0, 0}, {30, 30}, std::nullopt, 1);
        doc.appendElement(shape(ElementKind::Rectangle, {0, 0}, {10, 10}, {{0, 0}}, kRed, 1, 1));
        doc.appendElement(shape(ElementKind::Rectangle, {15, 15}, {10, 10}, {{0, 0}}, kGreen, 1, 1));
    });
    // The change already drew the document once, and this draws the broken picture a second time.
    // The message may still appear only once.
    f.editor.refresh();
    EXPECT_EQ(px(f.view.lastShown, 5, 5), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(px(f.view.lastShown, 20, 20), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"加载图像错误"});

    // A render on another thread reports nothing itself: it hands back what
    // failed.
    cv::Mat out;
    RenderOptions options;
    const RenderResult r = renderFrameInto(out, *f.editor.snapshot(), options, cv::Mat(), f.editor.cache());
    // The failure is handed back although the editor has already reported it, and the message
    // count stays at 1.
    EXPECT_EQ(r.failedElements, std::vector<int>{1});
    EXPECT_EQ(f.ui.messages.size(), 1u);
}

TEST(CompositorPictures, SecondRenderDoesNotDecodeAndSizeChangeOnlyResizes)
{
    EditorFixture f;
    cv::Mat pic = test::solidPicture(8, 6, cv::Scalar(40, 50, 60, 200));
    PictureCache& cache = f.editor.cache();
    f.editor.change("测试", [&](Document& doc) {
        createImageElement(doc, ImageSource{Bytes(pngBytes(pic)), {}}, {1, 1}, {8, 6}, std::nullopt, 1);
    });
    // Taken straight after the change, which has itself drawn the view; the single decode belongs
    // to that drawing.
    const auto first = cache.stats();
    EXPECT_EQ(first.decodes, 1u);
    f.editor.refresh();
    EXPECT_EQ(cache.stats().decodes, 1u);
    EXPECT_GT(cache.stats().hits, first.hits);

    // A new size must reuse the decoded picture and repeat the scaling alone, so the decode count
    // stays at 1.
    f.editor.change("测试", [](Document& doc) { doc.editElement(1).frames.front().size = {16, 12}; });
    EXPECT_EQ(cache.stats().decodes, 1u);
    EXPECT_EQ(f.view.lastShown.at<cv::Vec4b>(12, 16)[3], 255) << "drawn at the new size";

    // The same bytes in a new buffer are a new picture to the cache (and the
    // same document to the change path, which records no step for it).
    EXPECT_FALSE(f.editor.change("测试", [&](Document& doc) {
        doc.editElement(1).images.front().bytes = Bytes(pngBytes(pic));
    }));
    // The copy goes directly to the renderer, past the change path that would drop an edit with
    // equal content. The cache thus meets the new buffer and decodes a second time.
    Document copy = f.editor.document();
    copy.editElement(1).images.front().bytes = Bytes(pngBytes(pic));
    cv::Mat out;
    renderFrameInto(out, copy, RenderOptions{}, f.editor.backgroundLayer(), cache);
    EXPECT_EQ(cache.stats().decodes, 2u);
}

TEST(CompositorPictures, PictureScaledFarBeyondTheCanvasCostsOnlyWhatShows)
{
    // A 4 x 4 picture of four colour quarters blown up to 4000 x 4000 on a
    // 20 x 20 canvas: what shows must match the same part of a plain resize,
    // and nothing near the full size may be made.
    cv::Mat pic(4, 4, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    pic(cv::Rect(2, 0, 2, 2)).setTo(cv::Scalar(0, 255, 0, 255));
    pic(cv::Rect(0, 2, 2, 2)).setTo(cv::Scalar(0, 0, 255, 255));
    pic(cv::Rect(2, 2, 2, 2)).setTo(cv::Scalar(9, 9, 9, 255));
    const int full = 4000;
    cv::Mat reference;
    cv::resize(pic, reference, cv::Size(full, full), 0, 0, cv::INTER_LINEAR);
    // The offsets pick telling parts of the scaled picture: its top left corner; columns and rows
    // 1990 to 2009, across the meeting point of the four quarters at 2000; the last ten columns,
    // with white beside them; and the last five rows, with white below.
    for (Point at : {Point{0, 0}, Point{-1990, -1990}, Point{-3990, 7}, Point{-1000, -3995}}) {
        Document d = whiteDoc(20, 20);
        createImageElement(d, ImageSource{Bytes(pngBytes(pic)), {}}, at, {full, full}, Size{4, 4}, 1);
        PictureCache cache;
        const cv::Mat out = [&] {
            cv::Mat img;
            RenderOptions options;
            options.outputMode = true;
            renderFrameInto(img, d, options, cv::Mat(), cache);
            return img;
        }();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const int rx = x - at.x;
                const int ry = y - at.y;
                const bool inside = rx >= 0 && ry >= 0 && rx < full && ry < full;
                // The test for inside comes first, because the reference has no pixels for canvas
                // positions outside the picture.
                const cv::Vec4b want = inside ? reference.at<cv::Vec4b>(ry, rx) : kWhite;
                const cv::Vec4b got = px(out, x, y);
                // Up to 4 levels of difference per channel are allowed, as scaling just a part can
                // round differently from scaling the whole.
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(int(got[c]) - int(want[c])), 4) << at.x << "," << at.y << " @" << x << "," << y;
            }
        // The full 4000 x 4000 image with four channels would take 64,000,000 bytes. The limit is
        // 1,048,576, so keeping it in the cache would fail here.
        EXPECT_LT(cache.bytesUsed(), std::size_t(1) << 20) << at.x << "," << at.y;
    }
}

// ----------------------------------------------------------------- selection

TEST(CompositorSelection, OutlineHookRunsOnlyWhenEditingAndWhereTheElementShows)
{
    EditorFixture f;
    Element e = shape(ElementKind::Rectangle, {0, 0}, {3, 3}, {{0, 0}}, kRed, 1);
    e.firstFrame = 1;
    e.lastFrame = 3;
    // One state for each of frames 1 to 3, so that the state number passed to the hook tells which
    // frame was drawn.
    e.frames.resize(3, e.frames.front());
    f.editor.change("测试", [&](Document& doc) {
        for (int i = 0; i < 4; ++i) doc.appendFrame();
        doc.appendElement(e);
    });
    f.editor.select(1);
    f.editor.setCurrentFrame(4);

    std::vector<std::pair<int, int>> calls;
    // Installed after the move to frame 4, so drawings made during the setup are not in the list.
    // It paints the pixel that the checks below read back.
    f.editor.setSelectionDecorator([&](cv::Mat& img, const Document&, int element, int state) {
        calls.emplace_back(element, state);
        img.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 255, 255, 255);
    });
    f.editor.refresh();
    // Frame 4 is past the element's last frame: it is not shown, so neither
    // is its outline.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(px(f.view.lastShown, 0, 0), kWhite);
    f.editor.setCurrentFrame(3);
    f.editor.refresh();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}})) << "outline around the frame's state";
    EXPECT_EQ(px(f.view.lastShown, 0, 0), cv::Vec4b(0, 255, 255, 255));

    renderEditorOutput(f.editor);
    EXPECT_EQ(calls.size(), 1u) << "an output render draws no outline";

    // Nothing selected: nothing drawn for the selection.
    f.editor.select(0);
    f.editor.refresh();
    EXPECT_EQ(calls.size(), 1u);
    // The yellow pixel of the earlier refresh must be gone: the view is composed anew and not
    // drawn over the old image.
    EXPECT_NE(px(f.view.lastShown, 0, 0), cv::Vec4b(0, 255, 255, 255));
}

TEST(CompositorSelection, SelectedElementStartingLaterReportsFrameIndexError)
{
    EditorFixture f;
    Element e = shape(ElementKind::Rectangle, {0, 0}, {3, 3}, {{0, 0}}, kRed, 1);
    // The element starts after the current frame, which this test leaves at its initial value.
    // This case is reported as an error, whereas a selected element that has already ended, as in
    // the test above, is passed over in silence.
    e.firstFrame = 3;
    e.lastFrame = 3;
    f.editor.change("测试", [&](Document& doc) { doc.appendElement(e); });
    f.editor.select(1);
    int calls = 0;
    f.editor.setSelectionDecorator([&](cv::Mat&, const Document&, int, int) { ++calls; });
    // Emptied after the setup, so that the single message expected below comes from this one
    // refresh.
    f.ui.messages.clear();
    f.editor.refresh();
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"帧索引错误"});
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------- canvas size

TEST(CompositorCanvas, SizesAreBoundedAndEveryImageFollows)
{
    EditorFixture f;
    struct Case { int w, h, expectW, expectH; };
    // Each side is bounded on its own: 0 and -5 both become 1, and 100000 is cut to the maximum
    // while the 30 beside it stays. The last two sizes lie within the limits and must come through
    // unchanged.
    for (const Case& c : {Case{0, -5, 1, 1}, Case{100000, 30, kMaxCanvasSide, 30}, Case{64, 48, 64, 48},
                          Case{7680, 4320, 7680, 4320}}) {
        resizeCanvas(f.editor, c.w, c.h);
        EXPECT_EQ(f.editor.document().canvas, (Canvas{c.expectW, c.expectH}));
        // Canvas, background layer, background snapshot and shown image must agree in size and
        // type after each resize. The pointers are collected anew in each round.
        const std::vector<const cv::Mat*> images{&f.editor.canvasImage(), &f.editor.backgroundLayer(),
                                                 &f.editor.backgroundSnapshot(), &f.view.lastShown};
        for (const cv::Mat* img : images) {
            EXPECT_EQ(img->cols, c.expectW);
            EXPECT_EQ(img->rows, c.expectH);
            EXPECT_EQ(img->type(), CV_8UC4);
        }
    }
}

TEST(CompositorCanvas, StartShowsTheCheckerboard)
{
    EditorFixture f;
    EXPECT_EQ(f.view.lastShown.size(), cv::Size(680, 480));
    EXPECT_EQ(px(f.view.lastShown, 0, 0), kWhite);
    // x = 8 is the first column of the second square, so the pattern starts at the corner and has
    // not been shifted.
    EXPECT_EQ(px(f.view.lastShown, 8, 0), kGrey);
    EXPECT_TRUE(sameImage(f.editor.backgroundLayer(), f.editor.backgroundSnapshot()));
}

}  // namespace
}  // namespace tphcq
