/*
 * Turns captured pictures into document frames and works out the timing between captures, with no
 * timer or window of its own. beginRecording resets the state; isNewPicture then tells whether a
 * capture differs from the previous one. A new picture becomes an element through
 * addRecordedPicture, an unchanged one makes the last element longer through lengthenLastPicture.
 * Neither of these updates the recorder's state, so previousPicture, lastRecordedElement and
 * lastRecordedPicture are for the caller to keep current.
 */
#include "capture/screen_recorder.h"

#include "animation/frame_operations.h"
#include "imaging/image_library.h"
#include "platform/files.h"
#include "properties/format_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tphcq {

double recordingFrameDuration(const std::string& rateText, double currentMs)
{
    const int rate = integerFromBox(rateText);
    // No rate gives no period; a 1 ms period would only keep the processor
    // busy with captures nobody asked for.
    if (rate < 1) return currentMs >= 1.0 ? currentMs : 1.0;
    // Rate 3 gives about 333.33 ms; rate 2000 gives 0.5 ms, which the next line raises to 1.
    const float ms = static_cast<float>(1000.0 / rate);
    return ms < 1.0f - 1e-7f ? 1.0 : static_cast<double>(ms);
}

int recordRearmDelay(double periodMs, std::int64_t tookMs)
{
    // With a period of 333.33 ms, a tick that took 40 ms leaves 293 and one that took 400 ms
    // leaves 1. A negative time counts as 0.
    const double left = std::trunc(periodMs - static_cast<double>(std::max<std::int64_t>(tookMs, 0)));
    return left < 1.0 ? 1 : static_cast<int>(left);
}

int frameLimitFromText(const std::string& text) { return std::max(integerFromBox(text), 0); }

namespace {

std::size_t byteLength(const cv::Mat& m) { return m.empty() ? 0 : m.total() * m.elemSize(); }

}  // namespace

bool isNewPicture(const cv::Mat& previous, const cv::Mat& picture)
{
    const std::size_t length = byteLength(picture);
    if (length != byteLength(previous)) return true;
    if (length == 0) return false;
    // The same length in other proportions is another picture too.
    if (previous.rows != picture.rows || previous.type() != picture.type()) return true;
    const std::size_t row = static_cast<std::size_t>(picture.cols) * picture.elemSize();
    // Row by row, because a Mat may have padding between its rows that is not part of the picture.
    for (int y = 0; y < picture.rows; ++y)
        if (std::memcmp(previous.ptr(y), picture.ptr(y), row) != 0) return true;
    return false;
}

std::vector<std::uint8_t> storedPictureBytes(const cv::Mat& picture, bool jpeg)
{
    if (picture.empty()) return {};
    return jpeg ? encodeImage(picture, "jpg") : matToBmp(picture);
}

std::string recordedFilePath(const std::string& tempImageFolder, int pictureNumber, bool jpeg)
{
    return uniqueFileName(tempImageFolder + "/lx" + std::to_string(pictureNumber) + storedExtension(jpeg));
}

void beginRecording(ScreenRecorder& r, int currentFrame, int frameLimit, double frameDurationMs)
{
    r.recording = true;
    r.newPictureCount = 0;
    r.recordFrame = currentFrame;
    r.lastPictureSize = Size{-1, 0};
    r.frameLimit = frameLimit;
    r.frameDurationMs = frameDurationMs;
    // The last picture of an earlier recording may match the first of this
    // one, whose element could be gone since: every recording starts with a
    // picture of its own.
    r.previousPicture.release();
    r.lastRecordedElement = 0;
    r.lastRecordedPicture = ImageSlot{};
}

bool canLengthenLastPicture(const Document& doc, const ScreenRecorder& r)
{
    const int index = doc.indexOf(r.lastRecordedElement);
    if (index < 1) return false;
    const Element& e = doc.element(index);
    if (e.images.empty() || !(e.images.front() == r.lastRecordedPicture)) return false;
    return e.lastFrame + 1 <= kMaxFrames;
}

bool lengthenLastPicture(Document& doc, const ScreenRecorder& r)
{
    if (!canLengthenLastPicture(doc, r)) return false;
    const int index = doc.indexOf(r.lastRecordedElement);
    const int lastFrame = doc.element(index).lastFrame + 1;
    // Frames come first, so the element does not end past the document: an element ending in frame
    // 5 of 5 needs 6 - 5 = 1 more. The count is zero or negative when the document already reaches
    // that frame.
    appendFrames(doc, lastFrame - doc.frameCount());
    doc.editElement(index).lastFrame = lastFrame;
    return true;
}

ElementId addRecordedPicture(Document& doc, int frame, const ImageSource& picture, Size size)
{
    if (frame < 1 || frame > kMaxFrames) return 0;
    appendFrames(doc, frame - doc.frameCount());
    const int index = createImageElement(doc, picture, Point{0, 0}, size, size, frame, frame);
    return doc.idAt(index);
}

std::optional<ScreenRect> regionFromOverlay(int left, int top, int right, int bottom)
{
    // Corners 10 and 11 differ by 1 and are refused; 10 and 12 become the exclusive range 10 to
    // 13, 3 pixels wide.
    if (right - left <= 1) return std::nullopt;
    return ScreenRect{left, top, right + 1, bottom + 1};
}

cv::Mat cropToScreen(const cv::Mat& screen, const ScreenRect& rect)
{
    if (screen.empty()) return {};
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, screen.cols);
    const int bottom = std::min(rect.bottom, screen.rows);
    if (right <= left || bottom <= top) return {};
    // The clone owns its pixels; a plain sub-matrix would share the whole screen picture and keep
    // it in memory.
    return screen(cv::Rect(left, top, right - left, bottom - top)).clone();
}

}  // namespace tphcq
