/*
 * Every call opens its own display connection and closes it before returning, so no state is
 * carried between calls. When the display cannot be opened, the queries return 0, false or an
 * empty vector and the actions do nothing. The functions that send requests sync before closing,
 * so the server has handled those requests by the time the caller goes on.
 */
#include "gui/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <initializer_list>

namespace qb {

std::uint64_t x11_input_focus() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    XCloseDisplay(d);
    return w;
}

void x11_tap_key(std::uint64_t window, bool ctrl, const char* key) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = d;
        e.xkey.window = static_cast<Window>(window);
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.subwindow = None;
        e.xkey.time = CurrentTime;
        e.xkey.x = e.xkey.y = 10;
        e.xkey.x_root = e.xkey.y_root = 10;
        e.xkey.same_screen = True;
        e.xkey.state = ctrl ? ControlMask : 0;
        // Only the key's code is looked up and Shift is not added to the state, so "A" would
        // arrive as the same key as "a".
        e.xkey.keycode = XKeysymToKeycode(d, XStringToKeysym(key));
        XSendEvent(d, static_cast<Window>(window), True,
                   type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    XSync(d, False);
    XCloseDisplay(d);
}

bool x11_viewable(std::uint64_t window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XWindowAttributes a{};
    // IsViewable needs the window and all its ancestors mapped; a window covered by others still
    // counts.
    const bool viewable =
        XGetWindowAttributes(d, static_cast<Window>(window), &a) && a.map_state == IsViewable;
    XCloseDisplay(d);
    return viewable;
}

void x11_hide_and_unfocus(std::uint64_t window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XUnmapWindow(d, static_cast<Window>(window));
    // Set after the unmapping, since hiding a focused window makes the server move the focus by
    // itself.
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

std::vector<std::uint32_t> x11_window_icon(std::uint64_t window) {
    std::vector<std::uint32_t> icon;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return icon;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 4 MiB of longs: far more than any icon the program sets.
    if (XGetWindowProperty(d, static_cast<Window>(window), XInternAtom(d, "_NET_WM_ICON", False), 0,
                           1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // The count is in 32-bit items, not bytes.
        icon.assign(items, items + count);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return icon;
}

}  // namespace qb
