#include "imaging/picture.h"

#include "imaging/image_library.h"
#include "platform/files.h"

#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tphcq {

const char* const kPictureFilter =
    "所有图片(*.png,*.jpg,*.bmp)|*.png;*.jpg;*.bmp|PNG图片(*.png)|*.png|JPG文件(*.jpg)|*.jpg|位图文件(*.bmp)|*.bmp";

namespace {

constexpr double kTolerance = 1e-7;

std::string bytesKey(const Bytes& bytes)
{
    return "m:" + std::to_string(reinterpret_cast<std::uintptr_t>(bytes.identity())) + ":" +
           std::to_string(bytes.size());
}

// Exact text of a double, so two values share a key only when they are equal.
std::string exactText(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

const ImageSlot* slotAt(const Element& e, int pictureIndex)
{
    if (pictureIndex < 1 || pictureIndex > static_cast<int>(e.images.size())) return nullptr;
    return &at1(e.images, pictureIndex);
}

cv::Mat loadPictureKeyed(const Element& e, int pictureIndex, const std::string& key, PictureCache& cache)
{
    const ImageSlot* slot = slotAt(e, pictureIndex);
    if (!slot) return {};
    std::shared_ptr<const void> owner;
    std::size_t ownerBytes = 0;
    if (e.imageStorage == ImageStorage::Memory) {
        if (slot->bytes.empty()) return {};
        owner = slot->bytes.owner();
        ownerBytes = slot->bytes.size();
    } else if (e.imageStorage == ImageStorage::Disk) {
        if (!fileExists(slot->path)) return {};
    } else {
        return {};
    }
    cv::Mat picture;
    if (cache.lookup(key, picture)) return picture;
    cache.countDecode();
    picture = toBgra(e.imageStorage == ImageStorage::Memory ? decodeImage(slot->bytes.data(), slot->bytes.size())
                                         : readImage(slot->path));
    // A picture that does not decode is remembered too, so a broken element
    // costs one attempt rather than one per render.
    cache.insert(key, picture, std::move(owner), ownerBytes);
    return picture;
}

}  // namespace

cv::Mat loadPicture(const Element& e, int pictureIndex, PictureCache& cache)
{
    return loadPictureKeyed(e, pictureIndex, pictureSourceKey(e, pictureIndex), cache);
}

std::string pictureSourceKey(const Element& e, int pictureIndex)
{
    const ImageSlot* slot = slotAt(e, pictureIndex);
    if (!slot) return "none:" + std::to_string(pictureIndex);
    if (e.imageStorage == ImageStorage::Memory) return bytesKey(slot->bytes);
    if (e.imageStorage == ImageStorage::Disk) {
        struct stat st {};
        if (::stat(slot->path.c_str(), &st) != 0) return "f:" + slot->path + "@missing";
        return "f:" + slot->path + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "#" + std::to_string(st.st_size);
    }
    return "storage:" + std::to_string(static_cast<int>(e.imageStorage));
}

int sequencePictureIndex(const Element& e, int stateIndex, double frameDurationMs)
{
    const int pictures = static_cast<int>(e.images.size());
    if (pictures < 1) return 1;
    const double product = std::trunc(static_cast<double>(stateIndex) * frameDurationMs);
    // Absurd products are bounded before the conversion so it stays defined.
    long long t = static_cast<long long>(std::clamp(product, -1e15, 1e15));
    const long long total = e.sequenceDurationMs;
    if (total > 0 && t > total) {
        t %= total;
        if (static_cast<double>(t) < frameDurationMs - kTolerance) t = total;
    }
    const long long k = e.pictureDelayMs > 0 ? t / e.pictureDelayMs : 1;
    return static_cast<int>(std::clamp<long long>(k, 1, pictures));
}

int pictureIndexForFrame(const Element& e, int frame, double frameDurationMs)
{
    return e.isSequence == 1 ? sequencePictureIndex(e, stateIndexFor(e, frame), frameDurationMs) : 1;
}

namespace {

// What the preparation of one frame's picture works from.
struct Preparation {
    int stateIndex = 0;
    cv::Mat decoded;
    std::shared_ptr<const void> owner;
    std::string sourceKey;
    std::string adjustedKey;  // the picture before the resize
    bool adjust = false;
    bool resize = false;
};

Preparation startPreparation(const Element& e, int frame, double frameDurationMs, PictureCache& cache)
{
    Preparation p;
    int f = stateIndexFor(e, frame);
    if (f < 1 || e.frames.empty()) return p;
    const int k = pictureIndexForFrame(e, frame, frameDurationMs);
    f = std::min(f, static_cast<int>(e.frames.size()));

    p.sourceKey = pictureSourceKey(e, k);
    p.decoded = loadPictureKeyed(e, k, p.sourceKey, cache);
    if (p.decoded.empty()) return p;
    p.stateIndex = f;

    // Keys name the buffer by address: every entry derived from it keeps it
    // alive, so the address cannot come back as another picture's.
    const ImageSlot& slot = at1(e.images, k);
    if (e.imageStorage == ImageStorage::Memory) p.owner = slot.bytes.owner();

    const FrameState& s = at1(e.frames, f);
    const bool toneChange = !(s.brightness == 0 && std::abs(s.contrast - 1.0) <= kTolerance);
    const bool fade = s.transparency != 0;
    const bool rotate = std::abs(e.angle) > kTolerance;
    p.adjust = toneChange || fade || rotate;
    p.resize = s.size != s.sourceSize;
    p.adjustedKey = p.sourceKey;
    if (toneChange) p.adjustedKey += "|b" + std::to_string(s.brightness) + "c" + exactText(s.contrast);
    if (fade) p.adjustedKey += "|t" + std::to_string(s.transparency);
    if (rotate) p.adjustedKey += "|a" + exactText(e.angle);
    return p;
}

// The decoded picture with brightness, contrast, transparency and rotation
// applied, at its own size. Kept apart when a resize follows, so a size
// tween or a handle drag only re-resizes.
cv::Mat adjustedPicture(const Element& e, const Preparation& p, PictureCache& cache)
{
    if (!p.adjust) return p.decoded;
    cv::Mat adjusted;
    if (p.resize && cache.lookup(p.adjustedKey, adjusted) && !adjusted.empty()) return adjusted;
    const FrameState& s = at1(e.frames, p.stateIndex);
    const bool toneChange = !(s.brightness == 0 && std::abs(s.contrast - 1.0) <= kTolerance);
    adjusted = p.decoded;
    if (toneChange) adjusted = brightnessContrast(adjusted, s.brightness, s.contrast);
    if (s.transparency != 0) {
        // The decoded picture is shared with the cache: fade a copy.
        if (!toneChange) adjusted = adjusted.clone();
        reduceOpacity(adjusted, s.transparency);
    }
    // Rotation works at the picture's own size, before the resize.
    if (std::abs(e.angle) > kTolerance) adjusted = rotateImage(adjusted, e.angle);
    if (p.resize) cache.insert(p.adjustedKey, adjusted, p.owner, 0);
    return adjusted;
}

std::string sizeKey(Size size) { return "|s" + std::to_string(size.w) + "x" + std::to_string(size.h); }

// The part `visible` (in the coordinates of the picture scaled to `full`) of
// the picture scaled to `full`, sampled as a bilinear resize of the whole
// would sample it.
cv::Mat resizedPart(const cv::Mat& picture, Size full, const cv::Rect& visible)
{
    if (picture.empty() || visible.width < 1 || visible.height < 1) return {};
    const double sx = static_cast<double>(picture.cols) / full.w;
    const double sy = static_cast<double>(picture.rows) / full.h;
    const cv::Matx23d toSource(sx, 0, (visible.x + 0.5) * sx - 0.5, 0, sy, (visible.y + 0.5) * sy - 0.5);
    cv::Mat out;
    try {
        cv::warpAffine(picture, out, toSource, visible.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

}  // namespace

int preparePicture(const Element& e, int frame, double frameDurationMs, PictureCache& cache, cv::Mat& out)
{
    out = cv::Mat();
    const Preparation p = startPreparation(e, frame, frameDurationMs, cache);
    if (p.stateIndex == 0) return 0;
    if (!p.adjust && !p.resize) {
        out = p.decoded;
        return p.stateIndex;
    }
    const FrameState& s = at1(e.frames, p.stateIndex);
    const std::string finalKey = p.resize ? p.adjustedKey + sizeKey(s.size) : p.adjustedKey;
    if (cache.lookup(finalKey, out)) return p.stateIndex;
    const cv::Mat adjusted = adjustedPicture(e, p, cache);
    out = p.resize ? resizeImage(adjusted, s.size.w, s.size.h) : adjusted;
    cache.insert(finalKey, out, p.owner, 0);
    return p.stateIndex;
}

PreparedPicture preparePictureOnCanvas(const Element& e, int frame, double frameDurationMs, PictureCache& cache,
                                       Canvas canvas)
{
    PreparedPicture result;
    const int f = std::min(stateIndexFor(e, frame), static_cast<int>(e.frames.size()));
    if (f >= 1) {
        const FrameState& s = at1(e.frames, f);
        const long long x0 = std::max<long long>(s.position.x, 0);
        const long long y0 = std::max<long long>(s.position.y, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(s.position.x) + s.size.w, canvas.width);
        const long long y1 = std::min<long long>(static_cast<long long>(s.position.y) + s.size.h, canvas.height);
        const long long visibleArea = std::max(0LL, x1 - x0) * std::max(0LL, y1 - y0);
        const long long fullArea = static_cast<long long>(s.size.w) * s.size.h;
        // Only a picture blown up well past what shows takes the partial
        // path; the usual one keeps the whole resized picture cached, which
        // is what moving it around wants.
        if (s.size != s.sourceSize && s.size.w > 0 && s.size.h > 0 && fullArea > 4 * visibleArea &&
            fullArea > (1LL << 22)) {
            const Preparation p = startPreparation(e, frame, frameDurationMs, cache);
            result.stateIndex = p.stateIndex;
            if (p.stateIndex == 0 || visibleArea == 0) return result;
            const cv::Rect part(static_cast<int>(x0 - s.position.x), static_cast<int>(y0 - s.position.y),
                                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
            const std::string key = p.adjustedKey + sizeKey(s.size) + "|v" + std::to_string(part.x) + "," +
                                    std::to_string(part.y) + "," + std::to_string(part.width) + "x" +
                                    std::to_string(part.height);
            if (!cache.lookup(key, result.image)) {
                result.image = resizedPart(adjustedPicture(e, p, cache), s.size, part);
                cache.insert(key, result.image, p.owner, 0);
            }
            result.at = Point{static_cast<int>(x0), static_cast<int>(y0)};
            return result;
        }
    }
    result.stateIndex = preparePicture(e, frame, frameDurationMs, cache, result.image);
    if (result.stateIndex > 0) result.at = at1(e.frames, result.stateIndex).position;
    return result;
}

}  // namespace tphcq
