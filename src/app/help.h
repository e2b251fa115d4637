// "帮助文档": the user guide beside the program (guide/index.html), shown in
// the desktop's web browser.
#pragma once

namespace tphcq {

class Editor;

// Says "没找到帮助文档！" when the guide is not there, and that it could not
// be opened when this system has no program that shows a web page.
void openHelp(Editor& editor);

}  // namespace tphcq
