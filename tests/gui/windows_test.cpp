// The window walk and the bringing forward of the program's window, against windows that the
// test makes on the virtual X server (no window manager runs there).
#include "platform/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "spool/single_instance.h"

// Last: the Xlib headers define macros (None, Status) that clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qb {
namespace {

// What a test window shows the desktop about itself.
struct WindowTraits {
    std::string class_name = "Window Class";
    std::string title;
    long pid = ::getpid();  // 0: no _NET_WM_PID at all
    bool net_name = true;   // _NET_WM_NAME, else only WM_NAME (Latin-1)
};

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        // Nothing else has the focus to begin with.
        XSetInputFocus(d_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(d_, False);
    }
    void TearDown() override {
        if (!d_) return;
        for (Window w : made_) XDestroyWindow(d_, w);
        XCloseDisplay(d_);
    }

    // An unmapped top-level window.
    Window make(const WindowTraits& s) {
        Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 200, 100, 0, 0, 0);
        XClassHint hint{const_cast<char*>("quirebind"), const_cast<char*>(s.class_name.c_str())};
        XSetClassHint(d_, w, &hint);
        const auto* title = reinterpret_cast<const unsigned char*>(s.title.data());
        if (s.net_name) {
            XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False),
                            XInternAtom(d_, "UTF8_STRING", False), 8, PropModeReplace, title,
                            int(s.title.size()));
        } else {
            XChangeProperty(d_, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, title,
                            int(s.title.size()));
        }
        if (s.pid != 0) {
            XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&s.pid), 1);
        }
        XSync(d_, False);
        made_.push_back(w);
        return w;
    }

    bool mapped(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        return a.map_state == IsViewable;
    }
    Window focus() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return w;
    }

    std::map<std::uint64_t, TopLevelWindow> walk() {
        std::map<std::uint64_t, TopLevelWindow> seen;
        EXPECT_TRUE(enum_windows([&](const TopLevelWindow& w) {
            seen[w.id] = w;
            return true;
        }));
        return seen;
    }

    Display* d_ = nullptr;
    std::vector<Window> made_;
};

TEST_F(Windows, TheWalkReadsClassWholeTitleAndProcess) {
    // Titles far beyond what one property request returns, the name at the very end.
    const std::string long_title = std::string(300, 'x') + " \xC3\xA9 - Quirebind";
    const std::string huge_title = std::string(100000, 'y') + " - Quirebind";
    const Window a = make({.title = long_title});
    const Window b = make({.title = huge_title});
    const Window c = make({.class_name = "Other", .title = "Caf\xE9", .pid = 0, .net_name = false});
    const auto seen = walk();
    ASSERT_TRUE(seen.count(a) && seen.count(b) && seen.count(c));
    EXPECT_EQ(seen.at(a).class_name, "Window Class");
    EXPECT_EQ(seen.at(a).title, long_title);
    EXPECT_EQ(seen.at(a).process_id, current_process_id());
    EXPECT_EQ(seen.at(b).title, huge_title);
    EXPECT_EQ(seen.at(c).class_name, "Other");
    EXPECT_EQ(seen.at(c).title, "Caf\xC3\xA9");  // Latin-1 WM_NAME as UTF-8
    EXPECT_EQ(seen.at(c).process_id, 0u);
    // Stopping early is reported like the system call does.
    int visits = 0;
    EXPECT_FALSE(enum_windows([&](const TopLevelWindow&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST_F(Windows, OnlyTheProgramsMainWindowComesForward) {
    const long other_pid = ::getpid() + 100000;
    const Window own = make({.title = std::string(400, 'n') + " - Quirebind"});
    const Window foreign = make({.title = "untitled - Quirebind", .pid = other_pid});
    const Window lower = make({.title = "untitled - quirebind"});
    const Window wrong_class = make({.class_name = "Window Classy", .title = "Quirebind"});
    const Window no_pid = make({.title = "Quirebind", .pid = 0});

    // The watcher's search: windows of this process only.
    activate_windows(WindowScope::OwnProcess);
    XSync(d_, False);
    EXPECT_TRUE(mapped(own));
    EXPECT_EQ(focus(), own);
    for (Window w : {foreign, lower, wrong_class, no_pid}) EXPECT_FALSE(mapped(w)) << w;

    // A second start's search: any process.
    activate_windows(WindowScope::AnyProcess);
    XSync(d_, False);
    EXPECT_TRUE(mapped(foreign));
    EXPECT_TRUE(mapped(no_pid));
    EXPECT_FALSE(mapped(lower));
    EXPECT_FALSE(mapped(wrong_class));
}

TEST_F(Windows, FindOwnWindow) {
    make({.title = "Quirebind", .pid = ::getpid() + 100000});
    make({.class_name = "Other", .title = "Quirebind"});
    EXPECT_EQ(find_own_window(), 0u);
    // The class alone decides; the title does not matter here.
    const Window own = make({.title = "no name"});
    EXPECT_EQ(find_own_window(), own);
}

}  // namespace
}  // namespace qb
