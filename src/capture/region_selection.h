// The rectangle the region overlay lets the user draw over a frozen picture
// of the screen: its state, the handles and zones the pointer can grab, what
// the mouse, the keys and the manual size do to it, and the texts of the info
// box and the help panel. Pure; the overlay window turns events into calls
// and does what the returned reaction asks.
#pragma once

#include "document/document.h"

#include <array>
#include <string>
#include <vector>

namespace tphcq {

// Two corners in screen pixels, both inclusive; unordered while a corner is
// being dragged.
struct RegionRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// Where the rectangle stands when the overlay opens and after it was cleared.
constexpr RegionRect kRegionOpenRect{-5, -5, -5, -5};
constexpr RegionRect kRegionClearedRect{-1, -1, -1, -1};

// Zones of `hitZone`.
constexpr int kZoneOutside = 0;
constexpr int kZoneTopLeft = 1;
constexpr int kZoneTop = 2;
constexpr int kZoneTopRight = 3;
constexpr int kZoneLeft = 4;
constexpr int kZoneRight = 5;
constexpr int kZoneBottomLeft = 6;
constexpr int kZoneBottom = 7;
constexpr int kZoneBottomRight = 8;
constexpr int kZoneInside = 9;

// The pointer shapes the overlay shows.
enum class RegionPointer {
    Overlay,       // the overlay's own cross-hair, over no handle
    DiagonalNwSe,  // top-left and bottom-right
    DiagonalNeSw,  // top-right and bottom-left
    NorthSouth,
    WestEast,
    Move,
};

struct RegionSelection {
    RegionRect selectionRect = kRegionOpenRect;
    bool hasSelection = false;  // drawn and released: the fixed state
    bool buttonHeld = false;
    bool adjusting = false;     // a handle or the inside was grabbed; hitZone is latched
    int hitZone = kZoneOutside;
    bool dragCancelled = false;
    bool accepted = false;
    Point pressOrigin;
    Point pressPoint;
    std::array<RegionRect, 8> handleBoxes{};  // zones 1 … 8, in that order
};

RegionRect normalizeRect(RegionRect r);

// The 5 x 5 handle squares around the handle centres of the normalized
// rectangle (halves truncated toward zero).
std::array<RegionRect, 8> handleBoxesFor(RegionRect rect);

struct RegionHit {
    int zone = kZoneOutside;
    RegionPointer pointer = RegionPointer::Overlay;
    friend bool operator==(const RegionHit&, const RegionHit&) = default;
};

// The zone under (x, y) of a fixed rectangle; the first match of the zone
// table wins.
RegionHit hitTestRegion(RegionRect rect, int x, int y);

enum class RegionClose { No, Accepted, NotAccepted };

// What the window has to do after an event.
struct RegionReaction {
    bool redraw = false;
    RegionClose close = RegionClose::No;
    bool showSizeWindow = false;
    bool closeRefused = false;  // a close request was turned into clearing
};

enum class RegionKey { Escape, Delete, Enter, Space, Left, Up, Right, Down, Other };

class RegionSelector {
public:
    RegionSelector(int screenWidth, int screenHeight);

    const RegionSelection& selection() const { return state_; }
    RegionPointer pointer() const { return pointer_; }
    Point mouse() const { return mouse_; }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }

    // Whether the rectangle and its handles are drawn: not once it has been
    // cleared or before anything was pressed.
    bool showsFrame() const;

    RegionReaction mouseMoved(int x, int y);
    RegionReaction leftDown(int x, int y);
    RegionReaction leftUp(int x, int y);
    RegionReaction rightUp();  // clearSelection
    RegionReaction keyPressed(RegionKey key, bool anyModifier);
    RegionReaction doubleClick(int x, int y);
    // "确定" of the size window, with the two boxes' texts.
    RegionReaction applyManualSize(const std::string& widthText, const std::string& heightText);
    // A close request from the window system (Alt+F4).
    RegionReaction closeRequested();

private:
    void hitTest(int x, int y);
    void rectChanged();

    RegionSelection state_;
    RegionPointer pointer_ = RegionPointer::Overlay;
    Point mouse_{-1, -1};
    int width_;
    int height_;
};

// Top-left corner of the info box for the mouse at (x, y).
Point infoBoxOrigin(int x, int y, int screenWidth);
// Its frame, right and bottom exclusive.
RegionRect infoBoxFrame(Point origin);
// Its six lines, drawn 12 pixels apart from the origin.
std::array<std::string, 6> infoBoxLines(RegionRect rect, int x, int y);

struct HelpLine {
    std::string text;
    int top = 0;
    int height = 0;
};

constexpr int kHelpPanelWidth = 172;
constexpr int kHelpPanelHeight = 146;
constexpr int kHelpPanelStartTop = -160;
constexpr int kHelpPanelSlideSteps = 34;
constexpr int kHelpPanelSlideStep = 5;

// The panel's texts for the state and the pixel under the mouse, with the
// rectangles they are wrapped in (from x 5 to the panel width - 5).
std::vector<HelpLine> helpPanelLines(const RegionSelection& state, int red, int green, int blue);

// The panel's left edge once the mouse came over it: away from the mouse.
int helpPanelLeft(int mouseX, int screenWidth, int panelWidth);

// The leading decimal number of a box's text; 0 when there is none.
long long leadingNumber(const std::string& text);

}  // namespace tphcq
