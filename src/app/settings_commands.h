// Commands of the settings window.
#pragma once

#include "document/document.h"

namespace tphcq {

class Editor;

// Where new pictures are kept from now on; written to "设置"/"存储方式" at
// once.
void setImageStorageMode(Editor& editor, ImageStorage mode);

}  // namespace tphcq
