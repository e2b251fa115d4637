/*
 * Answers questions about the desktop along two separate routes: pictures come from Qt's screen
 * grabs, while window lookups and pointer state go through an Xlib connection that X11Screen opens
 * for itself. A window id usually starts in windowUnderPointer, which may return a window
 * manager's frame; clientRect, isMinimized and windowTitle then descend from it to the program's
 * own window through clientOf. Windows belong to other programs and can disappear at any moment,
 * so the Xlib queries run under an XErrorGuard and turn a failed call into an empty, false or zero
 * answer. The connection may be null, and the methods using it test that before anything else.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <vector>

// Xlib's macros (None, Bool, Status, ...) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tphcq {

bool isWaylandSession()
{
    // Either variable is enough: with XDG_SESSION_TYPE=x11 and WAYLAND_DISPLAY=wayland-0 the
    // answer is still true. A WAYLAND_DISPLAY that is set but empty counts as unset.
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::strcmp(type, "wayland") == 0) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

bool xDisplayReachable()
{
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

namespace {

// A window that vanished between two calls makes Xlib report BadWindow;
// every call here checks its status instead, so such errors are only
// swallowed, never fatal.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib has one error handler for the whole process, not one per connection, so while a guard lives
// it also swallows errors of Qt's connection. Keep its scope short, and let nested guards end in
// reverse order so that the right handler comes back.
class XErrorGuard {
public:
    explicit XErrorGuard(Display* display) : display_(display), previous_(XSetErrorHandler(ignoreXError)) {}
    ~XErrorGuard()
    {
        // Errors arrive asynchronously, so this waits until the server has answered everything
        // sent so far. Restoring the handler first could hand a late BadWindow to the previous
        // one, and Xlib's default handler ends the process.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

cv::Mat toMat(const QImage& grabbed)
{
    if (grabbed.isNull()) return {};
    // ARGB32 lies in memory as B, G, R, A; RGB32 has its alpha at 255.
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    // The view borrows the pixels and row stride of image, which dies on return; the clone gives
    // the caller a matrix that owns its memory.
    cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                 static_cast<std::size_t>(image.bytesPerLine()));
    return view.clone();
}

class X11Screen final : public ScreenAccess {
public:
    X11Screen() : display_(XOpenDisplay(nullptr)) {}
    ~X11Screen() override
    {
        if (display_) XCloseDisplay(display_);
    }
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    cv::Mat grabScreen() override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return {};
        // Every monitor: the grab is relative to the primary one.
        const QRect all = screen->virtualGeometry();
        const QRect own = screen->geometry();
        // With the primary monitor at x = 1920 and a second one to its left at x = 0, the offset
        // is 0 - 1920 = -1920, so the grab begins at the left monitor's edge.
        return toMat(screen->grabWindow(0, all.x() - own.x(), all.y() - own.y(), all.width(), all.height()).toImage());
    }

    cv::Mat grabWindow(WindowId window) override
    {
        // Also keeps id 0 away from Qt, where it would mean the whole screen instead of no window.
        if (!isWindow(window)) return {};
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return {};
        return toMat(screen->grabWindow(static_cast<WId>(window)).toImage());
    }

    bool isWindow(WindowId window) override
    {
        if (!display_ || window == 0) return false;
        XErrorGuard guard(display_);
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) != 0;
    }

    WindowId windowUnderPointer() override
    {
        if (!display_) return 0;
        XErrorGuard guard(display_);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // The root's child under the pointer is the top-level window there:
        // the frame a window manager put around a program's window, or the
        // program's window itself without one.
        if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask))
            return 0;
        // The server sets child to 0 when the pointer is over the bare root, which matches the
        // port's value for no window.
        return child;
    }

    std::optional<ScreenRect> clientRect(WindowId window) override
    {
        if (!display_ || window == 0) return std::nullopt;
        XErrorGuard guard(display_);
        const Window client = clientOf(static_cast<Window>(window));
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, client, &attributes)) return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, often the frame, so the client's
        // own corner is translated to root coordinates instead. A client of 800 x 600 whose corner
        // lands at (104, 80) yields the rectangle 104, 80, 904, 680.
        if (!XTranslateCoordinates(display_, client, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
            return std::nullopt;
        return ScreenRect{x, y, x + attributes.width, y + attributes.height};
    }

    bool isMinimized(WindowId window) override
    {
        if (!display_ || window == 0) return false;
        XErrorGuard guard(display_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, static_cast<Window>(window), &attributes)) return false;
        // Viewable requires the window and all its ancestors to be mapped. A window that passes
        // may still be minimized according to its manager, hence the two property checks on the
        // client below.
        if (attributes.map_state != IsViewable) return true;
        const Window client = clientOf(static_cast<Window>(window));
        const std::vector<long> state = longs(client, atom("WM_STATE"), atom("WM_STATE"));
        constexpr long kIconicState = 3;
        if (!state.empty() && state.front() == kIconicState) return true;
        const Atom hidden = atom("_NET_WM_STATE_HIDDEN");
        for (long a : longs(client, atom("_NET_WM_STATE"), XA_ATOM))
            if (static_cast<Atom>(a) == hidden) return true;
        return false;
    }

    std::string windowTitle(WindowId window) override
    {
        if (!display_ || window == 0) return {};
        XErrorGuard guard(display_);
        const Window client = clientOf(static_cast<Window>(window));
        std::string title = text(client, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!title.empty()) return title;
        XTextProperty property;
        if (!XGetWMName(display_, client, &property) || !property.value) return {};
        char** list = nullptr;
        int count = 0;
        // A positive return counts characters that could not be converted and negative values are
        // errors, so >= Success keeps a partly converted title.
        if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) >= Success && list && count > 0)
            title = list[0];
        if (list) XFreeStringList(list);
        XFree(property.value);
        return title;
    }

    bool leftButtonDown() override
    {
        if (!display_) return false;
        XErrorGuard guard(display_);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask))
            return false;
        return (mask & Button1Mask) != 0;
    }

    bool waylandSession() override { return isWaylandSession(); }

private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    bool hasProperty(Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asking for zero length transfers no contents, just the type. A missing property also
        // returns Success, but with type 0, so both are checked.
        const int status = XGetWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data);
        if (data) XFree(data);
        return status == Success && type != 0;
    }

    // Reads at most 64 items. If the property is missing or has a type other than wanted, the
    // server delivers no items and the result is empty.
    std::vector<long> longs(Window window, Atom property, Atom wanted)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_, window, property, 0, 64, False, wanted, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            // Format 32 comes as an array of long, whatever long's size.
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data) XFree(data);
        return values;
    }

    // The length is counted in 32-bit units, so 1024 reads up to 4096 bytes.
    std::string text(Window window, Atom property, Atom wanted)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display_, window, property, 0, 1024, False, wanted, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            value.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return value;
    }

    // The program's window inside a top-level window: the first window
    // carrying WM_STATE, searched depth first (what a window manager marks
    // as a managed client); the window itself when none does.
    Window clientOf(Window top)
    {
        const Atom wmState = atom("WM_STATE");
        const Window found = findClient(top, wmState, 0);
        return found ? found : top;
    }

    // Expects the caller to hold an XErrorGuard, since a child may vanish during the walk; its
    // query then fails and the search moves on to its siblings. The property test comes before the
    // depth limit, so with the top window at depth 0, windows at depth 5 are still tested but
    // their children are not.
    Window findClient(Window window, Atom wmState, int depth)
    {
        if (hasProperty(window, wmState)) return window;
        if (depth > 4) return 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) found = findClient(children[i], wmState, depth + 1);
        if (children) XFree(children);
        return found;
    }

    // Separate from Qt's own connection and closed by the destructor; null when no X display could
    // be opened.
    Display* display_;
};

}  // namespace

std::unique_ptr<ScreenAccess> makeX11Screen() { return std::make_unique<X11Screen>(); }

}  // namespace tphcq
