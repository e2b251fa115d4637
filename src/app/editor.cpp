#include "app/editor.h"

#include "imaging/image_library.h"
#include "platform/ui.h"

#include <algorithm>

namespace tphcq {

Editor::Editor(Ui& ui, EditorView& view) : ui(&ui), view(&view)
{
    rebuildBackgroundLayer();
    canvasImage_ = backgroundLayer_.clone();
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
    const std::shared_ptr<const Document> before = history_.snapshot();
    history_.reset(std::move(doc));
    editing.selected = 0;
    editing.currentFrame = 1;
    resetStrip(strip, frameCount());
    published(*before);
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
    if (!(before.canvas == doc.canvas) || before.backgroundColour != doc.backgroundColour ||
        before.background.present != doc.background.present ||
        before.background.picture.data != doc.background.picture.data)
        rebuildBackgroundLayer();
    view->documentChanged();
    if (selectionGone) view->selectionChanged();
    refresh();
}

void Editor::rebuildBackgroundLayer() { backgroundLayer_ = makeBackgroundLayer(document()); }

RenderResult Editor::refresh(std::optional<int> frame)
{
    RenderOptions options;
    options.frame = frame.value_or(editing.currentFrame);
    options.selectedIndex = selectedIndex();
    const RenderResult result =
        renderFrameInto(canvasImage_, document(), options, backgroundLayer_, cache, decorateSelection);
    view->showCanvas(canvasImage_);
    reportRenderProblems(result);
    return result;
}

void Editor::reportRenderProblems(const RenderResult& result)
{
    for (const std::string& key : result.failedPictures)
        if (reportedFailures_.insert(key).second) ui->showMessage("加载图像错误");
    if (result.selectionFrameError) ui->showMessage("帧索引错误");
}

}  // namespace tphcq
