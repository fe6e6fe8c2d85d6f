// The X11 backend, on Xlib: Xlib is what XTest, MIT-SHM and every X server speak natively, its
// event queue does the buffering we need, and a blocking XNextEvent is all the loop waits on.
// The seam comes first: Xlib's macros (None, Expose, ...) must not reach its declarations.
#include "vcl/platform/x11/X11Platform.h"
#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/AtspiWindow.h"
#include "vcl/platform/dl/Library.h"
#include "vcl/platform/stderr/ReportError.h"
#include "vcl/platform/x11/X11Events.h"
#include "vcl/platform/x11/X11Pixels.h"
#include "vcl/platform/x11/X11Shm.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vcl::platform {

namespace {

// libX11 is loaded when the backend is opened, not with the program: on Wayland its loading and
// relocation would cost more start-up time and resident memory than all else the program does
// before its first frame. It is bound lazily: of its 1,754 relocations the backend's few dozen
// calls need a small part, and binding them all at once was a third of a start's instructions.
// These are the functions the backend calls.
// clang-format off
#define GLIDEBOX_XLIB_FUNCTIONS(F) \
    F(XAllocSizeHints) F(XAllocWMHints) F(XChangeProperty) F(XCloseDisplay) F(XCreateColormap) \
    F(XCreateGC) F(XCreateImage) F(XCreateWindow) F(XDestroyWindow) F(XDisplayName) \
    F(XEventsQueued) F(XFlush) F(XFree) F(XFreeGC) F(XGetErrorText) F(XGetVisualInfo) \
    F(XGetWindowProperty) F(XInitImage) F(XInternAtoms) F(XListPixmapFormats) F(XMapWindow) \
    F(XMatchVisualInfo) F(XNextEvent) F(XOpenDisplay) F(XPutImage) F(XResizeWindow) \
    F(XSelectInput) F(XSendEvent) F(XSetClassHint) F(XSetErrorHandler) F(XSetIOErrorHandler) \
    F(XSetWMHints) F(XSetWMNormalHints) F(XSetWMProtocols) F(XStoreName) \
    F(XTranslateCoordinates)
// clang-format on
GLIDEBOX_DL_TABLE(TXlib, GLIDEBOX_XLIB_FUNCTIONS);

const TXlib* xlib = nullptr;

// Loads libX11 and its functions once; throws naming what is missing.
void LoadXlib() {
    static const dl::TLoaded<TXlib> loaded("libX11.so.6", dl::TBinding::Lazy);
    if (!loaded) throw Exception(loaded.Error);
    xlib = loaded.Get();
}

enum AtomId {
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    NET_WM_PING,
    RESOURCE_MANAGER,
    NET_WM_NAME,
    NET_WM_PID,
    NET_WM_ICON,
    UTF8_STRING,
    ATOM_COUNT
};
const char* atomNames[ATOM_COUNT] = {"WM_PROTOCOLS",     "WM_DELETE_WINDOW", "_NET_WM_PING",
                                     "RESOURCE_MANAGER", "_NET_WM_NAME",     "_NET_WM_PID",
                                     "_NET_WM_ICON",     "UTF8_STRING"};

// The desktop's scale now, in 120ths: from Xft.dpi of the root window's resources.
int CurrentScale(Display* dpy, Atom resourceManager) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (xlib->XGetWindowProperty(dpy, DefaultRootWindow(dpy), resourceManager, 0, 1 << 16, False,
                                 XA_STRING, &type, &format, &count, &after, &data) != Success)
        return ScaleOne;
    int scale = x11::ScaleFromResources(reinterpret_cast<const char*>(data));
    if (data) xlib->XFree(data);
    return scale;
}

class TX11Window : public IWindow {
public:
    TX11Window(Display* dpy, Visual* visual, int depth, const x11::TPixelFormat& format,
               const Atom* atoms, int scale, const TWindowOptions& options)
        : dpy_(dpy),
          visual_(visual),
          depth_(depth),
          format_(format),
          order_(ImageByteOrder(dpy) == MSBFirst ? x11::TByteOrder::MsbFirst
                                                 : x11::TByteOrder::LsbFirst),
          // The one allocation comes before the window: presenting needs no more.
          bandStorage_(std::make_unique_for_overwrite<std::uint8_t[]>(x11::BandBytes(format))),
          band_(bandStorage_.get(), x11::BandBytes(format)),
          atoms_(atoms),
          scale_(scale) {
        int screen = DefaultScreen(dpy_);
        Window root = RootWindow(dpy_, screen);
        XSetWindowAttributes a{};
        a.background_pixmap = None;
        a.border_pixel = 0;
        a.bit_gravity = NorthWestGravity;
        a.colormap = visual_ == DefaultVisual(dpy_, screen)
                         ? DefaultColormap(dpy_, screen)
                         : xlib->XCreateColormap(dpy_, root, visual_, AllocNone);
        // Motion matters only while a button is held (dragging a scroll bar's thumb).
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                       StructureNotifyMask;
        window_ = xlib->XCreateWindow(
            dpy_, root, options.Left, options.Top, unsigned(options.ClientWidth),
            unsigned(options.ClientHeight), 0, depth_, InputOutput, visual_,
            CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &a);
        gc_ = xlib->XCreateGC(dpy_, window_, 0, nullptr);
        // The desktop announces a new density by rewriting the root window's resources.
        xlib->XSelectInput(dpy_, root, PropertyChangeMask);
        state_ = {window_,
                  {options.ClientWidth, options.ClientHeight},
                  atoms_[WM_PROTOCOLS],
                  atoms_[WM_DELETE_WINDOW]};
        SetMetadata(options);
    }

    ~TX11Window() override {
        shared_.reset();
        xlib->XFreeGC(dpy_, gc_);
        if (!state_.Destroyed) xlib->XDestroyWindow(dpy_, window_);
        xlib->XFlush(dpy_);
    }

    void Show() override { xlib->XMapWindow(dpy_, window_); }

    // The frame queued so far goes to the server first, to be shown while the icon is decoded.
    void SetIcon(const std::function<TIconImage()>& image) override {
        if (state_.Destroyed) return;
        xlib->XFlush(dpy_);
        ShowIcon(image());
    }

    void SetClientSize(int width, int height) override {
        if (state_.Destroyed || width <= 0 || height <= 0) return;
        state_.Size.Changes(width, height);
        xlib->XResizeWindow(dpy_, window_, unsigned(width), unsigned(height));
    }

    // Sends the area in bands of rows, as PackBand makes them. XPutImage has copied a band into
    // Xlib's output buffer or sent it by the time it returns, so nothing is borrowed after
    // Present.
    void Present(const TPixels& px, const TRect& area) override {
        if (state_.Destroyed || PresentShared(px, area)) return;
        for (TRect rest = area; !rest.IsEmpty();) {
            const x11::TBand band = x11::PackBand(px, rest, format_, order_, band_);
            if (band.Rows == 0) return;
            XImage* image =
                xlib->XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0,
                                   reinterpret_cast<char*>(const_cast<std::uint8_t*>(band.Data)),
                                   unsigned(band.Width), unsigned(band.Rows), 32, band.Stride);
            if (!image) return;
            image->byte_order = band.Order == x11::TByteOrder::MsbFirst ? MSBFirst : LSBFirst;
            xlib->XInitImage(image);
            xlib->XPutImage(dpy_, window_, gc_, image, band.X, 0, band.Area.Left, band.Area.Top,
                            unsigned(band.Area.Width()), unsigned(band.Area.Height()));
            image->data = nullptr;  // the pixels are not the image's
            XDestroyImage(image);
            rest.Top = band.Area.Bottom;
        }
    }

    // Waiting for as long as it takes is XNextEvent's own (it sends what is queued for the server
    // first). A wait with a time limit, even of none, sends what is queued and takes what the
    // server has sent before it looks at the time: a wait of no time comes over and over while a
    // timer is due, and must not leave input on the connection. What Xlib has queued already is
    // taken without a system call. A wait of no time just after the connection was read, though,
    // ends without reading it again: the read took everything the server had sent (the press and
    // the release of a click come together), so another would find nothing; the next wait reads.
    // While the accessibility bridge is there every wait polls, to watch it too.
    bool NextEvent(TEvent& e, int timeoutMs) override {
        accessibility_.Start();
        if (timeoutMs == 0 && justRead_ && accessibility_.WakeFd() < 0 &&
            xlib->XEventsQueued(dpy_, QueuedAlready) == 0) {
            justRead_ = false;
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Xlib reads the connection when its queue is empty, in either call below.
            if (xlib->XEventsQueued(dpy_, QueuedAlready) == 0) justRead_ = true;
            if ((timeoutMs >= 0 || accessibility_.WakeFd() >= 0) &&
                xlib->XEventsQueued(dpy_, QueuedAfterFlush) == 0) {
                auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (timeoutMs >= 0 && rest.count() <= 0) return false;
                pollfd p[2] = {{ConnectionNumber(dpy_), POLLIN, 0},
                               {accessibility_.WakeFd(), POLLIN, 0}};
                const int ready = poll(p, 2, timeoutMs >= 0 ? int(rest.count()) : -1);
                if (ready == 0) return false;
                if (ready > 0 && (p[1].revents & POLLIN) && accessibility_.Wanted(e)) {
                    TellOrigin();
                    return true;
                }
                continue;
            }
            XEvent xe;
            xlib->XNextEvent(dpy_, &xe);
            if (AnswerPing(xe)) continue;
            if ((xe.type == ConfigureNotify || xe.type == ReparentNotify) &&
                accessibility_.Reading())
                TellOrigin();
            if (DensityChanged(xe, e)) return true;
            if (x11::TranslateEvent(xe, state_, e)) return true;
        }
    }

    void AccessibleChanged(IAccessibleSource& source) override { accessibility_.Changed(source); }

private:
    // Sends a large area through a shared segment, where the server can attach one. The frames
    // of the window's first size go through the socket: a start presents one or two, and
    // attaching costs two round trips and the segment's memory, more than the socket takes for
    // them. Once the window has another size (it is resized, maximised), where large frames
    // follow each other, they are shared. Only the layer's own format is shared (its rows are
    // copied as they are); any other goes through the socket, converted.
    bool PresentShared(const TPixels& px, const TRect& area) {
        if (!firstSize_.Width) firstSize_ = {px.Width, px.Height};
        const bool first = px.Width == firstSize_.Width && px.Height == firstSize_.Height;
        // A window that has shrunk gives the memory of its larger frames back.
        const std::size_t frame = std::size_t(px.Width) * std::size_t(px.Height) * 4;
        if (shared_ && frame < shared_->Size() / 2) shared_.reset();
        const std::size_t needed = std::size_t(area.Width()) * std::size_t(area.Height()) * 4;
        if (first || sharedRefused_ || !format_.Native() ||
            std::int64_t(area.Width()) * area.Height() < x11::SharedMinPixels ||
            needed > x11::SharedMaxBytes)
            return false;
        if (!shared_ || shared_->Size() < needed) {
            // The whole frame, and room to grow while the window is resized.
            shared_.reset();
            shared_ = x11::TSharedImage::Attach(
                dpy_, std::min(std::max(needed, frame) / 4 * 5, x11::SharedMaxBytes));
            sharedRefused_ = !shared_;
            if (!shared_) return false;
        }
        shared_->Put(window_, gc_, depth_, px, area);
        return true;
    }

    // Where the client area is on the screen, for the assistive tools' screen coordinates; a
    // round trip, made only while one reads.
    void TellOrigin() {
        Window child;
        int x = 0, y = 0;
        if (!state_.Destroyed && xlib->XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_),
                                                             0, 0, &x, &y, &child))
            accessibility_.SetOrigin({x, y});
    }

    bool DensityChanged(const XEvent& xe, TEvent& e) {
        if (xe.type != PropertyNotify || xe.xproperty.window != DefaultRootWindow(dpy_) ||
            xe.xproperty.atom != atoms_[RESOURCE_MANAGER])
            return false;
        int scale = CurrentScale(dpy_, atoms_[RESOURCE_MANAGER]);
        if (scale == scale_) return false;
        scale_ = scale;
        e = TEvent{};
        e.Kind = TEventKind::DensityChanged;
        e.Scale = scale;
        return true;
    }

    // A window manager asks whether we are alive by sending _NET_WM_PING; the answer is the same
    // message sent back to the root window.
    bool AnswerPing(const XEvent& xe) {
        if (xe.type != ClientMessage || xe.xclient.window != window_ ||
            xe.xclient.message_type != atoms_[WM_PROTOCOLS] ||
            Atom(xe.xclient.data.l[0]) != atoms_[NET_WM_PING])
            return false;
        XEvent reply = xe;
        Window root = RootWindow(dpy_, DefaultScreen(dpy_));
        reply.xclient.window = root;
        xlib->XSendEvent(dpy_, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                         &reply);
        xlib->XFlush(dpy_);
        return true;
    }

    void SetMetadata(const TWindowOptions& options) {
        xlib->XStoreName(dpy_, window_, options.Title.c_str());
        xlib->XChangeProperty(dpy_, window_, atoms_[NET_WM_NAME], atoms_[UTF8_STRING], 8,
                              PropModeReplace,
                              reinterpret_cast<const unsigned char*>(options.Title.data()),
                              int(options.Title.size()));

        std::string instance = ProgramName();
        std::string klass = instance;
        if (!klass.empty()) klass[0] = char(std::toupper(static_cast<unsigned char>(klass[0])));
        XClassHint classHint{instance.data(), klass.data()};
        xlib->XSetClassHint(dpy_, window_, &classHint);

        XSizeHints* size = xlib->XAllocSizeHints();
        size->flags = PPosition | USPosition | PMinSize;
        size->x = options.Left;
        size->y = options.Top;
        size->min_width = size->min_height = 1;
        xlib->XSetWMNormalHints(dpy_, window_, size);
        xlib->XFree(size);

        XWMHints* hints = xlib->XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        xlib->XSetWMHints(dpy_, window_, hints);
        xlib->XFree(hints);

        Atom protocols[] = {atoms_[WM_DELETE_WINDOW], atoms_[NET_WM_PING]};
        xlib->XSetWMProtocols(dpy_, window_, protocols, 2);

        long pid = long(getpid());
        xlib->XChangeProperty(dpy_, window_, atoms_[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(&pid), 1);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            xlib->XChangeProperty(dpy_, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8,
                                  PropModeReplace, reinterpret_cast<unsigned char*>(host),
                                  int(std::char_traits<char>::length(host)));

        ShowIcon(options.Icon);
    }

    void ShowIcon(const TIconImage& icon) {
        if (icon.Argb.empty()) return;
        // _NET_WM_ICON is width, height, then the pixels, each in a C long.
        std::vector<long> data{icon.Width, icon.Height};
        for (std::uint32_t p : icon.Argb) data.push_back(long(p));
        xlib->XChangeProperty(dpy_, window_, atoms_[NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
    }

    Display* dpy_;
    Visual* visual_;
    int depth_;
    x11::TPixelFormat format_;
    x11::TByteOrder order_;  // the server's, in which bands are converted
    std::unique_ptr<std::uint8_t[]> bandStorage_;
    std::span<std::uint8_t> band_;  // where a band of a format not the layer's is converted
    const Atom* atoms_;
    int scale_;
    Window window_ = 0;
    GC gc_ = nullptr;
    x11::TWindowState state_;
    atspi::TWindowBridge accessibility_;
    std::unique_ptr<x11::TSharedImage> shared_;  // made at the first large present after the first
    bool sharedRefused_ = false;                 // the display cannot attach one: never again
    TClientSize firstSize_;                      // of the first frame presented
    bool justRead_ = false;  // the connection was read since a wait of no time last ended unread
};

// The visual the windows use: 24-bit true colour in the layer's own layout when the display has
// it, otherwise the default visual if it is true colour, otherwise the deepest true-colour one.
bool ChooseVisual(Display* dpy, XVisualInfo& chosen) {
    int screen = DefaultScreen(dpy);
    if (xlib->XMatchVisualInfo(dpy, screen, 24, TrueColor, &chosen) &&
        chosen.red_mask == 0xff0000 && chosen.green_mask == 0xff00 && chosen.blue_mask == 0xff)
        return true;
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* all =
        xlib->XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &wanted, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        bool isDefault = all[i].visual == DefaultVisual(dpy, screen);
        if (!found || isDefault ||
            (all[i].depth > chosen.depth && chosen.visual != DefaultVisual(dpy, screen))) {
            chosen = all[i];
            found = true;
        }
    }
    if (all) xlib->XFree(all);
    return found;
}

int BitsPerPixelOf(Display* dpy, int depth) {
    int count = 0, bits = 0;
    XPixmapFormatValues* formats = xlib->XListPixmapFormats(dpy, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) xlib->XFree(formats);
    return bits;
}

class TX11Platform : public IPlatform {
public:
    explicit TX11Platform(Display* dpy) : dpy_(dpy) {
        XVisualInfo info{};
        int bits = 0;
        if (!ChooseVisual(dpy_, info) ||
            ((bits = BitsPerPixelOf(dpy_, info.depth)) != 8 && bits != 16 && bits != 32)) {
            std::string name = DisplayString(dpy_);
            xlib->XCloseDisplay(dpy_);
            throw Exception("display \"" + name + "\" offers no true-colour visual");
        }
        visual_ = info.visual;
        depth_ = info.depth;
        format_ = x11::TPixelFormat(info.red_mask, info.green_mask, info.blue_mask, bits);
        xlib->XInternAtoms(dpy_, const_cast<char**>(atomNames), ATOM_COUNT, False, atoms_);
        scale_ = CurrentScale(dpy_, atoms_[RESOURCE_MANAGER]);  // read once, at start
    }
    ~TX11Platform() override { xlib->XCloseDisplay(dpy_); }

    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TX11Window>(dpy_, visual_, depth_, format_, atoms_, Scale(),
                                            options);
    }
    int Scale() override { return scale_; }
    std::uint64_t NowMs() override {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    }

private:
    Display* dpy_;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    x11::TPixelFormat format_;
    Atom atoms_[ATOM_COUNT] = {};
    int scale_ = ScaleOne;  // at start; a window follows later changes itself
};

// Errors of the display, in the program's own voice. An X error (a request on a resource that has
// just vanished, say) is named in one line and survived; a connection that breaks ends the
// process with one line and exit code 1, at once, since Xlib cannot go on after it. Nothing may
// be thrown back into Xlib: without memory for the line, there is none.
int ReportXError(Display* dpy, XErrorEvent* e) {
    char text[256] = {};
    xlib->XGetErrorText(dpy, e->error_code, text, sizeof text);
    try {
        ReportError(ProgramName(), "ignored an X error: " + std::string(text) + " (request " +
                                       std::to_string(e->request_code) + "." +
                                       std::to_string(e->minor_code) + ")");
    } catch (...) {
    }
    return 0;
}

int ReportLostConnection(Display* dpy) {
    try {
        ReportError(ProgramName(),
                    "lost the connection to display \"" + std::string(DisplayString(dpy)) + "\"");
    } catch (...) {
    }
    _exit(1);
}

// A server that accepts the connection and never answers would leave XOpenDisplay waiting for
// ever; after ConnectTimeoutSeconds an alarm ends the process with the line ReportError would
// write, naming the display. An alarm, not a watchdog thread: starting and ending a thread cost
// a start more CPU time than all else it does before connecting.
constexpr int ConnectTimeoutSeconds = 5;

class TConnectDeadline {
public:
    explicit TConnectDeadline(const std::string& display) {
        line_ = ErrorLine(ProgramName(), "display \"" + display + "\" did not answer within " +
                                             std::to_string(ConnectTimeoutSeconds) + " seconds");
        struct sigaction action {};
        action.sa_handler = Expired;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarm, &mask_);  // a parent may have blocked it
        ::alarm(ConnectTimeoutSeconds);
    }
    ~TConnectDeadline() {
        ::alarm(0);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    TConnectDeadline(const TConnectDeadline&) = delete;
    TConnectDeadline& operator=(const TConnectDeadline&) = delete;

private:
    static void Expired(int) {
        // Only what a signal handler may call: the line was made beforehand.
        ssize_t written = write(STDERR_FILENO, line_.data(), line_.size());
        (void)written;
        _exit(1);
    }
    static inline std::string line_;
    struct sigaction previous_ {};
    sigset_t mask_{};
};

}  // namespace

std::unique_ptr<IPlatform> x11::Open() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) throw Exception("cannot open display: DISPLAY is not set");
    LoadXlib();
    std::string name = xlib->XDisplayName(nullptr);
    xlib->XSetErrorHandler(ReportXError);
    xlib->XSetIOErrorHandler(ReportLostConnection);
    TConnectDeadline deadline(name);
    Display* dpy = xlib->XOpenDisplay(nullptr);
    if (!dpy) throw Exception("cannot open display \"" + name + "\"");
    auto platform = std::make_unique<TX11Platform>(dpy);  // its first requests wait for answers
    return platform;
}

}  // namespace vcl::platform
