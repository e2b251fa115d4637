#include "properties/format_commands.h"

#include "app/editor.h"
#include "properties/format_settings.h"

namespace tphcq {

void setFrameRate(Editor& editor, const std::string& rateText)
{
    const double duration = frameDurationFromRate(rateText);
    editor.change("帧率", [&](Document& doc) { doc.frameDurationMs = duration; });
}

void setShowToLastFrame(Editor& editor, bool on) { editor.format.showToLastFrame = on; }

}  // namespace tphcq
