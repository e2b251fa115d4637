// What is saved is what reopens: every element kind with what it holds
// beyond the classic keys, frames and their attributes, the frame rate and
// the work's format choices, a canvas resized after its background, and the
// background's own bytes. And the two ways of compatibility: a reader that
// knows only the classic keys reads a draft with the further ones as it
// reads one without, and a draft without them opens as it always did.
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "document/draft.h"
#include "editing/editing_commands.h"
#include "editor/document_defaults.h"
#include "editor/editor.h"
#include "import/picture_commands.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "imaging/picture_cache.h"
#include "platform/gbk.h"
#include "properties/format_commands.h"
#include "properties/format_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tphcq;
using namespace tphcq::test;

namespace {

using ByteVec = std::vector<std::uint8_t>;

// PNG is lossless, so pixels that go through these bytes can later be compared exactly, with no
// tolerance.
ByteVec pngOf(const cv::Mat& img) { return encodeImage(img, "png"); }

// Gives a one-frame element from which the cases change only what they need. The region is worked
// out from position and size: {3, 4} with {40, 25} gives corners {3, 4} and {43, 29}. The name is
// the kind word plus "1", so two elements of one kind in the same case would share a name.
Element shape(ElementKind kind, std::uint8_t subkind, Point at, Size size)
{
    Element e = newElement();
    e.name = std::string(kindWord(kind)) + "1";
    e.kind = kind;
    e.subkind = subkind;
    e.frameCount = 1;
    e.firstFrame = e.lastFrame = e.currentFrame = 1;
    FrameState& s = e.frames.front();
    s.position = at;
    s.size = size;
    s.sourceSize = size;
    s.region = {at, {at.x + size.w, at.y + size.h}};
    s.thickness = 3;
    s.foreColour = 0x2040C0;
    s.backColour = 0x10A010;
    return e;
}

// Three states of an element from frame 1, moving right.
void spanThreeFrames(Element& e)
{
    // The new states are copies of the first one as it stands at this moment, so whatever all
    // three must share has to be set before the call and whatever differs between them after it.
    // Only the position moves, the region stays: x = 4 becomes 4, 11 and 18.
    e.frameCount = 3;
    e.lastFrame = 3;
    e.frames.resize(3, e.frames.front());
    for (int k = 1; k < 3; ++k) e.frames[static_cast<std::size_t>(k)].position.x += 7 * k;
}

// A three-picture sequence over three frames, each picture with its own
// delay, the way "新建动画元素" makes one.
Element sequence(const std::vector<ByteVec>& pictures)
{
    // The element and its pictures have the same 12 by 9 size, so nothing is scaled when it is
    // drawn.
    Element e = shape(ElementKind::Picture, 1, {4, 5}, {12, 9});
    e.imageStorage = ImageStorage::Memory;
    e.images.clear();
    for (const ByteVec& p : pictures) e.images.push_back(ImageSlot{Bytes(p), {}});
    e.isSequence = 1;
    e.pictureDelayMs = 250;
    e.sequenceDurationMs = 900;
    // Set before the states are multiplied, so that all three carry it.
    e.frames.front().contrast = 1.0;
    spanThreeFrames(e);
    // Has to follow spanThreeFrames, which would otherwise copy the first delay over the rest. The
    // delays come to 200, 300 and 400, which add up to the 900 of the whole sequence, and each
    // differs from the 250 kept on the element, so a mix-up between the two keys shows.
    for (int k = 0; k < 3; ++k) e.frames[static_cast<std::size_t>(k)].delayMs = 200 + 100 * k;
    return e;
}

std::vector<ByteVec> threePictures()
{
    // The third picture has alpha 160, so the sequence also covers a partly transparent picture.
    return {pngOf(solidPicture(12, 9, {255, 0, 0, 255})), pngOf(solidPicture(12, 9, {0, 255, 0, 255})),
            pngOf(solidPicture(12, 9, {0, 0, 255, 160}))};
}

// Adds the element, with the frames it reaches.
void add(Editor& editor, const Element& e)
{
    // Frames and element go in as one change. Frames are appended first and only until the
    // element's last one exists: with one frame and an element ending at 3, two are added, while a
    // document that is long enough keeps its length.
    editor.change("测试", [&](Document& d) {
        while (d.frameCount() < e.lastFrame) d.appendFrame();
        d.appendElement(e);
    });
}

// A way to fill a fresh editor, and the label that failures are reported under. The label is also
// used as a key: the classic reader test skips a case by its text, so a renamed case has to be
// renamed there too.
struct Case {
    std::string what;
    std::function<void(EditorFixture&)> make;
};

std::vector<Case> cases()
{
    return {
        {"every drawn kind",
         [](EditorFixture& f) {
             Element line = shape(ElementKind::Line, 1, {1, 2}, {30, 20});
             line.frames.front().points = {{0, 0}, {30, 20}};
             add(f.editor, line);
             Element arrow = shape(ElementKind::Arrow, 1, {40, 2}, {20, 20});
             arrow.frames.front().points = {{0, 20}, {20, 0}};
             add(f.editor, arrow);
             Element free = shape(ElementKind::FreeLine, 1, {5, 30}, {40, 30});
             free.frames.front().points = {{0, 0}, {10, 25}, {40, 30}};
             // The base points are not simply the points at half size: {5, 12} doubled is {10,
             // 24}, not {10, 25}. Rebuilding one list from the other by scaling would therefore
             // not pass, and both have to be stored. The drag runs from the position to the
             // position plus the size, {5 + 40, 30 + 30}.
             free.frames.front().basePoints = {{0, 0}, {5, 12}, {20, 15}};
             free.frames.front().sourceSize = {20, 15};
             free.frames.front().dragStart = {5, 30};
             free.frames.front().dragEnd = {45, 60};
             add(f.editor, free);
             Element polygon = shape(ElementKind::Polygon, 1, {60, 40}, {30, 30});
             polygon.frames.front().points = {{0, 0}, {30, 5}, {12, 30}};
             add(f.editor, polygon);
             Element text = shape(ElementKind::Text, 2, {10, 70}, {90, 40});
             // The line break is part of the value, so it has to come back as the same two
             // characters.
             text.frames.front().text = "第一行\r\n第二行";
             text.frames.front().fontName = "文泉驿正黑";
             text.frames.front().bold = true;
             text.frames.front().thickness = 14;
             // Called last, so that text, font and thickness reach all three states.
             spanThreeFrames(text);
             add(f.editor, text);
         }},
        {"filled rectangle and ellipse",
         [](EditorFixture& f) {
             Element rect = shape(ElementKind::Rectangle, 2, {3, 4}, {40, 25});
             rect.filled = 1;
             rect.boundsPos = {3, 4};
             rect.boundsSize = {40, 25};
             add(f.editor, rect);
             Element ellipse = shape(ElementKind::Ellipse, 2, {50, 10}, {30, 44});
             ellipse.filled = 1;
             // Only the size of the bounds is set here; their position stays at what newElement
             // gives, unlike for the rectangle above.
             ellipse.boundsSize = {30, 44};
             ellipse.frames.front().radius = 15;
             add(f.editor, ellipse);
         }},
        {"rotated picture",
         [](EditorFixture& f) {
             cv::Mat picture = solidPicture(24, 12, {30, 140, 220, 255});
             // The rectangle is a view into the same pixels, so this recolours the left half of
             // the picture itself. With two different halves, a picture turned the wrong way or
             // mirrored gives other pixels.
             picture(cv::Rect(0, 0, 12, 12)).setTo(cv::Scalar(200, 20, 20, 255));
             Element e = shape(ElementKind::Picture, 1, {20, 20}, {24, 12});
             e.imageStorage = ImageStorage::Memory;
             e.images = {ImageSlot{Bytes(pngOf(picture)), {}}};
             e.angle = 30.5;
             e.scaledFlag = 1;
             e.frames.front().contrast = 1.0;
             add(f.editor, e);
         }},
        {"sequence in memory", [](EditorFixture& f) { add(f.editor, sequence(threePictures())); }},
        {"sequence on disk",
         [](EditorFixture& f) {
             Element e = sequence(threePictures());
             e.imageStorage = ImageStorage::Disk;
             for (std::size_t k = 0; k < e.images.size(); ++k) {
                 const std::string path = f.dir.file("seq" + std::to_string(k) + ".png");
                 // The bytes are written out before the slot is replaced by one that holds nothing
                 // but the path. From then on the file is the only copy, and asReopened reads it
                 // again for the comparison, so the fixture's directory has to outlive that.
                 writeBytes(path, e.images[k].bytes.vector());
                 e.images[k] = ImageSlot{{}, path};
             }
             add(f.editor, e);
         }},
        {"frames with their attributes",
         [](EditorFixture& f) {
             f.editor.change("测试", [](Document& d) {
                 // Six frames, while the element added below ends at frame 3. The length therefore
                 // can't be recovered from the elements; frames 4 to 6 come back only if the draft
                 // itself records them. The index counts from 0, so frames[4] is frame 5, the one
                 // with both attributes set.
                 d.frames.assign(6, FrameAttributes{});
                 d.frames[1].transparent = true;
                 d.frames[2].redrawMethod = 2;
                 d.frames[4] = {true, 3};
             });
             Element rect = shape(ElementKind::Rectangle, 2, {3, 4}, {40, 25});
             spanThreeFrames(rect);
             add(f.editor, rect);
         }},
        {"frame rate 10, loop and to the last frame",
         [](EditorFixture& f) {
             f.editor.change("测试", [](Document& d) { d.frames.assign(4, FrameAttributes{}); });
             setFrameRate(f.editor, "10");
             setLoopPlayback(f.editor, true);
             setShowToLastFrame(f.editor, true);
             add(f.editor, shape(ElementKind::Rectangle, 2, {3, 4}, {40, 25}));
         }},
        {"a rate no box would show", [](EditorFixture& f) { setFrameRate(f.editor, "23.97"); }},
        {"canvas resized after its background",
         [](EditorFixture& f) {
             // An ASSERT in here leaves only this lambda, not the test that called it; the test
             // goes on with whatever the editor holds by then.
             ASSERT_TRUE(setBackgroundFromBytes(f.editor, Bytes(pngOf(solidPicture(40, 30, {9, 99, 199, 255})))));
             resizeCanvas(f.editor, 100, 80);
             // The extra parentheses keep the macro from taking the comma inside the braces as a
             // separator between its arguments.
             ASSERT_EQ(f.editor.document().canvas, (Canvas{100, 80}));
         }},
        {"background with transparency",
         [](EditorFixture& f) {
             cv::Mat bg = solidPicture(50, 40, {200, 100, 50, 255});
             // Three zones: columns 0 to 19 fully transparent, 20 to 24 at alpha 128, the rest
             // opaque. Losing alpha or reducing it to on and off changes pixels in at least one of
             // them.
             bg(cv::Rect(0, 0, 20, 40)).setTo(cv::Scalar(0, 0, 0, 0));
             bg(cv::Rect(20, 0, 5, 40)).setTo(cv::Scalar(10, 20, 30, 128));
             f.editor.change("测试", [&](Document& d) {
                 // Set directly on the document instead of through setBackgroundFromBytes, so
                 // there are no file bytes to keep and the picture has to be encoded on saving.
                 d.background.present = 1;
                 d.background.picture = bg;
                 d.canvas = {50, 40};
             });
         }},
        {"opaque background opened from a file",
         [](EditorFixture& f) {
             cv::Mat bg = solidPicture(50, 40, {200, 100, 50, 255});
             // The upper bound of randu is exclusive, so the colours run over 0 to 255 and alpha
             // is 255 throughout. Noise hardly survives a lossy encoding, so the exact comparison
             // passes only if the file's own bytes were kept.
             cv::randu(bg, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
             ASSERT_TRUE(setBackgroundFromBytes(f.editor, Bytes(pngOf(bg))));
         }},
    };
}

// The document as a draft gives it back: pictures in memory, and the source
// picture (which no draft holds) gone.
Element asReopened(Element e)
{
    // The files are read now, not when the element was made, so they still have to exist at this
    // point.
    if (e.imageStorage == ImageStorage::Disk)
        for (ImageSlot& slot : e.images) slot = ImageSlot{Bytes(fileBytes(slot.path)), {}};
    // Must come after the disk check above; done first, it would hide that the slots hold paths
    // and leave them without bytes.
    if (e.kind == ElementKind::Picture) e.imageStorage = ImageStorage::Memory;
    e.sourcePicture = {};
    e.sourcePath.clear();
    return e;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws on pictures that differ in either.
    // Two empty pictures count as equal. The norm is the largest difference in any channel, so one
    // value off by one is enough to fail.
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

void expectSameDocument(const Document& saved, const Document& back, const std::string& what)
{
    EXPECT_EQ(back.canvas, saved.canvas) << what;
    EXPECT_EQ(back.backgroundColour, saved.backgroundColour) << what;
    EXPECT_EQ(back.frames, saved.frames) << what;
    EXPECT_EQ(back.frameDurationMs, saved.frameDurationMs) << what;
    EXPECT_EQ(back.background.present, saved.background.present) << what;
    EXPECT_TRUE(samePixels(back.background.picture, saved.background.picture)) << what;
    // Ends this helper early when the counts differ, since the loop below would otherwise ask for
    // elements the reopened document doesn't have. Elements are numbered from 1.
    ASSERT_EQ(back.elementCount(), saved.elementCount()) << what;
    for (int i = 1; i <= saved.elementCount(); ++i)
        EXPECT_EQ(back.element(i), asReopened(saved.element(i))) << what << ", element " << i;
}

void expectSameFrames(const Document& saved, const Document& back, const std::string& what)
{
    PictureCache cache;
    // Equal fields don't prove equal pictures, so each frame is also drawn from both documents
    // with the same options and compared pixel by pixel. The range comes from the saved document;
    // expectSameDocument is what reports a different length.
    for (int frame = 1; frame <= saved.frameCount(); ++frame) {
        RenderOptions options;
        options.outputMode = true;
        options.frame = frame;
        cv::Mat before;
        cv::Mat after;
        renderFrameInto(before, saved, options, cv::Mat(), cache);
        renderFrameInto(after, back, options, cv::Mat(), cache);
        EXPECT_TRUE(samePixels(before, after)) << what << ", frame " << frame;
    }
}

// Holds values rather than references, because the editor they come from is gone once reopen
// returns.
struct Reopened {
    Document doc;
    DraftWork work;
    ByteVec savedAgain;
};

// Opens the draft in an editor of its own and saves it again from there.
Reopened reopen(const ByteVec& draft, const std::string& what)
{
    EditorFixture g;
    const std::string path = g.dir.file("in.hccg");
    writeBytes(path, draft);
    // EXPECT rather than ASSERT, as in the rest of this function: a failing ASSERT does a plain
    // return, which doesn't compile in a function that returns a value.
    EXPECT_TRUE(openDraftFile(g.editor, path)) << what;
    // Opening must also be silent: a draft that loads but puts a message before the user counts as
    // a failure, and the first message is printed.
    EXPECT_TRUE(g.ui.messages.empty()) << what << ": " << (g.ui.messages.empty() ? "" : g.ui.texts().front());
    const std::string again = g.dir.file("again.hccg");
    EXPECT_TRUE(saveDraftFile(g.editor, again)) << what;
    return {g.editor.document(), draftWork(g.editor.format()), fileBytes(again)};
}

}  // namespace

TEST(DraftRoundTrip, WhatIsSavedIsWhatReopens)
{
    for (const Case& c : cases()) {
        // Each case gets its own editor, so nothing carries over from the one before. It must stay
        // alive until the comparisons are done, because the pictures of the disk case lie in its
        // directory.
        EditorFixture f;
        c.make(f);
        const std::string path = f.dir.file("first.hccg");
        ASSERT_TRUE(saveDraftFile(f.editor, path)) << c.what;
        const ByteVec first = fileBytes(path);

        const Reopened once = reopen(first, c.what);
        expectSameDocument(f.editor.document(), once.doc, c.what);
        expectSameFrames(f.editor.document(), once.doc, c.what);
        EXPECT_EQ(once.work, draftWork(f.editor.format())) << c.what;

        // A third generation, made from the second. Comparing bytes as well as documents means
        // that saving has to be repeatable: a value that depended on the time or on the order of a
        // hash table would fail here even if the document came back equal.
        const Reopened twice = reopen(once.savedAgain, c.what);
        EXPECT_EQ(once.savedAgain, first) << c.what;
        EXPECT_EQ(twice.savedAgain, once.savedAgain) << c.what;
    }
}

TEST(DraftRoundTrip, BackgroundKeepsItsFileOrAlphaAndAnOpaqueOneIsJpeg)
{
    // Opened from a file: those bytes, whatever their format.
    const cv::Mat opaque = solidPicture(30, 20, {40, 80, 120, 255});
    const ByteVec bmp = encodeImage(opaque, "bmp");
    EditorFixture f;
    ASSERT_TRUE(setBackgroundFromBytes(f.editor, Bytes(bmp)));
    const DraftDecodeResult kept = decodeDraft(draftBytes(f.editor.document()).bytes);
    EXPECT_EQ(kept.backgroundFile.vector(), bmp);

    // Made in the editor, with no file: JPEG when opaque, PNG with any
    // transparent pixel.
    cv::Mat seeThrough = opaque.clone();
    // Row 3, column 4 of a cloned picture, so the opaque one stays as it was. One pixel of 600, a
    // single step below 255, is the smallest departure from opaque there can be, and it must
    // already switch the format to PNG.
    seeThrough.at<cv::Vec4b>(3, 4)[3] = 254;
    for (const auto& [picture, format] : {std::pair{opaque, PictureFormat::Jpeg}, std::pair{seeThrough, PictureFormat::Png}}) {
        Document doc;
        doc.background.present = 1;
        doc.background.picture = picture;
        const DraftDecodeResult r = decodeDraft(draftBytes(doc).bytes);
        const auto header = probePicture(r.backgroundFile.data(), r.backgroundFile.size());
        // Checked before the header is used: bytes that aren't recognised as a picture end the
        // test here.
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, format);
    }

    // A changed background leaves the old file behind.
    ASSERT_TRUE(setBackgroundFromBytes(f.editor, Bytes(pngOf(solidPicture(8, 8, {1, 2, 3, 255})))));
    EXPECT_NE(decodeDraft(draftBytes(f.editor.document()).bytes).backgroundFile.vector(), bmp);
}

namespace {

// A reader that follows the classic format to the letter and knows nothing
// else: blocks, the canvas block as INI lines, every key by name. What it
// reads, as text (GBK as stored), picture bytes included.
std::vector<std::string> classicRead(const ByteVec& draft)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Reads one block: four length bytes, lowest first, then that many bytes, so 05 00 00 00 is
    // followed by five. A length that is negative or runs past the end gives false. The position
    // has then already moved past the length, so callers have to stop and not try again.
    auto next = [&](std::string& bytes) {
        if (pos + 4 > draft.size()) return false;
        // The top byte is made unsigned before the shift because 128 or more would not fit in an
        // int once moved up by 24 bits. Such a length turns negative in the conversion and is
        // refused below.
        const std::int32_t n = static_cast<std::int32_t>(draft[pos] | draft[pos + 1] << 8 | draft[pos + 2] << 16 |
                                                         static_cast<std::uint32_t>(draft[pos + 3]) << 24);
        pos += 4;
        if (n < 0 || pos + static_cast<std::size_t>(n) > draft.size()) return false;
        bytes.assign(draft.begin() + static_cast<std::ptrdiff_t>(pos), draft.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += static_cast<std::size_t>(n);
        return true;
    };
    auto keyOf = [](const std::string& text, const std::string& key) {
        // The opening bracket belongs to the search: without it, looking for 大小 would also hit the
        // end of 原大小. The key is turned into GBK since the text is searched as stored.
        const std::string open = "<" + utf8ToGbk(key) + "=";
        const std::size_t at = text.find(open);
        // A missing key and an unclosed one get words of their own, so neither can pass for an
        // empty value when two readings are compared.
        if (at == std::string::npos) return std::string("(absent)");
        const std::size_t end = text.find("/>", at + open.size());
        return end == std::string::npos ? std::string("(open)") : text.substr(at + open.size(), end - at - open.size());
    };
    std::string block;
    if (!next(block)) return out;
    std::map<std::string, std::string> canvas;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines without an equals sign, such as the section heading, are dropped. Further keys do
        // land in the map, but only the three names asked for below are passed on, which is how
        // this reader ignores them.
        if (const std::size_t eq = line.find('='); eq != std::string::npos) canvas[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    // A key that isn't there gives an empty value here, since the map creates it on access.
    for (const char* key : {"宽", "高", "背景色"}) out.push_back(std::string(key) + "=" + canvas[utf8ToGbk(key)]);
    if (!next(block)) return out;
    out.push_back("background " + block);
    std::string element;
    while (next(element)) {
        for (const char* key : {"名称", "类型", "子类", "帧数", "始现帧", "末现帧", "当前帧"}) out.push_back(key + ("=" + keyOf(element, key)));
        const std::string open = utf8ToGbk("<帧信息>");
        const std::size_t from = element.find(open);
        const std::size_t to = element.find(utf8ToGbk("</帧信息>"));
        // Without both tags the section is empty and the element simply yields no states.
        std::string section = from == std::string::npos || to == std::string::npos
                                  ? std::string()
                                  : element.substr(from + open.size(), to - from - open.size());
        std::size_t p = 0;
        while (p < section.size()) {
            std::size_t at = section.find("^#@%$", p);
            // A last piece with no separator after it is still read. A section "A^#@%$B^#@%$"
            // gives A and B and nothing more, because the position then stands exactly at the end;
            // the 5 added below is the length of the separator.
            if (at == std::string::npos) at = section.size();
            const std::string piece = section.substr(p, at - p);
            for (const char* key : {"位置", "大小", "原大小", "区域", "比例", "图像参数", "点集", "粗细", "字体", "内容",
                                    "背景色", "前景色", "半径"})
                out.push_back(std::string("state ") + key + "=" + keyOf(piece, key));
            p = at + 5;
        }
        // Type 11 is followed by a block of its own with the pictures. It has to be taken here, or
        // the loop would read it as the next element and every later block would be out of step.
        if (keyOf(element, "类型") == "11") {
            std::string pictures;
            if (!next(pictures)) break;
            out.push_back("pictures " + pictures);
        }
    }
    return out;
}

}  // namespace

TEST(DraftRoundTrip, ClassicReaderReadsTheFurtherKeysAwayAndOldDraftsOpenAsBefore)
{
    for (const Case& c : cases()) {
        if (c.what == "sequence on disk") continue;  // the same draft as in memory
        EditorFixture f;
        c.make(f);
        const Document& doc = f.editor.document();
        // The same work without anything the classic keys leave out.
        Document classic = doc;
        classic.frameDurationMs = kDefaultFrameDurationMs;
        // Starts from the frame count that draftFrameCount gives for these arguments; the loop
        // below lengthens it to the last frame any element reaches and, through the max, never
        // shortens it.
        classic.frames.assign(static_cast<std::size_t>(draftFrameCount(1, 0, 0)), FrameAttributes{});
        for (int i = 1; i <= classic.elementCount(); ++i) {
            Element& e = classic.editElement(i);
            // The values to reset to are taken from a new element and a new state instead of being
            // written out, so they follow if those defaults change.
            const Element fresh = newElement();
            const FrameState freshState = newFrameState();
            e.filled = fresh.filled;
            e.angle = fresh.angle;
            e.isSequence = fresh.isSequence;
            e.pictureDelayMs = fresh.pictureDelayMs;
            e.sequenceDurationMs = fresh.sequenceDurationMs;
            e.scaledFlag = fresh.scaledFlag;
            e.boundsPos = fresh.boundsPos;
            e.boundsSize = fresh.boundsSize;
            // These four are kept per state and have to be reset in every one. The source size is
            // left alone because the classic keys include it.
            for (FrameState& s : e.frames) {
                s.delayMs = freshState.delayMs;
                s.basePoints = freshState.basePoints;
                s.dragStart = freshState.dragStart;
                s.dragEnd = freshState.dragEnd;
            }
            classic.frames.resize(std::max<std::size_t>(classic.frames.size(), static_cast<std::size_t>(e.lastFrame)));
        }
        const ByteVec full = draftBytes(doc, draftWork(f.editor.format())).bytes;
        // Saved without the work's choices, unlike the full draft above, so the two differ in
        // those as well as in the document.
        const ByteVec plain = draftBytes(classic).bytes;
        EXPECT_EQ(classicRead(full), classicRead(plain)) << c.what;
        // Guards the comparison above, which two empty readings would pass too. The canvas block
        // gives exactly three entries, so more than three means that the background block was
        // reached.
        ASSERT_GT(classicRead(plain).size(), 3u) << c.what;

        // Read here, the draft without the further keys gives the classic
        // defaults, as before.
        DraftDecodeResult old = decodeDraft(plain);
        ASSERT_TRUE(old.ok) << c.what;
        EXPECT_EQ(old.work, DraftWork{}) << c.what;
        // Zero is how the decoder reports a draft that names no frame count, even where the
        // elements reach frame 3.
        EXPECT_EQ(old.frameCount, 0) << c.what;
        EXPECT_EQ(old.document.frameDurationMs, kDefaultFrameDurationMs) << c.what;
        for (int i = 1; i <= doc.elementCount(); ++i)
            EXPECT_EQ(old.document.element(i), asReopened(classic.element(i))) << c.what << ", element " << i;
    }
}

TEST(DraftRoundTrip, FurtherKeysHoldingGarbageGiveTheClassicValues)
{
    // The last line ends without a line break, so each addition has to bring its own in front.
    const auto canvas = [](const std::string& more) {
        return block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=0" + more));
    };
    const std::string picture = [] {
        std::string s;
        const ByteVec png = encodeImage(solidPicture(4, 4, {1, 2, 3, 255}), "png");
        const ByteVec inner = block(png);
        // Two layers: the picture with its length, and around that the block that holds the
        // pictures. With a PNG of n bytes the outer length is n + 4.
        const ByteVec outer = block(inner);
        return std::string(outer.begin(), outer.end());
    }();
    // One bad draft, as the text put in at three places: the canvas lines, the element's keys and
    // the frame state. An empty string leaves that place as it is.
    struct Garbage {
        std::string what;
        std::string canvasLines;
        std::string elementLines;
        std::string stateLines;
    };
    const std::vector<Garbage> garbage = {
        {"rate is no number", "\r\n帧率=abc", "", ""},
        {"negative rate", "\r\n帧率=-5", "", ""},
        {"zero rate", "\r\n帧率=0", "", ""},
        {"huge rate", "\r\n帧率=1e300", "", ""},
        {"loop neither true nor false", "\r\n循环播放=yes\r\n显示到最后帧=1", "", ""},
        {"negative frame count", "\r\n帧数=-3", "", ""},
        {"huge frame count", "\r\n帧数=99999999", "", ""},
        {"frame lists of nonsense", "\r\n透明=x,0,-1,20000,\r\n重画方式=1,9,2,-1,3,", "", ""},
        {"filled and sequence flags of text", "", "<实心=abc/>\r\n<序列=7/>\r\n", ""},
        {"angle is no number", "", "<角度=nan/>\r\n", ""},
        {"negative delays", "", "<图片延时=-100/>\r\n<序列时长=-5/>\r\n", "<延时=-5/>\r\n"},
        {"half a point and half a drag", "", "", "<原点集=1,/>\r\n<拖动=1,2/>\r\n"},
        {"huge bounds", "", "<边界=99999999,-99999999,99999999,-5/>\r\n", ""},
    };
    for (const Garbage& g : garbage) {
        ByteVec draft = canvas(g.canvasLines);
        // A length of zero is an empty background block. It can't be left out, since the element
        // would then be read as the background.
        draft += le32(0);
        draft += block(handGbk("<元素 id=1>\r\n<名称=图片1/>\r\n<类型=11/>\r\n<子类=1/>\r\n<帧数=1/>\r\n<始现帧=1/>\r\n"
                               "<末现帧=1/>\r\n<当前帧=1/>\r\n" +
                               g.elementLines + "<帧信息>\r\n<位置=1,1/>\r\n<大小=4,4/>\r\n<半径=0/>\r\n" + g.stateLines +
                               "^#@%$</帧信息>\r\n</元素>"));
        // Needed because the element is of type 11, which is followed by its pictures.
        draft += ByteVec(picture.begin(), picture.end());
        const DraftDecodeResult r = decodeDraft(draft);
        ASSERT_TRUE(r.ok) << g.what;
        ASSERT_EQ(r.document.elementCount(), 1) << g.what;
        const Element& e = r.document.element(1);
        EXPECT_EQ(r.document.frameDurationMs, kDefaultFrameDurationMs) << g.what;
        EXPECT_EQ(r.work, DraftWork{}) << g.what;
        EXPECT_EQ(r.frameCount, 0) << g.what;
        EXPECT_EQ(e.filled, 0) << g.what;
        EXPECT_EQ(e.isSequence, 0) << g.what;
        // NaN equals nothing, itself included, so this also fails if "nan" was accepted as an
        // angle.
        EXPECT_EQ(e.angle, 0.0) << g.what;
        // The delays are only required not to be negative, and the bounds only to stay within
        // their limits, so the decoder is free in which value it puts in place of a bad one.
        EXPECT_GE(e.pictureDelayMs, 0) << g.what;
        EXPECT_GE(e.sequenceDurationMs, 0) << g.what;
        EXPECT_GE(e.frames.front().delayMs, 0) << g.what;
        EXPECT_LE(std::abs(e.boundsPos.x), kMaxCoordinate) << g.what;
        EXPECT_LE(e.boundsSize.w, kMaxCoordinate) << g.what;
        EXPECT_GE(e.boundsSize.h, 0) << g.what;

        EditorFixture f;
        const std::string path = f.dir.file("garbage.hccg");
        writeBytes(path, draft);
        ASSERT_TRUE(openDraftFile(f.editor, path)) << g.what;
        // The same draft through the whole opening path: the frame count of 99999999 must not lead
        // to that many frames, and the canvas keeps the width of 40 from its valid lines.
        EXPECT_EQ(f.editor.frameCount(), 1) << g.what;
        EXPECT_EQ(f.editor.canvasImage().cols, 40) << g.what;
    }

    // Frames named in the lists that the document has get their attributes;
    // the rest are passed over.
    ByteVec draft = canvas("\r\n帧数=3\r\n透明=x,0,-1,20000,2,\r\n重画方式=1,9,3,2,-1,1,");
    draft += le32(0);
    const DraftDecodeResult r = decodeDraft(draft);
    Document doc = documentFromDraft(DraftDecodeResult(r), 1, Canvas{1, 1});
    ASSERT_EQ(doc.frameCount(), 3);
    // In the first list only 2 names one of the three frames. The second is read in pairs of frame
    // and method: 1,9 leaves frame 1 at 0 because 9 is not taken, 3,2 gives frame 3 method 2, and
    // -1,1 names no frame.
    EXPECT_EQ(doc.frames, (std::vector<FrameAttributes>{{false, 0}, {true, 0}, {false, 2}}));
}

TEST(DraftRoundTrip, SequenceLongerThanItsPicturesRenders)
{
    // Five states and a timing that runs past the one picture there is.
    ByteVec draft = block(handGbk("[画板]\r\n宽=20\r\n高=20\r\n背景色=0\r\n帧数=5"));
    draft += le32(0);
    std::string states;
    // Each state asks for 500 ms, 2500 in all, against 10 ms for a picture and 100000 for the
    // sequence.
    for (int k = 0; k < 5; ++k) states += "<位置=1,1/>\r\n<大小=4,4/>\r\n<图像参数=0,0,1/>\r\n<半径=0/>\r\n<延时=500/>\r\n^#@%$";
    draft += block(handGbk("<元素 id=1>\r\n<类型=11/>\r\n<帧数=5/>\r\n<始现帧=1/>\r\n<末现帧=5/>\r\n<当前帧=1/>\r\n"
                           "<序列=1/>\r\n<图片延时=10/>\r\n<序列时长=100000/>\r\n<帧信息>\r\n" +
                           states + "</帧信息>\r\n</元素>"));
    draft += block(block(encodeImage(solidPicture(4, 4, {0, 0, 255, 255}), "png")));
    EditorFixture f;
    const std::string path = f.dir.file("long.hccg");
    writeBytes(path, draft);
    ASSERT_TRUE(openDraftFile(f.editor, path));
    ASSERT_EQ(f.editor.frameCount(), 5);
    // Makes sure the flag was read; without it the frames below would be drawn as an ordinary
    // picture and prove nothing about sequences.
    ASSERT_EQ(f.editor.document().element(1).isSequence, 1);
    PictureCache cache;
    for (int frame = 1; frame <= 5; ++frame) {
        RenderOptions options;
        options.outputMode = true;
        options.frame = frame;
        cv::Mat out;
        const RenderResult rendered = renderFrameInto(out, f.editor.document(), options, cv::Mat(), cache);
        EXPECT_TRUE(rendered.failedElements.empty()) << frame;
        // The picture lies at {1, 1} and is 4 by 4, so it covers pixels 1 to 4 both ways and {2,
        // 2} is inside it. All five frames have to show its colour there.
        EXPECT_EQ(out.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 255, 255)) << frame;
    }
}
