/*
 * Keeps one live camera picture in the document as a picture element. Opening reads a first frame
 * and adds the element in one editor change; a timer tick then puts newer frames into it through
 * live updates, and closing removes it and releases the connection. The steps share view_, whose
 * cameraOpen and cameraRunning decide whether a tick reads a frame at all. The element is
 * remembered by id and looked up again before use, since its index can shift as other elements
 * come and go.
 */
#include "capture/camera_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "platform/ui.h"

namespace tphcq {

CameraController::CameraController(Editor& editor, Clock& clock, CameraConnection& camera)
    : editor_(editor), clock_(clock), camera_(camera)
{
    timer_ = clock_.makeTimer([this] { cameraTick(); });
}

// The callback captures this, and view_ is declared after timer_ and so destroyed before it;
// dropping the timer first keeps a tick from reaching dead members.
CameraController::~CameraController() { timer_.reset(); }

void CameraController::openCamera(const std::string& intervalText, bool autoRefresh)
{
    view_.openEnabled = false;
    if (!camera_.open()) {
        view_.cameraOpen = false;
        editor_.ui().showMessage(kCameraNotOpened);
        view_.openEnabled = true;
        return;
    }
    view_.cameraOpen = true;
    view_.cameraRunning = 1;
    view_.refreshMs = cameraRefreshMs(intervalText);
    view_.pauseEnabled = true;
    view_.closeEnabled = true;

    const cv::Mat frame = camera_.read();
    Size size = camera_.frameSize();
    // A connection that reports no usable size, such as 0 by 0, falls back to the size of the
    // frame just read.
    if (size.w < 1 || size.h < 1) size = Size{frame.cols, frame.rows};
    const int currentFrame = editor_.editing().currentFrame;
    const bool made = !frame.empty();
    const Bytes bmp = made ? Bytes(matToBmp(toBgra(frame))) : Bytes();
    ElementId id = 0;
    editor_.change("打开摄像头", [&](Document& doc) {
        // An earlier camera element goes: there is one live picture.
        if (const int old = findCameraElement(doc)) doc.removeElement(old);
        if (made) id = doc.idAt(doc.appendElement(makeCameraElement(doc, bmp, size, currentFrame)));
    });
    if (!made) {
        editor_.ui().showMessage(kCameraReadFailed);
        editor_.setCameraElement(0);
        view_.openEnabled = true;
        return;
    }
    editor_.setCameraElement(id);
    autoRefresh_ = autoRefresh;
    setAutoRefresh(autoRefresh);
}

void CameraController::pauseCamera()
{
    view_.pauseShowsContinue = !view_.pauseShowsContinue;
    view_.cameraRunning = view_.pauseShowsContinue ? 0 : 1;
}

void CameraController::closeCamera()
{
    view_.cameraOpen = false;
    view_.cameraRunning = 0;
    view_.openEnabled = true;
    view_.pauseEnabled = false;
    view_.closeEnabled = false;
    timer_->stop();
    const ElementId id = editor_.editing().cameraElement;
    // Checked before the change as well as inside it, so an element already deleted does not lead
    // to an empty change.
    if (id != 0 && editor_.document().indexOf(id) > 0)
        editor_.change("关闭摄像头", [id](Document& doc) {
            if (const int index = doc.indexOf(id)) doc.removeElement(index);
        });
    editor_.setCameraElement(0);
    camera_.release();
}

void CameraController::setAutoRefresh(bool ticked)
{
    autoRefresh_ = ticked;
    // refreshMs is 0 until the first successful open, so ticking the box before that starts no
    // timer.
    if (ticked && view_.refreshMs > 0)
        timer_->start(view_.refreshMs);
    else
        timer_->stop();
}

void CameraController::cameraTick()
{
    // Stopped first and started again at the end, so the next tick is timed only after this one's
    // work is done.
    timer_->stop();
    const std::int64_t t0 = clock_.nowMs();
    if (view_.cameraOpen) {
        const int index = editor_.document().indexOf(editor_.editing().cameraElement);
        // Never under a drag or any other open gesture (a recording): the
        // picture would slip into its step.
        const bool gestureOpen = editor_.history().previewing();
        if (!editor_.interaction().pointerDown && !gestureOpen && view_.cameraRunning == 1 && index > 0) {
            const cv::Mat frame = camera_.read();
            // A frame that did not come leaves the last picture: an empty
            // one would be a picture that cannot load.
            if (!frame.empty()) {
                const Bytes bmp(matToBmp(frame));
                editor_.updateLive([&](Document& doc) { replaceCameraPicture(doc, index, bmp); });
            }
        }
    }
    // Reached even when no frame was taken, so a pause or a drag skips pictures without ending the
    // refresh.
    if (autoRefresh_) timer_->start(nextDelay(view_.refreshMs, clock_.nowMs() - t0));
}

}  // namespace tphcq
