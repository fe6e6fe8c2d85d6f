// The X11 backend, on Xlib: Xlib is what XTest, MIT-SHM and every X server speak natively, its
// event queue does the buffering we need, and a blocking XNextEvent is all the loop waits on.
// The seam comes first: Xlib's macros (None, Expose, ...) must not reach its declarations.
#include "vcl/platform/Platform.h"
#include "vcl/platform/x11/X11Events.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>

namespace vcl::platform {

namespace {

enum AtomId {
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    NET_WM_NAME,
    NET_WM_PID,
    NET_WM_ICON,
    UTF8_STRING,
    ATOM_COUNT
};
const char* atomNames[ATOM_COUNT] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",
                                     "_NET_WM_PID",  "_NET_WM_ICON",     "UTF8_STRING"};

class TX11Window : public IWindow {
public:
    TX11Window(Display* dpy, Visual* visual, int depth, const Atom* atoms,
               const TWindowOptions& options)
        : dpy_(dpy),
          visual_(visual),
          depth_(depth),
          atoms_(atoms) {
        int screen = DefaultScreen(dpy_);
        Window root = RootWindow(dpy_, screen);
        XSetWindowAttributes a{};
        a.background_pixmap = None;
        a.border_pixel = 0;
        a.bit_gravity = NorthWestGravity;
        a.colormap = visual_ == DefaultVisual(dpy_, screen)
                         ? DefaultColormap(dpy_, screen)
                         : XCreateColormap(dpy_, root, visual_, AllocNone);
        // Motion matters only while a button is held (dragging a scroll bar's thumb).
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                       StructureNotifyMask;
        window_ = XCreateWindow(
            dpy_, root, options.Left, options.Top, unsigned(options.ClientWidth),
            unsigned(options.ClientHeight), 0, depth_, InputOutput, visual_,
            CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &a);
        gc_ = XCreateGC(dpy_, window_, 0, nullptr);
        state_ = {window_, options.ClientWidth, options.ClientHeight, atoms_[WM_PROTOCOLS],
                  atoms_[WM_DELETE_WINDOW]};
        SetMetadata(options);
    }

    ~TX11Window() override {
        ReleaseImage();
        XFreeGC(dpy_, gc_);
        if (!state_.Destroyed) XDestroyWindow(dpy_, window_);
        XFlush(dpy_);
    }

    void Show() override { XMapWindow(dpy_, window_); }

    // Queues the copy; Xlib sends it with whatever else is queued when the loop next looks for
    // events, so the rectangles of one repaint leave together.
    void Present(const TPixels& px, const TRect& area) override {
        if (!image_ || image_->data != reinterpret_cast<char*>(px.Data) ||
            image_->width != px.Width || image_->height != px.Height) {
            ReleaseImage();
            image_ = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0,
                                  reinterpret_cast<char*>(px.Data), unsigned(px.Width),
                                  unsigned(px.Height), 32, px.Stride * 4);
            if (!image_) return;
        }
        XPutImage(dpy_, window_, gc_, image_, area.Left, area.Top, area.Left, area.Top,
                  unsigned(area.Width()), unsigned(area.Height()));
    }

    // Looks at what Xlib has already queued first, which costs no system call. Waiting for as
    // long as it takes is XNextEvent's own (it sends what is queued for the server first); only a
    // wait with a time limit polls the connection itself.
    bool NextEvent(TEvent& e, int timeoutMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (timeoutMs >= 0 && XEventsQueued(dpy_, QueuedAlready) == 0) {
                if (timeoutMs == 0) return false;
                XFlush(dpy_);
                if (XEventsQueued(dpy_, QueuedAfterReading) == 0) {
                    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
                    if (rest.count() <= 0 || poll(&p, 1, int(rest.count())) == 0) return false;
                    continue;
                }
            }
            XEvent xe;
            XNextEvent(dpy_, &xe);
            if (x11::TranslateEvent(xe, state_, e)) return true;
        }
    }

private:
    void ReleaseImage() {
        if (!image_) return;
        image_->data = nullptr;  // the pixels are the layer's
        XDestroyImage(image_);
        image_ = nullptr;
    }

    void SetMetadata(const TWindowOptions& options) {
        XStoreName(dpy_, window_, options.Title.c_str());
        XChangeProperty(dpy_, window_, atoms_[NET_WM_NAME], atoms_[UTF8_STRING], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.Title.data()),
                        int(options.Title.size()));

        std::string instance = ProgramName();
        std::string klass = instance;
        if (!klass.empty()) klass[0] = char(std::toupper(static_cast<unsigned char>(klass[0])));
        XClassHint classHint{instance.data(), klass.data()};
        XSetClassHint(dpy_, window_, &classHint);

        XSizeHints* size = XAllocSizeHints();
        size->flags = PPosition | USPosition | PMinSize;
        size->x = options.Left;
        size->y = options.Top;
        size->min_width = size->min_height = 1;
        XSetWMNormalHints(dpy_, window_, size);
        XFree(size);

        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(dpy_, window_, hints);
        XFree(hints);

        Atom deleteWindow = atoms_[WM_DELETE_WINDOW];
        XSetWMProtocols(dpy_, window_, &deleteWindow, 1);

        long pid = long(getpid());
        XChangeProperty(dpy_, window_, atoms_[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            XChangeProperty(dpy_, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<unsigned char*>(host),
                            int(std::char_traits<char>::length(host)));

        if (!options.Icon.Argb.empty()) {
            // _NET_WM_ICON is width, height, then the pixels, each in a C long.
            std::vector<long> data{options.Icon.Width, options.Icon.Height};
            for (std::uint32_t p : options.Icon.Argb) data.push_back(long(p));
            XChangeProperty(dpy_, window_, atoms_[NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
        }
    }

    Display* dpy_;
    Visual* visual_;
    int depth_;
    const Atom* atoms_;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;  // describes the layer's framebuffer, whose pixels it borrows
    x11::TWindowState state_;
};

class TX11Platform : public IPlatform {
public:
    explicit TX11Platform(Display* dpy) : dpy_(dpy) {
        int screen = DefaultScreen(dpy_);
        XVisualInfo info{};
        if (!XMatchVisualInfo(dpy_, screen, 24, TrueColor, &info) || info.red_mask != 0xff0000 ||
            info.green_mask != 0xff00 || info.blue_mask != 0xff) {
            std::string name = DisplayString(dpy_);
            XCloseDisplay(dpy_);
            throw Exception("display \"" + name + "\" offers no 24-bit true-colour visual");
        }
        visual_ = info.visual;
        depth_ = info.depth;
        XInternAtoms(dpy_, const_cast<char**>(atomNames), ATOM_COUNT, False, atoms_);
    }
    ~TX11Platform() override { XCloseDisplay(dpy_); }

    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TX11Window>(dpy_, visual_, depth_, atoms_, options);
    }
    std::uint64_t NowMs() override {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    }

private:
    Display* dpy_;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Atom atoms_[ATOM_COUNT] = {};
};

}  // namespace

std::unique_ptr<IPlatform> OpenPlatform() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::string name = XDisplayName(nullptr);
        throw Exception(name.empty() ? "cannot open display: DISPLAY is not set"
                                     : "cannot open display \"" + name + "\"");
    }
    return std::make_unique<TX11Platform>(dpy);
}

}  // namespace vcl::platform
