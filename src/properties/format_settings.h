// The format tab's values as the document and the commands take them.
#pragma once

#include "document/document.h"

#include <string>

namespace tphcq {

// The format tab's values that the commands read when they act. Not part of
// the document: they shape what is created next. Each starts as the tab's
// control first shows it, except brushType: the box shows "颜色刷子" but
// outlines are drawn until the user picks from it.
struct FormatSettings {
    Colour penColour = 0;
    int penThickness = 1;
    int brushType = 0;
    Colour fontColour = 0;
    Colour textBackground = 0xFFFFFF;
    int fontSize = 14;
    std::string fontName = "楷体";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool showToLastFrame = false;
    bool loopPlayback = false;
};

// "刷子类型" items, by index.
constexpr int kHollowBrush = 0;
constexpr int kSolidBrush = 1;

// A number box's text as the commands take it: the leading integer, 0 for a
// text that does not start with one ("12px" is 12, "abc" is 0).
int integerFromBox(const std::string& text);
// "画笔粗细" as drawing takes it: the box's integer, kept within
// 0..kMaxThickness like every thickness the editor draws with.
int penThicknessFromText(const std::string& text);

// 0x00BBGGRR from 0..255 components.
constexpr Colour colourFromRgb(int red, int green, int blue)
{
    return static_cast<Colour>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

// Milliseconds per frame for a frame-rate text: 1000 / the rate (single
// precision, as the box has always computed it), at least 1. A text that is
// no positive number counts as rate 1, so the duration stays finite and
// positive. The leading number counts ("12.5fps" is 12.5).
double frameDurationFromRate(const std::string& rateText);

}  // namespace tphcq
