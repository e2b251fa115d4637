// The editor object: owns the published document and its undo history, the
// editing state beside it, the canvas images, the settings file, the working
// folders, the ports to the user interface and the services it runs (shell,
// sound). Its state is private: it changes only through the named operations
// below, which publish and tell the view. Tests make their own; nothing in
// the logic reaches a global.
#pragma once

#include "animation/frame_list.h"
#include "animation/playback.h"
#include "editor/settings.h"
#include "document/document.h"
#include "document/history.h"
#include "editor/settings.h"
#include "editing/canvas_interaction.h"
#include "imaging/compositor.h"
#include "imaging/picture_cache.h"
#include "imaging/render_worker.h"
#include "platform/timer.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "properties/format_settings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tphcq {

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

// The services the editor runs beside the document. A test gives fakes
// here, in one place.
struct EditorServices {
    // The long-lived shell the video export runs its encoder in; its runner
    // is null when there is none.
    RelayedShell shell;
    // The sound track's player; null: the real one, made on first use.
    std::unique_ptr<SoundPlayer> sound;
};
// The shell started, the real sound player made on first use.
EditorServices standardEditorServices();

class Editor {
public:
    Editor(Ui& ui, EditorView& view, EditorServices services = {});
    // Shown nowhere until a view is attached.
    explicit Editor(Ui& ui, EditorServices services = {});
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    Ui& ui() const { return *ui_; }
    EditorView& view() const { return *view_; }
    // The window that shows the editor, once it exists (the composition root
    // makes the editor first).
    void attachView(EditorView& view);

    // ---- start-up: the folders, the settings file and the empty document
    // The working folders and the settings file they name; the editing
    // state the settings file keeps (storage mode, onion skin) is read.
    void useFolders(WorkingFolders folders);
    const WorkingFolders& folders() const { return folders_; }
    // The settings file: reads and writes go straight to the file.
    const Settings& settings() const { return settings_; }

    // ---- the document
    // The published document (user-interface thread).
    const Document& document() const { return history_.current(); }
    // The published document for a reader on any thread: it stays as it is
    // for as long as the reader holds it.
    std::shared_ptr<const Document> snapshot() const { return history_.snapshot(); }
    const DocumentHistory& history() const { return history_; }
    void setHistoryLimits(const HistoryLimits& limits) { history_.setLimits(limits); }
    int frameCount() const { return document().frameCount(); }

    // The one way the document changes: applies the change to a copy,
    // publishes it as one undoable step named label, and shows the result.
    // False when the change changed nothing (no step is recorded).
    bool change(const std::string& label, const std::function<void(Document&)>& fn);
    // Starts over with this document and an empty history (a draft was
    // opened); playback stops, nothing is selected and frame 1 is current.
    void replaceDocument(Document doc);
    bool undo();
    bool redo();
    // The published document is what the draft file at path now holds.
    void markSaved(const std::string& path);
    // The published document is work no draft holds (recovered work that
    // belongs to draftPath, empty for none).
    void markUnsaved(const std::string& draftPath);
    bool modified() const { return history_.modified(); }
    // The draft file the work was last opened from or saved to; empty for
    // new work.
    const std::string& draftPath() const { return draftPath_; }

    // A gesture (a drag, a spin box held, a recording): every step publishes
    // the document without recording it and shows it: a drag's step only on
    // the canvas (one background render; the windows are not rebuilt at
    // every pointer step), a step that changes what the windows show (the
    // frames of a recording) in the windows too. The end records the whole
    // gesture as one step named by the last step, and shows it. Playback
    // stops when a gesture begins.
    enum class StepShows { Canvas, Windows };
    void beginGesture();
    void stepGesture(const std::string& label, const std::function<void(Document&)>& fn,
                     StepShows shows = StepShows::Canvas);
    bool endGesture();
    // The same, with a last step that is recorded without being shown first
    // (the end shows it).
    bool endGesture(const std::string& label, const std::function<void(Document&)>& lastStep);
    // A live picture (the camera's): the published document changes in
    // place, without an undo step or unsaved work, and the canvas follows.
    // Refused (false) while a gesture is open.
    bool updateLive(const std::function<void(Document&)>& fn);

    // ---- editing state (not part of the document, never undone)
    const EditingState& editing() const { return editing_; }
    // The selected element's index in the published document, 0 for none.
    int selectedIndex() const { return document().indexOf(editing_.selected); }
    // Selects by index (0: nothing) and tells the view when it changed.
    void select(int index);
    void setCurrentFrame(int frame);
    void setCurrentTool(int tool);
    void setCameraElement(ElementId id) { editing_.cameraElement = id; }
    // Where new pictures are kept from now on; kept in "设置"/"存储方式".
    void setStorageMode(ImageStorage mode);
    // "显示前后帧", kept in the settings file; the canvas follows.
    void setOnionSkin(bool on);
    // Onion skin shows while editing, never while playing.
    bool onionSkinShown() const { return editing_.onionSkin && !playback_.playing; }

    // The format tab's values.
    const FormatSettings& format() const { return format_; }
    FormatSettings& editFormat() { return format_; }
    // The timeline strip's cells and selection.
    const TimelineStrip& strip() const { return strip_; }
    TimelineStrip& editStrip() { return strip_; }
    // The canvas's pointer interaction (tools, handles, drags).
    const CanvasInteraction& interaction() const { return interaction_; }
    CanvasInteraction& editInteraction() { return interaction_; }

    // ---- playback
    const PlaybackState& playback() const { return playback_; }
    PlaybackState& editPlayback() { return playback_; }
    // From start until stop, pause included: editing the canvas waits.
    bool playing() const { return playback_.playing; }
    // Playback's frame tick, given by whoever starts playback; the play
    // timer calls it.
    void setPlaybackTick(std::function<void()> tick) { playbackTick_ = std::move(tick); }
    Timer& playTimer() { return *playTimer_; }
    // The stop button: stays on the frame reached, silences the sound track.
    void stopPlayback();
    // The guard before anything that changes the frames being played: stops
    // playback when it runs.
    void stopPlaybackBeforeChange();
    // The recorded sound track playback plays alongside; empty when nothing
    // was recorded.
    const std::string& soundTrackPath() const { return soundTrackPath_; }
    void setSoundTrackPath(std::string path) { soundTrackPath_ = std::move(path); }
    // A sound that cannot play is said in the status bar and never stops
    // the animation.
    void startSoundTrack();

    // ---- rendering
    // Decoded and prepared pictures; shared with renders on other threads
    // (it locks itself).
    PictureCache& cache() const { return cache_; }
    // Draws the selection's frame and handles on edit renders (tests swap
    // it to see what is drawn).
    void setSelectionDecorator(SelectionDecorator decorate) { decorateSelection_ = std::move(decorate); }
    // One background render in flight at most; a request that finds it busy
    // makes sure the 100 ms trailing refresh runs, so the last state is
    // always shown.
    void requestRefresh();
    // Renders the current (or given) frame of the published document in edit
    // mode, shows it, and reports pictures that do not load.
    RenderResult refresh(std::optional<int> frame = std::nullopt);
    // Reports a render's failures: "加载图像错误" once per picture that does
    // not load, "帧索引错误" for the selection.
    void reportRenderProblems(const RenderResult& result);
    // The drawing tools preview on a copy of the current frame rendered
    // without the selection; showPreview draws on a fresh copy and shows it.
    void takeGestureSnapshot();
    void showPreview(const std::function<void(cv::Mat&)>& draw);
    // Waits for the background render (tests, shut-down).
    void waitForBackgroundRender() { worker_->waitIdle(); }
    // The canvas as last rendered, and the edit-mode background renders
    // start from. Replaced whole, never written in place, so a worker may
    // keep a copy of the header.
    const cv::Mat& canvasImage() const { return canvasImage_; }
    const cv::Mat& backgroundLayer() const { return backgroundLayer_; }
    // The background the editing tools restore from; shares the layer's
    // pixels.
    const cv::Mat& backgroundSnapshot() const { return backgroundLayer_; }

    // ---- time and services
    // The clock the trailing refresh and playback are timed by (tests give
    // a fake one).
    void setClock(Clock& clock);
    const Clock& clock() const { return *clock_; }
    Clock& clock() { return *clock_; }
    SoundPlayer& soundPlayer();
    // The long-lived shell the video export runs its encoder in; null when
    // it could not be started. Its output goes to the relay, where an export
    // listens while its command runs.
    ShellRunner* shell() { return services_.shell.runner.get(); }
    const std::shared_ptr<ShellOutputRelay>& shellRelay() const { return services_.shell.relay; }

private:
    void published(const Document& before);
    void rebuildBackgroundLayer();
    void noteSelectionGeometry();
    void trailingTick();

    Ui* ui_;
    EditorView* view_;
    std::shared_ptr<std::atomic<EditorView*>> renderTarget_;
    EditorServices services_;
    WorkingFolders folders_;
    Settings settings_;
    EditingState editing_;
    FormatSettings format_;
    TimelineStrip strip_;
    PlaybackState playback_;
    std::function<void()> playbackTick_;
    std::string soundTrackPath_;
    std::string draftPath_;
    CanvasInteraction interaction_;
    mutable PictureCache cache_;
    SelectionDecorator decorateSelection_;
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
    std::unique_ptr<RenderWorker> worker_;
};

}  // namespace tphcq
