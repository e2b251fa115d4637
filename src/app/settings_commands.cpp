/*
 * Switches the running editor's picture storage mode and writes its number to the settings.
 */
#include "app/settings_commands.h"

#include "app/editor.h"

#include <string>

namespace tphcq {

void setImageStorageMode(Editor& editor, ImageStorage mode)
{
    editor.editing.storageMode = mode;
    editor.settings.write("设置", "存储方式", std::to_string(static_cast<int>(mode)));
}

}  // namespace tphcq
