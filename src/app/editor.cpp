/*
 * Turns document edits into what the window shows. A recorded edit goes through the history and
 * then published(), which brings the editing state and background layer into line with the new
 * document, notifies the view and renders on the calling thread. Live changes instead hand a
 * snapshot to the render worker, with a timer to catch up when it is busy. Both routes number
 * their images from one shared counter, so the view can tell which is newer. Element and state
 * indexes count from 1, with 0 for none.
 */
#include "app/editor.h"

#include "animation/playback_commands.h"
#include "export/export_job.h"
#include "platform/shell.h"
#include "imaging/image_library.h"
#include "platform/qt_timer.h"
#include "platform/sound.h"
#include "platform/ui.h"

#include <algorithm>

namespace tphcq {

namespace {

constexpr int kTrailingRefreshMs = 100;

void decorateWithHandles(cv::Mat& img, const Document& doc, int element, int state)
{
    drawSelectionDecorations(img, at1(doc.element(element).frames, state));
}

}  // namespace

Editor::Editor(Ui& ui, EditorView& view) : ui(&ui), view(&view)
{
    decorateSelection = decorateWithHandles;
    rebuildBackgroundLayer();
    canvasImage_ = backgroundLayer_.clone();
    ownClock_ = std::make_unique<QtClock>();
    setClock(*ownClock_);
    // The sink runs on the worker: it reaches the window, which posts to its
    // own thread, and nothing of the editor.
    EditorView* target = &view;
    worker_ = std::make_unique<RenderWorker>(
        cache, [target](const cv::Mat& image, std::uint64_t sequence) { target->showCanvas(image, sequence); });
}

// The timers go before the worker because trailingTick() asks worker_ whether it is busy.
Editor::~Editor()
{
    shell_.reset();
    sound_.reset();
    playTimer_.reset();
    trailingTimer_.reset();
    worker_.reset();
}

// The clock is kept by pointer, so it must outlive its use here. Both timers are made anew, and a
// tick pending on the old ones is not carried over.
void Editor::setClock(Clock& clock)
{
    clock_ = &clock;
    trailingTimer_ = clock_->makeTimer([this] { trailingTick(); });
    playTimer_ = clock_->makeTimer([this] { playbackTick(*this); });
}

// After a failed start shell_ stays null, so a later call tries again with a new relay.
void Editor::startShell()
{
    if (shell_) return;
    shellRelay_ = std::make_shared<ShellOutputRelay>();
    auto shell = std::make_unique<ShellRunner>();
    // The reader thread reaches the relay only, never the editor.
    std::shared_ptr<ShellOutputRelay> relay = shellRelay_;
    if (shell->start([relay](const std::string& chunk) { (*relay)(chunk); })) shell_ = std::move(shell);
}

SoundPlayer& Editor::soundPlayer()
{
    if (!sound_) sound_ = makeSoundPlayer();
    return *sound_;
}

void Editor::setSoundPlayer(std::unique_ptr<SoundPlayer> player) { sound_ = std::move(player); }

void Editor::startSoundTrack()
{
    if (soundTrackPath.empty()) return;
    const Result played = soundPlayer().play(soundTrackPath);
    if (!played) view->showStatus(2, played.message());
}

// Uses sound_ directly, since soundPlayer() would create a player just to stop it.
void Editor::stopSoundTrack()
{
    if (sound_) sound_->stop();
}

void Editor::preview(const std::string& label, const std::function<void(Document&)>& fn)
{
    history_.preview(label, fn);
    noteSelectionGeometry();
}

// published() runs even when nothing was recorded, so the canvas ends on a full render with a
// higher number than the drag's background ones.
bool Editor::commitPreview()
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

// Skips published(), so the background layer, frame strip and selection are not brought up to
// date. fn should therefore leave the canvas, background, frame count and element list alone.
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
    job.options.frame = editing.currentFrame;
    job.options.selectedIndex = selectedIndex();
    job.options.onionSkin = onionSkinShown();
    job.backgroundLayer = backgroundLayer_;
    job.decorate = decorateSelection;
    job.sequence = ++renderSequence_;
    if (!worker_->start(std::move(job))) {
        // A running timer is left alone, because restarting it on every request would keep
        // postponing the tick during a steady drag.
        if (!trailingTimer_->isActive()) trailingTimer_->start(kTrailingRefreshMs, TimerMode::Repeating);
    }
}

// Polls until the worker is free. If a render ends 250 ms after the timer started, the ticks at
// 100 and 200 return early and the one at 300 stops the timer and draws the latest document.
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
    if (playback.playing) stopPlayback(*this);
    const std::shared_ptr<const Document> before = history_.snapshot();
    history_.reset(std::move(doc));
    // Cleared before published(), so an old id is never looked up in the new document; the view
    // then gets documentChanged without selectionChanged.
    editing.selected = 0;
    editing.currentFrame = 1;
    resetStrip(strip, frameCount());
    published(*before);
}

void Editor::markSaved(const std::string& path)
{
    history_.markSaved();
    draftPath = path;
    view->savedStateChanged();
}

void Editor::markUnsaved()
{
    history_.markUnsaved();
    view->savedStateChanged();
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

// Keeps the element's id, not its index, so the selection follows the element when its position in
// the list changes.
void Editor::select(int index)
{
    const ElementId id = document().idAt(index);
    if (id == editing.selected) return;
    editing.selected = id;
    view->selectionChanged();
}

void Editor::published(const Document& before)
{
    const Document& doc = document();
    // Editing state follows the document it refers to: a frame or element
    // that an undo took away is no longer current or selected.
    editing.currentFrame = std::clamp(editing.currentFrame, 1, doc.frameCount());
    const bool selectionGone = editing.selected != 0 && doc.indexOf(editing.selected) == 0;
    if (selectionGone) editing.selected = 0;
    stripFramesChanged(strip, doc.frameCount());
    // Pictures are compared by pixel address, which is cheap but misses pixels changed in place,
    // so a new background must come in its own buffer.
    if (!(before.canvas == doc.canvas) || before.backgroundColour != doc.backgroundColour ||
        before.background.present != doc.background.present ||
        before.background.picture.data != doc.background.picture.data)
        rebuildBackgroundLayer();
    view->documentChanged();
    if (selectionGone) view->selectionChanged();
    refresh();
}

void Editor::rebuildBackgroundLayer() { backgroundLayer_ = makeBackgroundLayer(document()); }

// A given frame applies to this render only; editing.currentFrame stays as it is.
RenderResult Editor::refresh(std::optional<int> frame)
{
    RenderOptions options;
    options.frame = frame.value_or(editing.currentFrame);
    options.selectedIndex = selectedIndex();
    options.onionSkin = onionSkinShown();
    const RenderResult result =
        renderFrameInto(canvasImage_, document(), options, backgroundLayer_, cache, decorateSelection);
    noteSelectionGeometry();
    view->showCanvas(canvasImage_, ++renderSequence_);
    reportRenderProblems(result);
    return result;
}

// Passes neither a selected index nor a decorator, which keeps the handles out of the picture.
void Editor::takeGestureSnapshot()
{
    RenderOptions options;
    options.frame = editing.currentFrame;
    options.onionSkin = onionSkinShown();
    const RenderResult result = renderFrameInto(gestureSnapshot_, document(), options, backgroundLayer_, cache);
    reportRenderProblems(result);
}

// Draws on a clone so that successive steps don't pile up. The snapshot is taken here only when
// there is none yet, so a tool must call takeGestureSnapshot() as each gesture starts or it draws
// over an older picture.
void Editor::showPreview(const std::function<void(cv::Mat&)>& draw)
{
    if (gestureSnapshot_.empty()) takeGestureSnapshot();
    cv::Mat preview = gestureSnapshot_.clone();
    draw(preview);
    view->showCanvas(preview, ++renderSequence_);
}

void Editor::noteSelectionGeometry()
{
    // The handles are where the last render of this document drew them; the
    // geometry follows from the state alone, so it is known here without
    // asking the render (which may run on the worker).
    const int index = selectedIndex();
    if (index < 1) return;
    const Element& e = document().element(index);
    const int s = editedStateIndex(e, editing.currentFrame);
    if (s < 1) return;
    const SelectionGeometry g = selectionGeometry(at1(e.frames, s));
    interaction.selectionRect = g.selectionRect;
    interaction.handleRects = g.handleRects;
    interaction.handlesShown = true;
}

void Editor::reportRenderProblems(const RenderResult& result)
{
    // Reported keys are kept for the editor's lifetime, even across drafts, whereas the selection
    // error below is shown on every render that has it.
    for (const std::string& key : result.failedPictures)
        if (reportedFailures_.insert(key).second) ui->showMessage("加载图像错误");
    if (result.selectionFrameError) ui->showMessage("帧索引错误");
}

}  // namespace tphcq
