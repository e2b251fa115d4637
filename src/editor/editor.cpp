#include "editor/editor.h"

#include "imaging/image_library.h"
#include "platform/qt_timer.h"
#include "platform/sound.h"
#include "platform/ui.h"

#include <algorithm>
#include <atomic>

namespace tphcq {

namespace {

constexpr int kTrailingRefreshMs = 100;

void decorateWithHandles(cv::Mat& img, const Document& doc, int element, int state)
{
    drawSelectionDecorations(img, at1(doc.element(element).frames, state));
}

}  // namespace

EditorServices standardEditorServices()
{
    EditorServices services;
    services.shell = startRelayedShell();
    return services;
}

Editor::Editor(Ui& ui, EditorView& view, EditorServices services)
    : ui_(&ui), view_(&view), services_(std::move(services))
{
    decorateSelection_ = decorateWithHandles;
    rebuildBackgroundLayer();
    canvasImage_ = backgroundLayer_.clone();
    ownClock_ = std::make_unique<QtClock>();
    setClock(*ownClock_);
    // The sink runs on the worker: it reaches the view, which posts to its
    // own thread, and nothing of the editor. The view may be attached after
    // the editor is made, hence the shared slot.
    renderTarget_ = std::make_shared<std::atomic<EditorView*>>(&view);
    std::shared_ptr<std::atomic<EditorView*>> target = renderTarget_;
    worker_ = std::make_unique<RenderWorker>(
        cache_, [target](const cv::Mat& image, std::uint64_t sequence) { target->load()->showCanvas(image, sequence); });
}

namespace {

// Where an editor without a window shows things: nowhere.
EditorView& noView()
{
    static EditorView nobody;
    return nobody;
}

}  // namespace

Editor::Editor(Ui& ui, EditorServices services) : Editor(ui, noView(), std::move(services)) {}

Editor::~Editor()
{
    services_ = {};
    playTimer_.reset();
    trailingTimer_.reset();
    worker_.reset();
}

void Editor::attachView(EditorView& view)
{
    view_ = &view;
    renderTarget_->store(&view);
}

void Editor::setClock(Clock& clock)
{
    clock_ = &clock;
    trailingTimer_ = clock_->makeTimer([this] { trailingTick(); });
    playTimer_ = clock_->makeTimer([this] {
        if (playbackTick_) playbackTick_();
    });
}

void Editor::useFolders(WorkingFolders folders)
{
    folders_ = std::move(folders);
    settings_.setPath(folders_.settingsFile);
    editing_.storageMode = parseLeadingInt(settings_.read("设置", "存储方式", "1")) == 2 ? ImageStorage::Disk
                                                                                          : ImageStorage::Memory;
    editing_.onionSkin = settings_.read("设置", "显示前后帧", "0") == "1";
}

SoundPlayer& Editor::soundPlayer()
{
    if (!services_.sound) services_.sound = makeSoundPlayer();
    return *services_.sound;
}

void Editor::startSoundTrack()
{
    if (soundTrackPath_.empty()) return;
    const Result played = soundPlayer().play(soundTrackPath_);
    if (!played) view_->showStatus(2, played.message());
}

void Editor::stopPlayback()
{
    playback_.mode = PlaybackMode::Stopped;
    playback_.playing = false;
    playTimer_->stop();
    if (services_.sound) services_.sound->stop();
    view_->playbackChanged();
    // The canvas keeps the frame reached; with onion skin on, it shows the
    // neighbours again now that editing can go on.
    if (editing_.onionSkin) refresh();
}

void Editor::stopPlaybackBeforeChange()
{
    if (playback_.playing) stopPlayback();
}

void Editor::select(int index)
{
    const ElementId id = document().idAt(index);
    if (id == editing_.selected) return;
    editing_.selected = id;
    view_->selectionChanged();
}

void Editor::setCurrentFrame(int frame) { editing_.currentFrame = frame; }

void Editor::setCurrentTool(int tool) { editing_.currentTool = tool; }

void Editor::setStorageMode(ImageStorage mode)
{
    editing_.storageMode = mode;
    settings_.write("设置", "存储方式", mode == ImageStorage::Disk ? "2" : "1");
}

void Editor::setOnionSkin(bool on)
{
    if (editing_.onionSkin == on) return;
    editing_.onionSkin = on;
    settings_.write("设置", "显示前后帧", on ? "1" : "0");
    refresh();
}

void Editor::beginGesture() { stopPlaybackBeforeChange(); }

void Editor::stepGesture(const std::string& label, const std::function<void(Document&)>& fn, StepShows shows)
{
    history_.preview(label, fn);
    noteSelectionGeometry();
    if (shows == StepShows::Windows) {
        stripFramesChanged(strip_, frameCount());
        view_->documentChanged();
    }
    requestRefresh();
}

bool Editor::endGesture(const std::string& label, const std::function<void(Document&)>& lastStep)
{
    history_.preview(label, lastStep);
    return endGesture();
}

bool Editor::endGesture()
{
    const std::shared_ptr<const Document> before = history_.snapshot();
    const bool recorded = history_.commitPreview();
    trailingTimer_->stop();
    // The background render of the last step must not land after the
    // final picture.
    worker_->waitIdle();
    published(*before);
    return recorded;
}

bool Editor::updateLive(const std::function<void(Document&)>& fn)
{
    if (!history_.replaceCurrent(fn)) return false;
    requestRefresh();
    return true;
}

void Editor::requestRefresh()
{
    RenderJob job;
    job.doc = history_.snapshot();
    job.options.frame = editing_.currentFrame;
    job.options.selectedIndex = selectedIndex();
    job.options.onionSkin = onionSkinShown();
    job.backgroundLayer = backgroundLayer_;
    job.decorate = decorateSelection_;
    job.sequence = ++renderSequence_;
    if (!worker_->start(std::move(job))) {
        if (!trailingTimer_->isActive()) trailingTimer_->start(kTrailingRefreshMs, TimerMode::Repeating);
    }
}

void Editor::trailingTick()
{
    if (worker_->busy()) return;
    trailingTimer_->stop();
    refresh();
}

bool Editor::change(const std::string& label, const std::function<void(Document&)>& fn)
{
    const std::shared_ptr<const Document> before = history_.snapshot();
    if (!history_.apply(label, fn)) return false;
    published(*before);
    return true;
}

void Editor::replaceDocument(Document doc)
{
    // The frames being played are gone.
    stopPlaybackBeforeChange();
    const std::shared_ptr<const Document> before = history_.snapshot();
    history_.reset(std::move(doc));
    editing_.selected = 0;
    editing_.currentFrame = 1;
    resetStrip(strip_, frameCount());
    // What part 2 said of the old work (an undo, a recording) is not true
    // of this one.
    view_->showStatus(2, {});
    published(*before);
}

void Editor::markSaved(const std::string& path)
{
    history_.markSaved();
    draftPath_ = path;
    view_->savedStateChanged();
}

void Editor::markUnsaved(const std::string& draftPath)
{
    history_.markUnsaved();
    draftPath_ = draftPath;
    view_->savedStateChanged();
}

bool Editor::undo()
{
    const std::shared_ptr<const Document> before = history_.snapshot();
    if (!history_.undo()) return false;
    published(*before);
    return true;
}

bool Editor::redo()
{
    const std::shared_ptr<const Document> before = history_.snapshot();
    if (!history_.redo()) return false;
    published(*before);
    return true;
}

void Editor::published(const Document& before)
{
    const Document& doc = document();
    // Editing state follows the document it refers to: a frame or element
    // that an undo took away is no longer current or selected.
    const int wasCurrent = editing_.currentFrame;
    editing_.currentFrame = std::clamp(editing_.currentFrame, 1, doc.frameCount());
    // Painted cells that an undo took away leave no frame marked: the
    // current one is, as a press on its cell would.
    if (wasCurrent != editing_.currentFrame || selectedFrames(strip_, doc.frameCount()).empty()) {
        selectOnlyCell(strip_, editing_.currentFrame);
        strip_.selection.selectionStart = strip_.selection.selectionEnd = editing_.currentFrame;
    }
    const bool selectionGone = editing_.selected != 0 && doc.indexOf(editing_.selected) == 0;
    if (selectionGone) editing_.selected = 0;
    stripFramesChanged(strip_, doc.frameCount());
    if (!(before.canvas == doc.canvas) || before.backgroundColour != doc.backgroundColour ||
        before.background.present != doc.background.present ||
        before.background.picture.data != doc.background.picture.data)
        rebuildBackgroundLayer();
    view_->documentChanged();
    if (selectionGone) view_->selectionChanged();
    refresh();
}

void Editor::rebuildBackgroundLayer() { backgroundLayer_ = makeBackgroundLayer(document()); }

RenderResult Editor::refresh(std::optional<int> frame)
{
    RenderOptions options;
    options.frame = frame.value_or(editing_.currentFrame);
    options.selectedIndex = selectedIndex();
    options.onionSkin = onionSkinShown();
    const RenderResult result =
        renderFrameInto(canvasImage_, document(), options, backgroundLayer_, cache_, decorateSelection_);
    noteSelectionGeometry();
    view_->showCanvas(canvasImage_, ++renderSequence_);
    reportRenderProblems(result);
    return result;
}

void Editor::takeGestureSnapshot()
{
    RenderOptions options;
    options.frame = editing_.currentFrame;
    options.onionSkin = onionSkinShown();
    const RenderResult result = renderFrameInto(gestureSnapshot_, document(), options, backgroundLayer_, cache_);
    reportRenderProblems(result);
}

void Editor::showPreview(const std::function<void(cv::Mat&)>& draw)
{
    if (gestureSnapshot_.empty()) takeGestureSnapshot();
    cv::Mat preview = gestureSnapshot_.clone();
    draw(preview);
    view_->showCanvas(preview, ++renderSequence_);
}

void Editor::noteSelectionGeometry()
{
    // The handles are where the last render of this document drew them; the
    // geometry follows from the state alone, so it is known here without
    // asking the render (which may run on the worker).
    const int index = selectedIndex();
    if (index < 1) return;
    const Element& e = document().element(index);
    const int s = editedStateIndex(e, editing_.currentFrame);
    if (s < 1) return;
    const SelectionGeometry g = selectionGeometry(at1(e.frames, s));
    interaction_.selectionRect = g.selectionRect;
    interaction_.handleRects = g.handleRects;
    interaction_.handlesShown = true;
}

void Editor::reportRenderProblems(const RenderResult& result)
{
    for (const std::string& key : result.failedPictures)
        if (reportedFailures_.insert(key).second) ui_->showMessage("加载图像错误");
    if (result.selectionFrameError) ui_->showMessage("帧索引错误");
}

}  // namespace tphcq
