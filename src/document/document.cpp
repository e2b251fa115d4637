#include "document/document.h"

#include <algorithm>

namespace tphcq {

cv::Scalar colourToScalar(Colour c, double alpha)
{
    const auto u = static_cast<std::uint32_t>(c);
    return cv::Scalar((u & 0xFF0000u) / 65536, (u & 0xFF00u) / 256, u & 0xFFu, alpha);
}

Bytes::Bytes(std::vector<std::uint8_t> data)
    : buf_(std::make_shared<const std::vector<std::uint8_t>>(std::move(data)))
{
}

Bytes::Bytes(const std::uint8_t* data, std::size_t size)
    : Bytes(std::vector<std::uint8_t>(data, data + size))
{
}

const std::vector<std::uint8_t>& Bytes::vector() const
{
    static const std::vector<std::uint8_t> empty;
    return buf_ ? *buf_ : empty;
}

bool operator==(const Bytes& a, const Bytes& b)
{
    if (a.buf_ == b.buf_) return true;
    return a.vector() == b.vector();
}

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

FrameState newFrameState() { return FrameState{}; }

Element newElement() { return Element{}; }

// Every member is a value type (Bytes being immutable), so the implicit copy
// is already deep where it matters.
Element copyElement(const Element& e) { return e; }

int appendElement(Document& doc, const Element& e)
{
    doc.elements.push_back(copyElement(e));
    return doc.elementCount();
}

int stateIndexFor(const Element& e, int frame) { return frame - e.firstFrame + 1; }

int clampedStateIndex(const Element& e, int frame)
{
    return std::min(stateIndexFor(e, frame), static_cast<int>(e.frames.size()));
}

std::string makeElementName(const Document& doc, ElementKind kind)
{
    return std::string(kindWord(kind)) + std::to_string(doc.elementCount() + 1);
}

int createImageElement(Document& doc, const ImageSource& picture, Point position, Size size,
                       std::optional<Size> sourceSize, std::optional<int> firstFrame,
                       std::optional<int> lastFrame)
{
    Element e = newElement();
    if (!picture.path.empty()) {
        e.images.front().path = picture.path;
        e.imageStorage = 2;
    } else if (!picture.bytes.empty()) {
        e.images.front().bytes = picture.bytes;
        e.imageStorage = 1;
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
    s.region = {Point{0, 0}, Point{position.x + size.w - 1, position.y + size.h - 1}};
    s.transparency = 0;
    s.brightness = 0;
    s.contrast = 1.0;
    e.firstFrame = firstFrame.value_or(doc.currentFrame);
    e.lastFrame = lastFrame.value_or(e.firstFrame);
    e.currentFrame = e.firstFrame;
    doc.elements.push_back(std::move(e));
    return doc.elementCount();
}

void extendToLastFrame(Document& doc, int index, int frameCount)
{
    if (!doc.hasElement(index)) return;
    Element& e = doc.element(index);
    const int missing = frameCount - e.lastFrame;
    if (missing <= 0 || e.frames.empty()) return;
    const FrameState last = e.frames.back();
    e.frames.insert(e.frames.end(), static_cast<std::size_t>(missing), last);
    e.lastFrame = frameCount;
}

void clearElementsAndBackground(Document& doc)
{
    doc.elements.clear();
    doc.background.present = 0;
    doc.background.picture.release();
    doc.selectedIndex = 0;
}

}  // namespace tphcq
