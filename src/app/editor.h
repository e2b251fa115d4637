// The editor object: owns the published document and its undo history, the
// editing state beside it, the canvas images, the settings file, the working
// folders and the two ports to the user interface. Tests make their own;
// nothing in the logic reaches a global.
#pragma once

#include "animation/frame_list.h"
#include "animation/playback.h"
#include "app/settings.h"
#include "document/document.h"
#include "document/history.h"
#include "editing/canvas_interaction.h"
#include "imaging/compositor.h"
#include "imaging/picture_cache.h"
#include "imaging/render_worker.h"
#include "platform/timer.h"
#include "platform/files.h"
#include "properties/format_settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tphcq {

class ShellOutputRelay;
class ShellRunner;
class SoundPlayer;
class Ui;

// What the logic asks of the windows. Every call happens on the
// user-interface thread, except showCanvas, which a render worker may call
// and which the window then posts to its own thread.
class EditorView {
public:
    virtual ~EditorView() = default;
    // Puts a composite on the canvas control. Renders are numbered in the
    // order they were asked for; one that arrives after a later one is
    // dropped.
    virtual void showCanvas(const cv::Mat& canvasImage, std::uint64_t sequence) {}
    // The document was changed, undone, redone or replaced (once per
    // change): canvas size, frames, properties and the undo items follow.
    virtual void documentChanged() {}
    // The selected element changed.
    virtual void selectionChanged() {}
    // The canvas's text box "文字框": shown over the canvas at the box
    // (canvas pixels) with the keyboard focus, keeping what it holds; hidden,
    // and emptied when `clear`.
    virtual void showTextBox(int left, int top, int width, int height) {}
    virtual void hideTextBox(bool clear) {}
    // The format tab's font colour, size or style changed.
    virtual void textStyleChanged() {}
    // Status bar part 0, 1 or 2.
    virtual void showStatus(int part, const std::string& text) {}
    // The current frame or the strip's painted cells changed.
    virtual void stripChanged() {}
    // Playback started, paused, resumed or stopped.
    virtual void playbackChanged() {}
    // The draft the work belongs to, or whether it holds the work, changed.
    virtual void savedStateChanged() {}
};

// What is being edited: not part of the document, never undone.
struct EditingState {
    ElementId selected = 0;
    int currentFrame = 1;
    int currentTool = 0;
    ImageStorage storageMode = ImageStorage::Memory;
    // The element showing the live camera picture, by id, so it survives
    // every change of the element list; 0 for none.
    ElementId cameraElement = 0;
    // "显示前后帧": edit renders show the neighbouring frames faded.
    bool onionSkin = false;
};

class Editor {
public:
    Editor(Ui& ui, EditorView& view);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    WorkingFolders folders;
    Settings settings;
    Ui* ui;
    EditorView* view;
    EditingState editing;
    FormatSettings format;
    TimelineStrip strip;
    PlaybackState playback;
    // The recorded sound track playback plays alongside; empty when nothing
    // was recorded.
    std::string soundTrackPath;
    // The draft file the work was last opened from or saved to; empty for
    // new work.
    std::string draftPath;
    CanvasInteraction interaction;
    // Decoded and prepared pictures; shared with renders on other threads.
    PictureCache cache;
    SelectionDecorator decorateSelection;

    // The published document (user-interface thread).
    const Document& document() const { return history_.current(); }
    // The published document for a reader on any thread: it stays as it is
    // for as long as the reader holds it.
    std::shared_ptr<const Document> snapshot() const { return history_.snapshot(); }
    const DocumentHistory& history() const { return history_; }
    void setHistoryLimits(const HistoryLimits& limits) { history_.setLimits(limits); }

    // The one way the document changes: applies the change to a copy,
    // publishes it as one undoable step named label, and shows the result.
    // False when the change changed nothing (no step is recorded).
    bool change(const std::string& label, const std::function<void(Document&)>& fn);
    // Starts over with this document and an empty history (a draft was
    // opened); nothing is selected and frame 1 is current.
    void replaceDocument(Document doc);
    bool undo();
    bool redo();
    // The published document is what the draft file at path now holds.
    void markSaved(const std::string& path);
    // The published document is work no draft holds (recovered work).
    void markUnsaved();
    bool modified() const { return history_.modified(); }

    // A drag: every pointer step publishes the document without recording
    // it and asks for a background render; the release records the whole
    // drag as one step named by the last preview.
    void preview(const std::string& label, const std::function<void(Document&)>& fn);
    bool commitPreview();
    // A live picture (the camera's): the published document changes in
    // place, without an undo step or unsaved work, and the canvas follows.
    // Refused (false) while a gesture is open.
    bool updateLive(const std::function<void(Document&)>& fn);
    // One background render in flight at most; a request that finds it busy
    // makes sure the 100 ms trailing refresh runs, so the last state is
    // always shown.
    void requestRefresh();
    // The clock the trailing refresh and playback are timed by (tests give
    // a fake one).
    void setClock(Clock& clock);
    const Clock& clock() const { return *clock_; }
    Clock& clock() { return *clock_; }
    // Playback's one-shot timer; its tick advances playback.
    Timer& playTimer() { return *playTimer_; }
    // The drawing tools preview on a copy of the current frame rendered
    // without the selection; showPreview draws on a fresh copy and shows it.
    void takeGestureSnapshot();
    void showPreview(const std::function<void(cv::Mat&)>& draw);
    // Waits for the background render (tests, shut-down).
    void waitForBackgroundRender() { worker_->waitIdle(); }

    int frameCount() const { return document().frameCount(); }
    // The selected element's index in the published document, 0 for none.
    int selectedIndex() const { return document().indexOf(editing.selected); }
    void select(int index);

    // The canvas as last rendered, and the edit-mode background renders
    // start from. Replaced whole, never written in place, so a worker may
    // keep a copy of the header.
    const cv::Mat& canvasImage() const { return canvasImage_; }
    const cv::Mat& backgroundLayer() const { return backgroundLayer_; }
    // The background the editing tools restore from; shares the layer's
    // pixels.
    const cv::Mat& backgroundSnapshot() const { return backgroundLayer_; }

    // Renders the current (or given) frame of the published document in edit
    // mode, shows it, and reports pictures that do not load.
    RenderResult refresh(std::optional<int> frame = std::nullopt);
    // Reports a render's failures: "加载图像错误" once per picture that does
    // not load, "帧索引错误" for the selection.
    void reportRenderProblems(const RenderResult& result);

    // The recorded sound track, played alongside playback; a sound that
    // cannot play is said in the status bar and never stops the animation.
    void startSoundTrack();
    void stopSoundTrack();
    // The player, made on first use (tests may give their own first).
    SoundPlayer& soundPlayer();
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);

    // The long-lived shell the video export runs its encoder in, started
    // once at start-up; null when it could not be started. Its output goes
    // to the relay, where an export listens while its command runs.
    void startShell();
    ShellRunner* shell() { return shell_.get(); }
    const std::shared_ptr<ShellOutputRelay>& shellRelay() const { return shellRelay_; }

    // Onion skin shows while editing, never while playing.
    bool onionSkinShown() const { return editing.onionSkin && !playback.playing; }

private:
    void published(const Document& before);
    void rebuildBackgroundLayer();
    void noteSelectionGeometry();
    void trailingTick();

    DocumentHistory history_;
    cv::Mat canvasImage_;
    cv::Mat backgroundLayer_;
    cv::Mat gestureSnapshot_;
    // Pictures already reported as undecodable, so each is reported once.
    std::set<std::string> reportedFailures_;
    std::uint64_t renderSequence_ = 0;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<Timer> trailingTimer_;
    std::unique_ptr<Timer> playTimer_;
    std::unique_ptr<SoundPlayer> sound_;
    std::shared_ptr<ShellOutputRelay> shellRelay_;
    std::unique_ptr<ShellRunner> shell_;
    std::unique_ptr<RenderWorker> worker_;
};

}  // namespace tphcq
