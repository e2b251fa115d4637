#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "editing/editing_commands.h"
#include "document/draft.h"

#include "editor/editor.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "test_support.h"
#include "platform/file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace tphcq;
using namespace tphcq::test;

namespace {

using ByteVec = std::vector<std::uint8_t>;

ByteVec bytesOf(const std::string& s) { return ByteVec(s.begin(), s.end()); }

std::string textOf(const ByteVec& v) { return std::string(v.begin(), v.end()); }

ByteVec canvasBlock(const std::string& w, const std::string& h, const std::string& colour)
{
    return block(handGbk("[画板]\r\n宽=" + w + "\r\n高=" + h + "\r\n背景色=" + colour));
}

// The rectangle of the worked example: frame 1 only, at (10, 20), 100 x 50.
Element exampleRectangle()
{
    Element e = newElement();
    e.name = "矩形1";
    e.kind = ElementKind::Rectangle;
    e.subkind = 2;
    e.frameCount = 1;
    e.firstFrame = e.lastFrame = e.currentFrame = 1;
    FrameState& s = e.frames.front();
    s.position = {10, 20};
    s.size = {100, 50};
    s.thickness = 2;
    s.foreColour = 255;
    return e;
}

ByteVec pngBytes(const cv::Mat& img) { return encodeImage(img, "png"); }

// A picture element holding the given picture files in memory.
Element pictureElement(const std::vector<ByteVec>& pictures, Size size)
{
    Document scratch;
    createImageElement(scratch, ImageSource{Bytes(pictures.front()), {}}, Point{3, 4}, size, std::nullopt, 1);
    Element e = scratch.element(1);
    e.images.clear();
    for (const ByteVec& p : pictures) e.images.push_back(ImageSlot{Bytes(p), {}});
    return e;
}

// What survives a draft: all but the source picture, which no draft holds.
Element asStored(Element e)
{
    e.sourcePicture = {};
    e.sourcePath.clear();
    return e;
}

bool contains(const ByteVec& hay, const std::string& needle)
{
    return textOf(hay).find(needle) != std::string::npos;
}

}  // namespace

TEST(DraftFormat, WorkedExampleIsByteExact)
{
    Document doc;
    doc.appendElement(exampleRectangle());

    ByteVec expected = canvasBlock("680", "480", "-1");
    expected += le32(0);
    expected += block(handGbk("<元素 id=1>\r\n"
                              "<名称=矩形1/>\r\n"
                              "<类型=4/>\r\n<子类=2/>\r\n<帧数=1/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n<当前帧=1/>\r\n"
                              "<帧信息>\r\n"
                              "<位置=10,20/>\r\n<大小=100,50/>\r\n<原大小=0,0/>\r\n<区域=0,0,0,0/>\r\n<比例=0/>\r\n"
                              "<点集=0,0,/>\r\n<粗细=2/>\r\n<背景色=0/>\r\n<前景色=255/>\r\n<半径=0/>\r\n"
                              "^#@%$</帧信息>\r\n"
                              "</元素>"));
    const DraftEncodeResult encoded = draftBytes(doc);
    ASSERT_TRUE(encoded.error.empty()) << encoded.error;
    EXPECT_EQ(encoded.bytes, expected);

    const DraftDecodeResult decoded = decodeDraft(expected);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.document.elementCount(), 1);
    EXPECT_EQ(decoded.document.element(1), exampleRectangle());
    EXPECT_EQ(decoded.document.canvas, (Canvas{680, 480}));
    EXPECT_EQ(decoded.document.backgroundColour, kNoColour);
}

TEST(DraftFormat, DecimalTextIsShortestAndReadsBack)
{
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"}, {1.0, "1"}, {1.5, "1.5"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {300.0, "300"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(decimalText(value), text);
        EXPECT_EQ(parseDecimal(text), value);
    }
    for (double v : {1.0 / 3.0, 4.0 / 3.0, static_cast<double>(4.0f / 3.0f), 1e-9, 12345.678901234})
        EXPECT_EQ(parseDecimal(decimalText(v)), v) << decimalText(v);

    const std::vector<std::pair<std::string, double>> reads = {
        {" 2", 2.0}, {"+3.5", 3.5}, {"1.5xyz", 1.5}, {"1e2", 100.0}, {"abc", 0.0}, {"", 0.0}, {"nan", 0.0},
        {"inf", 0.0}, {"-0.5", -0.5}};
    for (const auto& [text, value] : reads) EXPECT_EQ(parseDecimal(text), value) << text;
}

TEST(DraftFormat, PictureWithoutPicturesKeepsLaterElementsReadable)
{
    Document doc;
    Element empty = pictureElement({pngBytes(solidPicture(2, 2, {1, 2, 3, 255}))}, Size{2, 2});
    empty.images.clear();
    doc.appendElement(empty);
    doc.appendElement(exampleRectangle());
    const DraftEncodeResult encoded = draftBytes(doc);
    ASSERT_TRUE(encoded.error.empty());
    const DraftDecodeResult r = decodeDraft(encoded.bytes);
    ASSERT_EQ(r.document.elementCount(), 2);
    EXPECT_EQ(r.document.element(1).images.size(), 1u);
    EXPECT_EQ(r.document.element(2), exampleRectangle());
}

TEST(DraftFile, EmptyDocumentIsTwoBlocksAndReopensWithItsCanvas)
{
    EditorFixture f;
    resizeCanvas(f.editor, 321, 123);
    const std::string path = f.dir.file("empty.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));

    ByteVec expected = canvasBlock("321", "123", "-1");
    expected += le32(0);
    EXPECT_EQ(fileBytes(path), expected);

    EditorFixture g;
    ASSERT_EQ(g.editor.document().canvas, (Canvas{680, 480}));
    ASSERT_TRUE(openDraftFile(g.editor, path));
    EXPECT_EQ(g.editor.document().canvas, (Canvas{321, 123}));
    EXPECT_EQ(g.editor.canvasImage().cols, 321);
    EXPECT_EQ(g.editor.canvasImage().rows, 123);
    EXPECT_EQ(g.editor.document().elementCount(), 0);
    EXPECT_EQ(g.editor.document().background.present, 0);
    EXPECT_TRUE(g.ui.messages.empty());
}

TEST(DraftFile, BackgroundColourAndTextElementRoundTrip)
{
    EditorFixture f;
    f.editor.change("测试", [](Document& d) { d.backgroundColour = 0x00FF00; });
    Element t = newElement();
    t.name = "文字1";
    t.kind = ElementKind::Text;
    t.subkind = 2;
    t.frameCount = 1;
    t.firstFrame = t.lastFrame = t.currentFrame = 1;
    FrameState& s = t.frames.front();
    s.text = "你好\r\nsecond line";
    s.fontName = "宋体";
    s.bold = true;
    s.underline = true;
    s.thickness = 20;
    s.foreColour = 0x123456;
    s.backColour = 0xFFFFFF;
    s.position = {-5, 7};
    s.region = {{-5, 7}, {40, 30}};
    s.radius = 9;
    f.editor.change("测试", [&](Document& d) { d.appendElement(t); });

    const std::string path = f.dir.file("text.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));
    const ByteVec bytes = fileBytes(path);
    EXPECT_TRUE(contains(bytes, handGbk("背景色=65280")));
    EXPECT_TRUE(contains(bytes, handGbk("<字体=真,假,真,宋体/>\r\n<内容=你好\r\nsecond line/>\r\n<背景色=16777215/>")));

    EditorFixture g;
    ASSERT_TRUE(openDraftFile(g.editor, path));
    EXPECT_EQ(g.editor.document().backgroundColour, 0x00FF00);
    ASSERT_EQ(g.editor.document().elementCount(), 1);
    EXPECT_EQ(g.editor.document().element(1), t);
    EXPECT_EQ(g.editor.document().element(1).frames.front().text, "你好\r\nsecond line");
}

TEST(DraftFile, PictureKeepsAspectAdjustmentsAngleAndSequence)
{
    EditorFixture f;
    const ByteVec png = pngBytes(solidPicture(300, 200, {10, 20, 30, 255}));
    Element e = pictureElement({png}, Size{300, 200});
    ASSERT_EQ(e.frames.front().aspect, 1.5);
    e.frames.front().transparency = 7;
    e.frames.front().brightness = -3;
    e.frames.front().contrast = 1.25;
    e.angle = 30;
    e.isSequence = 1;
    e.boundsSize = {4, 4};
    f.editor.change("测试", [&](Document& d) { d.appendElement(e); });

    const std::string path = f.dir.file("picture.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));
    const ByteVec bytes = fileBytes(path);
    EXPECT_TRUE(contains(bytes, handGbk("<比例=1.5/>\r\n<图像参数=7,-3,1.25/>\r\n<粗细=0/>")));
    EXPECT_FALSE(contains(bytes, handGbk("点集")));
    ByteVec pictureBlock = le32(static_cast<std::int32_t>(png.size() + 4));
    pictureBlock += block(png);
    ASSERT_GE(bytes.size(), pictureBlock.size());
    EXPECT_TRUE(std::equal(pictureBlock.begin(), pictureBlock.end(), bytes.end() - pictureBlock.size()));

    EditorFixture g;
    ASSERT_TRUE(openDraftFile(g.editor, path));
    ASSERT_EQ(g.editor.document().elementCount(), 1);
    const Element& back = g.editor.document().element(1);
    EXPECT_EQ(back.frames.front().aspect, 1.5);
    EXPECT_EQ(back, asStored(e));
}

TEST(DraftFile, BackgroundWithTransparentAreasKeepsThemAndTheCanvasItsSize)
{
    EditorFixture f;
    cv::Mat bg = solidPicture(40, 30, {200, 100, 50, 255});
    bg(cv::Rect(0, 0, 20, 30)).setTo(cv::Scalar(0, 0, 0, 0));
    f.editor.change("测试", [&](Document& d) {
        d.background.present = 1;
        d.background.picture = bg;
    });
    const std::string path = f.dir.file("bg.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));

    EditorFixture g;
    ASSERT_TRUE(openDraftFile(g.editor, path));
    const cv::Mat& back = g.editor.document().background.picture;
    ASSERT_EQ(g.editor.document().background.present, 1);
    ASSERT_EQ(back.type(), CV_8UC4);
    ASSERT_EQ(back.size(), cv::Size(40, 30));
    std::vector<cv::Mat> channels;
    cv::split(back, channels);
    double minAlpha = 0;
    cv::minMaxLoc(channels[3], &minAlpha);
    EXPECT_EQ(minAlpha, 0.0);
    EXPECT_EQ(back.at<cv::Vec4b>(15, 35), cv::Vec4b(200, 100, 50, 255));
    // The canvas keeps the size the draft stores, beside a smaller picture.
    EXPECT_EQ(g.editor.document().canvas, (Canvas{680, 480}));
    EXPECT_EQ(g.editor.backgroundLayer().size(), cv::Size(680, 480));

    // A draft that stores no canvas size takes the picture's.
    ByteVec noSize = canvasBlock("0", "480", "0");
    noSize += block(encodeImage(bg, "png"));
    const std::string hand = g.dir.file("nosize.hccg");
    writeBytes(hand, noSize);
    ASSERT_TRUE(openDraftFile(g.editor, hand));
    EXPECT_EQ(g.editor.document().canvas, (Canvas{40, 30}));
}

TEST(DraftFile, DiskSequenceIsSavedWithTheFilesAndComesBackInMemory)
{
    EditorFixture f;
    std::vector<ByteVec> files;
    Element e = pictureElement({pngBytes(solidPicture(6, 4, {255, 0, 0, 255}))}, Size{6, 4});
    e.images.clear();
    e.imageStorage = ImageStorage::Disk;
    e.isSequence = 1;
    for (int k = 0; k < 3; ++k) {
        const std::string p = writePicture(f.dir.file("seq" + std::to_string(k) + ".png"),
                                           solidPicture(6, 4, {k * 100.0, 50, 200, 255}));
        files.push_back(fileBytes(p));
        e.images.push_back(ImageSlot{{}, p});
    }
    e.frames.resize(3, e.frames.front());
    e.lastFrame = 3;
    f.editor.change("测试", [&](Document& d) { d.appendElement(e); });
    const std::string path = f.dir.file("seq.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));

    ByteVec inner;
    for (const ByteVec& b : files) inner += block(b);
    const ByteVec pictureBlock = block(inner);
    const ByteVec bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), pictureBlock.size());
    EXPECT_TRUE(std::equal(pictureBlock.begin(), pictureBlock.end(), bytes.end() - pictureBlock.size()));

    EditorFixture g;
    ASSERT_TRUE(openDraftFile(g.editor, path));
    ASSERT_EQ(g.editor.document().elementCount(), 1);
    const Element& back = g.editor.document().element(1);
    EXPECT_EQ(back.imageStorage, ImageStorage::Memory);
    EXPECT_EQ(back.isSequence, 1);
    ASSERT_EQ(back.images.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(back.images[k].bytes.vector(), files[k]);
        EXPECT_TRUE(back.images[k].path.empty());
    }
    EXPECT_EQ(back.frames.size(), 3u);
}

TEST(DraftFile, SavingOverALongerDraftLeavesOnlyTheNewOne)
{
    EditorFixture f;
    const std::string path = f.dir.file("over.hccg");
    writeBytes(path, ByteVec(20000, 0xAB));
    ASSERT_TRUE(saveDraftFile(f.editor, path));
    EXPECT_EQ(fileBytes(path), draftBytes(f.editor.document()).bytes);
}

TEST(DraftFormat, SeparatorsSplitTheFrameStates)
{
    struct Case {
        std::string section;
        std::vector<Point> positions;
    };
    const std::vector<Case> cases = {
        {"<位置=1,2/>\r\n^#@%$<位置=3,4/>\r\n^#@%$", {{1, 2}, {3, 4}}},
        {"<位置=1,2/>\r\n^#@%$<位置=3,4/>\r\n", {{1, 2}, {3, 4}}},
        {"<位置=1,2/>\r\n^#@%$^#@%$", {{1, 2}, {0, 0}}},
        {"^#@%$", {{0, 0}}},
        // No state at all: the element keeps one fresh state.
        {"", {{0, 0}}},
    };
    for (const Case& c : cases) {
        ByteVec draft = canvasBlock("10", "10", "0");
        draft += le32(0);
        draft += block(handGbk("<元素 id=1>\r\n<名称=线1/>\r\n<类型=2/>\r\n<帧信息>\r\n" + c.section + "</帧信息>\r\n</元素>"));
        const DraftDecodeResult r = decodeDraft(draft);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.document.elementCount(), 1) << c.section;
        const Element& e = r.document.element(1);
        ASSERT_EQ(e.frames.size(), c.positions.size()) << c.section;
        for (std::size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(e.frames[i].position, c.positions[i]);
    }
}

TEST(DraftFormat, StateValuesFollowTheirKeysRules)
{
    ByteVec draft = canvasBlock("10", "10", "0");
    draft += le32(0);
    // Too few parts leave the fresh value; points are taken from the parts
    // in pairs (the empty part after the last comma pairs with a lone one).
    draft += block(handGbk("<元素 id=1>\r\n<类型=3/>\r\n<帧信息>\r\n"
                           "<位置=5/>\r\n<大小=7,8,9/>\r\n<区域=1,2,3/>\r\n<点集=1,2,3,4,5,/>\r\n<比例=2.5/>\r\n"
                           "^#@%$<点集=/>\r\n^#@%$</帧信息>\r\n</元素>"));
    const DraftDecodeResult r = decodeDraft(draft);
    ASSERT_EQ(r.document.elementCount(), 1);
    const Element& e = r.document.element(1);
    ASSERT_EQ(e.frames.size(), 2u);
    EXPECT_EQ(e.frames[0].position, (Point{0, 0}));
    EXPECT_EQ(e.frames[0].size, (Size{7, 8}));
    EXPECT_EQ(e.frames[0].region, Region{});
    EXPECT_EQ(e.frames[0].points, (std::vector<Point>{{1, 2}, {3, 4}, {5, 0}}));
    EXPECT_EQ(e.frames[0].aspect, 2.5);
    EXPECT_TRUE(e.frames[1].points.empty());
    EXPECT_EQ(e.frames[1].basePoints, std::vector<Point>{Point{}});
}

TEST(DraftFile, TenFrameAnimationReopensWithTenFrames)
{
    EditorFixture f;
    while (f.editor.frameCount() < 10) f.editor.change("测试", [](Document& d) { d.appendFrame(); });
    Element e = exampleRectangle();
    e.firstFrame = 4;
    e.lastFrame = 10;
    e.frames.resize(7, e.frames.front());
    f.editor.change("测试", [&](Document& d) { d.appendElement(e); });
    const std::string path = f.dir.file("ten.hccg");
    ASSERT_TRUE(saveDraftFile(f.editor, path));

    EditorFixture g;
    ASSERT_EQ(g.editor.frameCount(), 1);
    ASSERT_TRUE(openDraftFile(g.editor, path));
    EXPECT_EQ(g.editor.frameCount(), 10);
    EXPECT_EQ(g.editor.editing().currentFrame, 1);
    EXPECT_GE(g.view.documentChanges, 1);

    // A larger default frame count still applies.
    EditorFixture h;
    ASSERT_TRUE(h.editor.settings().write("设定", "默认帧数", "12"));
    ASSERT_TRUE(openDraftFile(h.editor, path));
    EXPECT_EQ(h.editor.frameCount(), 12);
}

TEST(DraftFile, AbsurdLastFrameIsCapped)
{
    EditorFixture f;
    ByteVec draft = canvasBlock("10", "10", "0");
    draft += le32(0);
    draft += block(handGbk("<元素 id=1>\r\n<类型=4/>\r\n<始现帧=1/>\r\n<末现帧=2000000000/>\r\n</元素>"));
    const std::string path = f.dir.file("long.hccg");
    writeBytes(path, draft);
    ASSERT_TRUE(openDraftFile(f.editor, path));
    EXPECT_EQ(f.editor.frameCount(), kMaxDraftFrames);
    EXPECT_EQ(f.editor.document().element(1).lastFrame, kMaxFrames);
}

TEST(DraftFile, FailedSaveKeepsTheOldFileAndSaysSo)
{
    EditorFixture f;
    const std::string old = f.dir.file("old.hccg");
    writeBytes(old, bytesOf("previous draft"));
    const std::string folder = f.dir.file("a-folder.hccg");
    std::filesystem::create_directory(folder);

    // A picture kept on disk whose file is gone: nothing may be written.
    Element missing = pictureElement({pngBytes(solidPicture(2, 2, {1, 2, 3, 255}))}, Size{2, 2});
    missing.imageStorage = ImageStorage::Disk;
    missing.images = {ImageSlot{{}, f.dir.file("gone.png")}};

    struct Case {
        std::string path;
        bool missingPicture;
    };
    for (const Case& c : {Case{folder, false}, Case{f.dir.file("no/such/folder/x.hccg"), false}, Case{old, true}}) {
        f.ui.messages.clear();
        f.editor.change("测试", [&](Document& d) {
            d.clearElements();
            if (c.missingPicture) d.appendElement(missing);
        });
        f.ui.messages.clear();  // the refresh reports the missing picture
        EXPECT_FALSE(saveDraftFile(f.editor, c.path)) << c.path;
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"写出文件失败"}) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("no")));
    EXPECT_EQ(fileBytes(old), bytesOf("previous draft"));
    // No temporary file is left beside the target.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
        (void)entry;
        ++entries;
    }
    int expectedEntries = 0;
    for (const char* name : {"old.hccg", "a-folder.hccg", "tphcq.ini", "lstpml"})
        if (std::filesystem::exists(f.dir.file(name))) ++expectedEntries;
    EXPECT_EQ(entries, expectedEntries);
}

TEST(DraftFile, WhatIsNoDraftLeavesTheDocumentAsItWas)
{
    EditorFixture f;
    resizeCanvas(f.editor, 100, 80);
    f.editor.change("测试", [&](Document& d) { d.appendElement(exampleRectangle()); });
    f.editor.change("测试", [](Document& d) { d.appendFrame(); });
    f.editor.setCurrentFrame(2);

    const std::string text = f.dir.file("text.hccg");
    writeText(text, "hello, no draft");
    const std::string empty = f.dir.file("empty.hccg");
    writeBytes(empty, {});
    const std::string picture = writePicture(f.dir.file("picture.png"), solidPicture(4, 4, {0, 0, 0, 255}));
    const std::string wrongSection = f.dir.file("section.hccg");
    ByteVec w = block(std::string("[other]\r\nw=1"));
    w += le32(0);
    writeBytes(wrongSection, w);
    const std::string shortTag = f.dir.file("short.hccg");
    writeBytes(shortTag, block(std::string("[")));

    for (const std::string& path :
         {text, empty, picture, wrongSection, shortTag, f.dir.file("missing.hccg"), f.dir.path()}) {
        f.ui.messages.clear();
        const Result opened = openDraftFile(f.editor, path);
        EXPECT_FALSE(opened) << path;
        EXPECT_FALSE(opened.detail().empty());
        // The message says why.
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开草稿失败：" + path + "\n" + opened.detail()});
        EXPECT_EQ(f.editor.document().elementCount(), 1);
        EXPECT_EQ(f.editor.document().canvas, (Canvas{100, 80}));
        EXPECT_EQ(f.editor.frameCount(), 2);
        EXPECT_EQ(f.editor.editing().currentFrame, 2);
    }
}

TEST(DraftFile, ADraftThatEndsEarlyOpensWhatItHoldsAndSaysSo)
{
    EditorFixture f;
    ByteVec draft = canvasBlock("50", "40", "255");
    draft += le32(0);
    draft += block(handGbk("<元素 id=1>\r\n<类型=4/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n</元素>"));
    const ByteVec second = block(handGbk("<元素 id=2>\r\n<类型=4/>\r\n</元素>"));
    draft.insert(draft.end(), second.begin(), second.end() - 3);
    const std::string path = f.dir.file("short.hccg");
    writeBytes(path, draft);
    ASSERT_TRUE(openDraftFile(f.editor, path));
    EXPECT_EQ(f.editor.document().elementCount(), 1);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"草稿文件提前结束：" + path + "\n已打开其中完整的部分"});
}

TEST(DraftFile, UndecodableBackgroundIsReportedAndTheRestLoads)
{
    EditorFixture f;
    ByteVec draft = canvasBlock("50", "40", "255");
    draft += block(std::string("not a jpeg at all"));
    draft += block(handGbk("<元素 id=1>\r\n<名称=矩形1/>\r\n<类型=4/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n</元素>"));
    const std::string path = f.dir.file("badbg.hccg");
    writeBytes(path, draft);
    ASSERT_TRUE(openDraftFile(f.editor, path));
    EXPECT_TRUE(f.ui.shown("打开图像失败\n草稿 badbg.hccg 的背景图片不完整或已损坏，打开时没有背景"));
    EXPECT_EQ(f.editor.document().background.present, 0);
    EXPECT_EQ(f.editor.document().canvas, (Canvas{680, 480}));
    EXPECT_EQ(f.editor.document().backgroundColour, 255);
    ASSERT_EQ(f.editor.document().elementCount(), 1);
    EXPECT_EQ(f.editor.document().element(1).name, "矩形1");
}

TEST(DraftFile, DialogsUseAndKeepTheDraftFolder)
{
    EditorFixture f;
    const std::string runDir = f.editor.folders().runDir;
    const std::string sub = f.dir.file("drafts");
    std::filesystem::create_directory(sub);
    const std::string path = sub + "/one.hccg";

    f.ui.fileAnswers.push_back(path);
    saveDraft(f.editor);
    ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_TRUE(f.ui.fileDialogWasSave.back());
    EXPECT_EQ(f.ui.fileDialogsShown.back().filter, "草稿文件(*.hccg)|*.hccg");
    EXPECT_EQ(f.ui.fileDialogsShown.back().defaultExtension, "hccg");
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Documents));
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"保存完毕！"});
    EXPECT_EQ(f.editor.settings().read("记录", "草稿目录", ""), sub + "/");
    EXPECT_TRUE(std::filesystem::exists(path));

    // A cancelled save writes nothing and says nothing.
    f.ui.messages.clear();
    saveDraft(f.editor);
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, sub + "/");
    EXPECT_TRUE(f.ui.messages.empty());

    // A remembered folder that is gone: the save starts in the user's
    // documents, the open still starts there.
    ASSERT_TRUE(f.editor.settings().write("记录", "草稿目录", f.dir.file("gone/")));
    saveDraft(f.editor);
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Documents));
    openDraft(f.editor);
    EXPECT_FALSE(f.ui.fileDialogWasSave.back());
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, f.dir.file("gone/"));

    // Opening works silently and does not move the draft folder.
    ASSERT_TRUE(f.editor.settings().write("记录", "草稿目录", runDir + "/"));
    f.ui.messages.clear();
    f.ui.fileAnswers.push_back(path);
    openDraft(f.editor);
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(f.editor.settings().read("记录", "草稿目录", ""), runDir + "/");
}

// ------------------------------------------------------------------ bad input

namespace {

// Canvas, background, a text element, a picture element with two pictures
// and a rectangle.
ByteVec fixtureDraft()
{
    Document doc;
    doc.canvas = {30, 20};
    doc.backgroundColour = 0x0000FF;
    doc.background.present = 1;
    doc.background.picture = solidPicture(8, 6, {0, 128, 0, 255});
    Element t = newElement();
    t.name = "文字1";
    t.kind = ElementKind::Text;
    t.firstFrame = t.lastFrame = 1;
    t.frames.front().text = "你好";
    doc.appendElement(t);
    doc.appendElement(pictureElement(
        {pngBytes(solidPicture(3, 2, {1, 2, 3, 255})), pngBytes(solidPicture(2, 3, {4, 5, 6, 255}))}, Size{3, 2}));
    Element r = exampleRectangle();
    r.lastFrame = 3;
    doc.appendElement(r);
    return draftBytes(doc).bytes;
}

// Offsets at which a block (length field) starts or the file ends.
std::vector<std::size_t> blockBoundaries(const ByteVec& draft)
{
    std::vector<std::size_t> at;
    std::size_t pos = 0;
    while (pos + 4 <= draft.size()) {
        at.push_back(pos);
        const std::uint32_t n = draft[pos] | (draft[pos + 1] << 8) | (draft[pos + 2] << 16) |
                                (static_cast<std::uint32_t>(draft[pos + 3]) << 24);
        pos += 4 + n;
    }
    at.push_back(pos);
    return at;
}

}  // namespace

TEST(DraftFuzz, EveryPrefixReadsSafely)
{
    const ByteVec full = fixtureDraft();
    const DraftDecodeResult whole = decodeDraft(full);
    ASSERT_TRUE(whole.ok);
    ASSERT_FALSE(whole.truncated);
    ASSERT_EQ(whole.document.elementCount(), 3);
    ASSERT_EQ(whole.largestLastFrame, 3);

    const std::vector<std::size_t> boundaries = blockBoundaries(full);
    ASSERT_EQ(boundaries.size(), 7u);  // canvas, background, 2 + 1 + 1 element blocks, end
    ASSERT_EQ(boundaries.back(), full.size());

    int lastCount = 0;
    for (std::size_t len = 0; len <= full.size(); ++len) {
        const DraftDecodeResult r = decodeDraft(full.data(), len);
        ASSERT_EQ(r.ok, len >= boundaries[1]) << len;
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), len) != boundaries.end();
        EXPECT_EQ(r.truncated, !atBoundary) << len;
        EXPECT_EQ(r.document.canvas, (Canvas{30, 20}));
        // What was read is a prefix of the whole draft's elements.
        const int count = r.document.elementCount();
        ASSERT_LE(count, 3);
        ASSERT_GE(count, lastCount) << len;
        lastCount = count;
        for (int i = 1; i <= count; ++i) EXPECT_EQ(r.document.element(i), whole.document.element(i)) << len;
        // The background comes back undecoded; the editor decodes it.
        EXPECT_EQ(r.backgroundFile.empty(), len < boundaries[2]) << len;
    }
    EXPECT_EQ(lastCount, 3);

    // The editor opens every block-aligned prefix and renders it.
    EditorFixture f;
    const std::string path = f.dir.file("prefix.hccg");
    const std::vector<int> expectedCounts = {0, 1, 1, 2, 3};  // the picture needs its pictures
    for (std::size_t b = 2; b < boundaries.size(); ++b) {
        writeBytes(path, ByteVec(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(boundaries[b])));
        f.ui.messages.clear();
        ASSERT_TRUE(openDraftFile(f.editor, path));
        EXPECT_EQ(f.editor.document().elementCount(), expectedCounts[b - 2]);
        // The stored canvas stands beside a background of another size.
        EXPECT_EQ(f.editor.document().canvas, (Canvas{30, 20}));
        EXPECT_TRUE(f.ui.messages.empty()) << f.ui.texts().front();
    }
}

TEST(DraftFuzz, DamagedBytesNeverCrash)
{
    const ByteVec full = fixtureDraft();
    for (std::size_t i = 0; i < full.size(); ++i) {
        for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            ByteVec damaged = full;
            damaged[i] = v;
            const DraftDecodeResult r = decodeDraft(damaged);
            if (!r.ok) continue;
            EXPECT_GE(r.document.canvas.width, 1);
            EXPECT_LE(r.document.canvas.width, kMaxCanvasSide);
            EXPECT_GE(r.document.canvas.height, 1);
            EXPECT_LE(r.document.canvas.height, kMaxCanvasSide);
            // Every element costs at least a length and one byte.
            EXPECT_LE(r.document.elementCount(), static_cast<int>(damaged.size() / 5));
            for (int i = 1; i <= r.document.elementCount(); ++i) {
                const Element& e = r.document.element(i);
                EXPECT_FALSE(e.frames.empty());
                EXPECT_FALSE(e.images.empty());
            }
        }
    }
}

TEST(DraftFuzz, HandMadeDamage)
{
    const ByteVec head = [] {
        ByteVec h = canvasBlock("10", "10", "0");
        h += le32(0);
        return h;
    }();
    const ByteVec rect = block(handGbk("<元素 id=1>\r\n<名称=矩形1/>\r\n<类型=4/>\r\n</元素>"));
    const ByteVec pictureText = block(handGbk("<元素 id=2>\r\n<名称=图像2/>\r\n<类型=11/>\r\n</元素>"));

    struct Case {
        const char* what;
        ByteVec bytes;
        int elements;
        bool truncated;
    };
    std::vector<Case> cases;
    {
        ByteVec b = canvasBlock("10", "10", "0");
        b += le32(1000000);
        b += bytesOf("abc");
        cases.push_back({"background length beyond the end", b, 0, true});
    }
    {
        ByteVec b = head;
        b += rect;
        b += le32(0x7FFFFFFF);
        b += bytesOf("<");
        cases.push_back({"element length beyond the end", b, 1, true});
    }
    {
        ByteVec b = head;
        b += le32(-5);
        b += le32(0);
        b += le32(-1);
        b += rect;
        cases.push_back({"lengths below 1 are skipped", b, 1, false});
    }
    {
        ByteVec b = head;
        b += pictureText;
        b += le32(0);
        b += rect;
        cases.push_back({"picture without pictures ends the reading", b, 0, false});
    }
    {
        ByteVec b = head;
        b += pictureText;
        cases.push_back({"picture at the end is dropped", b, 0, false});
    }
    {
        ByteVec b = head;
        b += pictureText;
        b += le32(-8);
        b += rect;
        cases.push_back({"picture with a negative block length", b, 0, false});
    }
    {
        ByteVec b = head;
        b += block(std::string("\xFF\xFE\x80<\xFF=\x81/>"));
        cases.push_back({"text that is no GBK and no keys", b, 1, false});
    }
    {
        ByteVec b = head;
        b += bytesOf("\x01\x00");
        cases.push_back({"two stray bytes", b, 0, true});
    }
    for (const Case& c : cases) {
        const DraftDecodeResult r = decodeDraft(c.bytes);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.document.elementCount(), c.elements) << c.what;
        EXPECT_EQ(r.truncated, c.truncated) << c.what;
        for (int i = 1; i <= r.document.elementCount(); ++i) EXPECT_EQ(r.document.element(i).frames.size(), 1u) << c.what;
    }

    // Inner picture lengths beyond the picture block stop the walk there.
    ByteVec inner = le32(3);
    inner += bytesOf("abc");
    inner += le32(100);
    inner += bytesOf("xy");
    ByteVec b = head;
    b += pictureText;
    b += block(inner);
    b += rect;
    const DraftDecodeResult r = decodeDraft(b);
    ASSERT_EQ(r.document.elementCount(), 2);
    const Element& picture = r.document.element(1);
    ASSERT_EQ(picture.images.size(), 1u);
    EXPECT_EQ(picture.images.front().bytes.vector(), bytesOf("abc"));
    EXPECT_EQ(picture.imageStorage, ImageStorage::Memory);

    // A picture block whose first inner length is 0 keeps one empty slot, so
    // the picture is reported as undecodable rather than indexing nothing.
    ByteVec z = head;
    z += pictureText;
    z += block(le32(0));
    const DraftDecodeResult rz = decodeDraft(z);
    ASSERT_EQ(rz.document.elementCount(), 1);
    EXPECT_EQ(rz.document.element(1).images.size(), 1u);
    EXPECT_TRUE(rz.document.element(1).images.front().bytes.empty());
}

TEST(DraftFuzz, AbsurdCanvasSizesAreClamped)
{
    struct Case {
        std::string w, h;
        Canvas expected;
    };
    const std::vector<Case> cases = {
        {"0", "0", {1, 1}},         {"-5", "-7", {1, 1}},   {"100000", "100000", {5792, 5792}},
        {"abc", "12px", {1, 12}},   {"99999999999", "3", {16384, 3}}, {"64", "48", {64, 48}},
        {"7680", "4320", {7680, 4320}},
    };
    for (const Case& c : cases) {
        ByteVec b = canvasBlock(c.w, c.h, "0");
        b += le32(0);
        const DraftDecodeResult r = decodeDraft(b);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.document.canvas, c.expected) << c.w << " x " << c.h;
    }
    // Missing keys and lines after another section count as 0.
    ByteVec b = block(handGbk("[画板]\r\n高=5\r\n[x]\r\n宽=9"));
    const DraftDecodeResult r = decodeDraft(b);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.document.canvas, (Canvas{1, 5}));
    EXPECT_EQ(r.document.backgroundColour, 0);

    // The editor makes its images at the clamped size.
    EditorFixture f;
    ByteVec wide = canvasBlock("100000", "-3", "0");
    wide += le32(0);
    const std::string path = f.dir.file("wide.hccg");
    writeBytes(path, wide);
    ASSERT_TRUE(openDraftFile(f.editor, path));
    EXPECT_EQ(f.editor.canvasImage().size(), cv::Size(kMaxCanvasSide, 1));
}
