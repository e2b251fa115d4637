/*
 * Builds an Editor, prepares it and empties its temporary pictures at the end. startUp() sets the
 * folders first, because the next step creates one of them.
 */
#include "app/startup.h"

#include "editor/document_defaults.h"
#include "editor/editor.h"

namespace tphcq {

void startUp(Editor& editor, const std::string& runDir, const std::string& home)
{
    editor.useFolders(resolveWorkingFolders(runDir, home));
    makeFolders(editor.folders().tempImageFolder);
    editor.setHistoryLimits(historyLimits(editor.settings()));
    editor.replaceDocument(initialDocument(editor.settings()));
}

std::unique_ptr<Editor> startEditor(Ui& ui, const std::string& runDir, const std::string& home)
{
    auto editor = std::make_unique<Editor>(ui, standardEditorServices());
    startUp(*editor, runDir, home);
    return editor;
}

void shutDown(Editor& editor)
{
    // An empty path means there is no folder to empty, so nothing is deleted.
    if (!editor.folders().tempImageFolder.empty()) deleteFilesIn(editor.folders().tempImageFolder);
}

}  // namespace tphcq
