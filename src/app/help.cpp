#include "app/help.h"

#include "editor/editor.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

void openHelp(Editor& editor)
{
    const std::string& help = editor.folders().helpFile;
    if (help.empty() || !fileExists(help)) {
        editor.ui().showMessage("没找到帮助文档！");
        return;
    }
    // A help file that no program on this system can show must not look as
    // if it had opened.
    if (!openWithAssociatedProgram(help)) editor.ui().showMessage("无法打开帮助文档：" + help);
}

}  // namespace tphcq
