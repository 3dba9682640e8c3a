#include "platform/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "base/utf8.h"

namespace qb {
namespace {

// The window walk runs on any thread, also while the window toolkit uses Xlib on the main
// thread. Xlib's error handler is one for the whole process (and the toolkit resets it), so a
// window that vanishes during the walk could end the process there; XCB reports such errors
// as values instead.
struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbPtr = std::unique_ptr<xcb_connection_t, XcbDeleter>;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply_of(T* r) {
    return Reply<T>(r, &std::free);
}

// Bounds on what another program's window properties can make us allocate.
constexpr std::size_t kMaxTextProperty = std::size_t{1} << 20;
constexpr std::size_t kMaxWindowList = std::size_t{1} << 16;
// Properties are asked for in pieces of this many 32-bit units.
constexpr std::uint32_t kPropertyPiece = 4096;

struct Desktop {
    XcbPtr conn;
    xcb_window_t root = 0;
    xcb_atom_t utf8 = 0, net_wm_name = 0, net_wm_pid = 0, net_client_list = 0,
               net_active_window = 0, net_wm_check = 0;

    static std::optional<Desktop> open() {
        int screen_number = 0;
        XcbPtr conn(xcb_connect(nullptr, &screen_number));
        if (xcb_connection_has_error(conn.get())) return std::nullopt;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
        for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem <= 0) return std::nullopt;
        Desktop d;
        d.root = it.data->root;
        constexpr std::array<const char*, 6> names = {
            "UTF8_STRING",      "_NET_WM_NAME",       "_NET_WM_PID",
            "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK"};
        std::array<xcb_intern_atom_cookie_t, names.size()> cookies;
        for (std::size_t i = 0; i < names.size(); ++i) {
            cookies[i] =
                xcb_intern_atom(conn.get(), 0, std::uint16_t(std::strlen(names[i])), names[i]);
        }
        std::array<xcb_atom_t*, names.size()> out = {
            &d.utf8,        &d.net_wm_name, &d.net_wm_pid, &d.net_client_list, &d.net_active_window,
            &d.net_wm_check};
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto r = reply_of(xcb_intern_atom_reply(conn.get(), cookies[i], nullptr));
            if (!r) return std::nullopt;
            *out[i] = r->atom;
        }
        d.conn = std::move(conn);
        return d;
    }

    xcb_connection_t* c() const { return conn.get(); }
};

// One property read in pieces: the first piece is asked for at once (so that the requests
// for many windows travel together), the rest when the answer says there is more.
class PropertyRead {
  public:
    PropertyRead(const Desktop& d, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
        : d_(d), w_(w), property_(property), type_(type), cookie_(ask(0)) {}

    // The whole value (cut at `cap` bytes) and its type; none when the window has no such
    // property or it is gone.
    std::optional<std::string> finish(std::size_t cap, xcb_atom_t* actual_type = nullptr) {
        std::string out;
        std::uint32_t offset = 0;
        xcb_get_property_cookie_t cookie = cookie_;
        while (true) {
            auto r = reply_of(xcb_get_property_reply(d_.c(), cookie, nullptr));
            if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
            if (type_ != XCB_GET_PROPERTY_TYPE_ANY && r->type != type_) return std::nullopt;
            if (actual_type) *actual_type = r->type;
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(r.get()));
            const auto len =
                static_cast<std::size_t>(xcb_get_property_value_length(r.get())) * (r->format / 8);
            out.append(bytes, std::min(len, cap - out.size()));
            if (r->bytes_after == 0 || out.size() >= cap) return out;
            offset += kPropertyPiece;
            cookie = ask(offset);
        }
    }

  private:
    xcb_get_property_cookie_t ask(std::uint32_t offset) const {
        return xcb_get_property(d_.c(), 0, w_, property_, type_, offset, kPropertyPiece);
    }
    const Desktop& d_;
    xcb_window_t w_;
    xcb_atom_t property_;
    xcb_atom_t type_;
    xcb_get_property_cookie_t cookie_;
};

std::vector<xcb_window_t> window_list(const std::string& bytes) {
    std::vector<xcb_window_t> out(bytes.size() / sizeof(xcb_window_t));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(xcb_window_t));
    return out;
}

// A window manager that follows the desktop conventions names its check window on the root
// and on that window itself.
bool window_manager_runs(const Desktop& d) {
    auto on_root = PropertyRead(d, d.root, d.net_wm_check, XCB_ATOM_WINDOW).finish(64);
    if (!on_root || on_root->size() < sizeof(xcb_window_t)) return false;
    const xcb_window_t check = window_list(*on_root).front();
    auto on_check = PropertyRead(d, check, d.net_wm_check, XCB_ATOM_WINDOW).finish(64);
    return on_check && on_check->size() >= sizeof(xcb_window_t) &&
           window_list(*on_check).front() == check;
}

std::vector<xcb_window_t> top_level_windows(const Desktop& d) {
    if (window_manager_runs(d)) {
        auto list = PropertyRead(d, d.root, d.net_client_list, XCB_ATOM_WINDOW)
                        .finish(kMaxWindowList * sizeof(xcb_window_t));
        return list ? window_list(*list) : std::vector<xcb_window_t>{};
    }
    auto tree = reply_of(xcb_query_tree_reply(d.c(), xcb_query_tree(d.c(), d.root), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    return std::vector<xcb_window_t>(
        children, children + std::min<std::size_t>(std::size_t(n), kMaxWindowList));
}

// WM_NAME in the Latin-1 of the STRING type becomes UTF-8; other types are kept as they are.
std::string latin1_to_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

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

bool enum_windows(const std::function<bool(const TopLevelWindow&)>& visit) {
    auto desktop = Desktop::open();
    if (!desktop) return false;
    const Desktop& d = *desktop;
    const std::vector<xcb_window_t> windows = top_level_windows(d);

    struct Pending {
        PropertyRead pid, wm_class, net_name, name;
    };
    // Every question for every window goes out before the first answer is awaited.
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (const xcb_window_t w : windows) {
        pending.push_back({PropertyRead(d, w, d.net_wm_pid, XCB_ATOM_CARDINAL),
                           PropertyRead(d, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                           PropertyRead(d, w, d.net_wm_name, d.utf8),
                           PropertyRead(d, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)});
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Pending& p = pending[i];
        TopLevelWindow info;
        info.id = windows[i];
        if (auto pid = p.pid.finish(4); pid && pid->size() == 4) {
            std::memcpy(&info.process_id, pid->data(), 4);
        }
        // WM_CLASS holds the instance name, a NUL, the class name and a NUL.
        if (auto cls = p.wm_class.finish(kMaxTextProperty)) {
            const auto nul = cls->find('\0');
            if (nul != std::string::npos) {
                const std::string rest = cls->substr(nul + 1);
                info.class_name = rest.substr(0, rest.find('\0'));
            }
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        auto net_name = p.net_name.finish(kMaxTextProperty);
        auto name = p.name.finish(kMaxTextProperty, &type);
        if (net_name) {
            info.title = std::move(*net_name);
        } else if (name) {
            info.title = type == XCB_ATOM_STRING ? latin1_to_utf8(*name) : std::move(*name);
        }
        // Answers still on their way are dropped with the connection.
        if (!visit(info)) return false;
    }
    return true;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

void bring_window_forward(std::uint64_t id) {
    auto desktop = Desktop::open();
    if (!desktop) return;
    const Desktop& d = *desktop;
    const auto w = static_cast<xcb_window_t>(id);
    xcb_map_window(d.c(), w);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(d.c(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (window_manager_runs(d)) {
        // The request speaks for the user, who has just started the program again, as a
        // pager would (source 2): window managers that guard the focus honour it.
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = d.net_active_window;
        e.data.data32[0] = 2;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(d.c(), 0, d.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    } else {
        xcb_set_input_focus(d.c(), XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    }
    // A round trip, so that the server has carried out everything before we hang up.
    reply_of(xcb_get_input_focus_reply(d.c(), xcb_get_input_focus(d.c()), nullptr));
}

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
