/*
 * Turns mouse and key input on a screen overlay into a selected rectangle, and computes what the
 * overlay draws around it. A first press sets one corner, moves drag the opposite one and the
 * release fixes the selection; later presses move or resize it until it is accepted or cleared.
 * Handlers change the shared state and return a reaction that tells the caller to redraw, close or
 * show the size window. Rectangle corners are inclusive, and during a drag they may be crossed
 * until the release puts them in order. The handle boxes are derived from the rectangle, so a
 * change to it has to be followed by rectChanged.
 */
#include "capture/region_selection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tphcq {

namespace {

// No screen is this wide; a bigger typed size would only risk overflowing
// the corner arithmetic.
constexpr long long kLargestTypedSide = 1000000;

// Edges count as inside. A box with crossed corners contains no point, so callers put the corners
// in order first.
bool inside(RegionRect box, int x, int y)
{
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

std::string pad3(int value)
{
    // The clamp keeps the text at three digits or fewer; without it 3 - digits.size() could wrap
    // round to a huge count. A value of 7 becomes two spaces and "7".
    std::string digits = std::to_string(std::clamp(value, 0, 255));
    return std::string(3 - digits.size(), ' ') + digits;
}

}  // namespace

// Each axis is swapped on its own: (50, 10) to (20, 40) becomes (20, 10) to (50, 40).
RegionRect normalizeRect(RegionRect r)
{
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

std::array<RegionRect, 8> handleBoxesFor(RegionRect rect)
{
    const RegionRect r = normalizeRect(rect);
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    // hitTestRegion finds a zone's box at index zone - 1, so this order must stay in step with the
    // kZone constants.
    const std::array<Point, 8> centres = {Point{r.left, r.top},  Point{midX, r.top},      Point{r.right, r.top},
                                          Point{r.left, midY},   Point{r.right, midY},    Point{r.left, r.bottom},
                                          Point{midX, r.bottom}, Point{r.right, r.bottom}};
    std::array<RegionRect, 8> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = {centres[i].x - 2, centres[i].y - 2, centres[i].x + 2, centres[i].y + 2};
    return boxes;
}

// Handles overlap on a small rectangle, so the order of the tests decides: on a single pixel the
// bottom right handle wins, and a drag from there can enlarge the rectangle again.
RegionHit hitTestRegion(RegionRect rect, int x, int y)
{
    const RegionRect r = normalizeRect(rect);
    const auto boxes = handleBoxesFor(r);
    auto inBox = [&](int zone) { return inside(boxes[static_cast<std::size_t>(zone - 1)], x, y); };
    // The strip ends where the far corner's handle begins. With left 10 and right 50 it covers x
    // from 9 to 47, and the top right handle starts at 48; at the near end the corner handle
    // overlaps the strip but is tested first.
    const bool alongTop = y == r.top && r.left - 2 < x && x < r.right - 2;
    const bool alongBottom = y == r.bottom && r.left - 2 < x && x < r.right - 2;
    const bool alongLeft = x == r.left && r.top - 2 < y && y < r.bottom - 2;
    const bool alongRight = x == r.right && r.top - 2 < y && y < r.bottom - 2;

    if (inBox(kZoneBottomRight)) return {kZoneBottomRight, RegionPointer::DiagonalNwSe};
    if (inBox(kZoneTopLeft)) return {kZoneTopLeft, RegionPointer::DiagonalNwSe};
    if (inBox(kZoneTop) || alongTop) return {kZoneTop, RegionPointer::NorthSouth};
    if (inBox(kZoneTopRight)) return {kZoneTopRight, RegionPointer::DiagonalNeSw};
    if (inBox(kZoneLeft) || alongLeft) return {kZoneLeft, RegionPointer::WestEast};
    if (inBox(kZoneRight) || alongRight) return {kZoneRight, RegionPointer::WestEast};
    if (inBox(kZoneBottomLeft)) return {kZoneBottomLeft, RegionPointer::DiagonalNeSw};
    if (inBox(kZoneBottom) || alongBottom) return {kZoneBottom, RegionPointer::NorthSouth};
    if (inside(r, x, y)) return {kZoneInside, RegionPointer::Move};
    return {kZoneOutside, RegionPointer::Overlay};
}

// Sizes are at least 1, so the last pixel, width_ - 1 or height_ - 1, is never negative when
// doubleClick clips to it.
RegionSelector::RegionSelector(int screenWidth, int screenHeight)
    : width_(std::max(screenWidth, 1)), height_(std::max(screenHeight, 1))
{
    rectChanged();
}

bool RegionSelector::showsFrame() const
{
    // A cleared rectangle at (-1, -1) would otherwise leave two pixels of
    // handle in the screen's corner.
    const RegionRect& r = state_.selectionRect;
    // A fixed or dragged rectangle is shown even when it reaches past the left or top edge; the
    // sign of its corner matters only when neither holds.
    return state_.hasSelection || state_.buttonHeld || (r.left >= 0 && r.top >= 0);
}

void RegionSelector::rectChanged()
{
    state_.handleBoxes = handleBoxesFor(state_.selectionRect);
}

// With the button up this only picks the pointer shape. With it down it latches the zone, and
// adjusting then blocks further tests, so a mouse that outruns a handle still drags the same edge.
void RegionSelector::hitTest(int x, int y)
{
    if (!state_.hasSelection || state_.adjusting) return;
    const RegionHit hit = hitTestRegion(state_.selectionRect, x, y);
    if (!state_.buttonHeld) {
        pointer_ = hit.pointer;
        return;
    }
    state_.hitZone = hit.zone;
    if (hit.zone != kZoneOutside) state_.adjusting = true;
}

// Before a selection is fixed, a held button stretches the rectangle; afterwards it moves the
// edges of the latched zone. The corners are not put in order here, because the zone would then
// act on the opposite edge once the mouse had crossed it.
RegionReaction RegionSelector::mouseMoved(int x, int y)
{
    mouse_ = {x, y};
    RegionReaction reaction;
    RegionRect& r = state_.selectionRect;
    if (state_.hasSelection) {
        hitTest(x, y);
        if (state_.adjusting && state_.buttonHeld) {
            switch (state_.hitZone) {
            case kZoneTopLeft: r.left = x, r.top = y; break;
            case kZoneTop: r.top = y; break;
            case kZoneTopRight: r.right = x, r.top = y; break;
            case kZoneLeft: r.left = x; break;
            case kZoneRight: r.right = x; break;
            case kZoneBottomLeft: r.left = x, r.bottom = y; break;
            case kZoneBottom: r.bottom = y; break;
            case kZoneBottomRight: r.right = x, r.bottom = y; break;
            case kZoneInside: {
                // Measured from the press, not from the last move, so steps do not add up errors.
                // With the left edge at 10, a press at x 30 and the mouse now at 35, the new left
                // is 10 + 35 - 30 = 15.
                const int newLeft = state_.pressOrigin.x + x - state_.pressPoint.x;
                const int newTop = state_.pressOrigin.y + y - state_.pressPoint.y;
                // Right and bottom shift by the same distance and must go first, while r.left and
                // r.top still hold the old values.
                r.right += newLeft - r.left;
                r.bottom += newTop - r.top;
                r.left = newLeft;
                r.top = newTop;
                break;
            }
            default: break;
            }
            rectChanged();
        }
    } else if (state_.buttonHeld) {
        r.right = x;
        r.bottom = y;
        rectChanged();
    }
    // The info box follows the mouse while the button is held.
    reaction.redraw = state_.buttonHeld;
    return reaction;
}

// With a selection the button is still up at the first hit test, which therefore refreshes only
// the pointer; a press outside the rectangle is dropped there. The mouseMoved call below runs with
// the button held and latches the zone.
RegionReaction RegionSelector::leftDown(int x, int y)
{
    mouse_ = {x, y};
    RegionRect& r = state_.selectionRect;
    if (!state_.hasSelection && !state_.buttonHeld) {
        r.left = x;
        r.top = y;
        rectChanged();
    } else {
        // The pointer may be stale when the mouse did not move since the
        // rectangle last changed (after the size window, say).
        hitTest(x, y);
        if (pointer_ == RegionPointer::Overlay) {
            state_.buttonHeld = false;
            return {};
        }
    }
    state_.buttonHeld = true;
    state_.pressOrigin = {r.left, r.top};
    state_.pressPoint = {x, y};
    // For a new rectangle this sets right and bottom to the press point as well, so it starts as
    // one pixel.
    RegionReaction reaction = mouseMoved(x, y);
    reaction.redraw = true;
    return reaction;
}

RegionReaction RegionSelector::leftUp(int x, int y)
{
    RegionReaction reaction;
    // A release whose press did not reach the overlay (it opened with the
    // button down, or the press went to the size window) must not fix the
    // reset rectangle as a selection.
    if (!state_.buttonHeld && !state_.dragCancelled) return mouseMoved(x, y);
    state_.buttonHeld = false;
    state_.adjusting = false;
    RegionRect& r = state_.selectionRect;
    // A first click released where it was pressed fixes nothing. The test needs the corners as
    // dragged, so it comes before they are put in order.
    if (x != r.left || y != r.top) state_.hasSelection = true;
    // rightUp cleared the rectangle during the drag, so the line above may just have marked the
    // cleared one as selected; this undoes that.
    if (state_.dragCancelled) {
        state_.hasSelection = false;
        state_.buttonHeld = false;
        state_.adjusting = false;
        state_.accepted = false;
        state_.dragCancelled = false;
    }
    r = normalizeRect(r);
    rectChanged();
    // The button is up by now, so this only records the mouse position and updates the pointer
    // shape for the finished rectangle.
    mouseMoved(x, y);
    reaction.redraw = true;
    return reaction;
}

// Clears what is selected or being drawn and keeps the overlay open; with nothing to clear it asks
// to close. Two right clicks after a selection therefore clear first and close second.
RegionReaction RegionSelector::rightUp()
{
    if (state_.hasSelection || state_.buttonHeld) {
        // The left button is still down physically, and its coming release must not fix a
        // selection.
        if (state_.buttonHeld) state_.dragCancelled = true;
        state_.hasSelection = true;  // keeps the overlay open below
    }
    state_.buttonHeld = false;
    state_.adjusting = false;
    state_.hitZone = kZoneOutside;
    state_.selectionRect = kRegionClearedRect;
    rectChanged();
    // Set by hand, since hitTest leaves the pointer alone once there is no selection.
    pointer_ = RegionPointer::Overlay;
    RegionReaction reaction;
    reaction.redraw = true;
    if (!state_.hasSelection) reaction.close = RegionClose::NotAccepted;
    state_.hasSelection = false;
    return reaction;
}

RegionReaction RegionSelector::keyPressed(RegionKey key, bool anyModifier)
{
    RegionRect& r = state_.selectionRect;
    switch (key) {
    case RegionKey::Escape:
        // Escape steps back like a right click while there is something to clear; with a modifier
        // held it closes straight away.
        if (!anyModifier && (state_.hasSelection || state_.buttonHeld)) return rightUp();
        return {.close = RegionClose::NotAccepted};
    case RegionKey::Delete:
        if (state_.hasSelection) return keyPressed(RegionKey::Escape, anyModifier);
        return {};
    case RegionKey::Enter:
        // The rectangle's own corner passes the inside test of doubleClick, so Enter accepts
        // wherever the mouse is.
        if (state_.hasSelection) return doubleClick(r.left, r.top);
        return {};
    case RegionKey::Space: return {.showSizeWindow = true};
    case RegionKey::Left:
    case RegionKey::Up:
    case RegionKey::Right:
    case RegionKey::Down: {
        if (!state_.hasSelection) return {};
        const int dx = key == RegionKey::Left ? -1 : key == RegionKey::Right ? 1 : 0;
        const int dy = key == RegionKey::Up ? -1 : key == RegionKey::Down ? 1 : 0;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        rectChanged();
        // The rectangle moved under a still mouse, so the pointer shape has to be worked out
        // again.
        hitTest(mouse_.x, mouse_.y);
        return {.redraw = true};
    }
    case RegionKey::Other: break;
    }
    return {};
}

// Works on a copy, so a refused double click leaves the selection as it was. The point is tested
// before clipping, then the rectangle is cut to the screen: on a width of 1920, x from -10 to 1930
// becomes 0 to 1919.
RegionReaction RegionSelector::doubleClick(int x, int y)
{
    if (!state_.hasSelection) return {};
    RegionRect r = normalizeRect(state_.selectionRect);
    if (!inside(r, x, y)) return {};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width_ - 1);
    r.bottom = std::min(r.bottom, height_ - 1);
    // Nudged wholly off the screen (Enter takes the corner, which may lie
    // outside): nothing is left to copy, so nothing is taken.
    if (r.right < r.left || r.bottom < r.top) return {};
    state_.selectionRect = r;
    rectChanged();
    state_.accepted = true;
    return {.redraw = true, .close = RegionClose::Accepted};
}

// Keeps the top left corner and moves the other one: with left 20 a width of 100 puts right at
// 119. The sides are independent, and text that is empty or gives less than 1 leaves its side
// unchanged.
RegionReaction RegionSelector::applyManualSize(const std::string& widthText, const std::string& heightText)
{
    RegionRect& r = state_.selectionRect;
    // Without a fixed rectangle the corner is only meaningful when a press
    // put it on the screen; the reset corners (-5, -5) and (-1, -1) are not.
    if (!state_.hasSelection && (r.left < 0 || r.top < 0)) return {};
    // A side below one pixel would make an empty or inverted rectangle,
    // which can be neither drawn sensibly nor copied.
    if (!widthText.empty()) {
        // The limit has to come before the cast, because leadingNumber can return values that do
        // not fit an int.
        const long long w = std::min(leadingNumber(widthText), kLargestTypedSide);
        if (w >= 1) r.right = r.left + static_cast<int>(w) - 1;
    }
    if (!heightText.empty()) {
        const long long h = std::min(leadingNumber(heightText), kLargestTypedSide);
        if (h >= 1) r.bottom = r.top + static_cast<int>(h) - 1;
    }
    rectChanged();
    hitTest(mouse_.x, mouse_.y);
    return {.redraw = true};
}

// The first request with a selection clears it and is refused; the next one finds none and closes.
RegionReaction RegionSelector::closeRequested()
{
    if (state_.hasSelection) {
        RegionReaction reaction = rightUp();
        reaction.closeRefused = true;
        return reaction;
    }
    return {.close = RegionClose::NotAccepted};
}

// The box sits right of and above the mouse, and changes side where it would leave the screen. On
// a width of 1920 it goes left from x 1851 on; at y 84 the origin is 4, while at y 83 there is no
// room above and it goes below to 91.
Point infoBoxOrigin(int x, int y, int screenWidth)
{
    return {x > screenWidth - 70 ? x - 64 : x + 8, y >= 84 ? y - 80 : y + 8};
}

RegionRect infoBoxFrame(Point origin)
{
    return {origin.x - 3, origin.y - 3, origin.x + 55, origin.y + 75};
}

std::array<std::string, 6> infoBoxLines(RegionRect rect, int x, int y)
{
    const RegionRect r = normalizeRect(rect);
    // Both edges belong to the rectangle, hence the + 1: left 10 and right 50 make 41 pixels.
    const int w = std::abs(r.right - r.left + 1);
    const int h = std::abs(r.bottom - r.top + 1);
    // Four digits do not fit the box with the bracket.
    return {"顶点位置",
            "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")",
            "矩形大小",
            "(" + std::to_string(w) + "," + std::to_string(h) + (w >= 1000 ? "" : ")"),
            "光标坐标",
            "(" + std::to_string(x) + "," + std::to_string(y) + (x >= 1000 ? "" : ")")};
}

std::vector<HelpLine> helpPanelLines(const RegionSelection& state, int red, int green, int blue)
{
    std::vector<HelpLine> lines;
    lines.push_back({"·当前像素RGB(" + pad3(red) + "," + pad3(green) + "," + pad3(blue) + ")", 30, 12});
    std::vector<std::pair<std::string, int>> texts;
    // The selection is asked first, so its help stays up while the button is held to adjust it.
    if (state.hasSelection)
        texts = {{"·用鼠标左键调整截取范围的大小和位置", 24},
                 {"·截取范围内双击鼠标左键保存图像，结束操作", 24},
                 {"·点击鼠标右键重新选择", 12}};
    else if (state.buttonHeld)
        texts = {{"·松开鼠标左键确定截取范围", 12}, {"·按'ESC'键退出", 12}};
    else
        texts = {{"·按下鼠标左键不放选择截取范围", 24},
                 {"·按'ESC'键或鼠标右键退出", 12},
                 {"·按'空格键'手动输入圈选大小", 12}};
    int top = 30 + 12;
    // Lines stack with a gap of 10 under the first, which ends at 42. With a selection the tops
    // are 52, 86 and 120, as the 24 high lines push the next one further down.
    for (auto& [text, height] : texts) {
        top += 10;
        lines.push_back({std::move(text), top, height});
        top += height;
    }
    return lines;
}

// The panel takes the half the mouse is not in, so it does not cover the spot being picked. With a
// screen of 1920 and a panel of 200, mouse x 100 puts it at 1712 and x 960 puts it at 8.
int helpPanelLeft(int mouseX, int screenWidth, int panelWidth)
{
    return mouseX < screenWidth / 2 ? screenWidth - panelWidth - 8 : 8;
}

// Reads blanks, one optional sign and digits, and stops at the first other character: " -12px"
// gives -12, and text without a leading number gives 0.
long long leadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    // Capped after every digit, so a long run of digits can never overflow: the largest
    // intermediate value is about ten times the cap, well within long long.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000000000LL);
    return negative ? -value : value;
}

}  // namespace tphcq
