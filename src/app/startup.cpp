#include "app/startup.h"

#include "app/editor.h"
#include "imaging/compositor.h"

namespace tphcq {

void resetTimeline(Editor& editor)
{
    const int defaultFrames = editor.settings.readInt("设定", "默认帧数", 1);
    resetFrames(editor.frames, defaultFrames);
    editor.frames.selection = FrameSelection{};
    editor.document.currentFrame = 1;
    editor.view->framesChanged();
}

void startUp(Editor& editor, const std::string& runDir, const std::string& home)
{
    editor.folders = resolveWorkingFolders(runDir, home);
    editor.settings.setPath(editor.folders.settingsFile);
    makeFolders(editor.folders.tempImageFolder);
    editor.document.backgroundColour = kNoColour;
    editor.penThickness = 1;
    editor.brushType = 0;
    setCanvasAtStart(editor, 680, 480);
    editor.document.imageStorageMode = parseLeadingInt(editor.settings.read("设置", "存储方式", "1"));
    resetTimeline(editor);
}

void shutDown(Editor& editor)
{
    if (!editor.folders.tempImageFolder.empty()) deleteFilesIn(editor.folders.tempImageFolder);
}

}  // namespace tphcq
