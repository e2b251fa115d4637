// Pictures in from the file menu: the background and single pictures. Each
// asks through the Ui port, changes the document through the editor's change
// path and reports.
#pragma once

#include "document/document.h"

#include <string>

namespace tphcq {

class Editor;

// "打开背景": shared file dialog, then setBackgroundFromBytes.
void openBackground(Editor& editor);
// Decodes the bytes as the background picture and sizes the canvas to it, as
// one step; reports "打开图像失败" with the file's name (path, when there is
// one) and the reason, and changes nothing, when they do not decode.
bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes, const std::string& path = {});
// "添加图片". A file that is no picture is reported and adds nothing.
void addPicture(Editor& editor);
// Adds the picture file as a new top element in the current frame; false
// (nothing added) when it cannot be read or does not decode, with the
// reason in why when given.
bool addPictureFile(Editor& editor, const std::string& path, std::string* why = nullptr);

}  // namespace tphcq
