// Reading drafts: every key by name, every length checked, every number
// bounded, never throwing.
#include "document/draft.h"

#include "document/draft_text.h"
#include "document/text_values.h"
#include "platform/gbk.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <optional>
#include <string_view>

namespace tphcq {

namespace {

using namespace draft_text;

// Walks length-prefixed blocks; never reads or allocates past the end.
class BlockReader {
public:
    BlockReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    // A 4-byte little-endian signed length; false when fewer than 4 bytes
    // remain.
    bool readLength(std::int32_t& n)
    {
        if (remaining() < 4) return false;
        const std::uint32_t u = static_cast<std::uint32_t>(data_[pos_]) |
                                (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        n = static_cast<std::int32_t>(u);
        return true;
    }

    // n bytes in place; false (nothing consumed) when they are not all there.
    bool take(std::int32_t n, const std::uint8_t*& at)
    {
        if (n < 0 || static_cast<std::size_t>(n) > remaining()) return false;
        at = data_ + pos_;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::string_view asText(const std::uint8_t* at, std::int32_t n)
{
    return {reinterpret_cast<const char*>(at), static_cast<std::size_t>(n)};
}

// The text between "<key=" and the first "/>" after it.
std::optional<std::string> keyValue(std::string_view text, std::string_view key)
{
    std::string open = "<";
    open += key;
    open += '=';
    const std::size_t at = text.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + open.size();
    const std::size_t end = text.find("/>", start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

int keyInt(std::string_view text, std::string_view key)
{
    const auto v = keyValue(text, key);
    return v ? parseLeadingInt(*v) : 0;
}

struct CanvasValues {
    int width = 0;
    int height = 0;
    int colour = 0;
    // The further keys of the block, by name, as written.
    std::vector<std::pair<std::string, std::string>> more;

    const std::string* value(std::string_view key) const
    {
        for (const auto& [k, v] : more)
            if (k == key) return &v;
        return nullptr;
    }
};

// The canvas block is read like an INI file: the lines after "[画板]" up to
// the next section, each split at its first "=".
CanvasValues parseCanvas(const std::string& text)
{
    CanvasValues c;
    bool inSection = false;
    for (const std::string& raw : splitAt(text, "\n")) {
        const std::string_view line = trim(raw);
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[画板]";
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string value(trim(line.substr(eq + 1)));
        if (key == "宽") c.width = parseLeadingInt(value);
        else if (key == "高") c.height = parseLeadingInt(value);
        else if (key == "背景色") c.colour = parseLeadingInt(value);
        else if (c.more.size() < 16) c.more.emplace_back(std::string(key), value);
    }
    return c;
}

// A comma list of integers ("3,5,7,"); a trailing comma adds nothing.
std::vector<int> intList(const std::string& text)
{
    std::vector<int> values;
    for (const std::string& part : splitAt(text, ","))
        if (!trim(part).empty()) values.push_back(parseLeadingInt(part));
    return values;
}

// A comma list of coordinates taken in pairs, as "点集" holds them.
std::vector<Point> pointList(const std::string& text)
{
    std::vector<Point> points;
    if (text.empty()) return points;
    const auto p = splitAt(text, ",");
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) points.push_back({parseLeadingInt(p[i]), parseLeadingInt(p[i + 1])});
    return points;
}

// The frame attributes at frame f (from 1), grown as far as needed; false
// for a frame no document can have.
FrameAttributes* attributesAt(std::vector<FrameAttributes>& attributes, int f)
{
    if (f < 1 || f > kMaxDraftFrames) return nullptr;
    if (attributes.size() < static_cast<std::size_t>(f)) attributes.resize(static_cast<std::size_t>(f));
    return &at1(attributes, f);
}

// The canvas block's further keys. A value that is no value of its kind
// leaves what a reader without the key gives back.
void readCanvasExtras(const CanvasValues& canvas, DraftDecodeResult& result)
{
    if (const std::string* v = canvas.value(kRateKey)) {
        // Beyond 1000 frames per second the box gives every rate the same
        // duration, so a larger rate is no rate a draft was saved with.
        const double rate = parseDecimal(*v);
        if (rate > 0 && rate <= 1000)
            if (const auto duration = frameDurationForRate(rate)) result.document.frameDurationMs = *duration;
    }
    if (const std::string* v = canvas.value(kLoopKey)) result.work.loopPlayback = *v == boolWord(true);
    if (const std::string* v = canvas.value(kToLastFrameKey)) result.work.showToLastFrame = *v == boolWord(true);
    if (const std::string* v = canvas.value(kFrameCountKey)) {
        const int n = parseLeadingInt(*v);
        if (n >= 1 && n <= kMaxDraftFrames) result.frameCount = n;
    }
    if (const std::string* v = canvas.value(kTransparentKey))
        for (const int f : intList(*v))
            if (FrameAttributes* a = attributesAt(result.frameAttributes, f)) a->transparent = true;
    if (const std::string* v = canvas.value(kRedrawKey)) {
        const std::vector<int> values = intList(*v);
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            const int method = values[i + 1];
            if (method < 0 || method >= kRedrawMethodCount) continue;
            if (FrameAttributes* a = attributesAt(result.frameAttributes, values[i])) a->redrawMethod = method;
        }
    }
}

// Lines about bounded values; a hostile draft may hold millions of them, so
// past the first few only a count is kept.
class BoundedNotes {
public:
    void add(std::string line)
    {
        if (lines_.size() < kMaxBoundedNotes) lines_.push_back(std::move(line));
        else ++more_;
    }
    std::vector<std::string> take()
    {
        if (more_ > 0) lines_.push_back("and " + std::to_string(more_) + " more values bounded");
        return std::move(lines_);
    }

private:
    std::vector<std::string> lines_;
    std::size_t more_ = 0;
};

std::string pointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string sizeText(Size s) { return std::to_string(s.w) + "," + std::to_string(s.h); }

// What boundState changed, one "name old bounded to new" each. Values are
// compared first: text is made only for the rare value out of bounds.
std::vector<std::string> boundedValues(const FrameState& raw, const FrameState& st)
{
    std::vector<std::string> out;
    auto note = [&](const std::string& name, const std::string& from, const std::string& to) {
        out.push_back(name + " " + from + " bounded to " + to);
    };
    if (!(raw.position == st.position)) note("position", pointText(raw.position), pointText(st.position));
    if (!(raw.size == st.size)) note("size", sizeText(raw.size), sizeText(st.size));
    if (!(raw.sourceSize == st.sourceSize))
        note("original size", sizeText(raw.sourceSize), sizeText(st.sourceSize));
    if (!(raw.region.pointA == st.region.pointA) || !(raw.region.pointB == st.region.pointB))
        note("region", pointText(raw.region.pointA) + "," + pointText(raw.region.pointB),
             pointText(st.region.pointA) + "," + pointText(st.region.pointB));
    for (std::size_t i = 0; i < raw.points.size() && i < st.points.size(); ++i)
        if (!(raw.points[i] == st.points[i]))
            note("point " + std::to_string(i + 1), pointText(raw.points[i]), pointText(st.points[i]));
    if (raw.radius != st.radius) note("radius", std::to_string(raw.radius), std::to_string(st.radius));
    if (raw.thickness != st.thickness) note("thickness", std::to_string(raw.thickness), std::to_string(st.thickness));
    return out;
}

FrameState parseState(std::string_view piece, ElementKind kind, std::vector<std::string>& bounded)
{
    FrameState st = newFrameState();
    if (auto v = keyValue(piece, "位置")) {
        const auto p = splitAt(*v, ",");
        if (p.size() >= 2) st.position = {parseLeadingInt(p[0]), parseLeadingInt(p[1])};
    }
    if (auto v = keyValue(piece, "大小")) {
        const auto p = splitAt(*v, ",");
        if (p.size() >= 2) st.size = {parseLeadingInt(p[0]), parseLeadingInt(p[1])};
    }
    if (auto v = keyValue(piece, "原大小")) {
        const auto p = splitAt(*v, ",");
        if (p.size() >= 2) st.sourceSize = {parseLeadingInt(p[0]), parseLeadingInt(p[1])};
    }
    if (auto v = keyValue(piece, "区域")) {
        const auto p = splitAt(*v, ",");
        if (p.size() >= 4)
            st.region = {{parseLeadingInt(p[0]), parseLeadingInt(p[1])},
                         {parseLeadingInt(p[2]), parseLeadingInt(p[3])}};
    }
    if (auto v = keyValue(piece, "比例")) st.aspect = parseDecimal(*v);
    if (kind == ElementKind::Picture) {
        if (auto v = keyValue(piece, "图像参数")) {
            const auto p = splitAt(*v, ",");
            if (p.size() >= 3) {
                st.transparency = parseLeadingInt(p[0]);
                st.brightness = parseLeadingInt(p[1]);
                st.contrast = parseDecimal(p[2]);
            }
        }
    } else {
        st.points.clear();
        if (auto v = keyValue(piece, "点集")) st.points = pointList(*v);
    }
    if (auto v = keyValue(piece, "背景色")) st.backColour = parseLeadingInt(*v);
    if (auto v = keyValue(piece, "前景色")) st.foreColour = parseLeadingInt(*v);
    if (auto v = keyValue(piece, "粗细")) st.thickness = parseLeadingInt(*v);
    // Written for every element; reading it back keeps the ellipse tool's
    // radius instead of silently zeroing it.
    if (auto v = keyValue(piece, "半径")) st.radius = parseLeadingInt(*v);
    if (kind == ElementKind::Text) {
        if (auto v = keyValue(piece, "字体")) {
            const auto p = splitAt(*v, ",");
            if (p.size() >= 4) {
                st.bold = p[0] == "真";
                st.italic = p[1] == "真";
                st.underline = p[2] == "真";
                // A face name holding commas keeps them.
                const std::size_t third = p[0].size() + p[1].size() + p[2].size() + 3;
                st.fontName = v->substr(third);
            }
        }
        if (auto v = keyValue(piece, "内容")) st.text = *v;
    }
    // The further keys follow "半径", after anything the user typed: they
    // are looked for there only, so typed text never passes for one.
    std::string_view extras = piece;
    if (const std::size_t radius = piece.rfind("<半径="); radius != std::string_view::npos)
        extras = piece.substr(radius);
    else
        extras = {};
    if (auto v = keyValue(extras, kDelayKey)) st.delayMs = std::max(0, parseLeadingInt(*v));
    if (auto v = keyValue(extras, kBasePointsKey)) st.basePoints = pointList(*v);
    if (auto v = keyValue(extras, kDragKey)) {
        const std::vector<int> p = intList(*v);
        if (p.size() >= 4) {
            st.dragStart = {p[0], p[1]};
            st.dragEnd = {p[2], p[3]};
        }
    }
    const FrameState raw = st;
    boundState(st);
    bounded = boundedValues(raw, st);
    return st;
}

int boundedCoordinate(int v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

// The element block's further keys, looked for before its frame states. A
// value that is no value of its kind leaves the fresh element's.
void readElementExtras(std::string_view head, Element& e)
{
    auto nonNegative = [&](std::string_view key, int& field) {
        if (auto v = keyValue(head, key)) field = std::max(0, parseLeadingInt(*v));
    };
    if (auto v = keyValue(head, kFilledKey)) e.filled = parseLeadingInt(*v) != 0 ? 1 : 0;
    if (auto v = keyValue(head, kAngleKey)) e.angle = parseDecimal(*v);
    if (auto v = keyValue(head, kSequenceKey)) e.isSequence = parseLeadingInt(*v) == 1 ? 1 : 0;
    nonNegative(kPictureDelayKey, e.pictureDelayMs);
    nonNegative(kSequenceLengthKey, e.sequenceDurationMs);
    if (auto v = keyValue(head, kScaledKey)) e.scaledFlag = parseLeadingInt(*v);
    if (auto v = keyValue(head, kBoundsKey)) {
        const std::vector<int> p = intList(*v);
        if (p.size() >= 4) {
            e.boundsPos = {boundedCoordinate(p[0]), boundedCoordinate(p[1])};
            e.boundsSize = {std::clamp(p[2], 0, kMaxCoordinate), std::clamp(p[3], 0, kMaxCoordinate)};
        }
    }
}

// notes gets one line per bounded value, prefixed by where it is.
Element parseElement(std::string_view text, const std::string& where, BoundedNotes& notes)
{
    Element e = newElement();
    if (auto v = keyValue(text, "名称")) e.name = *v;
    e.kind = static_cast<ElementKind>(static_cast<std::uint8_t>(keyInt(text, "类型")));
    e.subkind = static_cast<std::uint8_t>(keyInt(text, "子类"));
    e.frameCount = keyInt(text, "帧数");
    // Frame numbers take part in index arithmetic: bounded, no sum of them
    // can overflow.
    auto frameNumber = [&](std::string_view key) {
        const int raw = keyInt(text, key);
        const int bounded = std::clamp(raw, -kMaxFrames, kMaxFrames);
        if (raw != bounded)
            notes.add(where + ": " + std::string(key) + " " + std::to_string(raw) +
                            " bounded to " + std::to_string(bounded));
        return bounded;
    };
    e.firstFrame = frameNumber("始现帧");
    e.lastFrame = frameNumber("末现帧");
    e.currentFrame = frameNumber("当前帧");
    // The further keys stand between "当前帧" and the frame states, after
    // the name the user typed: they are looked for there only.
    {
        std::string_view head = text.substr(0, std::min(text.size(), text.find("<帧信息>")));
        const std::size_t current = head.rfind("<当前帧=");
        readElementExtras(current == std::string_view::npos ? std::string_view{} : head.substr(current), e);
    }

    std::vector<FrameState> states;
    const std::string_view open = "<帧信息>";
    const std::size_t begin = text.find(open);
    if (begin != std::string_view::npos) {
        const std::size_t start = begin + open.size();
        const std::size_t end = text.find("</帧信息>", start);
        if (end != std::string_view::npos) {
            const std::string_view section = text.substr(start, end - start);
            std::size_t pos = 0;
            // A separator at the very end closes the last state rather than
            // opening an empty one.
            while (pos < section.size() && states.size() < static_cast<std::size_t>(kMaxDraftFrames)) {
                std::size_t at = section.find(kSeparator, pos);
                if (at == std::string_view::npos) at = section.size();
                std::vector<std::string> bounded;
                states.push_back(parseState(section.substr(pos, at - pos), e.kind, bounded));
                for (const std::string& b : bounded)
                    notes.add(where + ", state " + std::to_string(states.size()) + ": " + b);
                pos = at + kSeparator.size();
            }
        }
    }
    // Every consumer indexes the states from 1; an element block without any
    // keeps the one fresh state instead of becoming unrenderable.
    if (!states.empty()) e.frames = std::move(states);
    return e;
}

// Walks a picture block into in-memory slots.
std::vector<ImageSlot> parsePictureBlock(const std::uint8_t* at, std::int32_t size)
{
    std::vector<ImageSlot> slots;
    BlockReader r(at, static_cast<std::size_t>(size));
    std::int32_t m = 0;
    const std::uint8_t* bytes = nullptr;
    while (r.readLength(m) && m >= 1 && r.take(m, bytes)) {
        ImageSlot slot;
        slot.bytes = Bytes(bytes, static_cast<std::size_t>(m));
        slots.push_back(std::move(slot));
    }
    return slots;
}

}  // namespace

int draftFrameCount(int defaultFrames, int largestLastFrame, int storedFrames)
{
    // An element never reaches past the last frame, whatever count is stored.
    const int wanted = storedFrames >= 1 ? storedFrames : defaultFrames;
    return std::clamp(std::max(wanted, largestLastFrame), 1, kMaxDraftFrames);
}

void setDraftFrames(DraftDecodeResult& draft, int defaultFrames)
{
    Document& doc = draft.document;
    doc.frames.assign(static_cast<std::size_t>(draftFrameCount(defaultFrames, draft.largestLastFrame, draft.frameCount)),
                      FrameAttributes{});
    const std::size_t stored = std::min(doc.frames.size(), draft.frameAttributes.size());
    std::copy_n(draft.frameAttributes.begin(), stored, doc.frames.begin());
}

DraftDecodeResult decodeDraft(const std::uint8_t* data, std::size_t size)
{
    DraftDecodeResult result;
    if (!data) size = 0;
    BlockReader r(data, size);
    std::int32_t n = 0;
    const std::uint8_t* at = nullptr;

    // A draft is recognised by its first block alone.
    static const std::string kCanvasTag = utf8ToGbk("[画板]");
    if (!r.readLength(n) || n < static_cast<std::int32_t>(kCanvasTag.size()) || !r.take(n, at) ||
        asText(at, n).substr(0, kCanvasTag.size()) != kCanvasTag) {
        result.error = "不是草稿文件";
        return result;
    }
    Document& doc = result.document;
    const CanvasValues canvas = parseCanvas(gbkToUtf8(asText(at, n)));
    doc.canvas = boundedCanvas(canvas.width, canvas.height);
    // A canvas the block leaves out is no value out of bounds.
    if ((canvas.width != 0 || canvas.height != 0) &&
        (doc.canvas.width != canvas.width || doc.canvas.height != canvas.height))
        result.bounded.push_back("canvas " + std::to_string(canvas.width) + " x " +
                                 std::to_string(canvas.height) + " bounded to " + std::to_string(doc.canvas.width) +
                                 " x " + std::to_string(doc.canvas.height));
    doc.backgroundColour = canvas.colour;
    result.canvasStored = canvas.width > 0 && canvas.height > 0;
    readCanvasExtras(canvas, result);
    result.ok = true;

    if (!r.readLength(n)) {
        result.truncated = !r.atEnd();
        return result;
    }
    if (n >= 1) {
        if (!r.take(n, at)) {
            result.truncated = true;
            return result;
        }
        result.backgroundFile = Bytes(at, static_cast<std::size_t>(n));
    }

    BoundedNotes notes;
    while (!r.atEnd()) {
        if (!r.readLength(n)) {
            result.truncated = true;
            break;
        }
        if (n < 1) continue;
        if (!r.take(n, at)) {
            result.truncated = true;
            break;
        }
        Element e = parseElement(gbkToUtf8(asText(at, n)), "element " + std::to_string(doc.elementCount() + 1),
                                 notes);
        if (e.kind == ElementKind::Picture) {
            // Without its pictures the element cannot be shown: it is dropped
            // and nothing after it is read.
            if (!r.readLength(n)) {
                result.truncated = !r.atEnd();
                break;
            }
            if (n < 1) break;
            if (!r.take(n, at)) {
                result.truncated = true;
                break;
            }
            e.images = parsePictureBlock(at, n);
            // The picture index is never below 1; an empty slot reports the
            // picture as undecodable instead of indexing nothing.
            if (e.images.empty()) e.images.push_back(ImageSlot{});
            e.imageStorage = ImageStorage::Memory;
        }
        result.largestLastFrame = std::max(result.largestLastFrame, e.lastFrame);
        doc.appendElement(std::move(e));
    }
    for (std::string& line : notes.take()) result.bounded.push_back(std::move(line));
    return result;
}

}  // namespace tphcq
