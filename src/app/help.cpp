#include "app/help.h"

#include "editor/editor.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

void openHelp(Editor& editor)
{
    const std::string& guide = editor.folders().helpFile;
    if (guide.empty() || !fileExists(guide)) {
        editor.ui().showMessage("没找到帮助文档！");
        return;
    }
    // The guide is a local page: the desktop hands its file address to the
    // browser it uses. A system with none must not look as if it had opened.
    if (!openWithAssociatedProgram(guide)) editor.ui().showMessage("无法打开帮助文档：" + guide);
}

}  // namespace tphcq
