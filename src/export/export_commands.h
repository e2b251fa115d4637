// Commands of the animation export.
#pragma once

#include "export/export_job.h"

#include <string>

namespace tphcq {

class Editor;

// "生成动画": an animation needs at least two frames; says so otherwise.
// True when the export window may open.
bool openExport(Editor& editor);

// The message of a finished export that went wrong, with the caption and
// icon it is shown with; nothing for a cancelled one.
void reportExportFailure(Editor& editor, const Result& result);

}  // namespace tphcq
