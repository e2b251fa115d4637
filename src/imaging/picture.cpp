#include "imaging/picture.h"

#include "app/editor.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "platform/files.h"
#include "platform/ui.h"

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

// The slot's picture as B, G, R, A, decoded at most once per buffer (or per
// version of a temporary file); empty when it cannot be loaded.
cv::Mat loadPicture(const Element& e, int pictureIndex, const std::string& key, PictureCache& cache)
{
    const ImageSlot* slot = slotAt(e, pictureIndex);
    if (!slot) return {};
    std::shared_ptr<const void> owner;
    std::size_t ownerBytes = 0;
    if (e.imageStorage == 1) {
        if (slot->bytes.empty()) return {};
        owner = slot->bytes.owner();
        ownerBytes = slot->bytes.size();
    } else if (e.imageStorage == 2) {
        if (!fileExists(slot->path)) return {};
    } else {
        return {};
    }
    cv::Mat picture;
    if (cache.lookup(key, picture)) return picture;
    cache.countDecode();
    picture = toBgra(e.imageStorage == 1 ? decodeImage(slot->bytes.data(), slot->bytes.size())
                                         : readImage(slot->path));
    // A picture that does not decode is remembered too, so a broken element
    // costs one attempt rather than one per render.
    cache.insert(key, picture, std::move(owner), ownerBytes);
    return picture;
}

}  // namespace

std::string pictureSourceKey(const Element& e, int pictureIndex)
{
    const ImageSlot* slot = slotAt(e, pictureIndex);
    if (!slot) return "none:" + std::to_string(pictureIndex);
    if (e.imageStorage == 1) return bytesKey(slot->bytes);
    if (e.imageStorage == 2) {
        struct stat st {};
        if (::stat(slot->path.c_str(), &st) != 0) return "f:" + slot->path + "@missing";
        return "f:" + slot->path + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "#" + std::to_string(st.st_size);
    }
    return "storage:" + std::to_string(e.imageStorage);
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

int preparePicture(const Element& e, int frame, double frameDurationMs, PictureCache& cache, cv::Mat& out)
{
    out = cv::Mat();
    int f = stateIndexFor(e, frame);
    if (f < 1 || e.frames.empty()) return 0;
    const int k = pictureIndexForFrame(e, frame, frameDurationMs);
    f = std::min(f, static_cast<int>(e.frames.size()));

    const std::string sourceKey = pictureSourceKey(e, k);
    const cv::Mat decoded = loadPicture(e, k, sourceKey, cache);
    if (decoded.empty()) return 0;

    // Keys name the buffer by address: every entry derived from it keeps it
    // alive, so the address cannot come back as another picture's.
    const ImageSlot& slot = at1(e.images, k);
    const std::shared_ptr<const void> owner = e.imageStorage == 1 ? slot.bytes.owner() : nullptr;

    const FrameState& s = at1(e.frames, f);
    const bool toneChange = !(s.brightness == 0 && std::abs(s.contrast - 1.0) <= kTolerance);
    const bool fade = s.transparency != 0;
    const bool rotate = std::abs(e.angle) > kTolerance;
    const bool resize = s.size != s.sourceSize;
    if (!toneChange && !fade && !rotate && !resize) {
        out = decoded;
        return f;
    }

    // The adjusted picture before the resize is kept apart, so a size tween
    // or a handle drag only re-resizes.
    std::string adjustedKey = sourceKey;
    if (toneChange) adjustedKey += "|b" + std::to_string(s.brightness) + "c" + exactText(s.contrast);
    if (fade) adjustedKey += "|t" + std::to_string(s.transparency);
    if (rotate) adjustedKey += "|a" + exactText(e.angle);
    const std::string finalKey =
        resize ? adjustedKey + "|s" + std::to_string(s.size.w) + "x" + std::to_string(s.size.h) : adjustedKey;

    if (cache.lookup(finalKey, out)) return f;

    cv::Mat adjusted = decoded;
    if (toneChange || fade || rotate) {
        if (!resize || !cache.lookup(adjustedKey, adjusted) || adjusted.empty()) {
            adjusted = decoded;
            if (toneChange) adjusted = brightnessContrast(adjusted, s.brightness, s.contrast);
            if (fade) {
                // The decoded picture is shared with the cache: fade a copy.
                if (!toneChange) adjusted = adjusted.clone();
                reduceOpacity(adjusted, s.transparency);
            }
            // Rotation works at the picture's own size, before the resize.
            if (rotate) adjusted = rotateImage(adjusted, e.angle);
            if (resize) cache.insert(adjustedKey, adjusted, owner, 0);
        }
    }
    out = resize ? resizeImage(adjusted, s.size.w, s.size.h) : adjusted;
    cache.insert(finalKey, out, owner, 0);
    return f;
}

bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes)
{
    cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) {
        editor.ui->showMessage("打开图像失败");
        return false;
    }
    Document& doc = editor.document;
    doc.background.present = 1;
    doc.background.picture = picture;
    resizeCanvas(editor, picture.cols, picture.rows);
    // The elements stay where they were; show them over the new background
    // rather than the bare background.
    refresh(editor);
    return true;
}

void openBackground(Editor& editor)
{
    // No start folder: the dialog opens where its last use left it.
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui->openFile(request);
    if (path.empty()) return;
    auto data = readFileBytes(path);
    setBackgroundFromBytes(editor, data ? Bytes(std::move(*data)) : Bytes());
}

bool addPictureFile(Editor& editor, const std::string& path)
{
    auto data = readFileBytes(path);
    if (!data || data->empty()) return false;
    const Bytes bytes(std::move(*data));
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) return false;

    Document& doc = editor.document;
    const int index =
        createImageElement(doc, ImageSource{bytes, {}}, Point{0, 0}, Size{picture.cols, picture.rows});
    // The picture was decoded to learn its size; the first render reuses it.
    const Element& e = doc.element(index);
    editor.compositor.cache.insert(pictureSourceKey(e, 1), picture, bytes.owner(), bytes.size());
    if (editor.view->showToLastFrame()) extendToLastFrame(doc, index, editor.frameCount());
    refresh(editor);
    return true;
}

void addPicture(Editor& editor)
{
    const std::string folder = editor.settings.read("记录", "图片目录", editor.folders.runDir);
    FileDialogRequest request;
    request.filter = kPictureFilter;
    request.folder = folder;
    const std::string path = editor.ui->openFile(request);
    if (path.empty()) return;
    editor.settings.write("记录", "图片目录", folderOf(path));
    if (!addPictureFile(editor, path)) editor.ui->showMessage("打开图像失败");
}

}  // namespace tphcq
