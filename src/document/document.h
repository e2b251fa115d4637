// The document model: canvas, background picture, elements and their
// per-frame states. Plain values: copying a Document copies every element and
// state, while picture bytes are shared immutable buffers, so snapshots for
// undo or background renders are cheap.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

// 0x00BBGGRR, red in the low byte; -1 means "no colour" (background only).
using Colour = std::int32_t;
constexpr Colour kNoColour = -1;

// Colour as handed to the image library: B, G, R, A.
cv::Scalar colourToScalar(Colour c, double alpha = 255.0);

// Immutable, shared file bytes of a picture. Copies share the buffer.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::vector<std::uint8_t> data);
    Bytes(const std::uint8_t* data, std::size_t size);

    const std::uint8_t* data() const { return buf_ ? buf_->data() : nullptr; }
    std::size_t size() const { return buf_ ? buf_->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::vector<std::uint8_t>& vector() const;
    // Identity of the buffer, used to key caches of decoded pictures.
    const void* identity() const { return buf_.get(); }
    // Keeps the buffer alive; a cache that keys by identity holds it so the
    // address cannot be reused by another picture while the entry lives.
    std::shared_ptr<const void> owner() const { return buf_; }
    friend bool operator==(const Bytes& a, const Bytes& b);

private:
    std::shared_ptr<const std::vector<std::uint8_t>> buf_;
};

struct Region {
    Point pointA;
    Point pointB;
    friend bool operator==(const Region&, const Region&) = default;
};

struct FrameState {
    std::string text;
    Point position;
    Size size;
    Size sourceSize;
    Point dragStart;
    Point dragEnd;
    std::vector<Point> points{Point{}};
    std::vector<Point> basePoints{Point{}};
    int radius = 0;
    Region region;
    Colour foreColour = 0;
    Colour backColour = 0;
    int thickness = 0;
    int transparency = 0;
    int brightness = 0;
    double contrast = 0.0;
    std::string fontName;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    double aspect = 0.0;
    int delayMs = 0;

    friend bool operator==(const FrameState&, const FrameState&) = default;
};

struct ImageSlot {
    Bytes bytes;       // used when the element's imageStorage is 1
    std::string path;  // used when it is 2
    friend bool operator==(const ImageSlot&, const ImageSlot&) = default;
};

enum class ElementKind : std::uint8_t {
    None = 0,
    Text = 1,
    FreeLine = 2,
    Line = 3,
    Rectangle = 4,
    Ellipse = 5,
    Polygon = 6,
    Arrow = 7,
    Picture = 11,
};

// The word an element's name starts with; empty for arrows.
const char* kindWord(ElementKind kind);

struct Element {
    std::string name;
    Bytes sourcePicture;
    std::string sourcePath;
    int imageStorage = 0;
    int scaledFlag = 0;
    Point boundsPos;
    Size boundsSize;
    int isSequence = 0;
    std::vector<FrameState> frames{FrameState{}};
    int frameCount = 0;
    std::vector<ImageSlot> images{ImageSlot{}};
    int pictureDelayMs = 0;
    int sequenceDurationMs = 0;
    std::uint8_t subkind = 0;
    ElementKind kind = ElementKind::None;
    double angle = 0.0;
    int filled = 0;
    int firstFrame = 0;
    int lastFrame = 0;
    int currentFrame = 0;

    friend bool operator==(const Element&, const Element&) = default;
};

struct Canvas {
    int width = 0;
    int height = 0;
    friend bool operator==(const Canvas&, const Canvas&) = default;
};

struct BackgroundPicture {
    int present = 0;
    // Never written to in place: replaced whole, so copies of the document
    // may share it.
    cv::Mat picture;
};

struct Document {
    std::vector<Element> elements;  // layer order, bottom first
    int selectedIndex = 0;
    int currentFrame = 1;
    Canvas canvas{680, 480};
    Colour backgroundColour = kNoColour;
    BackgroundPicture background;
    // The frame-rate box shows 3 frames per second until the user picks
    // another rate; headless runs use the same.
    double frameDurationMs = 1000.0 / 3;
    int imageStorageMode = 1;
    int currentTool = 0;

    int elementCount() const { return static_cast<int>(elements.size()); }
    // 1-based access; the caller checks the index with hasElement.
    bool hasElement(int index) const { return index >= 1 && index <= elementCount(); }
    Element& element(int index) { return elements.at(static_cast<std::size_t>(index - 1)); }
    const Element& element(int index) const { return elements.at(static_cast<std::size_t>(index - 1)); }
};

// 1-based access to a vector, so the -1 lives in one place.
template <class T>
T& at1(std::vector<T>& v, int index) { return v.at(static_cast<std::size_t>(index - 1)); }
template <class T>
const T& at1(const std::vector<T>& v, int index) { return v.at(static_cast<std::size_t>(index - 1)); }

FrameState newFrameState();
Element newElement();
Element copyElement(const Element& e);
// Appends a copy and returns its 1-based index.
int appendElement(Document& doc, const Element& e);

// The state index for document frame F: F - firstFrame + 1 (not clamped).
int stateIndexFor(const Element& e, int frame);
// The same, lowered to the number of states when larger (what renders use).
int clampedStateIndex(const Element& e, int frame);

// "<kind word><number of elements + 1>".
std::string makeElementName(const Document& doc, ElementKind kind);

struct ImageSource {
    Bytes bytes;
    std::string path;  // when set, the element keeps its picture on disk
};

int createImageElement(Document& doc, const ImageSource& picture, Point position, Size size,
                       std::optional<Size> sourceSize = std::nullopt,
                       std::optional<int> firstFrame = std::nullopt,
                       std::optional<int> lastFrame = std::nullopt);

// Makes the element last until the document's final frame by copying its last
// state; frameCount is the timeline's frame count.
void extendToLastFrame(Document& doc, int index, int frameCount);

// Empties the document: no elements, no background picture, nothing
// selected. Canvas size, background colour and current frame stay.
void clearElementsAndBackground(Document& doc);

}  // namespace tphcq
