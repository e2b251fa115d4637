/*
 * Owns the OpenCV capture and builds the picture element that shows its frames. A connection goes
 * from open through repeated reads to release, and a read or size query on a closed one returns an
 * empty result instead of failing. The element functions work on the document alone and use
 * indexes that start at 1, which leaves 0 free to mean none.
 */
#include "capture/camera_view.h"

#include "imaging/image_library.h"
#include "properties/format_settings.h"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tphcq {

CameraConnection::CameraConnection() = default;

CameraConnection::~CameraConnection() { release(); }

bool CameraConnection::open()
{
    release();
    capture_ = std::make_unique<cv::VideoCapture>();
    const char* standIn = std::getenv("TPHCQ_CAMERA");
    // Remembered for read, which rewinds a file but not a device; a variable set to empty text
    // counts as unset.
    fromFile_ = standIn && *standIn;
    if (!openCamera(*capture_, 0)) {
        capture_.reset();
        return false;
    }
    return true;
}

bool CameraConnection::isOpen() const { return capture_ && capture_->isOpened(); }

cv::Mat CameraConnection::read()
{
    if (!isOpen()) return {};
    cv::Mat frame = readVideoFrameDecoded(*capture_);
    // One rewind and one retry: a file that still gives nothing after it returns an empty frame
    // rather than looping.
    if (frame.empty() && fromFile_) {
        try {
            capture_->set(cv::CAP_PROP_POS_FRAMES, 0);
        } catch (const std::exception&) {
            return {};
        }
        frame = readVideoFrameDecoded(*capture_);
    }
    return frame;
}

Size CameraConnection::frameSize()
{
    if (!isOpen()) return {};
    const double w = videoProperty(*capture_, kVideoWidthProperty);
    const double h = videoProperty(*capture_, kVideoHeightProperty);
    // Converting a NaN or infinite double to int is undefined behaviour, so such a report becomes
    // an empty size.
    if (!std::isfinite(w) || !std::isfinite(h)) return {};
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

void CameraConnection::release()
{
    // Also called by open and the destructor, so it must cope with no capture and let no exception
    // of the release escape; the pointer is reset either way.
    if (!capture_) return;
    try {
        capture_->release();
    } catch (const std::exception&) {
    }
    capture_.reset();
}

int cameraRefreshMs(const std::string& text) { return std::max(integerFromBox(text), 1); }

int findCameraElement(const Document& doc)
{
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (e.kind == ElementKind::Picture && e.subkind == 2) return i;
    }
    return 0;
}

Element makeCameraElement(const Document& doc, const Bytes& bmp, Size size, int currentFrame)
{
    Element e = newElement();
    e.kind = ElementKind::Picture;
    e.subkind = 2;
    e.name = makeElementName(doc, ElementKind::Picture);
    e.frameCount = 1;
    e.imageStorage = ImageStorage::Memory;
    e.firstFrame = currentFrame;
    e.lastFrame = currentFrame;
    e.currentFrame = currentFrame;
    FrameState& s = e.frames.front();
    s.position = Point{0, 0};
    s.size = size;
    // Both region corners are inclusive: a 640 by 480 frame gives (0, 0) to (639, 479).
    s.region = Region{Point{0, 0}, Point{size.w - 1, size.h - 1}};
    s.transparency = 0;
    s.brightness = 0;
    s.contrast = 1.0;
    e.images.front().bytes = bmp;
    return e;
}

void replaceCameraPicture(Document& doc, int index, const Bytes& bmp)
{
    // Only the bytes change, so the element keeps its position, size and region from one frame to
    // the next; an index that no longer exists is ignored.
    if (!doc.hasElement(index)) return;
    Element& e = doc.editElement(index);
    if (e.images.empty()) e.images.emplace_back();
    e.images.front().bytes = bmp;
}

}  // namespace tphcq
