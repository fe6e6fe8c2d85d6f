// End to end on X11 alone: the window's properties, exposure, two copies, a window manager's
// means of closing, maximising and minimising, no display, and the backend's window in this
// process. What every display shares is a scenario of ScenarioTest.cpp.
#include "E2eFixture.h"
#include "vcl/platform/x11/X11Pixels.h"
#include "vcl/platform/x11/X11Platform.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

// Every recvmsg of this process (Xlib's, through libxcb, in the backend's window here) passes
// through this one, which counts those that found nothing to read. The test program exports it
// (tests/CMakeLists.txt), so that the libraries loaded later bind to it.
// Reads on the connection `notCounted` (the test's own) are not counted.
std::atomic<int> emptyReads{0}, notCounted{-1};
extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
    using TRecvmsg = ssize_t (*)(int, msghdr*, int);
    static const auto next = reinterpret_cast<TRecvmsg>(dlsym(RTLD_NEXT, "recvmsg"));
    const ssize_t n = next(fd, message, flags);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && fd != notCounted) ++emptyReads;
    return n;
}

namespace {

using namespace e2e;

TEST_F(Glidebox, WindowAppearsWithItsTitleSizeAndDesktopMetadata) {
    Start();
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "WM_NAME"), "Glidebox");
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "_NET_WM_NAME"), "Glidebox");
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "WM_CLASS"),
              std::string("glidebox\0Glidebox\0", 18));
    EXPECT_EQ(e2e::CardinalProperty(dpy(), window_, "_NET_WM_PID"),
              std::vector<long>{program_->Pid()});
    auto protocols = e2e::AtomProperty(dpy(), window_, "WM_PROTOCOLS");
    EXPECT_EQ(protocols, (std::vector<Atom>{XInternAtom(dpy(), "WM_DELETE_WINDOW", False),
                                            XInternAtom(dpy(), "_NET_WM_PING", False)}));

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), window_, &a));
    EXPECT_EQ(a.x, 382);
    EXPECT_EQ(a.y, 132);
    EXPECT_EQ(a.width, 246);
    EXPECT_EQ(a.height, 248);
}

TEST_F(Glidebox, WindowCarriesTheApplicationIcon) {
    Start();
    std::ifstream in(std::string(GLIDEBOX_SOURCE_DIR) + "/res/MAINICON.ico", std::ios::binary);
    std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    vcl::platform::TIconImage icon = vcl::DecodeIcon(file);
    std::vector<std::uint32_t> expected{32, 32};
    expected.insert(expected.end(), icon.Argb.begin(), icon.Argb.end());
    // The icon follows the first frame.
    std::vector<long> longs;
    ASSERT_TRUE(e2e::WaitFor(
        [&] { return !(longs = e2e::CardinalProperty(dpy(), window_, "_NET_WM_ICON")).empty(); },
        10s));
    std::vector<std::uint32_t> property;  // Xlib hands 32-bit items over in longs
    for (long v : longs) property.push_back(std::uint32_t(v));
    EXPECT_EQ(property, expected);
}

TEST_F(Glidebox, ExposedAreasArePaintedAgain) {
    Start();
    // Cover the window with another and take it away: the server discards what was covered.
    Window cover =
        XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 382, 132, 246, 248, 0, 0, 0x123456);
    XMapRaised(dpy(), cover);
    XSync(dpy(), False);
    XDestroyWindow(dpy(), cover);
    XSync(dpy(), False);
    EXPECT_TRUE(Shows(layout_));
}

TEST_F(Glidebox, TwoCopiesRunIndependently) {
    Start();
    auto first = std::move(program_);
    Window firstWindow = window_;
    // Out of the second one's way: until it has painted, the second window would show the first
    // one's pixels, which have the same geometry.
    XMoveWindow(dpy(), firstWindow, 0, 0);
    XSync(dpy(), False);
    Start();
    EXPECT_NE(window_, firstWindow);
    e2e::SendDeleteWindow(dpy(), firstWindow);
    EXPECT_EQ(first->Wait(10s), std::optional<int>(0));
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(Shows(layout_));
}

// --- Under a real window manager ---------------------------------------------------------------

class GlideboxWithWindowManager : public Glidebox {
protected:
    static void SetUpTestSuite() {
        Glidebox::SetUpTestSuite();
        server_->StartWindowManager();
    }

    // The window manager's frame around the window.
    Window Frame() {
        Window w = window_, root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        for (;;) {
            if (!XQueryTree(dpy(), w, &root, &parent, &children, &n)) return 0;
            if (children) XFree(children);
            if (parent == root) return w;
            w = parent;
        }
    }

    void SendToRoot(const char* message, long a, long b, long c = 0, long d = 0, long e = 0) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = XInternAtom(dpy(), message, False);
        ev.xclient.format = 32;
        long data[5] = {a, b, c, d, e};
        for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = data[i];
        XSendEvent(dpy(), DefaultRootWindow(dpy()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XSync(dpy(), False);
    }

    // Asks the window manager to raise, restore and focus the window.
    void Activate() { SendToRoot("_NET_ACTIVE_WINDOW", 2, CurrentTime); }

    // A keystroke through XTest, with a modifier held when one is given.
    void Key(KeySym key, KeySym modifier = NoSymbol) {
        KeyCode k = XKeysymToKeycode(dpy(), key);
        KeyCode m = modifier == NoSymbol ? 0 : XKeysymToKeycode(dpy(), modifier);
        if (m) XTestFakeKeyEvent(dpy(), m, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), k, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), k, False, CurrentTime);
        if (m) XTestFakeKeyEvent(dpy(), m, False, CurrentTime);
        XSync(dpy(), False);
    }

    // Makes the window the active one and waits until it has the keyboard.
    bool Focus() {
        Activate();
        return e2e::WaitFor(
            [&] {
                Window focus;
                int revert;
                XGetInputFocus(dpy(), &focus, &revert);
                return focus == window_;
            },
            5s);
    }

    // The viewable windows at the top of the tree: frames, and the window manager's menus.
    std::vector<Window> TopWindows() {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        std::vector<Window> shown;
        if (XQueryTree(dpy(), DefaultRootWindow(dpy()), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy(), children[i], &a) && a.map_state == IsViewable &&
                    a.width > 1)
                    shown.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        return shown;
    }

    // A menu left open by a failed test would cover the windows of the next.
    void TearDown() override { Key(XK_Escape); }

    bool HasSize(int width, int height) {
        return e2e::WaitFor(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(dpy(), window_, &a) && a.width == width &&
                       a.height == height;
            },
            5s);
    }
};

TEST_F(GlideboxWithWindowManager, TheFramesCloseButtonEndsTheProgramWithZero) {
    Start();
    Window frame = Frame();
    ASSERT_NE(frame, window_) << "the window manager framed the window";
    XWindowAttributes f;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), frame, &f));
    int cx = 0, cy = 0;
    Window child;
    XTranslateCoordinates(dpy(), window_, frame, 0, 0, &cx, &cy, &child);
    // The close button is the last one at the title bar's right end.
    e2e::Click(dpy(), frame, f.width - cx - 8, cy / 2);
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0)) << "stderr: " << program_->Stderr();
}

TEST_F(GlideboxWithWindowManager, TheWindowManagersCloseRequestEndsTheProgramWithZero) {
    Start();
    SendToRoot("_NET_CLOSE_WINDOW", CurrentTime, 2);  // what the window menu's Close does
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
}

TEST_F(GlideboxWithWindowManager, TheCloseKeystrokeEndsTheProgramWithZero) {
    Start();
    ASSERT_TRUE(Focus());
    Key(XK_F4, XK_Alt_L);
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
}

TEST_F(GlideboxWithWindowManager, TheWindowMenusCloseEndsTheProgramWithZero) {
    Start();
    ASSERT_TRUE(Focus());
    std::size_t before = TopWindows().size();
    Key(XK_space, XK_Alt_L);  // opens the window menu
    ASSERT_TRUE(e2e::WaitFor([&] { return TopWindows().size() > before; }, 5s));
    Key(XK_Up);  // from the top the selection wraps to the last entry, Close
    Key(XK_Return);
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
}

TEST_F(GlideboxWithWindowManager, MaximisingAndMinimisingMoveNoPanel) {
    Start();
    Atom horz = XInternAtom(dpy(), "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom vert = XInternAtom(dpy(), "_NET_WM_STATE_MAXIMIZED_VERT", False);
    SendToRoot("_NET_WM_STATE", 1, long(horz), long(vert), 2);
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(dpy(), window_, &a) && a.width > 500;
        },
        5s));
    XWindowAttributes a;
    XGetWindowAttributes(dpy(), window_, &a);
    EXPECT_TRUE(Shows(Expected(layout_, a.width, a.height))) << "maximised: the panels stay put";

    SendToRoot("_NET_WM_STATE", 0, long(horz), long(vert), 2);
    ASSERT_TRUE(HasSize(246, 248));
    XIconifyWindow(dpy(), window_, DefaultScreen(dpy()));
    XSync(dpy(), False);
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            XWindowAttributes w;
            return XGetWindowAttributes(dpy(), window_, &w) && w.map_state != IsViewable;
        },
        5s));
    Activate();  // restores it
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            XWindowAttributes w;
            return XGetWindowAttributes(dpy(), window_, &w) && w.map_state == IsViewable;
        },
        5s));
    EXPECT_TRUE(Shows(layout_)) << "restored: the same layout";
}

TEST(GlideboxDisplay, UnreachableDisplayGivesOneLineAndExitCode1) {
    struct {
        std::string Display, Message;
    } cases[] = {
        {":4711",
         "glidebox: no display could be opened: Wayland: WAYLAND_DISPLAY is not set; X11: "
         "cannot open display \":4711\"\n"},
        {"",
         "glidebox: no display could be opened: Wayland: WAYLAND_DISPLAY is not set; X11: "
         "cannot open display: DISPLAY is not set\n"},
    };
    for (const auto& c : cases) {
        e2e::TProcess p({Binary()}, e2e::EnvironmentWith(c.Display));
        EXPECT_EQ(p.Wait(10s), std::optional<int>(1)) << c.Display;
        EXPECT_EQ(p.Stderr(), c.Message);
    }
}

// --- The X11 backend's window in this process -------------------------------------------------

// The backend's window on a server of its own, opened in this process. The backend installs the
// process's Xlib error handlers; they are put back afterwards, so that the harness's own
// connections keep Xlib's.
class X11Window : public ::testing::Test {
protected:
    void Open(const std::string& screen, int width, int height) {
        server_ = std::make_unique<TXServer>(screen);
        error_ = XSetErrorHandler(nullptr);
        io_ = XSetIOErrorHandler(nullptr);
        std::string before = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", server_->Name().c_str(), 1);
        platform_ = vcl::platform::x11::Open();
        if (before.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", before.c_str(), 1);

        vcl::platform::TWindowOptions options;
        options.Title = "the backend's window";
        options.ClientWidth = width;
        options.ClientHeight = height;
        window_ = platform_->OpenWindow(options);
        window_->Show();
        vcl::platform::TEvent e;
        window_->NextEvent(e, 10);  // sends the map
        id_ = FindWindowNamed(dpy(), options.Title, 10s);
        ASSERT_NE(id_, 0u);
        while (window_->NextEvent(e, 200)) {
        }  // what showing it brought: nothing is queued now
    }
    void TearDown() override {
        window_.reset();
        platform_.reset();
        server_.reset();
        XSetErrorHandler(error_);
        XSetIOErrorHandler(io_);
    }
    Display* dpy() { return server_->Connection(); }

    std::unique_ptr<TXServer> server_;
    XErrorHandler error_ = nullptr;
    XIOErrorHandler io_ = nullptr;
    std::unique_ptr<vcl::platform::IPlatform> platform_;
    std::unique_ptr<vcl::platform::IWindow> window_;
    Window id_ = 0;
};

// While a timer is due the layer asks for waits of no time, over and over: each of them still
// takes what the server has sent, so that a timer can never keep input waiting.
TEST_F(X11Window, WaitsOfNoTimeTakeTheInputOnTheConnection) {
    Open("640x480x24", 40, 30);
    vcl::platform::TEvent e;
    e2e::MoveTo(dpy(), id_, 20, 15);
    e2e::Button(dpy(), 1, true);
    bool pressed = WaitFor(
        [&] { return window_->NextEvent(e, 0) && e.Kind == vcl::platform::TEventKind::ButtonDown; },
        5s);
    e2e::Button(dpy(), 1, false);
    EXPECT_TRUE(pressed);
    bool released = WaitFor(
        [&] { return window_->NextEvent(e, 0) && e.Kind == vcl::platform::TEventKind::ButtonUp; },
        5s);
    EXPECT_TRUE(released);
}

}  // namespace

// Allocations through new fail while this is set: what must not allocate runs under it.
static std::atomic<bool> refuseAllocations{false};

// GCC takes the free of a replaced delete for a mismatch with the new it pairs with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = refuseAllocations ? nullptr : std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Once the layer has its framebuffer for a new density, the window takes the new size, shows
// the frame in a format not the layer's and goes on with its events without asking for memory:
// a change of density cannot fail halfway in the backend.
TEST_F(X11Window, ANewSizeAndItsFrameNeedNoMemory) {
    Open("640x480x16", 120, 80);
    std::vector<std::uint32_t> frame(std::size_t(300) * 200, vcl::clWhite);
    for (int y = 50; y < 110; ++y)
        for (int x = 20; x < 80; ++x) frame[std::size_t(y) * 300 + std::size_t(x)] = vcl::clRed;
    const vcl::platform::TPixels pixels{frame.data(), 300, 200, 300};
    vcl::platform::TEvent e;
    bool threw = false;
    refuseAllocations = true;
    try {
        window_->SetClientSize(300, 200);
        window_->Present(pixels, {0, 0, 300, 200});
        window_->NextEvent(e, 0);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    refuseAllocations = false;
    EXPECT_FALSE(threw);

    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy(), id_, &a));
    ASSERT_EQ(a.depth, 16);
    vcl::platform::x11::TPixelFormat format(a.visual->red_mask, a.visual->green_mask,
                                            a.visual->blue_mask, 16);
    EXPECT_TRUE(WaitFor(
        [&] {
            XImage* image = XGetImage(dpy(), id_, 0, 0, 300, 200, AllPlanes, ZPixmap);
            if (!image) return false;
            bool same = true;
            for (int y = 0; y < 200 && same; ++y)
                for (int x = 0; x < 300 && same; ++x)
                    same = XGetPixel(image, x, y) ==
                           format.Convert(frame[std::size_t(y) * 300 + std::size_t(x)]);
            XDestroyImage(image);
            return same;
        },
        5s));
}

// A click is taken as a raw Xlib client takes it: the loop's blocking wait reads the press and the
// release, the waits of no time that follow take them from Xlib's queue and end without a read
// that can only find the socket empty. What is left is libxcb's own look before it blocks: one
// empty read a click.
TEST_F(X11Window, AClickCostsNoReadThatFindsNothing) {
    Open("640x480x24", 40, 30);
    vcl::platform::TEvent e;
    e2e::MoveTo(dpy(), id_, 20, 15);
    XSync(dpy(), False);
    while (window_->NextEvent(e, 100)) {
    }
    constexpr int clicks = 20;
    int taken = 0;
    notCounted = ConnectionNumber(dpy());
    const int before = emptyReads;
    for (int i = 0; i < clicks; ++i) {
        e2e::Button(dpy(), 1, true);
        e2e::Button(dpy(), 1, false);
        XSync(dpy(), False);
        // The layer's loop: a wait, then waits of no time until none brings an event.
        ASSERT_TRUE(window_->NextEvent(e, -1));
        ++taken;
        while (window_->NextEvent(e, 0)) ++taken;
    }
    const int empty = emptyReads - before;
    notCounted = -1;
    EXPECT_EQ(taken, 2 * clicks);
    EXPECT_LE(empty, clicks) << "empty reads in " << clicks << " clicks";
}

}  // namespace
