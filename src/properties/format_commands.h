// Commands of the format tab.
#pragma once

#include <string>

namespace tphcq {

class Editor;

// The frame-rate box: the document's frame duration follows the rate text,
// as one undoable step.
void setFrameRate(Editor& editor, const std::string& rateText);
// "显示到最后帧": read by the commands that create elements.
void setShowToLastFrame(Editor& editor, bool on);

}  // namespace tphcq
