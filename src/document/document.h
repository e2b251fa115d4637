// The document model: canvas, background picture, elements with their
// per-frame states, the frame count and each frame's attributes. A Document
// is a value whose copies share their elements until one is written
// (copy-on-write), and picture bytes and the background are shared immutable
// buffers, so the snapshots kept for undo and read by other threads cost
// little. What is being edited (selection, current frame, tool) is not here.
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

// The canvas a new document starts with.
constexpr int kDefaultCanvasWidth = 680;
constexpr int kDefaultCanvasHeight = 480;
// Largest canvas the editor makes: sides up to 16384 and at most 2^25 pixels
// (128 MiB per canvas-sized image), so an 8K canvas (7680 x 4320) fits.
constexpr int kMaxCanvasSide = 16384;
constexpr long long kMaxCanvasPixels = 1LL << 25;
// Frame counts (from the settings file or a draft) never go beyond this.
constexpr int kMaxFrames = 10000;
// Positions, point coordinates, sizes and radii read from outside are kept
// within +-kMaxCoordinate, line thickness within 0..kMaxThickness, so
// every sum the drawing code makes stays far inside 32 bits.
constexpr int kMaxCoordinate = 1 << 20;
constexpr int kMaxThickness = 1000;

// 0x00BBGGRR, red in the low byte; -1 means "no colour" (background only).
using Colour = std::int32_t;
constexpr Colour kNoColour = -1;

// Milliseconds per frame at a frame rate, as the frame-rate box has always
// computed it: 1000 / rate in single precision, at least 1. Empty for a rate
// that is no positive finite number.
std::optional<double> frameDurationForRate(double rate);
// 3 frames per second: the rate a new document and a draft without its own
// rate have.
inline const double kDefaultFrameDurationMs = static_cast<float>(1000.0 / 3);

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

// Where a picture element keeps its pictures.
enum class ImageStorage : int {
    None = 0,    // not a picture element
    Memory = 1,  // file bytes in each ImageSlot
    Disk = 2,    // a temporary file's path in each ImageSlot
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
// English name of the kind for tools and logs ("picture", "free line").
const char* kindName(ElementKind kind);

// Stable identity of an element: kept by copies, undo and redo, never reused
// within a document's history. 0 is no element.
using ElementId = std::uint64_t;

struct Element {
    std::string name;
    Bytes sourcePicture;
    std::string sourcePath;
    ImageStorage imageStorage = ImageStorage::None;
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
    // The picture file it was decoded from (opened, or read from a draft),
    // so a draft keeps those very bytes instead of encoding the picture
    // again at every save. Empty when the picture came from no file; whoever
    // replaces the picture replaces or empties this with it.
    Bytes file;
};

// "重画方式" items run from "没有定义" (0) to "恢复前景" (3).
constexpr int kRedrawMethodCount = 4;

// Per-frame export attributes of one animation frame.
struct FrameAttributes {
    bool transparent = false;
    int redrawMethod = 0;
    friend bool operator==(const FrameAttributes&, const FrameAttributes&) = default;
};

class Document {
public:
    Canvas canvas{kDefaultCanvasWidth, kDefaultCanvasHeight};
    Colour backgroundColour = kNoColour;
    BackgroundPicture background;
    // One entry per animation frame; there is always frame 1.
    std::vector<FrameAttributes> frames{FrameAttributes{}};
    // The frame-rate box shows 3 frames per second until the user picks
    // another rate (its duration is computed in single precision); headless
    // runs use the same.
    double frameDurationMs = kDefaultFrameDurationMs;

    int frameCount() const { return static_cast<int>(frames.size()); }
    // Appends a frame in O(1) and returns its number.
    int appendFrame(FrameAttributes attributes = {});

    int elementCount() const { return static_cast<int>(elements_.size()); }
    // 1-based access; the caller checks the index with hasElement.
    bool hasElement(int index) const { return index >= 1 && index <= elementCount(); }
    const Element& element(int index) const { return *elements_.at(static_cast<std::size_t>(index - 1)).element; }
    // The element to write: copied first when another snapshot shares it.
    Element& editElement(int index);
    // Index of the element with this id, 0 when there is none.
    int indexOf(ElementId id) const;
    // The id of the element at the index, 0 when there is none.
    ElementId idAt(int index) const;
    // Whether both documents hold the very same (unwritten) element object.
    bool sharesElement(const Document& other, int index) const;
    const void* elementIdentity(int index) const { return elements_.at(static_cast<std::size_t>(index - 1)).element.get(); }

    // Appends the element on top with a new id; returns its index.
    int appendElement(Element e);
    void removeElement(int index);
    void swapElements(int a, int b);
    void clearElements() { elements_.clear(); }

    // Same content: canvas, background (the same picture), frames, rate and
    // every element by value, ids included.
    friend bool operator==(const Document& a, const Document& b);

private:
    struct Slot {
        ElementId id;
        std::shared_ptr<Element> element;
    };
    std::vector<Slot> elements_;  // layer order, bottom first
    ElementId nextId_ = 1;
};

// 1-based access to a vector, so the -1 lives in one place.
template <class T>
T& at1(std::vector<T>& v, int index) { return v.at(static_cast<std::size_t>(index - 1)); }
template <class T>
const T& at1(const std::vector<T>& v, int index) { return v.at(static_cast<std::size_t>(index - 1)); }

FrameState newFrameState();
Element newElement();
Element copyElement(const Element& e);
// Appends a copy (with a new id) and returns its 1-based index.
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

// firstFrame is the frame the element first shows in (the current frame
// when the caller has no other); lastFrame defaults to it.
int createImageElement(Document& doc, const ImageSource& picture, Point position, Size size,
                       std::optional<Size> sourceSize, int firstFrame,
                       std::optional<int> lastFrame = std::nullopt);

// Makes the element last until the document's final frame by copying its last
// state.
void extendToLastFrame(Document& doc, int index);

// Empties the document: no elements, no background picture. Canvas size,
// background colour and frames stay.
void clearElementsAndBackground(Document& doc);

// The canvas size the editor makes for a request: each side within
// 1..kMaxCanvasSide, and both scaled down alike when the area is larger than
// kMaxCanvasPixels.
Canvas boundedCanvas(long long width, long long height);

// Keeps the numbers of a state read from outside within the bounds above.
void boundState(FrameState& s);

}  // namespace tphcq
