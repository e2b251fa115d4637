#include "document/document.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

Element shape(ElementKind kind)
{
    Element e = newElement();
    e.kind = kind;
    return e;
}

TEST(Document, FreshRecordsHoldTheirOnePoints)
{
    const FrameState s = newFrameState();
    ASSERT_EQ(s.points.size(), 1u);
    EXPECT_EQ(s.points[0], (Point{0, 0}));
    EXPECT_EQ(s.basePoints.size(), 1u);
    EXPECT_EQ(s.region, (Region{{0, 0}, {0, 0}}));
    EXPECT_EQ(s.contrast, 0.0);

    const Element e = newElement();
    EXPECT_EQ(e.frames.size(), 1u);
    EXPECT_EQ(e.images.size(), 1u);
    EXPECT_TRUE(e.images[0].bytes.empty());
    EXPECT_EQ(e.frameCount, 0);
    EXPECT_EQ(e.kind, ElementKind::None);

    const Document d;
    EXPECT_EQ(d.frameCount(), 1);
    EXPECT_EQ(d.canvas, (Canvas{680, 480}));
    EXPECT_EQ(d.backgroundColour, -1);
    EXPECT_EQ(d.elementCount(), 0);
}

TEST(Document, NamesCountEveryElementWhateverEarlierNamesAre)
{
    Document d;
    struct Case {
        ElementKind kind;
        const char* expected;
    };
    const Case cases[] = {
        {ElementKind::Picture, "图像1"},   {ElementKind::Text, "文字2"},    {ElementKind::FreeLine, "线3"},
        {ElementKind::Arrow, "4"},         {ElementKind::Line, "直线5"},    {ElementKind::Rectangle, "矩形6"},
        {ElementKind::Ellipse, "椭圆7"},   {ElementKind::Polygon, "多边型8"},
    };
    for (const Case& c : cases) {
        Element e = shape(c.kind);
        e.name = makeElementName(d, c.kind);
        EXPECT_EQ(e.name, c.expected);
        appendElement(d, e);
    }
    // Renaming earlier elements does not change how the next one is numbered.
    d.editElement(1).name = "x";
    EXPECT_EQ(makeElementName(d, ElementKind::Rectangle), "矩形9");
}

TEST(Document, CreateImageElementRegionAspectAndFrames)
{
    Document d;
    const Bytes bytes(std::vector<std::uint8_t>{1, 2, 3});
    const int i = createImageElement(d, {bytes, ""}, {10, 20}, {100, 50}, std::nullopt, 3);
    ASSERT_EQ(i, 1);
    const Element& e = d.element(i);
    const FrameState& s = e.frames.at(0);
    EXPECT_EQ(e.name, "图像1");
    EXPECT_EQ(e.kind, ElementKind::Picture);
    EXPECT_EQ(e.subkind, 1);
    EXPECT_EQ(e.frameCount, 1);
    EXPECT_EQ(e.imageStorage, ImageStorage::Memory);
    EXPECT_EQ(e.images.at(0).bytes, bytes);
    EXPECT_EQ(s.region, (Region{{0, 0}, {109, 69}}));
    EXPECT_EQ(s.sourceSize, (Size{100, 50}));
    EXPECT_DOUBLE_EQ(s.aspect, 2.0);
    EXPECT_EQ(s.contrast, 1.0);
    EXPECT_EQ(e.firstFrame, 3);
    EXPECT_EQ(e.lastFrame, 3);
    EXPECT_EQ(e.currentFrame, 3);

    // A path wins over bytes; an explicit range makes still only one state.
    const int j = createImageElement(d, {bytes, "/tmp/x.png"}, {0, 0}, {30, 20}, Size{300, 200}, 2, 5);
    const Element& f = d.element(j);
    EXPECT_EQ(f.imageStorage, ImageStorage::Disk);
    EXPECT_EQ(f.images.at(0).path, "/tmp/x.png");
    EXPECT_TRUE(f.images.at(0).bytes.empty());
    EXPECT_DOUBLE_EQ(f.frames.at(0).aspect, 1.5);
    EXPECT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.firstFrame, 2);
    EXPECT_EQ(f.lastFrame, 5);
    EXPECT_EQ(f.name, "图像2");

    // A zero-height picture must not produce an infinite ratio.
    const int k = createImageElement(d, {bytes, ""}, {0, 0}, {0, 0}, std::nullopt, 1);
    EXPECT_EQ(d.element(k).frames.at(0).aspect, 0.0);
}

TEST(Document, ExtendToLastFrame)
{
    struct Case {
        int lastFrame;
        int frameCount;
        int expectedLast;
        std::size_t expectedStates;
    };
    const Case cases[] = {
        {2, 5, 5, 4},  // three copies of the last state appended
        {5, 5, 5, 1},  // already at the end
        {7, 5, 7, 1},  // beyond the end: unchanged
    };
    for (const Case& c : cases) {
        Document d;
        d.frames.resize(static_cast<std::size_t>(c.frameCount));
        Element e = shape(ElementKind::Rectangle);
        e.firstFrame = 2;
        e.lastFrame = c.lastFrame;
        e.frames[0].position = {4, 5};
        e.frameCount = 1;
        const int i = appendElement(d, e);
        extendToLastFrame(d, i);
        const Element& r = d.element(i);
        EXPECT_EQ(r.lastFrame, c.expectedLast);
        ASSERT_EQ(r.frames.size(), c.expectedStates);
        for (const FrameState& s : r.frames) EXPECT_EQ(s.position, (Point{4, 5}));
        EXPECT_EQ(r.frameCount, 1);
    }
    Document empty;
    extendToLastFrame(empty, 1);  // no such element: nothing happens
    EXPECT_EQ(empty.elementCount(), 0);
}

TEST(Document, CopiesAreIndependentButShareBytes)
{
    Document d;
    createImageElement(d, {Bytes(std::vector<std::uint8_t>(1000, 7)), ""}, {1, 2}, {3, 4}, std::nullopt, 1);
    Element line = shape(ElementKind::FreeLine);
    line.frames[0].points = {{0, 0}, {5, 5}};
    appendElement(d, line);

    Document copy = d;
    EXPECT_TRUE(copy.sharesElement(d, 1));  // nothing is copied before a write
    EXPECT_TRUE(copy == d);
    copy.editElement(2).frames[0].points.push_back({9, 9});
    copy.editElement(1).frames[0].position = {50, 50};
    copy.editElement(1).frames.push_back(newFrameState());
    EXPECT_FALSE(copy.sharesElement(d, 1));
    EXPECT_EQ(copy.idAt(1), d.idAt(1));  // the copy is the same element, written
    copy.removeElement(2);
    EXPECT_FALSE(copy == d);

    EXPECT_EQ(d.elementCount(), 2);
    EXPECT_EQ(d.element(2).frames[0].points.size(), 2u);
    EXPECT_EQ(d.element(1).frames[0].position, (Point{1, 2}));
    EXPECT_EQ(d.element(1).frames.size(), 1u);
    EXPECT_EQ(copy.element(1).images[0].bytes.identity(), d.element(1).images[0].bytes.identity());

    const Element c = copyElement(d.element(1));
    EXPECT_EQ(c, d.element(1));
}

TEST(Document, StateIndexAndColours)
{
    Element e = shape(ElementKind::Line);
    e.firstFrame = 3;
    e.lastFrame = 6;
    e.frames.resize(2);
    EXPECT_EQ(stateIndexFor(e, 3), 1);
    EXPECT_EQ(stateIndexFor(e, 6), 4);
    EXPECT_EQ(stateIndexFor(e, 2), 0);
    EXPECT_EQ(clampedStateIndex(e, 6), 2);
    EXPECT_EQ(clampedStateIndex(e, 3), 1);

    const cv::Scalar red = colourToScalar(0x0000FF);
    EXPECT_EQ(red, cv::Scalar(0, 0, 255, 255));
    EXPECT_EQ(colourToScalar(0x123456, 7), cv::Scalar(0x12, 0x34, 0x56, 7));
}

TEST(Document, ClearKeepsCanvasColourAndFrame)
{
    Document d;
    d.canvas = {100, 90};
    d.backgroundColour = 0x00FF00;
    d.frames.resize(4);
    d.background.present = 1;
    d.background.picture = cv::Mat(2, 2, CV_8UC4);
    const cv::Mat shared = d.background.picture;
    createImageElement(d, {Bytes(std::vector<std::uint8_t>{1}), ""}, {}, {1, 1}, std::nullopt, 1);
    clearElementsAndBackground(d);
    EXPECT_EQ(d.elementCount(), 0);
    EXPECT_EQ(d.background.present, 0);
    EXPECT_TRUE(d.background.picture.empty());
    EXPECT_FALSE(shared.empty());  // a snapshot sharing the picture keeps it
    EXPECT_EQ(d.canvas, (Canvas{100, 90}));
    EXPECT_EQ(d.backgroundColour, 0x00FF00);
    EXPECT_EQ(d.frameCount(), 4);
}

TEST(Document, IdsAreStableAndNeverReused)
{
    Document d;
    const int a = appendElement(d, shape(ElementKind::Line));
    const int b = appendElement(d, shape(ElementKind::Text));
    const ElementId idA = d.idAt(a);
    const ElementId idB = d.idAt(b);
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idA, idB);
    d.swapElements(a, b);
    EXPECT_EQ(d.indexOf(idA), 2);
    EXPECT_EQ(d.indexOf(idB), 1);
    d.removeElement(2);
    EXPECT_EQ(d.indexOf(idA), 0);
    // The removed element's id does not come back.
    const int c = appendElement(d, shape(ElementKind::Arrow));
    EXPECT_NE(d.idAt(c), idA);
    EXPECT_NE(d.idAt(c), idB);
}

TEST(Document, CanvasAndStateBounds)
{
    struct Case {
        long long w, h;
        Canvas expected;
    };
    const Case cases[] = {
        {7680, 4320, {7680, 4320}},          // 8K fits
        {0, -5, {1, 1}},
        {100000, 3, {kMaxCanvasSide, 3}},
        {1000000, 1000000, {5792, 5792}},    // square, scaled to the pixel limit
        {16384, 16384, {5792, 5792}},
    };
    for (const Case& c : cases) {
        const Canvas got = boundedCanvas(c.w, c.h);
        EXPECT_EQ(got, c.expected) << c.w << " x " << c.h;
        EXPECT_LE(static_cast<long long>(got.width) * got.height, kMaxCanvasPixels);
    }

    FrameState s = newFrameState();
    s.position = {2147483647, -2147483647 - 1};
    s.size = {2147483647, 5};
    s.points = {{2147483647, 0}};
    s.radius = -2147483647;
    s.thickness = 2147483647;
    boundState(s);
    EXPECT_EQ(s.position, (Point{kMaxCoordinate, -kMaxCoordinate}));
    EXPECT_EQ(s.size, (Size{kMaxCoordinate, 5}));
    EXPECT_EQ(s.points[0], (Point{kMaxCoordinate, 0}));
    EXPECT_EQ(s.radius, -kMaxCoordinate);
    EXPECT_EQ(s.thickness, kMaxThickness);
}

}  // namespace
}  // namespace tphcq
