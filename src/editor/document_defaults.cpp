/*
 * Turns stored settings into a new document and undo limits, and carries two playback choices
 * between the format settings and a draft.
 */
#include "editor/document_defaults.h"

#include "editor/settings.h"
#include "properties/format_settings.h"

#include <algorithm>

namespace tphcq {

int defaultFrameCount(const Settings& settings)
{
    return std::clamp(settings.readInt("设定", "默认帧数", 1), 1, kMaxFrames);
}

Document initialDocument(const Settings& settings)
{
    Document doc;
    doc.canvas = Canvas{kDefaultCanvasWidth, kDefaultCanvasHeight};
    doc.backgroundColour = kNoColour;
    doc.frames.assign(static_cast<std::size_t>(defaultFrameCount(settings)), FrameAttributes{});
    return doc;
}

HistoryLimits historyLimits(const Settings& settings)
{
    HistoryLimits limits;
    limits.maxSteps = std::max(0, settings.readInt("设置", "撤销步数", limits.maxSteps));
    // A negative value becomes 0 here, as the unsigned cast below would turn -1 into a huge
    // budget.
    const int mebibytes =
        std::max(0, settings.readInt("设置", "撤销内存", static_cast<int>(limits.byteBudget >> 20)));
    // Widened before the shift: 2048 MiB is 2^31 bytes, one more than a 32-bit int holds.
    limits.byteBudget = static_cast<std::size_t>(mebibytes) << 20;
    return limits;
}

DraftWork draftWork(const FormatSettings& format)
{
    return DraftWork{format.loopPlayback, format.showToLastFrame};
}

// Other fields of format keep their values.
void takeDraftWork(FormatSettings& format, const DraftWork& work)
{
    format.loopPlayback = work.loopPlayback;
    format.showToLastFrame = work.showToLastFrame;
}

}  // namespace tphcq
