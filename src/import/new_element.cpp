/*
 * Turns a list of encoded pictures into animation elements in two stages. preparePictures does the
 * decoding, colour keying, sizing and file writing without touching the document, and reports
 * failure through its Result. applyNewElements then changes the document using only what was
 * prepared. Both stages must get the same options and storage mode, because the first decides
 * whether a picture is carried as a path or as bytes and the second reads it back by that choice.
 */
#include "import/new_element.h"

#include "animation/frame_operations.h"
#include "imaging/colour_key.h"
#include "imaging/image_library.h"
#include "import/video_import.h"
#include "platform/files.h"
#include "properties/format_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tphcq {

void PictureList::add(std::string fileName, Bytes bytes, std::string delay)
{
    rows_.push_back({std::to_string(rows_.size() + 1), std::move(delay), std::move(fileName), std::move(bytes)});
}

namespace {

void swapContent(PictureRow& a, PictureRow& b)
{
    std::swap(a.delay, b.delay);
    std::swap(a.fileName, b.fileName);
    std::swap(a.bytes, b.bytes);
}

}  // namespace

bool PictureList::moveUp(int row)
{
    if (row < 1 || row >= size()) return false;
    swapContent(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row - 1)]);
    return true;
}

bool PictureList::moveDown(int row)
{
    if (row < 0 || row + 1 >= size()) return false;
    swapContent(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row + 1)]);
    return true;
}

int PictureList::removeRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // The rows must be sorted, unique and in range from here on: the single cursor in the loop
    // below relies on it, and so does the subtraction in reserve, which would otherwise wrap.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= size(); }), rows.end());
    if (rows.empty()) return -1;
    // One pass keeps removing many rows from a long list linear.
    std::vector<PictureRow> kept;
    kept.reserve(rows_.size() - rows.size());
    std::size_t next = 0;
    for (int r = 0; r < size(); ++r) {
        if (next < rows.size() && rows[next] == r) {
            ++next;
            continue;
        }
        kept.push_back(std::move(rows_[static_cast<std::size_t>(r)]));
    }
    rows_ = std::move(kept);
    const int first = rows.front();
    // Removing rows 1 and 3 of five leaves three, and row 1 is still a valid place. Removing rows
    // 3 and 4 also leaves three, but place 3 is gone, so row 2 is returned.
    if (first < size()) return first;
    return size() == 0 ? -1 : first - 1;
}

void PictureList::setDelay(const std::vector<int>& rows, const std::string& delay)
{
    for (int r : rows)
        if (r >= 0 && r < size()) rows_[static_cast<std::size_t>(r)].delay = delay;
}

Size drawnSize(ScaleMode mode, Size own, Canvas canvas, int width)
{
    switch (mode) {
    case ScaleMode::FitCanvas: return fitInto(own.w, own.h, canvas.width, canvas.height);
    case ScaleMode::FixedWidth:
        // A width or height of zero would make the ratio below zero or a division by zero.
        if (own.w <= 0 || own.h <= 0) return {width, own.h};
        // The cast keeps the ratio fractional: 300 x 200 at width 100 gives 100 / 1.5, truncated
        // to 66. Integer division would make the ratio 1 and the height 100.
        return {width, static_cast<int>(std::trunc(width / (static_cast<double>(own.w) / own.h)))};
    case ScaleMode::Keep:
    case ScaleMode::FitPictures: break;
    }
    return own;
}

int framesForDelay(int delayMs, double frameDurationMs)
{
    // Guards the division below; a document without a usable frame duration still gets one frame.
    if (frameDurationMs <= 0) return 1;
    // In single precision, as the frame duration itself: 1000 ms at three
    // frames per second is three frames, not 2.9999999.
    const double n = std::trunc(static_cast<float>(delayMs) / static_cast<float>(frameDurationMs));
    // A 40 ms delay at 100 ms a frame truncates to 0 and is raised to 1, as is a negative delay.
    // Clamping before the cast keeps the value within int.
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxFrames)));
}

TransparentChoice transparentChoiceFromText(const std::string& text)
{
    if (text == "无") return {};
    // The 0 is only a filler: for TopLeft, preparePictures takes the colour from each picture's
    // own corner.
    if (text == "左上角色") return {TransparentChoice::TopLeft, 0};
    return {TransparentChoice::Value, static_cast<Colour>(integerFromBox(text))};
}

namespace {

// ".png" from "a.png"; pictures named without one are stored as ".bmp".
std::string storedExtension(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string(".bmp") : fileName.substr(dot);
}

std::optional<Size> pictureSize(const Bytes& bytes)
{
    // The header is enough for the size and spares a full decode; decoding is the fallback when
    // probePicture gives no answer.
    if (const auto header = probePicture(bytes.data(), bytes.size())) return Size{header->width, header->height};
    const cv::Mat decoded = decodeImage(bytes.data(), bytes.size());
    if (decoded.empty()) return std::nullopt;
    return Size{decoded.cols, decoded.rows};
}

}  // namespace

Result preparePictures(const PictureList& list, const NewElementOptions& options, Canvas canvas,
                       ImageStorage storage, const std::string& tempImageFolder, PreparedPictures& out)
{
    out = {};
    std::vector<std::string> written;
    // Deletes the files written for earlier rows and empties out, so a caller gets either the
    // whole set or nothing. A path enters written only after its write succeeded.
    auto fail = [&](const std::string& message, const std::string& detail) {
        for (const std::string& path : written) std::remove(path.c_str());
        out = {};
        return Result::failure(message, detail);
    };
    int k = 0;
    for (const PictureRow& row : list.rows()) {
        ++k;
        PreparedPicture p;
        p.delayMs = integerFromBox(row.delay);
        Bytes bytes = row.bytes;
        std::string extension = storedExtension(row.fileName);
        std::optional<Size> own;
        if (options.transparent.kind == TransparentChoice::None) {
            own = pictureSize(bytes);
        } else {
            const cv::Mat decoded = decodeImage(bytes.data(), bytes.size());
            if (!decoded.empty()) {
                own = Size{decoded.cols, decoded.rows};
                const Colour c = options.transparent.colour;
                // The key's first element comes from bits 16 to 23 and its third from the lowest
                // byte: 0x0A0B0C becomes 10, 11, 12.
                const cv::Vec3b key = options.transparent.kind == TransparentChoice::TopLeft
                                          ? topLeftColour(decoded)
                                          : cv::Vec3b(static_cast<uchar>(c >> 16 & 0xFF), static_cast<uchar>(c >> 8 & 0xFF),
                                                      static_cast<uchar>(c & 0xFF));
                bytes = Bytes(encodeImage(keyOutColour(decoded, key), "png", kPngCompression, 9));
                // The keyed picture is PNG now; its file says so.
                extension = ".png";
            }
        }
        // own stays unset when decoding failed, and bytes is also empty when the keyed picture
        // could not be encoded.
        if (!own || bytes.empty()) return fail("打开图像失败：" + row.fileName, "the picture does not decode");
        p.own = *own;
        p.drawn = drawnSize(options.scale, p.own, canvas, options.width);
        // Width and height are maximised separately and may come from different pictures: 100 x 50
        // and 40 x 80 give 100 x 80.
        out.largest.w = std::max(out.largest.w, p.own.w);
        out.largest.h = std::max(out.largest.h, p.own.h);
        if (storage == ImageStorage::Disk) {
            const std::string path = uniqueFileName(tempImageFolder + "/tp" + std::to_string(k) + extension);
            if (!writeFileAtomically(path, bytes.vector())) return fail("写入文件失败：" + path, "cannot write " + path);
            written.push_back(path);
            p.source.path = path;
        } else {
            p.source.bytes = bytes;
        }
        out.pictures.push_back(std::move(p));
    }
    return Result::success();
}

int applyNewElements(Document& doc, const PreparedPictures& prepared, const NewElementOptions& options,
                     int firstFrame, ImageStorage storage, bool showToLastFrame)
{
    const auto& pictures = prepared.pictures;
    if (pictures.empty()) return 0;
    const int count = static_cast<int>(pictures.size());
    int index = 0;
    if (!options.asSequence) {
        int frame = firstFrame;
        for (const PreparedPicture& p : pictures) {
            const int span = framesForDelay(p.delayMs, doc.frameDurationMs);
            const int last = frame + span - 1;
            // The frames up to last are appended first, so the range handed to createImageElement
            // exists in the document.
            if (doc.frameCount() < last) appendFrames(doc, last - doc.frameCount());
            index = createImageElement(doc, p.source, options.position, p.drawn, p.own, frame, last);
            // One state per frame shown.
            Element& e = doc.editElement(index);
            e.frames.resize(static_cast<std::size_t>(span), e.frames.front());
            // The start moves on by one whatever the span, so elements can overlap: from frame 1,
            // spans of 3 and 2 cover frames 1 to 3 and 2 to 3.
            ++frame;
        }
    } else {
        const PreparedPicture& first = pictures.front();
        index = createImageElement(doc, first.source, options.position, first.drawn, first.own, firstFrame);
        Element& e = doc.editElement(index);
        // This has to be a copy, because assign must not be given a reference into the vector it
        // is replacing.
        const FrameState base = e.frames.front();
        e.frames.assign(static_cast<std::size_t>(count), base);
        // States and image slots are kept at the same length, so picture k uses state k and slot k
        // in the loop below.
        e.images.assign(static_cast<std::size_t>(count), ImageSlot{});
        e.pictureDelayMs = options.sequenceDelayMs;
        e.isSequence = 1;
        e.imageStorage = storage;
        e.frameCount = count;
        long long duration = 0;
        for (int k = 1; k <= count; ++k) {
            const PreparedPicture& p = at1(pictures, k);
            FrameState& s = at1(e.frames, k);
            s.position = options.position;
            s.size = p.drawn;
            s.sourceSize = p.own;
            s.contrast = 1.0;
            s.delayMs = p.delayMs;
            // The far corner is the last pixel covered, hence the -1: position (10, 20) with a
            // drawn size of 100 x 50 ends at (109, 69).
            s.region = {Point{0, 0}, Point{options.position.x + p.drawn.w - 1, options.position.y + p.drawn.h - 1}};
            duration += p.delayMs;
            ImageSlot& slot = at1(e.images, k);
            // Only one of path and bytes was filled by preparePictures, so a different storage
            // mode here would leave the slot empty.
            if (storage == ImageStorage::Disk)
                slot.path = p.source.path;
            else
                slot.bytes = p.source.bytes;
        }
        // Absurd delays typed into the list must not wrap the total round.
        e.sequenceDurationMs = static_cast<int>(std::clamp<long long>(duration, 0, std::numeric_limits<int>::max()));
        if (showToLastFrame) extendToLastFrame(doc, index);
    }
    // drawnSize leaves pictures at their own size in this mode; it is the canvas that adapts to
    // them.
    if (options.scale == ScaleMode::FitPictures && prepared.largest.w > 0 && prepared.largest.h > 0)
        doc.canvas = boundedCanvas(prepared.largest.w, prepared.largest.h);
    // The cut counts pictures, not the frames they span. With firstFrame 3, four pictures and ten
    // frames, frames 7 to 10 are deleted; frames before firstFrame stay.
    if (options.trimFrames && firstFrame + count - 1 < doc.frameCount())
        deleteFrameRange(doc, firstFrame + count, doc.frameCount());
    return index;
}

}  // namespace tphcq
