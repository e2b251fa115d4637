// Writing drafts: the document as blocks of GBK text and picture bytes.
#include "document/draft.h"

#include "document/draft_text.h"
#include "document/text_values.h"
#include "platform/files.h"
#include "platform/gbk.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace tphcq {

// The part before the bar is what the file dialog shows, the part after it the pattern that files
// must match.
const char* const kDraftFilter = "草稿文件(*.hccg)|*.hccg";

namespace {

using namespace draft_text;

// Writes the number low byte first, by shifts, so the bytes come out the same on any machine: 300
// becomes 2C 01 00 00.
void putLength(std::vector<std::uint8_t>& out, std::uint32_t n)
{
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((n >> 16) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((n >> 24) & 0xFF));
}

constexpr std::size_t kMaxBlock = static_cast<std::size_t>(INT32_MAX);

// Appends the length and then the bytes. The size is checked before anything is written, so out is
// unchanged when this returns false.
bool putBlock(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size)
{
    // The reader takes lengths as signed 32-bit numbers.
    if (size > kMaxBlock) return false;
    putLength(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), data, data + size);
    return true;
}

// The text is converted first because the length in front counts GBK bytes, not UTF-8 ones: "宽"
// takes three bytes in UTF-8 but two in GBK.
bool putTextBlock(std::vector<std::uint8_t>& out, const std::string& utf8)
{
    const std::string gbk = utf8ToGbk(utf8);
    return putBlock(out, reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size());
}

// Gives one line such as <半径=5/> with its line break. The value goes in as it stands, without any
// escaping.
void keyLine(std::string& s, std::string_view key, const std::string& value)
{
    s += '<';
    s += key;
    s += '=';
    s += value;
    s += "/>";
    s += kCrLf;
}

std::string pair(int a, int b) { return intText(a) + "," + intText(b); }

// "x,y," for every point; empty for none.
std::string pointsText(const std::vector<Point>& points)
{
    std::string s;
    for (const Point& p : points) s += pair(p.x, p.y) + ",";
    return s;
}

// Elements are numbered from 1. The result is 0 for a document without elements, and never below
// 0.
int largestLastFrame(const Document& doc)
{
    int largest = 0;
    for (int i = 1; i <= doc.elementCount(); ++i) largest = std::max(largest, doc.element(i).lastFrame);
    return largest;
}

// The shortest rate text the frame-rate rule turns back into this very
// duration ("10", "12.5"); a duration no rate gives back exactly keeps every
// digit of its rate.
std::string rateText(double durationMs)
{
    const double rate = 1000.0 / durationMs;
    // Tries ever more decimals until the text, parsed and put through the rate rule, gives exactly
    // the same double. For 80 ms the rate is 12.5: the try with no decimals rounds it, the next
    // one writes "12.5".
    for (int decimals = 0; decimals <= 9; ++decimals) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::fixed, decimals);
        // A rate too long for the buffer only gets longer with more decimals, so the search ends
        // here and decimalText writes the rate instead.
        if (r.ec != std::errc()) break;
        const std::string text(buf, r.ptr);
        if (frameDurationForRate(parseDecimal(text)) == durationMs) return text;
    }
    return decimalText(rate);
}

// The canvas block's own keys, then (each on a line of its own, and only
// when a reader without it would give back another value) the keys a
// document holds beyond them.
std::string canvasText(const Document& doc, const DraftWork& work, int defaultFrames)
{
    std::string s = "[画板]";
    s += kCrLf;
    s += "宽=" + intText(doc.canvas.width);
    s += kCrLf;
    s += "高=" + intText(doc.canvas.height);
    s += kCrLf;
    s += "背景色=" + intText(doc.backgroundColour);
    // The line break goes in front of each line, so the block ends right after its last value,
    // whichever of the optional keys are present.
    auto line = [&](std::string_view key, const std::string& value) {
        s += kCrLf;
        s += key;
        s += '=';
        s += value;
    };
    if (doc.frameDurationMs != kDefaultFrameDurationMs) line(kRateKey, rateText(doc.frameDurationMs));
    if (work.loopPlayback) line(kLoopKey, boolWord(true));
    if (work.showToLastFrame) line(kToLastFrameKey, boolWord(true));
    // The count is left out when draftFrameCount arrives at the same number from the default count
    // and the largest last frame.
    if (doc.frameCount() != draftFrameCount(defaultFrames, largestLastFrame(doc)))
        line(kFrameCountKey, intText(doc.frameCount()));
    // Both lists name only the frames that differ from the plain case. Transparent frames 2 and 5
    // give "2,5,", and frame 3 with redraw method 1 gives "3,1,". An empty list leaves its key out
    // altogether.
    std::string transparent;
    std::string redraw;
    for (int f = 1; f <= doc.frameCount(); ++f) {
        const FrameAttributes& a = at1(doc.frames, f);
        if (a.transparent) transparent += intText(f) + ",";
        if (a.redrawMethod != 0) redraw += pair(f, a.redrawMethod) + ",";
    }
    if (!transparent.empty()) line(kTransparentKey, transparent);
    if (!redraw.empty()) line(kRedrawKey, redraw);
    return s;
}

// Builds the lines of one frame state. The element's kind decides which lines appear: a picture
// has image parameters where other kinds have their points, and only a text has font and content
// lines.
std::string stateText(const Element& e, const FrameState& st)
{
    const bool picture = e.kind == ElementKind::Picture;
    const bool text = e.kind == ElementKind::Text;
    std::string s;
    keyLine(s, "位置", pair(st.position.x, st.position.y));
    keyLine(s, "大小", pair(st.size.w, st.size.h));
    keyLine(s, "原大小", pair(st.sourceSize.w, st.sourceSize.h));
    keyLine(s, "区域", pair(st.region.pointA.x, st.region.pointA.y) + "," +
                           pair(st.region.pointB.x, st.region.pointB.y));
    keyLine(s, "比例", decimalText(st.aspect));
    if (picture) {
        keyLine(s, "图像参数",
                intText(st.transparency) + "," + intText(st.brightness) + "," + decimalText(st.contrast));
    } else {
        keyLine(s, "点集", pointsText(st.points));
    }
    keyLine(s, "粗细", intText(st.thickness));
    if (text) {
        keyLine(s, "字体", std::string(boolWord(st.bold)) + "," + boolWord(st.italic) + "," +
                               boolWord(st.underline) + "," + st.fontName);
        keyLine(s, "内容", st.text);
    }
    keyLine(s, "背景色", intText(st.backColour));
    keyLine(s, "前景色", intText(st.foreColour));
    keyLine(s, "半径", intText(st.radius));
    // The keys below are written only where the state differs from a new one, so a missing key
    // stands for the value newFrameState gives. The static is built once and shared by all calls.
    static const FrameState fresh = newFrameState();
    if (st.delayMs != fresh.delayMs) keyLine(s, kDelayKey, intText(st.delayMs));
    if (st.basePoints != fresh.basePoints) keyLine(s, kBasePointsKey, pointsText(st.basePoints));
    if (!(st.dragStart == fresh.dragStart) || !(st.dragEnd == fresh.dragEnd))
        keyLine(s, kDragKey, pair(st.dragStart.x, st.dragStart.y) + "," + pair(st.dragEnd.x, st.dragEnd.y));
    return s;
}

// Builds the whole text block of one element: its own key lines first, then its frame states
// between the 帧信息 tags. The index is the element's position counted from 1 and becomes its id.
std::string elementText(const Element& e, int index)
{
    std::string s = "<元素 id=" + intText(index) + ">";
    s += kCrLf;
    keyLine(s, "名称", e.name);
    keyLine(s, "类型", intText(static_cast<std::uint8_t>(e.kind)));
    keyLine(s, "子类", intText(e.subkind));
    keyLine(s, "帧数", intText(e.frameCount));
    keyLine(s, "始现帧", intText(e.firstFrame));
    keyLine(s, "末现帧", intText(e.lastFrame));
    keyLine(s, "当前帧", intText(e.currentFrame));
    // As in stateText, a missing key below stands for the value newElement gives.
    static const Element fresh = newElement();
    if (e.filled != fresh.filled) keyLine(s, kFilledKey, intText(e.filled));
    if (e.angle != fresh.angle) keyLine(s, kAngleKey, decimalText(e.angle));
    if (e.isSequence != fresh.isSequence) keyLine(s, kSequenceKey, intText(e.isSequence));
    if (e.pictureDelayMs != fresh.pictureDelayMs) keyLine(s, kPictureDelayKey, intText(e.pictureDelayMs));
    if (e.sequenceDurationMs != fresh.sequenceDurationMs)
        keyLine(s, kSequenceLengthKey, intText(e.sequenceDurationMs));
    if (e.scaledFlag != fresh.scaledFlag) keyLine(s, kScaledKey, intText(e.scaledFlag));
    if (!(e.boundsPos == fresh.boundsPos) || !(e.boundsSize == fresh.boundsSize))
        keyLine(s, kBoundsKey, pair(e.boundsPos.x, e.boundsPos.y) + "," + pair(e.boundsSize.w, e.boundsSize.h));
    s += "<帧信息>";
    s += kCrLf;
    // The separator follows every state, the last one too, so splitting at it gives one piece more
    // than there are states.
    for (const FrameState& st : e.frames) {
        s += stateText(e, st);
        s += kSeparator;
    }
    s += "</帧信息>";
    s += kCrLf;
    s += "</元素>";
    return s;
}

// The picture block of a picture element, or an error text.
std::string pictureBlock(const Element& e, std::vector<std::uint8_t>& block)
{
    // An empty picture block would make the reader stop at this element and
    // lose every element after it; one empty picture keeps them readable.
    if (e.images.empty()) putLength(block, 0);
    // Each picture gets its own length inside the block, in the order of the slots, so the
    // pictures can be told apart again.
    for (const ImageSlot& slot : e.images) {
        if (e.imageStorage != ImageStorage::Disk) {
            if (!putBlock(block, slot.bytes.data(), slot.bytes.size())) return "picture too large";
            continue;
        }
        // Pictures kept on disk are read while the draft is made, so the draft carries their bytes
        // and not just their paths. A file that cannot be read fails the whole draft.
        const auto bytes = readFileBytes(slot.path);
        if (!bytes) return "cannot read picture file " + slot.path;
        if (!putBlock(block, bytes->data(), bytes->size())) return "picture too large: " + slot.path;
    }
    return {};
}

}  // namespace

// Lays the draft out as the canvas text, the background and then the elements in order, each block
// behind its length. On failure the bytes are cleared and error is set, so a caller must look at
// error before using the bytes.
DraftEncodeResult encodeDraft(const Document& doc, const Bytes& backgroundFile, const DraftWork& work,
                              int defaultFrames)
{
    DraftEncodeResult result;
    std::vector<std::uint8_t>& out = result.bytes;
    putTextBlock(out, canvasText(doc, work, defaultFrames));

    // The document's decoded picture decides whether there is a background, but the bytes written
    // are those of backgroundFile. A background without its file bytes is an error rather than a
    // draft that silently lacks it.
    if (doc.background.present == 1 && !doc.background.picture.empty()) {
        if (backgroundFile.empty() || !putBlock(out, backgroundFile.data(), backgroundFile.size())) {
            result.bytes.clear();
            result.error = "cannot encode the background picture";
            return result;
        }
    } else {
        // The zero length holds the background's place, so the first element's text is always the
        // third block.
        putLength(out, 0);
    }

    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (!putTextBlock(out, elementText(e, i))) {
            result.bytes.clear();
            result.error = "element " + std::to_string(i) + " too large";
            return result;
        }
        // Other kinds have no picture block. Nothing else in the bytes marks this, so only the 类型
        // value in the text tells whether the next block holds pictures or another element.
        if (e.kind != ElementKind::Picture) continue;
        // The pictures are gathered apart first because their total length has to stand in front
        // of them. It includes the inner lengths: pictures of 100 and 50 bytes make a block of 4 +
        // 100 + 4 + 50 = 158 bytes.
        std::vector<std::uint8_t> block;
        std::string error = pictureBlock(e, block);
        if (error.empty() && !putBlock(out, block.data(), block.size())) error = "pictures too large";
        if (!error.empty()) {
            result.bytes.clear();
            result.error = error;
            return result;
        }
    }
    return result;
}

}  // namespace tphcq
