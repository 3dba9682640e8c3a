#include "platform/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <optional>

namespace qb {
namespace {

// Xlib's default error handler ends the process; a window that vanished while we look at it
// must only make the lookup fail.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class XConnection {
  public:
    XConnection() : display_(XOpenDisplay(nullptr)) {
        if (display_) previous_ = XSetErrorHandler(ignore_x_error);
    }
    ~XConnection() {
        if (display_) {
            XSync(display_, False);
            XSetErrorHandler(previous_);
            XCloseDisplay(display_);
        }
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return display_; }

  private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The bytes of a property of 8-bit items, or none.
std::optional<std::string> text_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    if (data && actual == type && format == 8) {
        out = std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return out;
}

std::string class_of(Display* d, Window w, std::string* instance) {
    XClassHint hint{nullptr, nullptr};
    std::string cls;
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_name) {
            if (instance) *instance = hint.res_name;
            XFree(hint.res_name);
        }
        if (hint.res_class) {
            cls = hint.res_class;
            XFree(hint.res_class);
        }
    }
    return cls;
}

}  // namespace

void prepare_unobtrusive_x11_window(void* display, std::uint64_t window) {
    auto* d = static_cast<Display*>(display);
    const auto w = static_cast<Window>(window);
    const long user_time = 0;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&user_time), 1);
    const Atom below = XInternAtom(d, "_NET_WM_STATE_BELOW", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&below), 1);
    XFlush(d);
}

void keep_x11_window_below(void* display, std::uint64_t window) {
    auto* d = static_cast<Display*>(display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(window);
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_BELOW", False));
    e.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &e);
    XFlush(d);
}

std::expected<X11WindowInfo, std::string> read_x11_window(std::uint64_t window) {
    XConnection conn;
    Display* d = conn.get();
    if (!d) return std::unexpected("cannot open the X display");
    const auto w = static_cast<Window>(window);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs)) return std::unexpected("no such window");

    X11WindowInfo info;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (auto t = text_property(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8)) {
        info.title = *t;
    } else if (auto t2 = text_property(d, w, XA_WM_NAME, XA_STRING)) {
        info.title = *t2;
    }
    info.class_name = class_of(d, w, &info.instance);
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) {
        info.min_width = hints.min_width;
        info.min_height = hints.min_height;
    }

    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (actual == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (char* name = XGetAtomName(d, atoms[i])) {
                    info.states.emplace_back(name);
                    XFree(name);
                }
            }
        }
        XFree(data);
    }
    return info;
}

std::expected<std::vector<std::uint64_t>, std::string> find_x11_windows_by_class(
    std::string_view class_name) {
    XConnection conn;
    Display* d = conn.get();
    if (!d) return std::unexpected("cannot open the X display");
    std::vector<std::uint64_t> found;
    std::function<void(Window, int)> visit = [&](Window parent, int depth) {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, parent, &root, &up, &children, &n)) return;
        for (unsigned int i = 0; i < n; ++i) {
            if (class_of(d, children[i], nullptr) == class_name) {
                found.push_back(children[i]);
            } else if (depth < 3) {
                visit(children[i], depth + 1);
            }
        }
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(d), 0);
    return found;
}

}  // namespace qb
