// "帮助文档": the help file beside the program, opened by the desktop.
#pragma once

namespace tphcq {

class Editor;

// Says "没找到帮助文档！" when there is none, and that it could not be opened
// when no program of this system shows it.
void openHelp(Editor& editor);

}  // namespace tphcq
