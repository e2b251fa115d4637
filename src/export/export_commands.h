// Commands of the animation export.
#pragma once

namespace tphcq {

class Editor;

// The text shown while the export window does not exist yet.
inline constexpr const char* kExportNotReady = "生成动画功能尚未完成";

// "生成动画": an animation needs at least two frames; says so otherwise.
// True when the export may go ahead.
bool openExport(Editor& editor);

}  // namespace tphcq
