// The commands of "摄像头拍照": open, pause or continue, close, the automatic
// refresh and its timer tick. Adding and removing the camera element are
// undoable steps; the live picture replaces the published one in place at
// every tick, so the camera never floods the undo history nor holds undo
// back while it runs.
#pragma once

#include "capture/camera_view.h"
#include "platform/timer.h"

#include <functional>
#include <memory>
#include <string>

namespace tphcq {

class Editor;

inline constexpr const char* kCameraNotOpened = "未打开摄像头";
inline constexpr const char* kCameraReadFailed = "读取摄像头图片失败";

class CameraController {
public:
    CameraController(Editor& editor, Clock& clock, CameraConnection& camera);
    ~CameraController();
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    const CameraView& view() const { return view_; }

    // "打开" with the interval box's text and "自动刷新"'s state.
    void openCamera(const std::string& intervalText, bool autoRefresh);
    // "暂停" / "继续".
    void pauseCamera();
    // "关闭".
    void closeCamera();
    // "自动刷新" clicked.
    void setAutoRefresh(bool ticked);
    // The timer "时钟1".
    void cameraTick();
    bool refreshing() const { return timer_->isActive(); }

private:
    Editor& editor_;
    Clock& clock_;
    CameraConnection& camera_;
    std::unique_ptr<Timer> timer_;
    CameraView view_;
    bool autoRefresh_ = false;
};

}  // namespace tphcq
