/*
 * Shows the messages around an animation export: the refusal when there are too few frames, and
 * the failure afterwards.
 */
#include "export/export_commands.h"

#include "editor/editor.h"
#include "platform/ui.h"

namespace tphcq {

bool openExport(Editor& editor)
{
    if (editor.frameCount() < 2) {
        editor.ui().showMessage("最少添加2帧才能生成动画", "提示：", MessageIcon::Information);
        return false;
    }
    return true;
}

void reportExportFailure(Editor& editor, const Result& result)
{
    if (result.ok() || result.message().empty()) return;
    // This text must stay equal to the one ExportJob::encodeVideo returns on a time-out.
    if (result.message() == "等待超时") {
        editor.ui().showMessage(result.message());
        return;
    }
    editor.ui().showMessage(result.message(), "错误：", MessageIcon::Error);
}

}  // namespace tphcq
