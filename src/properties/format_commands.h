// Commands of the format tab.
#pragma once

#include "document/document.h"

#include <string>

namespace tphcq {

class Editor;

// The frame-rate box: the document's frame duration follows the rate text,
// as one undoable step.
void setFrameRate(Editor& editor, const std::string& rateText);
// "显示到最后帧": read by the commands that create elements.
void setShowToLastFrame(Editor& editor, bool on);
// "循环播放": read by playback when it reaches the last frame.
void setLoopPlayback(Editor& editor, bool on);

// The drawing tools read these when they draw.
void setPenColour(Editor& editor, Colour colour);
// The box's text; a text that is no number draws with thickness 0.
void setPenThickness(Editor& editor, const std::string& text);
// kHollowBrush or kSolidBrush; any other index leaves the brush as it is.
void setBrushType(Editor& editor, int index);

// The text tool reads these when it commits its text.
void setFontColour(Editor& editor, Colour colour);
void setTextBackground(Editor& editor, Colour colour);
void setFontSize(Editor& editor, const std::string& text);
void setFontName(Editor& editor, const std::string& name);
void setFontBold(Editor& editor, bool on);
void setFontItalic(Editor& editor, bool on);
void setFontUnderline(Editor& editor, bool on);

// The canvas background, kNoColour for the checkerboard, as the undoable
// step "背景色" (none when the colour is already that).
void applyBackgroundColour(Editor& editor, Colour colour);

// The current frame's export attributes, as the undoable step "帧属性".
// Nothing happens when no frame is current.
void setFrameTransparent(Editor& editor, bool on);
// 0..kRedrawMethodCount - 1; other values are ignored.
void setFrameRedrawMethod(Editor& editor, int method);

}  // namespace tphcq
