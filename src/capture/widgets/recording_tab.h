// The property window's tab "录制": the group "录像" (the screen, window,
// region and camera recorder) and the group "摄像头拍照" (the live camera on
// the canvas). The tab owns the recorder, the camera view and the camera
// connection they share.
#pragma once

#include "capture/camera_commands.h"
#include "capture/recorder_commands.h"
#include "platform/qt_timer.h"
#include "platform/screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <memory>

class QPixmap;

namespace tphcq {

class Editor;

class RecordingTab : public QWidget, public RecorderHost {
    Q_OBJECT
public:
    // frameRateText reads the format tab's frame-rate box when a recording
    // starts. The screen and the sound recorder are the real ones unless a
    // test gives its own.
    RecordingTab(Editor& editor, std::function<QString()> frameRateText, QWidget* parent = nullptr,
                 std::unique_ptr<ScreenAccess> screen = nullptr, SoundRecorderFactory makeSound = makeSoundRecorder,
                 Clock* clock = nullptr);
    ~RecordingTab() override;

    Recorder& recorder() { return *recorder_; }
    CameraController& camera() { return *camera_; }
    // "预览图像" once it was shown.
    QLabel* previewWindow() const { return preview_; }

    // RecorderHost
    RecorderOptions recorderOptions() override;
    void recordingChanged(bool recording) override;
    void targetChosen(CaptureTarget target) override;
    void minimizeMainWindow() override;
    void restoreMainWindow() override;
    void showPreview(const Bytes& storedPicture) override;

private:
    QWidget* buildRecorderGroup();
    QWidget* buildCameraGroup();
    QWidget* mainWindow();
    void selectRegion();
    void regionOverlay();
    void showCameraState();
    void placePreview(const QPixmap& picture);

    Editor& editor_;
    std::function<QString()> frameRateText_;
    std::unique_ptr<QtClock> ownClock_;
    Clock* clock_;
    std::unique_ptr<ScreenAccess> screen_;
    CameraConnection connection_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<CameraController> camera_;

    QRadioButton* fullScreen_ = nullptr;
    QRadioButton* window_ = nullptr;
    QRadioButton* region_ = nullptr;
    QRadioButton* cameraTarget_ = nullptr;
    QCheckBox* clientArea_ = nullptr;
    QComboBox* format_ = nullptr;
    QCheckBox* previewWhileRecording_ = nullptr;
    QCheckBox* recordSound_ = nullptr;
    QCheckBox* minimize_ = nullptr;
    QLineEdit* frameDelay_ = nullptr;
    QLineEdit* frameLimit_ = nullptr;
    QPushButton* regionButton_ = nullptr;
    QPushButton* pickButton_ = nullptr;
    QPushButton* recordButton_ = nullptr;

    QPushButton* openCamera_ = nullptr;
    QPushButton* pauseCamera_ = nullptr;
    QPushButton* closeCamera_ = nullptr;
    QLineEdit* refreshInterval_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;

    QLabel* preview_ = nullptr;
};

}  // namespace tphcq
