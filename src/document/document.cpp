/*
 * Implements the document's element list and the helpers that build, compare and limit its
 * contents. Copies of a document share their elements through shared pointers, and editElement()
 * clones a shared one before it is changed, so snapshots stay as they were. Elements and frames
 * are counted from 1, and 0 stands for no element, both as an index and as an id. An id stays with
 * its element when indices shift.
 */
#include "document/document.h"

#include <algorithm>
#include <cmath>

namespace tphcq {

// Bits 16 to 23 become the first channel and the lowest byte the third: 0x112233 gives (17, 34,
// 51). alpha is passed on unscaled.
cv::Scalar colourToScalar(Colour c, double alpha)
{
    const auto u = static_cast<std::uint32_t>(c);
    return cv::Scalar((u & 0xFF0000u) / 65536, (u & 0xFF00u) / 256, u & 0xFFu, alpha);
}

Bytes::Bytes(std::vector<std::uint8_t> data)
    : buf_(std::make_shared<const std::vector<std::uint8_t>>(std::move(data)))
{
}

// Copies the range, so the caller's buffer may go away afterwards; data must point to at least
// size bytes.
Bytes::Bytes(const std::uint8_t* data, std::size_t size)
    : Bytes(std::vector<std::uint8_t>(data, data + size))
{
}

const std::vector<std::uint8_t>& Bytes::vector() const
{
    // Stands in when there is no buffer. Being static, it keeps the returned reference valid after
    // the call.
    static const std::vector<std::uint8_t> empty;
    return buf_ ? *buf_ : empty;
}

bool operator==(const Bytes& a, const Bytes& b)
{
    // Copies that share a buffer are equal without a look at the bytes. Through vector(), a
    // missing buffer also equals an empty one.
    if (a.buf_ == b.buf_) return true;
    return a.vector() == b.vector();
}

// The first part of the names from makeElementName(). Arrow and None have no word, so such a name
// would be the number alone.
const char* kindWord(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text: return "文字";
    case ElementKind::FreeLine: return "线";
    case ElementKind::Line: return "直线";
    case ElementKind::Rectangle: return "矩形";
    case ElementKind::Ellipse: return "椭圆";
    case ElementKind::Polygon: return "多边型";
    case ElementKind::Picture: return "图像";
    case ElementKind::Arrow:
    case ElementKind::None: break;
    }
    return "";
}

const char* kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text: return "text";
    case ElementKind::FreeLine: return "free line";
    case ElementKind::Line: return "line";
    case ElementKind::Rectangle: return "rectangle";
    case ElementKind::Ellipse: return "ellipse";
    case ElementKind::Polygon: return "polygon";
    case ElementKind::Arrow: return "arrow";
    case ElementKind::Picture: return "picture";
    case ElementKind::None: break;
    }
    return "unknown";
}

// The count after the append is also the new frame's number.
int Document::appendFrame(FrameAttributes attributes)
{
    frames.push_back(attributes);
    return frameCount();
}

// An index outside the list makes at() throw; 0 wraps to a huge position and throws too. Don't
// keep the reference across a copy of the document: the copy shares the element, and a later write
// through the reference would change both.
Element& Document::editElement(int index)
{
    std::shared_ptr<Element>& slot = elements_.at(static_cast<std::size_t>(index - 1)).element;
    // Only this document's copy of the list reaches an element whose count
    // is 1, so nobody can be reading it; any other count means a snapshot
    // (the undo history, a render on another thread) shares it.
    if (slot.use_count() != 1) slot = std::make_shared<Element>(*slot);
    return *slot;
}

int Document::indexOf(ElementId id) const
{
    if (id == 0) return 0;
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].id == id) return static_cast<int>(i) + 1;
    return 0;
}

// Gives 0 for an index outside the list, which indexOf() in turn maps to index 0.
ElementId Document::idAt(int index) const
{
    return hasElement(index) ? elements_[static_cast<std::size_t>(index - 1)].id : 0;
}

// Compares pointers at the same position. True proves equal content; false does not prove a
// difference.
bool Document::sharesElement(const Document& other, int index) const
{
    return hasElement(index) && other.hasElement(index) &&
           elements_[static_cast<std::size_t>(index - 1)].element ==
               other.elements_[static_cast<std::size_t>(index - 1)].element;
}

int Document::appendElement(Element e)
{
    // The counter travels with every copy of the document, so an id taken
    // back by undo is not handed out again by a later step either.
    elements_.push_back(Slot{nextId_++, std::make_shared<Element>(std::move(e))});
    return elementCount();
}

// index must lie between 1 and elementCount(), as erase() does not check it. Later elements move
// down by one but keep their ids.
void Document::removeElement(int index)
{
    elements_.erase(elements_.begin() + (index - 1));
}

void Document::swapElements(int a, int b)
{
    // Whole slots change places, so each id moves with its element.
    std::swap(elements_.at(static_cast<std::size_t>(a - 1)), elements_.at(static_cast<std::size_t>(b - 1)));
}

// Background pictures are compared by their pixel pointer, not pixel by pixel: equal pixels in
// separate buffers count as different.
bool operator==(const Document& a, const Document& b)
{
    if (!(a.canvas == b.canvas && a.backgroundColour == b.backgroundColour &&
          a.background.present == b.background.present && a.background.picture.data == b.background.picture.data &&
          a.frames == b.frames && a.frameDurationMs == b.frameDurationMs && a.elementCount() == b.elementCount()))
        return false;
    for (int i = 1; i <= a.elementCount(); ++i) {
        if (a.idAt(i) != b.idAt(i)) return false;
        // Elements still shared by both documents are skipped, so comparing with a snapshot costs
        // a deep comparison only where an element was cloned.
        if (!a.sharesElement(b, i) && !(a.element(i) == b.element(i))) return false;
    }
    return true;
}

// Converts frames per second to milliseconds: 25 gives 40, and 2000 gives 0.5, which is raised to
// 1. A negative rate also ends at 1; zero, nearly zero, infinite or NaN gives no value.
std::optional<double> frameDurationForRate(double rate)
{
    if (!std::isfinite(rate) || std::fabs(rate) < 1e-7) return std::nullopt;
    const float ms = static_cast<float>(1000.0 / rate);
    if (ms < 1.0f - 1e-7f) return 1.0;
    return ms;
}

FrameState newFrameState() { return FrameState{}; }

Element newElement() { return Element{}; }

// Every member is a value type (Bytes being immutable), so the implicit copy
// is already deep where it matters.
Element copyElement(const Element& e) { return e; }

int appendElement(Document& doc, const Element& e) { return doc.appendElement(copyElement(e)); }

// Counted from 1: with firstFrame 3, frame 5 uses state 3. Frames before firstFrame give 0 or
// less.
int stateIndexFor(const Element& e, int frame) { return frame - e.firstFrame + 1; }

// Limits only the upper end. With four states from frame 3 on, frame 10 would be state 8 and
// becomes 4; frame 1 still gives -1, and an element without states gives at most 0.
int clampedStateIndex(const Element& e, int frame)
{
    return std::min(stateIndexFor(e, frame), static_cast<int>(e.frames.size()));
}

// The number is the current count plus one, so names can repeat after a removal; ids are what
// tells elements apart.
std::string makeElementName(const Document& doc, ElementKind kind)
{
    return std::string(kindWord(kind)) + std::to_string(doc.elementCount() + 1);
}

int createImageElement(Document& doc, const ImageSource& picture, Point position, Size size,
                       std::optional<Size> sourceSize, int firstFrame, std::optional<int> lastFrame)
{
    Element e = newElement();
    // A path takes precedence over bytes. With neither, the image and its storage keep their
    // defaults.
    if (!picture.path.empty()) {
        e.images.front().path = picture.path;
        e.imageStorage = ImageStorage::Disk;
    } else if (!picture.bytes.empty()) {
        e.images.front().bytes = picture.bytes;
        e.imageStorage = ImageStorage::Memory;
    }
    e.name = makeElementName(doc, ElementKind::Picture);
    FrameState& s = e.frames.front();
    s.position = position;
    s.size = size;
    s.sourceSize = sourceSize.value_or(size);
    // A zero height would make the ratio infinite and unreadable in a draft.
    s.aspect = s.sourceSize.h == 0 ? 0.0
                                   : static_cast<double>(static_cast<float>(s.sourceSize.w) /
                                                         static_cast<float>(s.sourceSize.h));
    e.subkind = 1;
    e.kind = ElementKind::Picture;
    e.frameCount = 1;
    // pointB is the last pixel inside the picture: x 10 and width 100 give 109.
    s.region = {Point{0, 0}, Point{position.x + size.w - 1, position.y + size.h - 1}};
    s.transparency = 0;
    s.brightness = 0;
    s.contrast = 1.0;
    e.firstFrame = firstFrame;
    // The element has one state even if lastFrame lies further on; clampedStateIndex() then falls
    // back to that state.
    e.lastFrame = lastFrame.value_or(e.firstFrame);
    e.currentFrame = e.firstFrame;
    return doc.appendElement(std::move(e));
}

void extendToLastFrame(Document& doc, int index)
{
    if (!doc.hasElement(index)) return;
    const int frameCount = doc.frameCount();
    const Element& current = doc.element(index);
    // With lastFrame 4 and ten frames, six copies of the last state are appended. The checks read
    // through the const reference, so a shared element is cloned only if something is really
    // added.
    const int missing = frameCount - current.lastFrame;
    if (missing <= 0 || current.frames.empty()) return;
    Element& e = doc.editElement(index);
    const FrameState last = e.frames.back();
    e.frames.insert(e.frames.end(), static_cast<std::size_t>(missing), last);
    e.lastFrame = frameCount;
}

void clearElementsAndBackground(Document& doc)
{
    doc.clearElements();
    doc.background.present = 0;
    // Replaced, not released: snapshots may share the picture.
    doc.background.picture = cv::Mat();
    doc.background.file = {};
}

Canvas boundedCanvas(long long width, long long height)
{
    // The sides are limited before they are multiplied, which keeps the product small.
    long long w = std::clamp<long long>(width, 1, kMaxCanvasSide);
    long long h = std::clamp<long long>(height, 1, kMaxCanvasSide);
    if (w * h > kMaxCanvasPixels) {
        // The square root spreads the reduction over both sides and so keeps their proportion: an
        // area four times the limit halves each side.
        const double scale = std::sqrt(static_cast<double>(kMaxCanvasPixels) / static_cast<double>(w * h));
        w = std::max(1LL, static_cast<long long>(static_cast<double>(w) * scale));
        h = std::max(1LL, static_cast<long long>(static_cast<double>(h) * scale));
        // Rounding may leave the product a hair above the limit.
        while (w * h > kMaxCanvasPixels) (w >= h ? w : h) -= 1;
    }
    return Canvas{static_cast<int>(w), static_cast<int>(h)};
}

namespace {

int boundCoordinate(int v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }
Point boundPoint(Point p) { return {boundCoordinate(p.x), boundCoordinate(p.y)}; }
// Sizes share the symmetric range of coordinates, so a negative width or height stays negative.
Size boundSize(Size s) { return {boundCoordinate(s.w), boundCoordinate(s.h)}; }

}  // namespace

// Limits the state in place. aspect is not recomputed from the limited sourceSize, and thickness,
// unlike radius, cannot go below 0.
void boundState(FrameState& s)
{
    s.position = boundPoint(s.position);
    s.size = boundSize(s.size);
    s.sourceSize = boundSize(s.sourceSize);
    s.dragStart = boundPoint(s.dragStart);
    s.dragEnd = boundPoint(s.dragEnd);
    for (Point& p : s.points) p = boundPoint(p);
    for (Point& p : s.basePoints) p = boundPoint(p);
    s.region = {boundPoint(s.region.pointA), boundPoint(s.region.pointB)};
    s.radius = boundCoordinate(s.radius);
    s.thickness = std::clamp(s.thickness, 0, kMaxThickness);
}

}  // namespace tphcq
