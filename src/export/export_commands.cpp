#include "export/export_commands.h"

#include "app/editor.h"
#include "platform/ui.h"

namespace tphcq {

bool openExport(Editor& editor)
{
    if (editor.frameCount() < 2) {
        editor.ui->showMessage("最少添加2帧才能生成动画", "提示：", MessageIcon::Information);
        return false;
    }
    editor.ui->showMessage(kExportNotReady, "提示：", MessageIcon::Information);
    return true;
}

}  // namespace tphcq
