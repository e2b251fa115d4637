// The screen and its windows: pictures of the whole screen or of one window,
// the window under the pointer with its title, client area and minimized
// state, and the left button. The recorder and the window picker take them
// through this port, so their logic is tested with pictures a test makes.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tphcq {

// A top-level window of the display; 0 is none.
using WindowId = std::uint64_t;

// A screen rectangle; right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class ScreenAccess {
public:
    virtual ~ScreenAccess() = default;

    // The whole screen (every monitor of the display) as B, G, R, A with
    // alpha 255; empty when no picture can be taken.
    virtual cv::Mat grabScreen() = 0;
    // The window as it is on the screen, frame and title included; empty
    // when it is no window (any more).
    virtual cv::Mat grabWindow(WindowId window) = 0;
    virtual bool isWindow(WindowId window) = 0;
    // The top-level window under the pointer, as a user sees it: the window
    // whose title bar or contents are there (its frame, when a window
    // manager draws one); 0 over the bare desktop.
    virtual WindowId windowUnderPointer() = 0;
    // The program's own area of the window (without the frame and title
    // bar) in screen coordinates; nullopt when it is no window.
    virtual std::optional<ScreenRect> clientRect(WindowId window) = 0;
    // Iconified, or not shown at all.
    virtual bool isMinimized(WindowId window) = 0;
    // The title the window shows (UTF-8); empty when it has none.
    virtual std::string windowTitle(WindowId window) = 0;
    virtual bool leftButtonDown() = 0;
    // A Wayland session shows an X11 program only the windows of other X11
    // programs: the rest of the screen comes out black.
    virtual bool waylandSession() = 0;
};

// Whether the desktop session is Wayland (XDG_SESSION_TYPE or
// WAYLAND_DISPLAY say so).
bool isWaylandSession();

// Whether the X display named by DISPLAY accepts a connection now.
bool xDisplayReachable();

// The X11 implementation: Qt's screen grabs, Xlib for windows and the
// pointer. Without an X display every picture is empty and no window is
// found. Needs a QGuiApplication for the grabs.
std::unique_ptr<ScreenAccess> makeX11Screen();

}  // namespace tphcq
