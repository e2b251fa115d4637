// The recorder's commands: start and stop, the timer tick that takes a
// picture, the window picker and the chosen region. A whole recording is one
// undoable step "录制": every picture is published as it comes (the strip and
// the status bar follow the recording) and the stop records the lot.
#pragma once

#include "capture/camera_view.h"
#include "capture/screen_recorder.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/timer.h"

#include <functional>
#include <memory>
#include <string>

namespace tphcq {

class Editor;

// The controls of "录像" as the commands read them when they act.
struct RecorderOptions {
    CaptureTarget target = CaptureTarget::FullScreen;
    bool clientArea = false;              // "录客户区"
    bool jpeg = false;                    // "格式：" index 1
    bool previewWhileRecording = false;   // "录制时预览"
    bool recordSound = false;             // "录制声音"
    bool minimize = false;                // "最小化"
    std::string frameLimitText = "0";     // "录制帧数："
    std::string frameRateText = "3";      // the format tab's "帧率"
};

// What the recorder asks of its windows.
class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    virtual RecorderOptions recorderOptions() = 0;
    // The record button's caption follows: "停止" while recording.
    virtual void recordingChanged(bool recording) {}
    // The picker chose a target (the radio buttons follow).
    virtual void targetChosen(CaptureTarget target) {}
    virtual void minimizeMainWindow() {}
    // Back to normal when it is minimized.
    virtual void restoreMainWindow() {}
    // The window "预览图像" shows the stored picture.
    virtual void showPreview(const Bytes& storedPicture) {}
};

using SoundRecorderFactory = std::function<std::unique_ptr<SoundRecorder>()>;

class Recorder {
public:
    // The camera connection is the one the camera view uses too.
    Recorder(Editor& editor, Clock& clock, ScreenAccess& screen, CameraConnection& camera, RecorderHost& host,
             SoundRecorderFactory makeSound = makeSoundRecorder);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const ScreenRecorder& state() const { return state_; }
    bool recording() const { return state_.recording; }

    // The record button: starts when idle, stops when recording.
    void toggleRecording();
    void startRecording();
    void stopRecording();
    // The timer "时钟_录制".
    void recordTick();
    // One picture of the target; recorded while recording, otherwise only
    // kept for the preview. False when no picture came (the camera gave
    // none).
    bool captureStep();
    // The picture of the target now: empty for a closed or minimized window
    // or a region off the screen; nullopt for "skip" (no camera frame).
    std::optional<cv::Mat> capturePicture(const RecorderOptions& options);

    // "选择窗口": starts the picker, or stops it when it runs.
    void togglePicker();
    bool picking() const;
    // The timer "时钟_找句柄".
    void pickWindowTick();

    // The region overlay's answer (inclusive corners): stored as the Region
    // target; true when it is wide enough to record, and the target was
    // chosen.
    bool regionChosen(int left, int top, int right, int bottom);

private:
    void recordPicture(const cv::Mat& picture, const RecorderOptions& options);
    void lengthen();
    void showCount();
    void publish(const std::function<void(Document&)>& fn);
    void startSound(const RecorderOptions& options);
    void stopSound();

    Editor& editor_;
    Clock& clock_;
    ScreenAccess& screen_;
    CameraConnection& camera_;
    RecorderHost& host_;
    SoundRecorderFactory makeSound_;
    std::unique_ptr<SoundRecorder> sound_;
    std::unique_ptr<Timer> recordTimer_;
    std::unique_ptr<Timer> pickTimer_;
    ScreenRecorder state_;
    // A recording's pictures are published but not yet recorded.
    bool previewOpen_ = false;
    // The recording opened the camera itself (and closes it at its stop);
    // a connection the camera view holds open stays open.
    bool ownsCamera_ = false;
    bool soundRunning_ = false;
    bool writeFailureShown_ = false;
    bool waylandNoticeShown_ = false;
};

// Texts the recorder shows.
inline constexpr const char* kRecordingDone = "录制完毕！";
inline constexpr const char* kCameraOpenFailed = "打开摄像头失败";
inline constexpr const char* kPickWindowPrompt = "请点击要录制的窗口的标题";
inline constexpr const char* kWaylandNotice =
    "当前是Wayland会话：全屏、指定窗口和圈选区域只能录到X11程序的窗口，其余部分是黑色；摄像头录制不受影响。";
inline constexpr const char* kNoSoundSuffix = "，本次录制没有声音";
inline constexpr const char* kFrameWriteFailed = "录制图片写入失败：";
// "帧数：" and the count, for the status bar's first part.
std::string framesStatus(int count);
// Where a recording's sound goes: "录制文件.wav" in the editor's own
// temporary folder (owner-only, emptied at exit), never a shared folder.
std::string recordedSoundFile(const Editor& editor);

}  // namespace tphcq
