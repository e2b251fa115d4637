#include "capture/recorder_commands.h"

#include "animation/frame_list.h"
#include "animation/playback_commands.h"
#include "editor/editor.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kLabel = "录制";
constexpr int kFirstTickMs = 200;
constexpr int kPickPeriodMs = 200;

}  // namespace

std::string framesStatus(int count) { return "帧数：" + std::to_string(count); }

std::string recordedSoundFile(const Editor& editor) { return editor.folders().tempImageFolder + "/录制文件.wav"; }

Recorder::Recorder(Editor& editor, Clock& clock, ScreenAccess& screen, CameraConnection& camera,
                   RecorderHost& host, SoundRecorderFactory makeSound)
    : editor_(editor), clock_(clock), screen_(screen), camera_(camera), host_(host), makeSound_(std::move(makeSound))
{
    recordTimer_ = clock_.makeTimer([this] { recordTick(); });
    pickTimer_ = clock_.makeTimer([this] { pickWindowTick(); });
}

Recorder::~Recorder()
{
    recordTimer_.reset();
    pickTimer_.reset();
    if (ownsCamera_) camera_.release();
}

void Recorder::toggleRecording()
{
    if (state_.recording)
        stopRecording();
    else
        startRecording();
}

void Recorder::startRecording()
{
    if (state_.recording) return;
    const RecorderOptions options = host_.recorderOptions();
    if (options.target == CaptureTarget::Camera) {
        // The camera view may hold the connection open already: the
        // recording then takes its pictures from it and leaves it open.
        ownsCamera_ = false;
        if (!camera_.isOpen()) {
            if (!camera_.open()) {
                editor_.ui().showMessage(kCameraOpenFailed);
                return;
            }
            ownsCamera_ = true;
        }
    } else if (!waylandNoticeShown_ && screen_.waylandSession()) {
        waylandNoticeShown_ = true;
        editor_.ui().showMessage(kWaylandNotice, {}, MessageIcon::Information);
    }
    // Playback would move the current frame under the recording.
    editor_.stopPlaybackBeforeChange();
    const double duration = recordingFrameDuration(options.frameRateText, editor_.document().frameDurationMs);
    beginRecording(state_, editor_.editing().currentFrame, frameLimitFromText(options.frameLimitText), duration);
    writeFailureShown_ = false;
    host_.recordingChanged(true);
    if (options.minimize) host_.minimizeMainWindow();
    if (options.recordSound)
        startSound(options);
    else {
        state_.recordedSoundPath.clear();
        editor_.setSoundTrackPath({});
    }
    recordTimer_->start(kFirstTickMs);
}

void Recorder::stopRecording()
{
    if (!state_.recording) return;
    state_.recording = false;
    recordTimer_->stop();
    host_.recordingChanged(false);
    host_.restoreMainWindow();
    if (ownsCamera_) {
        camera_.release();
        ownsCamera_ = false;
    }
    if (soundRunning_) stopSound();
    if (state_.lastPictureSize.w != -1) {
        const Canvas canvas = boundedCanvas(state_.lastPictureSize.w, state_.lastPictureSize.h);
        publish([&](Document& doc) { doc.canvas = canvas; });
    }
    if (previewOpen_) {
        previewOpen_ = false;
        editor_.endGesture();
    }
    showCount();
}

void Recorder::recordTick()
{
    recordTimer_->stop();
    const std::int64_t t0 = clock_.nowMs();
    captureStep();
    if (state_.recording) recordTimer_->start(recordRearmDelay(state_.frameDurationMs, clock_.nowMs() - t0));
}

std::optional<cv::Mat> Recorder::capturePicture(const RecorderOptions& options)
{
    switch (options.target) {
    case CaptureTarget::FullScreen:
        return screen_.grabScreen();
    case CaptureTarget::Window: {
        const WindowId window = state_.pickedWindow;
        if (window == 0) return screen_.grabScreen();
        if (!options.clientArea) return screen_.grabWindow(window);
        if (!screen_.isWindow(window) || screen_.isMinimized(window)) return cv::Mat();
        const std::optional<ScreenRect> client = screen_.clientRect(window);
        if (!client) return cv::Mat();
        // Cut from the screen: whatever covers the window is recorded too.
        return cropToScreen(screen_.grabScreen(), *client);
    }
    case CaptureTarget::Region:
        return cropToScreen(screen_.grabScreen(), state_.recordRegion);
    case CaptureTarget::Camera: {
        cv::Mat frame = camera_.read();
        if (frame.empty()) return std::nullopt;
        return frame;
    }
    }
    return std::nullopt;
}

bool Recorder::captureStep()
{
    const RecorderOptions options = host_.recorderOptions();
    std::optional<cv::Mat> picture = capturePicture(options);
    if (!picture) return false;
    if (picture->empty()) {
        // A closed or minimized window or a region off the screen shows
        // nothing: the last picture stays on, rather than an element
        // without a picture and a canvas of no size.
        if (state_.recording) lengthen();
        return true;
    }
    if (!isNewPicture(state_.previousPicture, *picture)) {
        if (state_.recording) lengthen();
        return true;
    }
    state_.storedPicture = Bytes(storedPictureBytes(*picture, options.jpeg));
    if (!state_.recording) return true;
    recordPicture(*picture, options);
    return true;
}

void Recorder::recordPicture(const cv::Mat& picture, const RecorderOptions& options)
{
    const int frame = state_.recordFrame;
    if (frame > kMaxFrames) {
        // The document cannot get another frame.
        stopRecording();
        editor_.ui().showMessage(kRecordingDone, {}, MessageIcon::Information);
        return;
    }
    ImageSource source;
    if (editor_.editing().storageMode == ImageStorage::Disk) {
        const std::string path =
            recordedFilePath(editor_.folders().tempImageFolder, state_.newPictureCount + 1, options.jpeg);
        if (!writeFileAtomically(path, state_.storedPicture.vector(), Durability::Cached)) {
            // Nothing of this picture is recorded; it counts as new again at
            // the next tick, so a passing failure loses one frame only.
            if (!writeFailureShown_) {
                writeFailureShown_ = true;
                editor_.ui().showMessage(kFrameWriteFailed + path, {}, MessageIcon::Error);
            }
            return;
        }
        source.path = path;
    } else {
        source.bytes = state_.storedPicture;
    }
    state_.newPictureCount += 1;
    const Size size{picture.cols, picture.rows};
    ElementId id = 0;
    publish([&](Document& doc) { id = addRecordedPicture(doc, frame, source, size); });
    state_.lastRecordedElement = id;
    state_.lastRecordedPicture = ImageSlot{source.bytes, source.path};
    state_.lastPictureSize = size;
    state_.previousPicture = picture;
    showCount();
    if (options.previewWhileRecording) host_.showPreview(state_.storedPicture);
    state_.recordFrame += 1;
    if (state_.frameLimit >= 1 && state_.newPictureCount >= state_.frameLimit) {
        stopRecording();
        editor_.ui().showMessage(kRecordingDone, {}, MessageIcon::Information);
    }
}

void Recorder::lengthen()
{
    // Every tick is one frame of the animation: the next new picture goes
    // after the frame this one held, so the elements follow each other and
    // the recording keeps the time it took. Before the first picture there
    // is no frame to hold.
    if (state_.newPictureCount > 0) state_.recordFrame += 1;
    // The element may have gone since (deleted, the document cleared or
    // replaced): there is nothing to lengthen then.
    if (!canLengthenLastPicture(editor_.document(), state_)) return;
    publish([&](Document& doc) { lengthenLastPicture(doc, state_); });
    showCount();
}

void Recorder::showCount()
{
    // The document's change shows the frame parts; while recording, and
    // after it until the next change, the count of pictures is what part 0
    // says.
    if (state_.newPictureCount > 0) editor_.view().showStatus(0, framesStatus(state_.newPictureCount));
}

void Recorder::publish(const std::function<void(Document&)>& fn)
{
    if (!previewOpen_) editor_.beginGesture();
    editor_.stepGesture(kLabel, fn, Editor::StepShows::Windows);
    previewOpen_ = true;
}

void Recorder::startSound(const RecorderOptions&)
{
    sound_ = makeSound_ ? makeSound_() : nullptr;
    const std::string path = recordedSoundFile(editor_);
    const Result started = sound_ ? sound_->start(path) : Result::failure("无法录音");
    soundRunning_ = started.ok();
    if (!soundRunning_) {
        // The pictures are recorded all the same; one line says there will
        // be no sound.
        editor_.view().showStatus(2, started.message() + kNoSoundSuffix);
        state_.recordedSoundPath.clear();
        editor_.setSoundTrackPath({});
    }
}

void Recorder::stopSound()
{
    soundRunning_ = false;
    const Result saved = sound_ ? sound_->stop() : Result::failure("无法录音");
    state_.recordedSoundPath = saved.ok() ? recordedSoundFile(editor_) : std::string();
    editor_.setSoundTrackPath(state_.recordedSoundPath);
    sound_.reset();
}

void Recorder::togglePicker()
{
    if (pickTimer_->isActive()) {
        pickTimer_->stop();
        return;
    }
    pickTimer_->start(kPickPeriodMs, TimerMode::Repeating);
    editor_.view().showStatus(1, kPickWindowPrompt);
}

bool Recorder::picking() const { return pickTimer_->isActive(); }

void Recorder::pickWindowTick()
{
    if (!screen_.leftButtonDown()) {
        editor_.view().showStatus(2, screen_.windowTitle(screen_.windowUnderPointer()));
        return;
    }
    pickTimer_->stop();
    state_.pickedWindow = screen_.windowUnderPointer();
    editor_.view().showStatus(1, {});
    editor_.view().showStatus(2, screen_.windowTitle(state_.pickedWindow));
    host_.targetChosen(CaptureTarget::Window);
    captureStep();
    host_.showPreview(state_.storedPicture);
}

bool Recorder::regionChosen(int left, int top, int right, int bottom)
{
    const std::optional<ScreenRect> region = regionFromOverlay(left, top, right, bottom);
    if (!region) {
        state_.recordRegion = ScreenRect{left, top, right, bottom};
        return false;
    }
    state_.recordRegion = *region;
    host_.targetChosen(CaptureTarget::Region);
    return true;
}

}  // namespace tphcq
