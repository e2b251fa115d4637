/*
 * Shows one element's properties as grid rows and writes edited values back. buildRows fills the
 * rows from the element's state for a frame, setWidth gives them the rectangles that hit-testing
 * and editor placement read, and applyProperty stores a value. The row name is the only link
 * between building and storing, so a name changed in one must change in the other. Rows, options
 * and states count from 1, with 0 for none.
 */
#include "properties/property_grid.h"

#include "animation/frame_operations.h"
#include "document/text_values.h"
#include "imaging/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tphcq {

namespace {

// Contrast has always been a single-precision value; its percentage is shown
// as that precision prints it, so 1.1 reads "110" and not "110.00000238...".
std::string singleText(float value)
{
    // The shortest text of a float fits easily in 32 characters, so the error code is not tested.
    // to_chars adds no terminating NUL, hence the length taken from r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string contrastText(double contrast) { return singleText(static_cast<float>(contrast * 100.0)); }

// Fills rows from the top, one for each call, so the order of calls is the order on screen. It
// adds no rows: the grid must already hold enough of them.
class RowFiller {
public:
    explicit RowFiller(PropertyGrid& grid) : grid_(grid) {}

    void edit(const char* name, const std::string& value) { next(name, EditorKind::Edit).options = {value}; }
    void edit(const char* name, int value) { edit(name, std::to_string(value)); }
    void colour(const char* name, Colour value) { next(name, EditorKind::Colour).colour = value; }
    void combo(const char* name, const std::string& value)
    {
        PropertyRow& row = next(name, EditorKind::Combo);
        row.options = {value};
        row.comboText = value;
    }
    void slider(const char* name, const char* range, const std::string& value, bool centred)
    {
        PropertyRow& row = next(name, EditorKind::Slider);
        // The order is fixed by sliderSetting, which reads option 1 as minimum, 2 as maximum and 3
        // as the stored value.
        row.options = {"0", range, value};
        row.centred = centred;
    }

private:
    PropertyRow& next(const char* name, EditorKind kind)
    {
        PropertyRow& row = grid_.row(++filled_);
        row.name = name;
        row.editor = kind;
        return row;
    }

    PropertyGrid& grid_;
    int filled_ = 0;
};

}  // namespace

// Recomputes every rectangle from the row's number, so it has to run again whenever rows are
// replaced as well as when the width changes.
void PropertyGrid::setWidth(int surfaceWidth)
{
    width = surfaceWidth;
    for (int n = 1; n <= static_cast<int>(rows.size()); ++n) {
        PropertyRow& r = row(n);
        const int top = (n - 1) * rowHeight;
        const int bottom = n * rowHeight;
        r.labelRect = {0, top, labelWidth, bottom};
        r.valueRect = {labelWidth + 1, top, width, bottom};
        r.rowRect = {0, top, width, bottom};
        r.buttonRect = {width - 20, top, width, bottom};
    }
}

const std::string& rowOption(const PropertyRow& row, int n)
{
    // Static, because the function returns a reference and a missing option still needs a string
    // that outlives the call.
    static const std::string none;
    return n >= 1 && n <= static_cast<int>(row.options.size()) ? at1(row.options, n) : none;
}

void setRowOption(PropertyRow& row, int n, const std::string& text)
{
    if (n < 1) return;
    // Options skipped over by the resize become empty strings: setting option 3 of a row with one
    // leaves option 2 empty.
    if (static_cast<int>(row.options.size()) < n) row.options.resize(static_cast<std::size_t>(n));
    at1(row.options, n) = text;
}

// 0 means the element has no states at all. Otherwise the index is forced into range, so with 5
// states an index of 8 becomes 5 and the nearest state is shown and edited.
int propertyStateIndex(const Element& e, int frame)
{
    if (e.frames.empty()) return 0;
    return std::clamp(stateIndexFor(e, frame), 1, static_cast<int>(e.frames.size()));
}

std::string contentOnOneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR LF pair becomes a space, and the extra step skips its LF; a lone CR or LF is
        // copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

bool buildRows(PropertyGrid& grid, const Element& e, int frame)
{
    const bool picture = e.kind == ElementKind::Picture;
    // This is a range test on the enum, so the drawn kinds must stay together between FreeLine and
    // Arrow. An unsupported kind returns below with the grid untouched.
    const bool drawn = e.kind >= ElementKind::FreeLine && e.kind <= ElementKind::Arrow;
    const bool text = e.kind == ElementKind::Text;
    if (!picture && !drawn && !text) return false;

    // Fresh rows drop whatever the previous element left behind, and setWidth must follow to give
    // them rectangles. A picture fills the most, 11, so kGridRowCount may not be smaller.
    grid.rows.assign(kGridRowCount, PropertyRow{});
    grid.currentRow = 0;
    grid.setWidth(grid.width);

    const int s = propertyStateIndex(e, frame);
    // An element without states shows the defaults of FrameState.
    const FrameState state = s >= 1 ? at1(e.frames, s) : FrameState{};
    RowFiller rows(grid);
    rows.edit("名称", e.name);
    rows.edit("左边", state.position.x);
    rows.edit("顶边", state.position.y);
    rows.edit("宽度", state.size.w);
    rows.edit("高度", state.size.h);
    rows.edit("开始帧", e.firstFrame);
    rows.edit("结束帧", e.lastFrame);
    if (picture) {
        rows.slider("透明度", "510", std::to_string(state.transparency), true);
        rows.slider("亮度", "510", std::to_string(state.brightness), true);
        rows.slider("对比度", "300", contrastText(state.contrast), false);
        rows.edit("角度", decimalText(e.angle));
    } else if (drawn) {
        rows.colour("颜色", state.foreColour);
        rows.edit("粗细", state.thickness);
    } else {
        rows.colour("颜色", state.foreColour);
        rows.combo("字体", state.fontName);
        rows.edit("内容", contentOnOneLine(state.text));
    }
    return true;
}

void emptyGrid(PropertyGrid& grid)
{
    grid.rows.clear();
    grid.currentRow = 0;
}

int rowAt(const PropertyGrid& grid, int x, int y)
{
    for (int n = 1; n <= static_cast<int>(grid.rows.size()); ++n)
        if (grid.row(n).rowRect.contains(x, y)) return n;
    return 0;
}

GridPress pressGrid(PropertyGrid& grid, int x, int y)
{
    GridPress press;
    press.row = rowAt(grid, x, y);
    grid.currentRow = press.row;
    // The row is tested first because 0 stands for no row and must not be looked up. Whatever lies
    // in the row outside the label counts as the value.
    press.valueClick = press.row > 0 && !grid.row(press.row).labelRect.contains(x, y);
    return press;
}

EditorPlacement editorPlacement(const PropertyGrid& grid, int n)
{
    const PropertyRow& row = grid.row(n);
    const GridRect& v = row.valueRect;
    const int top = row.rowRect.top;
    const int valueWidth = v.right - v.left;
    switch (row.editor) {
    case EditorKind::Edit:
    case EditorKind::Colour: return {v.left + 3, top + 1, valueWidth, grid.rowHeight - 1};
    case EditorKind::Combo: return {v.left, top + 1, valueWidth, grid.rowHeight - 1};
    case EditorKind::Button: return {row.rowRect.right - 32, top + 1, 32, grid.rowHeight - 2};
    // With a value area 100 wide the slider starts 24 in and is 74 wide, ending 2 short of the
    // right edge.
    case EditorKind::Slider: return {v.left + 24, top + 1, valueWidth - 26, grid.rowHeight - 3};
    }
    return {};
}

SliderSetting sliderSetting(const PropertyRow& row)
{
    SliderSetting s;
    s.minimum = parseLeadingInt(rowOption(row, 1));
    s.maximum = parseLeadingInt(rowOption(row, 2));
    // A centred row stores values around 0 while the control counts from its minimum: with a
    // maximum of 510, a stored -55 sits at -55 + 255 = 200.
    s.position = parseLeadingInt(rowOption(row, 3)) + (row.centred ? s.maximum / 2 : 0);
    return s;
}

int sliderValue(const PropertyRow& row, int position)
{
    if (!row.centred) return position;
    const int maximum = parseLeadingInt(rowOption(row, 2));
    // The reverse of the shift in sliderSetting: position 200 of 510 gives 200 - 255 = -55. That
    // one halves as an integer and this one does not, so a centred range has to be even for the
    // two to agree.
    return static_cast<int>(std::trunc(position - maximum / 2.0));
}

namespace {

// The picture is turned about its centre: the state takes the size of the
// picture as prepared at the new angle, and moves by half the growth.
void turnPicture(Element& e, int s, double frameDurationMs, PictureCache& cache)
{
    // When no turned picture can be prepared the state keeps its size and position. The frame
    // asked for is the one state s stands for, counted from the element's first.
    cv::Mat turned;
    if (preparePicture(e, e.firstFrame + s - 1, frameDurationMs, cache, turned) == 0 || turned.empty()) return;
    FrameState& st = at1(e.frames, s);
    const Size size{turned.cols, turned.rows};
    // The old size is needed here, so st.size is replaced only afterwards. A state of 100 x 50 at
    // (10, 40) turned into 50 x 100 moves to (35, 15), and its centre stays at (60, 65).
    st.position.x -= (size.w - st.size.w) / 2;
    st.position.y -= (size.h - st.size.h) / 2;
    st.size = size;
    st.sourceSize = size;
    st.region = {st.position, Point{st.position.x + size.w - 1, st.position.y + size.h - 1}};
}

}  // namespace

// The row name picks the target, and an unknown name changes nothing. Colour and slider rows take
// number, the others take text. Rows that concern the whole element come before the state lookup.
void applyProperty(Element& e, int currentFrame, const std::string& name, const std::string& text, int number,
                   int frameCount, double frameDurationMs, PictureCache& cache)
{
    if (name == "名称") {
        e.name = text;
        return;
    }
    if (name == "开始帧" || name == "结束帧") {
        // The inner max keeps the clamp's bounds in order when there are no frames. In a document
        // of 20 frames, 50 becomes 20.
        const int frame = std::clamp(parseLeadingInt(text), 1, std::max(1, frameCount));
        (name == "开始帧" ? e.firstFrame : e.lastFrame) = frame;
        fitStatesToRange(e, frameDurationMs);
        return;
    }
    const int s = propertyStateIndex(e, currentFrame);
    if (name == "角度") {
        // The angle belongs to the element and is stored even without a state; only the state
        // being edited is resized for it here.
        e.angle = parseDecimal(text);
        if (s >= 1) turnPicture(e, s, frameDurationMs, cache);
        return;
    }
    // The remaining rows each write into a single state, so without one there is nothing to
    // change.
    if (s < 1) return;
    FrameState& st = at1(e.frames, s);
    if (name == "左边") {
        st.position.x = parseLeadingInt(text);
        // Bounded first, so the region's far edge cannot overflow.
        boundState(st);
        st.region.pointA.x = st.position.x;
        st.region.pointB.x = st.position.x + st.size.w;
    } else if (name == "顶边") {
        st.position.y = parseLeadingInt(text);
        boundState(st);
        st.region.pointA.y = st.position.y;
        st.region.pointB.y = st.position.y + st.size.h;
    } else if (name == "宽度") {
        st.size.w = parseLeadingInt(text);
        boundState(st);
    } else if (name == "高度") {
        st.size.h = parseLeadingInt(text);
        boundState(st);
    } else if (name == "粗细") {
        st.thickness = parseLeadingInt(text);
        boundState(st);
    } else if (name == "颜色") {
        st.foreColour = number;
    } else if (name == "透明度") {
        st.transparency = number;
    } else if (name == "亮度") {
        st.brightness = number;
    } else if (name == "对比度") {
        // The row shows a percentage while the state holds a factor, so 150 is stored as 1.5;
        // contrastText does the reverse.
        st.contrast = static_cast<float>(number * 0.01);
    } else if (name == "内容") {
        st.text = text;
    } else if (name == "字体") {
        st.fontName = text;
    }
}

}  // namespace tphcq
