#include "properties/format_commands.h"

#include "editor/editor.h"
#include "properties/format_settings.h"

namespace tphcq {

namespace {

// The frame the frame-attribute controls write to; 0 when there is none.
int attributeFrame(const Editor& editor)
{
    const int frame = editor.editing().currentFrame;
    return frame >= 1 && frame <= editor.frameCount() ? frame : 0;
}

}  // namespace

void setFrameRate(Editor& editor, const std::string& rateText)
{
    const double duration = frameDurationFromRate(rateText);
    editor.change("帧率", [&](Document& doc) { doc.frameDurationMs = duration; });
}

void setShowToLastFrame(Editor& editor, bool on) { editor.editFormat().showToLastFrame = on; }

void setLoopPlayback(Editor& editor, bool on) { editor.editFormat().loopPlayback = on; }

void setPenColour(Editor& editor, Colour colour) { editor.editFormat().penColour = colour; }

void setPenThickness(Editor& editor, const std::string& text)
{
    editor.editFormat().penThickness = penThicknessFromText(text);
}

void setBrushType(Editor& editor, int index)
{
    if (index == kHollowBrush || index == kSolidBrush) editor.editFormat().brushType = index;
}

// The canvas text box shows roughly how the text will look, so it follows
// the colour, size and style as they change (not the face).
void setFontColour(Editor& editor, Colour colour)
{
    editor.editFormat().fontColour = colour;
    editor.view().textStyleChanged();
}

void setTextBackground(Editor& editor, Colour colour) { editor.editFormat().textBackground = colour; }

void setFontSize(Editor& editor, const std::string& text)
{
    editor.editFormat().fontSize = integerFromBox(text);
    editor.view().textStyleChanged();
}

void setFontName(Editor& editor, const std::string& name) { editor.editFormat().fontName = name; }

void setFontBold(Editor& editor, bool on)
{
    editor.editFormat().bold = on;
    editor.view().textStyleChanged();
}

void setFontItalic(Editor& editor, bool on)
{
    editor.editFormat().italic = on;
    editor.view().textStyleChanged();
}

void setFontUnderline(Editor& editor, bool on)
{
    editor.editFormat().underline = on;
    editor.view().textStyleChanged();
}

void applyBackgroundColour(Editor& editor, Colour colour)
{
    // The editor rebuilds the background layer and redraws the canvas
    // itself whenever a change alters the colour.
    editor.change("背景色", [&](Document& doc) { doc.backgroundColour = colour; });
}

void setFrameTransparent(Editor& editor, bool on)
{
    const int frame = attributeFrame(editor);
    if (frame == 0) return;
    editor.change("帧属性", [&](Document& doc) { at1(doc.frames, frame).transparent = on; });
}

void setFrameRedrawMethod(Editor& editor, int method)
{
    const int frame = attributeFrame(editor);
    if (frame == 0 || method < 0 || method >= kRedrawMethodCount) return;
    editor.change("帧属性", [&](Document& doc) { at1(doc.frames, frame).redrawMethod = method; });
}

}  // namespace tphcq
