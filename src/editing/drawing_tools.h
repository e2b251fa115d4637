// The drawing tools: what a drag with the line, rectangle, ellipse, arrow,
// free-line or polygon tool previews, and the element it makes. Pure
// functions over the gesture state and the format values.
#pragma once

#include "document/document.h"
#include "editing/canvas_interaction.h"
#include "properties/format_settings.h"

#include <opencv2/core.hpp>

namespace tphcq {

// Tool codes of toolbar 2.
constexpr int kToolSelect = 0;
constexpr int kToolText = 1;
constexpr int kToolFreeLine = 2;
constexpr int kToolLine = 3;
constexpr int kToolRectangle = 4;
constexpr int kToolEllipse = 5;
constexpr int kToolPolygon = 6;
constexpr int kToolArrow = 7;
constexpr int kToolCrop = 9;

bool isShapeTool(int tool);  // line, rectangle, ellipse, arrow
bool isPathTool(int tool);   // free line, polygon

// Draws the tool's rubber band for the pointer onto the preview (a copy of
// the composite without decorations). The free line gathers the pointer as
// a vertex, the ellipse sets dragRadius, the polygon decides canClose; the
// polygon returns the pointer shape to show (None otherwise).
CursorShape drawToolPreview(cv::Mat& preview, int tool, CanvasInteraction& gesture, Point pointer,
                            const FormatSettings& format);

// The line, rectangle, ellipse or arrow a finished drag makes, shown from
// `frame` (not yet appended; the name counts the document's elements).
Element shapeElementFromGesture(const Document& doc, int tool, const CanvasInteraction& gesture,
                                const FormatSettings& format, int frame);
// The free line or polygon through the gathered vertices.
Element pathElementFromPoints(const Document& doc, int tool, const CanvasInteraction& gesture,
                              const FormatSettings& format, int frame);

// The text element the text box commits: the dragged box, the typed text
// (line breaks kept) and the format tab's font; always on white.
Element textElementFromGesture(const Document& doc, const CanvasInteraction& gesture, const FormatSettings& format,
                               int frame, const std::string& text);

// The crop tool while no button is down: two red guides from the pointer,
// 200 pixels right and down, stopped at the canvas's last column and row.
void drawCropGuides(cv::Mat& preview, Point pointer);
// The crop rectangle of a drag from `from` to `to`, corners ordered.
RectI cropRectFor(Point from, Point to);
// Whether a crop of the rectangle does anything: more than 1 pixel each way.
bool cropIsWorthAsking(const RectI& rect);
// Cuts the canvas down to the rectangle: the canvas takes its size and every
// state of every element moves by its top-left corner.
void cropDocument(Document& doc, const RectI& rect);

}  // namespace tphcq
