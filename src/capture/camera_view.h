// The live camera: the one camera connection that the camera view and the
// recorder's Camera target share, the view's state, and the camera element
// (a picture element marked by subkind 2) it shows on the canvas.
#pragma once

#include "document/document.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace cv { class VideoCapture; }

namespace tphcq {

// Camera device 0 (or the video file TPHCQ_CAMERA names in its place).
class CameraConnection {
public:
    CameraConnection();
    ~CameraConnection();
    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    // Makes a new connection (an open one is released first); true when it
    // is open.
    bool open();
    bool isOpen() const;
    // The next frame as decoded (B, G, R); empty when none came. A video
    // file standing in for the camera starts again at its end, as a camera
    // never runs out of pictures.
    cv::Mat read();
    // The frame size the connection reports (its properties 3 and 4).
    Size frameSize();
    void release();

private:
    std::unique_ptr<cv::VideoCapture> capture_;
    bool fromFile_ = false;
};

// What the buttons of "摄像头拍照" show and what the refresh does.
struct CameraView {
    bool cameraOpen = false;
    // 1 takes frames, 0 is paused.
    int cameraRunning = 0;
    // The refresh interval at open, at least 1; 0 before the first open.
    int refreshMs = 0;
    bool openEnabled = true;
    bool pauseEnabled = false;
    bool closeEnabled = false;
    // "暂停" while running, "继续" while paused.
    bool pauseShowsContinue = false;
};

// "刷新间隔" as the interval: its leading integer, at least 1.
int cameraRefreshMs(const std::string& text);

// The first element that is a picture with subkind 2 (the camera element);
// 0 when there is none.
int findCameraElement(const Document& doc);

// The camera element for a frame of this size in BMP form: shown in the
// current frame only, at (0, 0), kept in memory whatever the storage mode.
Element makeCameraElement(const Document& doc, const Bytes& bmp, Size size, int currentFrame);

// Puts a new camera picture into the element's first picture slot.
void replaceCameraPicture(Document& doc, int index, const Bytes& bmp);

}  // namespace tphcq
