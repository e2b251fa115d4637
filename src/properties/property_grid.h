// The property grid of the "属性" tab: one row per property of the selected
// element with its value in the current frame, where each row sits on the
// surface, what a press on it opens, and how an edited value is written
// back into the element. The window only paints and places what this
// computes.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"

#include <string>
#include <vector>

namespace tphcq {

// Which in-place editor a row opens.
enum class EditorKind : int {
    Edit = 0,
    Colour = 1,
    Combo = 2,
    Button = 3,
    Slider = 4,
};

// Surface pixels; both edges belong to the rectangle.
struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

struct PropertyRow {
    GridRect labelRect;
    GridRect valueRect;
    GridRect rowRect;
    GridRect buttonRect;
    // Also what decides how an edit is written back.
    std::string name;
    // Edit and combo rows: the value text first. Slider rows: minimum,
    // maximum and value.
    std::vector<std::string> options;
    Colour colour = 0;
    EditorKind editor = EditorKind::Edit;
    std::string comboText;
    // The stored value is the slider position minus half the maximum.
    bool centred = false;
};

constexpr int kGridRowCount = 12;
constexpr int kGridRowHeight = 20;
constexpr int kGridLabelWidth = 80;

struct PropertyGrid {
    // Empty until the first element is shown; then always kGridRowCount
    // rows, filled from the top and blank below.
    std::vector<PropertyRow> rows;
    int currentRow = 0;  // 1-based, 0 for none
    int rowHeight = kGridRowHeight;
    int labelWidth = kGridLabelWidth;
    int width = 0;  // of the surface

    // Row n (1-based); the caller checks n against rows.
    PropertyRow& row(int n) { return at1(rows, n); }
    const PropertyRow& row(int n) const { return at1(rows, n); }
    // Puts every row's rectangles on a surface this wide.
    void setWidth(int surfaceWidth);
};

// Option n (1-based) of a row, empty when the row has fewer.
const std::string& rowOption(const PropertyRow& row, int n);
// Sets option n, growing the list as needed.
void setRowOption(PropertyRow& row, int n, const std::string& text);

// The state the grid shows and edits for a frame: the frame's state,
// lowered to the last one and raised to the first, as the canvas draws it.
// 0 when the element has no states.
int propertyStateIndex(const Element& e, int frame);

// A text's content as one line: each CR LF becomes one space.
std::string contentOnOneLine(const std::string& text);

// Fills the grid for the element in the frame: blank rows, the common rows
// and the kind's rows, no current row. Kinds without rows leave the grid as
// it is and give false.
bool buildRows(PropertyGrid& grid, const Element& e, int frame);
// No rows at all (nothing to show).
void emptyGrid(PropertyGrid& grid);

// The first row under the point, 0 for none.
int rowAt(const PropertyGrid& grid, int x, int y);

struct GridPress {
    int row = 0;              // 0: the press missed every row
    bool valueClick = false;  // the press fell outside the row's label
};
// A press on the surface: makes the row under it current (none when it
// missed) and says whether its value was clicked.
GridPress pressGrid(PropertyGrid& grid, int x, int y);

struct EditorPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const EditorPlacement&, const EditorPlacement&) = default;
};
// Where the row's in-place editor goes over the surface.
EditorPlacement editorPlacement(const PropertyGrid& grid, int n);

struct SliderSetting {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    friend bool operator==(const SliderSetting&, const SliderSetting&) = default;
};
// The slider a slider row opens.
SliderSetting sliderSetting(const PropertyRow& row);
// The value a slider position stands for in the row.
int sliderValue(const PropertyRow& row, int position);

// Writes one edited value into the element: text-valued rows take `text`,
// colour and slider rows take `number`; any state written is the one the
// grid shows for currentFrame. Start and end frames are kept within
// 1..frameCount and the states then fitted to the range; a new angle takes
// the size of the picture prepared at it and keeps the centre.
void applyProperty(Element& e, int currentFrame, const std::string& name, const std::string& text, int number,
                   int frameCount, double frameDurationMs, PictureCache& cache);

}  // namespace tphcq
