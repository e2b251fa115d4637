/*
 * Carries out the user's commands on the animation's frames and turns mouse and scroll bar input
 * into changes of the frame strip. A command checks its conditions first and returns, often with a
 * message, before anything is touched; the edit itself runs as a labelled function inside
 * editor.change. The current frame and the strip's selection are kept by the editor and not in the
 * document, so commands that add or remove frames must bring them in line themselves. Strip input
 * is ignored during playback.
 */
#include "animation/frame_commands.h"

#include "animation/frame_operations.h"
#include "editor/editor.h"
#include "editor/document_defaults.h"
#include "platform/ui.h"

#include <cmath>

namespace tphcq {

namespace {

// Built from kMaxFrames, so the text always names the limit that is checked.
const std::string kTooManyFrames = "动画最多只能有" + std::to_string(kMaxFrames) + "帧";

// Shared body of both tweens. run returns an empty string on success, otherwise the reason for
// refusing, which is shown to the user as it stands.
void tween(Editor& editor, const std::string& label,
           std::string (*run)(Element&, int, int))
{
    const int index = editor.selectedIndex();
    if (index < 1) {
        editor.ui().showMessage("请选择要创建补间动画的图形", {}, MessageIcon::Information);
        return;
    }
    const FrameSelection sel = editor.strip().selection;
    // Filled in by reference inside the change, so the test below relies on the change having run
    // by then.
    std::string refused;
    editor.change(label, [&](Document& doc) {
        // Tried on a copy: a refused tween leaves the element (and its
        // sharing with the undo history) alone.
        Element e = doc.element(index);
        refused = run(e, sel.selectionStart, sel.selectionEnd);
        if (refused.empty()) doc.editElement(index) = std::move(e);
    });
    if (!refused.empty()) {
        editor.ui().showMessage(refused, {}, MessageIcon::Information);
        return;
    }
    // The tween redraws nothing: the status bar says which frames it filled.
    editor.view().showStatus(2, label + "：帧 " + std::to_string(sel.selectionStart) + "-" +
                                    std::to_string(sel.selectionEnd));
}

}  // namespace

// For a moment the current frame is one past the end: with 5 frames it becomes 6, and the change
// then appends the sixth.
void addFrame(Editor& editor)
{
    if (editor.frameCount() >= kMaxFrames) {
        editor.ui().showMessage(kTooManyFrames, {}, MessageIcon::Information);
        return;
    }
    const int frame = editor.frameCount() + 1;
    // Current before the change, so the canvas shows the new frame at once.
    editor.setCurrentFrame(frame);
    selectOnlyCell(editor.editStrip(), frame);
    editor.change("添加帧", [](Document& doc) { doc.appendFrame(); });
    editor.view().stripChanged();
}

void addFrames(Editor& editor)
{
    const std::optional<int> count = editor.ui().inputInteger("输入欲添加帧数：", "添加指定帧数", 1);
    if (!count) return;
    int added = 0;
    // appendFrames reports how many frames it really added, and fewer than asked brings up the
    // message about the limit. Zero or a negative count changes nothing and shows nothing, since
    // added stays 0.
    if (*count > 0) editor.change("添加帧", [&](Document& doc) { added = appendFrames(doc, *count); });
    editor.view().stripChanged();
    if (added < *count) editor.ui().showMessage(kTooManyFrames, {}, MessageIcon::Information);
}

void insertFrameAtCurrent(Editor& editor)
{
    const int at = editor.editing().currentFrame;
    if (at <= 0) {
        editor.ui().showMessage("清选择插入位置", {}, MessageIcon::Information);
        return;
    }
    if (editor.frameCount() >= kMaxFrames) {
        editor.ui().showMessage(kTooManyFrames, {}, MessageIcon::Information);
        return;
    }
    editor.change("插入帧", [at](Document& doc) { insertFrame(doc, at); });
    editor.view().stripChanged();
}

// Also refuses a current frame beyond the last one, as there would be nothing to copy.
void duplicateCurrentFrame(Editor& editor)
{
    const int at = editor.editing().currentFrame;
    if (at <= 0 || at > editor.frameCount()) {
        editor.ui().showMessage("请选择要复制的帧", {}, MessageIcon::Information);
        return;
    }
    if (editor.frameCount() >= kMaxFrames) {
        editor.ui().showMessage(kTooManyFrames, {}, MessageIcon::Information);
        return;
    }
    // The copy is current before the change, so the canvas shows it at once.
    editor.setCurrentFrame(at + 1);
    selectOnlyCell(editor.editStrip(), at + 1);
    editor.change("复制帧", [at](Document& doc) { duplicateFrame(doc, at); });
    editor.view().stripChanged();
}

void deleteSelectedFrames(Editor& editor)
{
    const std::vector<int> selected = selectedFrames(editor.strip(), editor.frameCount());
    if (selected.empty()) {
        editor.ui().showMessage("请选择要删除的帧");
        return;
    }
    // The only frame left cannot be deleted; the command then ends without a message.
    if (editor.frameCount() <= 1) return;
    int first = selected.front();
    int last = selected.back();
    // With one cell selected, the current frame decides what is deleted, not the cell.
    if (selected.size() == 1) first = last = editor.editing().currentFrame;
    editor.change("删除帧", [first, last](Document& doc) { deleteFrameRange(doc, first, last); });
    // The deleted frames are no longer selected: the frame now at their
    // place is, and is current.
    const int current = std::min(first, editor.frameCount());
    // Deleting frames 4 to 5 of 5 leaves 3, so min(4, 3) makes frame 3 current; deleting 2 to 3
    // keeps 2.
    editor.setCurrentFrame(current);
    selectOnlyCell(editor.editStrip(), current);
    editor.view().stripChanged();
}

// Replaces the whole frame list with default frames, as many as the settings give; the elements
// are not touched here.
void deleteAllFrames(Editor& editor)
{
    if (editor.playback().mode != PlaybackMode::Stopped) return;
    const int frames = defaultFrameCount(editor.settings());
    editor.setCurrentFrame(1);
    editor.change("全部删除帧", [frames](Document& doc) {
        doc.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
    });
    // Has to follow the change, because frameCount() must already give the new number.
    resetStrip(editor.editStrip(), editor.frameCount());
    editor.view().stripChanged();
}

void createMotionTween(Editor& editor) { tween(editor, "位移补间", motionTween); }

void createSizeTween(Editor& editor) { tween(editor, "大小补间", sizeTween); }

void stripPress(Editor& editor, int x, int y)
{
    if (editor.playing()) return;
    const int cell = pressStrip(editor.editStrip(), editor.frameCount(), x, y);
    if (cell >= 1) {
        editor.setCurrentFrame(cell);
        editor.view().showStatus(0, currentFrameText(cell, editor.frameCount()));
    }
    editor.view().stripChanged();
}

// Returns the cell to label, or -1 for none. Only a drag redraws the strip; moving without the
// button just affects the label.
int stripMove(Editor& editor, int x, int y)
{
    if (editor.playing()) return -1;
    const bool dragging = editor.strip().selection.buttonDown;
    const std::optional<StripMove> move =
        moveOnStrip(editor.editStrip(), editor.frameCount(), x, y);
    if (!move) return -1;
    if (dragging) editor.view().stripChanged();
    return move->labelCell;
}

// When releaseStrip reports true, the element selection is dropped and its handles are hidden
// before the canvas is refreshed.
void stripRelease(Editor& editor)
{
    if (editor.playing()) return;
    if (!releaseStrip(editor.editStrip())) return;
    editor.select(0);
    editor.editInteraction().handlesShown = false;
    editor.refresh();
    editor.view().stripChanged();
}

// Pulls the scroll offset back into range and returns the matching scroll bar position, or -1 if
// the offset was already right. Offsets run from 0 downwards: -300 with an overflow of 600 and a
// maximum of 100 gives 50.
int keepStripWithinFrames(Editor& editor, int maximum, int visibleWidth)
{
    const int offset = offsetWithinFrames(editor.strip(), editor.frameCount(), visibleWidth);
    if (offset == editor.strip().scrollOffset) return -1;
    scrollStrip(editor.editStrip(), offset);
    const int overflow = editor.strip().totalWidth - visibleWidth;
    // A strip that fits, or a bar without range, puts the bar at 0 and avoids dividing by zero.
    if (overflow < 1 || maximum <= 0) return 0;
    return static_cast<int>(std::lround(-double(offset) / overflow * maximum));
}

// The reverse of the calculation above: position 50 of 100 with an overflow of 600 scrolls to
// -300. Returns false, with the strip unmoved, when there is nothing to scroll.
bool scrollStripBar(Editor& editor, int position, int maximum, int visibleWidth)
{
    const int overflow = editor.strip().totalWidth - visibleWidth;
    if (overflow < 1 || maximum <= 0) return false;
    scrollStrip(editor.editStrip(), static_cast<int>(-(double(position) / maximum) * overflow));
    return true;
}

}  // namespace tphcq
