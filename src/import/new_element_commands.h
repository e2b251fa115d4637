// Commands of the new animation element dialog "新建动画元素".
#pragma once

#include "import/new_element.h"

#include <string>

namespace tphcq {

class Editor;

// "添加图像": the file chooser for several pictures, starting in
// "记录"/"导入图片目录"; every chosen picture is appended to the list with
// the delay box's text. A file that cannot be read or is no picture is
// named in one message and left out. Returns how many rows were added.
int addPicturesToList(Editor& editor, PictureList& list, const std::string& delayText);

// "确定": the elements made from the list as one undoable step, the strip
// and the canvas shown again. "没有添加图片" for an empty list; false when
// nothing was made (the dialog then stays open).
bool createNewElements(Editor& editor, const PictureList& list, const NewElementOptions& options);

}  // namespace tphcq
