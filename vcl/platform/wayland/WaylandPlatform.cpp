// The Wayland backend, on libwayland-client: an xdg-shell toplevel drawn from wl_shm buffers, at
// the surface's preferred fractional scale (with a viewport) or the integer scale of its outputs.
// Everything here is side effects; what events mean is WaylandEvents', pixels are WaylandPixels'.
#include "vcl/platform/wayland/WaylandPlatform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <set>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "vcl/platform/atspi/AtspiWindow.h"
#include "vcl/platform/wayland/WaylandEvents.h"
#include "vcl/platform/wayland/WaylandPixels.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vcl::platform {

namespace {

using namespace wayland;
using Clock = std::chrono::steady_clock;

constexpr int AnswerTimeoutMs = 5000;
constexpr std::size_t MaxBuffers = 3;  // one shown, one on its way back, one being drawn

// The keymap's reader and the cursor theme are needed only once a keyboard's modifiers are asked
// for or the pointer enters: their libraries are loaded then, not with the program, which also
// starts on X11. Null when a library or one of its functions is missing; the window then goes
// without modifiers or without a cursor of its own.
struct TXkb {
    decltype(&::xkb_context_new) xkb_context_new;
    decltype(&::xkb_context_unref) xkb_context_unref;
    decltype(&::xkb_keymap_new_from_buffer) xkb_keymap_new_from_buffer;
    decltype(&::xkb_keymap_mod_get_index) xkb_keymap_mod_get_index;
    decltype(&::xkb_keymap_unref) xkb_keymap_unref;
};
struct TCursors {
    decltype(&::wl_cursor_theme_load) wl_cursor_theme_load;
    decltype(&::wl_cursor_theme_destroy) wl_cursor_theme_destroy;
    decltype(&::wl_cursor_theme_get_cursor) wl_cursor_theme_get_cursor;
    decltype(&::wl_cursor_image_get_buffer) wl_cursor_image_get_buffer;
};

// Takes a function of the library by its name; false when it has none.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const TXkb* Xkb() {
    static const TXkb* xkb = []() -> const TXkb* {
        void* library = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
        static TXkb f;
        if (!library || !Find(library, "xkb_context_new", f.xkb_context_new) ||
            !Find(library, "xkb_context_unref", f.xkb_context_unref) ||
            !Find(library, "xkb_keymap_new_from_buffer", f.xkb_keymap_new_from_buffer) ||
            !Find(library, "xkb_keymap_mod_get_index", f.xkb_keymap_mod_get_index) ||
            !Find(library, "xkb_keymap_unref", f.xkb_keymap_unref))
            return nullptr;
        return &f;
    }();
    return xkb;
}

const TCursors* Cursors() {
    static const TCursors* cursors = []() -> const TCursors* {
        void* library = dlopen("libwayland-cursor.so.0", RTLD_NOW | RTLD_LOCAL);
        static TCursors f;
        if (!library || !Find(library, "wl_cursor_theme_load", f.wl_cursor_theme_load) ||
            !Find(library, "wl_cursor_theme_destroy", f.wl_cursor_theme_destroy) ||
            !Find(library, "wl_cursor_theme_get_cursor", f.wl_cursor_theme_get_cursor) ||
            !Find(library, "wl_cursor_image_get_buffer", f.wl_cursor_image_get_buffer))
            return nullptr;
        return &f;
    }();
    return cursors;
}

// libwayland's own log would add lines of its own to a fault's one line.
void QuietLog(const char*, va_list) {}

[[noreturn]] void Fatal(const std::string& message) {
    ReportError(ProgramName(), message);
    std::_Exit(1);
}

struct TOutput {
    wl_output* Output = nullptr;
    std::uint32_t Name = 0;
    int Scale = 1;
};

class TWaylandWindow;

// The connection and the compositor's globals, shared by the windows.
class TConnection {
public:
    TConnection(wl_display* dpy, std::string name) : dpy_(dpy), name_(std::move(name)) {}
    ~TConnection();

    wl_display* Display() const { return dpy_; }
    const std::string& Name() const { return name_; }

    // Ends the process with one line when the connection has failed (`rc` < 0).
    void Check(int rc) const;
    // Sends what is queued and waits up to `timeoutMs` (-1: for as long as it takes) for events,
    // dispatching them. Returns false when none came in time.
    // Waits up to `timeoutMs` for the compositor and dispatches what it sent; false when nothing
    // came. `also`, when not -1, is watched too: `alsoReady` tells whether it became readable.
    bool Pump(int timeoutMs, int also = -1, bool* alsoReady = nullptr);
    // A roundtrip that has to be answered within AnswerTimeoutMs.
    void Roundtrip();
    void Bind();

    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    wl_seat* Seat = nullptr;
    wl_pointer* Pointer = nullptr;
    wl_keyboard* Keyboard = nullptr;
    zxdg_decoration_manager_v1* Decorations = nullptr;
    wp_viewporter* Viewporter = nullptr;
    wp_fractional_scale_manager_v1* FractionalScale = nullptr;
    std::vector<TOutput> Outputs;
    TWaylandWindow* Focus = nullptr;  // the window under the pointer
    std::set<TWaylandWindow*> Windows;
    std::uint32_t PointerSerial = 0, ButtonSerial = 0;
    TModifierMasks Masks;
    unsigned Modifiers = 0;

    // The cursor, loaded when the pointer first enters a window.
    void SetCursor(const char* name, int scale);

private:
    void ReadKeymap();

    wl_display* dpy_;
    std::string name_;
    wl_registry* registry_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    int cursorThemeScale_ = 0;
    wl_surface* cursorSurface_ = nullptr;
    int keymapFd_ = -1;
    std::uint32_t keymapSize_ = 0;
    bool masksRead_ = false;

    friend struct TSeatListeners;
};

int IntegerScaleOf(const std::vector<TOutput>& outputs) {
    int scale = 1;
    for (const TOutput& o : outputs) scale = std::max(scale, o.Scale);
    return scale;
}

// --- Buffers -------------------------------------------------------------------------------

// A wl_shm buffer in memory of its own, and what it misses of the newest content.
struct TBuffer {
    wl_buffer* Buffer = nullptr;
    TBufferPixels Pixels;
    std::size_t Bytes = 0;
    bool Busy = false;  // the compositor holds it until its release
    // Of a size no longer wanted while the compositor held it: in this list of its window's,
    // destroyed when released (or with the window).
    std::vector<TBuffer*>* Retired = nullptr;
    bool FrameStale = true;  // the own frame is to be drawn into it
    TRegion Stale;           // damage committed since it was last brought up to date

    static TBuffer* Create(wl_shm* shm, int width, int height);
    ~TBuffer() {
        if (Buffer) wl_buffer_destroy(Buffer);
        if (Pixels.Data) munmap(Pixels.Data, Bytes);
    }
};

const wl_buffer_listener bufferListener = {[](void* data, wl_buffer*) {
    auto* b = static_cast<TBuffer*>(data);
    b->Busy = false;
    if (b->Retired) {
        std::erase(*b->Retired, b);
        delete b;
    }
}};

TBuffer* TBuffer::Create(wl_shm* shm, int width, int height) {
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    if (bytes > std::size_t(INT32_MAX))
        throw Exception("a window of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large for the compositor's shared memory");
    int fd = memfd_create("glidebox-buffer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
        if (fd >= 0) close(fd);
        throw std::bad_alloc();
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        throw std::bad_alloc();
    }
    auto* b = new TBuffer;
    b->Bytes = bytes;
    b->Pixels = {static_cast<std::uint32_t*>(data), width, height, width};
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
    b->Buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, int(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->Buffer, &bufferListener, b);
    return b;
}

// --- The window ----------------------------------------------------------------------------

class TWaylandWindow : public IWindow {
public:
    TWaylandWindow(TConnection& c, int scale, const TWindowOptions& options);
    ~TWaylandWindow() override;

    void Show() override { shown_ = true; }
    void Present(const TPixels& pixels, const TRect& area) override;
    bool NextEvent(TEvent& event, int timeoutMs) override;
    void SetClientSize(int width, int height) override;
    void AccessibleChanged(IAccessibleSource& source) override { accessibility_.Changed(source); }

    wl_surface* Surface() const { return surface_; }
    TPointer& Pointer() { return pointer_; }
    void Queue(const TEvent& e) { queue_.push_back(e); }
    void FrameAction(const TPointerOutcome& out);
    void OutputGone(wl_output* output);

private:
    static const xdg_surface_listener surfaceListener;
    static const xdg_toplevel_listener toplevelListener;
    static const zxdg_toplevel_decoration_v1_listener decorationListener;
    static const wl_surface_listener wlSurfaceListener;
    static const wp_fractional_scale_v1_listener fractionalListener;
    static const wl_callback_listener frameListener;

    void Configured(std::uint32_t serial);
    void ScaleFromOutputs();
    void ScaleTo(int scale);
    void ApplyScale(int scale);
    void Resized();
    TBuffer* Back(int width, int height);
    void Flush();
    void UpdatePointerGeometry();
    void DrawOwnFrame(TBuffer& b);

    TConnection& c_;
    std::string title_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    wl_callback* frame_ = nullptr;

    bool shown_ = false, configured_ = false, ownFrame_ = true, maximized_ = false;
    bool pendingMaximized_ = false;
    int pendingWidth_ = 0, pendingHeight_ = 0;  // the toplevel's configure, until the surface's
    int configuredWidth_ = 0, configuredHeight_ = 0;
    std::uint32_t ackSerial_ = 0;
    bool ackPending_ = false;
    int wantedScale_;  // the newest scale the compositor asked for
    int appliedBufferScale_ = 1;
    std::set<wl_output*> entered_;

    TWindowSize size_;
    TClientSize reported_;
    TPointer pointer_;
    std::deque<TEvent> queue_;

    std::vector<TBuffer*> buffers_;  // of the current size, busy or not
    std::vector<TBuffer*> retired_;  // of other sizes, still the compositor's
    TBuffer* back_ = nullptr;        // the one being drawn, not yet committed
    TBuffer* front_ = nullptr;       // the one last committed
    TRegion damage_;                 // of back_, in buffer pixels
    TCaptionText caption_;
    int captionScale_ = 0;
    // The window's place on the screen is the compositor's alone: assistive tools get extents
    // relative to the window.
    atspi::TWindowBridge accessibility_;
};

const xdg_surface_listener TWaylandWindow::surfaceListener = {
    [](void* data, xdg_surface*, std::uint32_t serial) {
        static_cast<TWaylandWindow*>(data)->Configured(serial);
    }};

const xdg_toplevel_listener TWaylandWindow::toplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
        auto* w = static_cast<TWaylandWindow*>(data);
        w->pendingWidth_ = std::max(0, width);
        w->pendingHeight_ = std::max(0, height);
        w->pendingMaximized_ = false;
        const auto* s = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof *s; ++i)
            if (s[i] == XDG_TOPLEVEL_STATE_MAXIMIZED) w->pendingMaximized_ = true;
    },
    [](void* data, xdg_toplevel*) {
        TEvent e;
        e.Kind = TEventKind::Close;
        static_cast<TWaylandWindow*>(data)->Queue(e);
    },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

const zxdg_toplevel_decoration_v1_listener TWaylandWindow::decorationListener = {
    [](void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
        auto* w = static_cast<TWaylandWindow*>(data);
        w->ownFrame_ = mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    }};

const wl_surface_listener TWaylandWindow::wlSurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<TWaylandWindow*>(data);
        w->entered_.insert(output);
        w->ScaleFromOutputs();
    },
    [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<TWaylandWindow*>(data);
        w->entered_.erase(output);
        w->ScaleFromOutputs();
    }};

const wp_fractional_scale_v1_listener TWaylandWindow::fractionalListener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
        static_cast<TWaylandWindow*>(data)->ScaleTo(int(std::min<std::uint32_t>(scale, INT_MAX)));
    }};

const wl_callback_listener TWaylandWindow::frameListener = {
    [](void* data, wl_callback* cb, std::uint32_t) {
        auto* w = static_cast<TWaylandWindow*>(data);
        wl_callback_destroy(cb);
        w->frame_ = nullptr;
    }};

TWaylandWindow::TWaylandWindow(TConnection& c, int scale, const TWindowOptions& options)
    : c_(c), title_(options.Title), wantedScale_(scale) {
    surface_ = wl_compositor_create_surface(c_.Compositor);
    wl_surface_add_listener(surface_, &wlSurfaceListener, this);
    if (c_.FractionalScale && c_.Viewporter) {
        fractional_ =
            wp_fractional_scale_manager_v1_get_fractional_scale(c_.FractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &fractionalListener, this);
        viewport_ = wp_viewporter_get_viewport(c_.Viewporter, surface_);
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(c_.WmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, options.Title.c_str());
    xdg_toplevel_set_app_id(toplevel_, ProgramName().c_str());
    if (c_.Decorations) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(c_.Decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &decorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface_);
    c_.Windows.insert(this);
    // The first configure tells the decoration and the size; the window draws nothing before.
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    while (!configured_) {
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (rest.count() <= 0 || !c_.Pump(int(rest.count())))
            if (Clock::now() >= deadline)
                Fatal("Wayland display \"" + c_.Name() + "\" did not configure the window within " +
                      std::to_string(AnswerTimeoutMs / 1000) + " seconds");
    }
    // The size asked for, at the scale the form was laid out for; a new scale the compositor has
    // asked for meanwhile reaches the layer as the first event.
    size_.Scale = scale;
    size_.Frame = TFrame::At(scale, ownFrame_);
    size_.RequestClient(options.ClientWidth, options.ClientHeight);
    size_.Configure(configuredWidth_, configuredHeight_);
    reported_.Changes(options.ClientWidth, options.ClientHeight);
    pointer_.DoubleClickMs = 500;
    Resized();
}

TWaylandWindow::~TWaylandWindow() {
    c_.Windows.erase(this);
    if (c_.Focus == this) c_.Focus = nullptr;
    if (frame_) wl_callback_destroy(frame_);
    if (viewport_) wp_viewport_destroy(viewport_);
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    for (TBuffer* b : buffers_) delete b;
    for (TBuffer* b : retired_) delete b;
    wl_display_flush(c_.Display());
}

void TWaylandWindow::Configured(std::uint32_t serial) {
    ackSerial_ = serial;
    ackPending_ = true;
    configuredWidth_ = pendingWidth_;
    configuredHeight_ = pendingHeight_;
    if (pendingMaximized_ != maximized_) {
        maximized_ = pendingMaximized_;
        for (TBuffer* b : buffers_) b->FrameStale = true;
    }
    if (!configured_) {  // the first: the rest is set up by the constructor
        configured_ = true;
        return;
    }
    const bool own = ownFrame_;
    if (own != size_.Frame.Own) size_.Frame = TFrame::At(size_.Scale, own);
    size_.Configure(configuredWidth_, configuredHeight_);
    Resized();
}

// Reports the client size when it differs from the layer's, and keeps the pointer's geometry.
void TWaylandWindow::Resized() {
    UpdatePointerGeometry();
    if (reported_.Changes(size_.ClientWidth(), size_.ClientHeight())) {
        TEvent e;
        e.Kind = TEventKind::Resize;
        e.Width = reported_.Width;
        e.Height = reported_.Height;
        queue_.push_back(e);
    }
}

void TWaylandWindow::UpdatePointerGeometry() {
    pointer_.Scale = size_.Scale;
    pointer_.Frame = size_.Frame;
    pointer_.OuterWidth = size_.BufferWidth();
    pointer_.OuterHeight = size_.BufferHeight();
}

void TWaylandWindow::SetClientSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    reported_.Changes(width, height);
    size_.RequestClient(width, height);
    size_.Configure(configuredWidth_, configuredHeight_);
    Resized();
}

// Without the fractional scale, the surface takes the largest integer scale of the outputs it is
// on (of all outputs while it is on none yet).
void TWaylandWindow::ScaleFromOutputs() {
    if (fractional_) return;
    int scale = 0;
    for (const TOutput& o : c_.Outputs)
        if (entered_.count(o.Output)) scale = std::max(scale, o.Scale);
    if (scale == 0) scale = IntegerScaleOf(c_.Outputs);
    ScaleTo(scale * ScaleOne);
}

void TWaylandWindow::OutputGone(wl_output* output) {
    entered_.erase(output);
    ScaleFromOutputs();
}

// A new scale reaches the layer as DensityChanged; the window takes it when the layer does.
void TWaylandWindow::ScaleTo(int scale) {
    if (scale < MinScale || scale > MaxScale || scale == wantedScale_) return;
    wantedScale_ = scale;
    TEvent e;
    e.Kind = TEventKind::DensityChanged;
    e.Scale = scale;
    queue_.push_back(e);
}

void TWaylandWindow::ApplyScale(int scale) {
    const int logicalWidth = size_.OwnWidth, logicalHeight = size_.OwnHeight;
    size_.Scale = scale;
    size_.Frame = TFrame::At(scale, size_.Frame.Own);
    size_.OwnWidth = logicalWidth;
    size_.OwnHeight = logicalHeight;
    size_.Configure(configuredWidth_, configuredHeight_);
    UpdatePointerGeometry();
    for (TBuffer* b : buffers_) b->FrameStale = true;
}

TBuffer* TWaylandWindow::Back(int width, int height) {
    if (back_ && back_->Pixels.Width == width && back_->Pixels.Height == height) return back_;
    // Buffers of another size go: at once when free, else when the compositor lets go of them.
    if (!buffers_.empty() &&
        (buffers_[0]->Pixels.Width != width || buffers_[0]->Pixels.Height != height)) {
        for (TBuffer* b : buffers_) {
            if (b == front_) front_ = nullptr;
            if (b->Busy) {
                b->Retired = &retired_;
                retired_.push_back(b);
            } else {
                delete b;
            }
        }
        buffers_.clear();
        back_ = nullptr;
        damage_.Clear();
    }
    const bool sameAsFront =
        front_ && front_->Pixels.Width == width && front_->Pixels.Height == height;
    for (;;) {
        for (TBuffer* b : buffers_)
            if (!b->Busy) {
                back_ = b;
                break;
            }
        if (back_) break;
        if (buffers_.size() < MaxBuffers) {
            back_ = TBuffer::Create(c_.Shm, width, height);
            if (sameAsFront) back_->Stale.Add({0, 0, width, height});
            buffers_.push_back(back_);
            break;
        }
        c_.Pump(-1);  // all are the compositor's: wait for one to come back
    }
    if (sameAsFront && back_ != front_)
        for (const TRect& r : back_->Stale.Rects()) CopyBetween(front_->Pixels, back_->Pixels, r);
    back_->Stale.Clear();
    return back_;
}

void TWaylandWindow::Present(const TPixels& px, const TRect& area) {
    if (!shown_ || area.IsEmpty()) return;
    const TFrame& frame = size_.Frame;
    TBuffer* b = Back(px.Width + frame.Width(), px.Height + frame.Height());
    CopyFromLayer(px, area, b->Pixels, frame.ClientOrigin());
    damage_.Add(area.Offset(frame.ClientOrigin()));
}

void TWaylandWindow::DrawOwnFrame(TBuffer& b) {
    const TFrame& frame = size_.Frame;
    if (captionScale_ != frame.Scale) {
        caption_ = {};
        try {
            auto face =
                FontSource().OpenFace({"MS Sans Serif", ScaledLength(11, frame.Scale), fsBold});
            caption_.Ascent = face->Ascent();
            caption_.Descent = face->Descent();
            for (unsigned char ch : title_) caption_.Glyphs.push_back(face->Glyph(ch));
        } catch (const Exception&) {
            // No face at all: the frame is drawn without its title.
        }
        captionScale_ = frame.Scale;
    }
    DrawFrame(b.Pixels, frame, caption_, maximized_);
    const int w = b.Pixels.Width, h = b.Pixels.Height;
    const TPoint o = frame.ClientOrigin();
    damage_.Add({0, 0, w, o.Y});
    damage_.Add({0, h - frame.Border, w, h});
    damage_.Add({0, 0, frame.Border, h});
    damage_.Add({w - frame.Border, 0, w, h});
    b.FrameStale = false;
}

// Commits what is drawn, when the compositor is ready for it: never while a frame callback is
// pending (damage collects meanwhile). A configure is acknowledged by the first commit of its
// size; one that changes nothing is answered by a commit of the buffer shown.
void TWaylandWindow::Flush() {
    if (!configured_ || !shown_ || frame_) return;
    const int bw = size_.BufferWidth(), bh = size_.BufferHeight();
    if (size_.Frame.Own && front_ && !back_ && front_->FrameStale && !front_->Busy) back_ = front_;
    if (size_.Frame.Own && back_ && back_->FrameStale) DrawOwnFrame(*back_);
    const bool matches = back_
                             ? back_->Pixels.Width == bw && back_->Pixels.Height == bh
                             : front_ && front_->Pixels.Width == bw && front_->Pixels.Height == bh;
    if (ackPending_ && matches) {
        xdg_surface_ack_configure(xdgSurface_, ackSerial_);
        ackPending_ = false;
        if (!back_) {
            wl_surface_commit(surface_);
            return;
        }
    }
    if (!back_ || damage_.Empty()) return;
    const int scale = size_.Scale;
    if (viewport_) {
        wp_viewport_set_destination(viewport_,
                                    matches ? size_.Width : (bw * ScaleOne + scale - 1) / scale,
                                    matches ? size_.Height : (bh * ScaleOne + scale - 1) / scale);
    } else {
        const int integer = std::max(1, scale / ScaleOne);
        const int bufferScale =
            back_->Pixels.Width % integer == 0 && back_->Pixels.Height % integer == 0 ? integer : 1;
        if (bufferScale != appliedBufferScale_) {
            wl_surface_set_buffer_scale(surface_, bufferScale);
            appliedBufferScale_ = bufferScale;
        }
    }
    wl_surface_attach(surface_, back_->Buffer, 0, 0);
    for (const TRect& r : damage_.Rects())
        wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Width(), r.Height());
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &frameListener, this);
    wl_surface_commit(surface_);
    back_->Busy = true;
    for (TBuffer* b : buffers_)
        if (b != back_)
            for (const TRect& r : damage_.Rects()) b->Stale.Add(r);
    damage_.Clear();
    front_ = back_;
    back_ = nullptr;
}

bool TWaylandWindow::NextEvent(TEvent& e, int timeoutMs) {
    accessibility_.Start();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (!queue_.empty()) {
            e = queue_.front();
            queue_.pop_front();
            if (e.Kind == TEventKind::DensityChanged) ApplyScale(e.Scale);
            return true;
        }
        Flush();
        int wait = -1;
        if (timeoutMs >= 0) {
            wait = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                       .count()));
        }
        bool wanted = false;
        const bool came = c_.Pump(wait, accessibility_.WakeFd(), &wanted);
        if (wanted && accessibility_.Wanted(e)) return true;
        if (!came && queue_.empty() && timeoutMs >= 0 && Clock::now() >= deadline) return false;
    }
}

void TWaylandWindow::FrameAction(const TPointerOutcome& out) {
    switch (out.Action) {
        case TFrameAction::NoAction: break;
        case TFrameAction::Move: xdg_toplevel_move(toplevel_, c_.Seat, c_.ButtonSerial); break;
        case TFrameAction::Resize:
            xdg_toplevel_resize(toplevel_, c_.Seat, c_.ButtonSerial, out.Edges);
            break;
        case TFrameAction::Close: {
            TEvent e;
            e.Kind = TEventKind::Close;
            queue_.push_back(e);
            break;
        }
        case TFrameAction::ToggleMaximize:
            if (maximized_)
                xdg_toplevel_unset_maximized(toplevel_);
            else
                xdg_toplevel_set_maximized(toplevel_);
            break;
        case TFrameAction::Minimize: xdg_toplevel_set_minimized(toplevel_); break;
        case TFrameAction::WindowMenu:
            xdg_toplevel_show_window_menu(toplevel_, c_.Seat, c_.ButtonSerial, out.At.X, out.At.Y);
            break;
    }
}

// --- Input ---------------------------------------------------------------------------------

TWaylandWindow* WindowOf(TConnection& c, wl_surface* surface) {
    for (TWaylandWindow* w : c.Windows)
        if (w->Surface() == surface) return w;
    return nullptr;
}

void Deliver(TConnection& c, const TPointerOutcome& out) {
    if (!c.Focus) return;
    if (out.Event) c.Focus->Queue(*out.Event);
    if (out.CursorChanged) c.SetCursor(CursorName(out.Edges), c.Focus->Pointer().Scale);
    c.Focus->FrameAction(out);
}

struct TSeatListeners {
    static const wl_pointer_listener pointer;
    static const wl_keyboard_listener keyboard;
    static const wl_seat_listener seat;
};

const wl_pointer_listener TSeatListeners::pointer = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
       wl_fixed_t y) {
        auto& c = *static_cast<TConnection*>(data);
        c.PointerSerial = serial;
        c.Focus = WindowOf(c, surface);
        if (!c.Focus) return;
        c.Focus->Pointer().Modifiers = c.Modifiers;
        Deliver(c, c.Focus->Pointer().Enter(x, y));
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) Deliver(c, c.Focus->Pointer().Leave());
        c.Focus = nullptr;
    },
    [](void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) Deliver(c, c.Focus->Pointer().Motion(time, x, y));
    },
    [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
       std::uint32_t state) {
        auto& c = *static_cast<TConnection*>(data);
        c.ButtonSerial = serial;
        if (c.Focus)
            Deliver(c, c.Focus->Pointer().Button(time, button,
                                                 state == WL_POINTER_BUTTON_STATE_PRESSED));
    },
    [](void* data, wl_pointer*, std::uint32_t time, std::uint32_t axis, wl_fixed_t value) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) c.Focus->Pointer().Axis(time, axis, value);
    },
    [](void* data, wl_pointer*) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) Deliver(c, c.Focus->Pointer().EndFrame());
    },
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t steps) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) c.Focus->Pointer().AxisDiscrete(axis, steps);
    },
    [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t value120) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.Focus) c.Focus->Pointer().AxisValue120(axis, value120);
    }};

const wl_keyboard_listener TSeatListeners::keyboard = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        auto& c = *static_cast<TConnection*>(data);
        if (c.keymapFd_ >= 0) close(c.keymapFd_);
        c.keymapFd_ = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? fd : -1;
        if (c.keymapFd_ < 0) close(fd);
        c.keymapSize_ = size;
        c.masksRead_ = false;
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t) {
        auto& c = *static_cast<TConnection*>(data);
        const std::uint32_t mask = depressed | latched | locked;
        if (mask && !c.masksRead_) c.ReadKeymap();  // parsed only when a modifier is first held
        c.Modifiers = ModifiersOf(mask, c.Masks);
        for (TWaylandWindow* w : c.Windows) w->Pointer().Modifiers = c.Modifiers;
    },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

const wl_seat_listener TSeatListeners::seat = {
    [](void* data, wl_seat* seat, std::uint32_t caps) {
        auto& c = *static_cast<TConnection*>(data);
        const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
        const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
        if (pointer && !c.Pointer) {
            c.Pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(c.Pointer, &TSeatListeners::pointer, &c);
        } else if (!pointer && c.Pointer) {
            wl_pointer_destroy(c.Pointer);
            c.Pointer = nullptr;
            if (c.Focus) Deliver(c, c.Focus->Pointer().Leave());
            c.Focus = nullptr;
        }
        if (keyboard && !c.Keyboard) {
            c.Keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(c.Keyboard, &TSeatListeners::keyboard, &c);
        } else if (!keyboard && c.Keyboard) {
            wl_keyboard_destroy(c.Keyboard);
            c.Keyboard = nullptr;
        }
    },
    [](void*, wl_seat*, const char*) {}};

// The keymap's modifier indices of Shift, Control and Alt (Mod1).
void TConnection::ReadKeymap() {
    masksRead_ = true;
    if (keymapFd_ < 0) return;
    void* text = mmap(nullptr, keymapSize_, PROT_READ, MAP_PRIVATE, keymapFd_, 0);
    if (text == MAP_FAILED) return;
    const TXkb* xkb = Xkb();
    if (!xkb) {
        munmap(text, keymapSize_);
        return;
    }
    xkb_context* ctx = xkb->xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    xkb_keymap* keymap = ctx ? xkb->xkb_keymap_new_from_buffer(
                                   ctx, static_cast<const char*>(text),
                                   strnlen(static_cast<const char*>(text), keymapSize_),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                             : nullptr;
    munmap(text, keymapSize_);
    if (keymap) {
        auto bit = [&](const char* name) {
            xkb_mod_index_t i = xkb->xkb_keymap_mod_get_index(keymap, name);
            return i == XKB_MOD_INVALID || i >= 32 ? 0u : 1u << i;
        };
        Masks = {bit(XKB_MOD_NAME_SHIFT), bit(XKB_MOD_NAME_CTRL), bit(XKB_MOD_NAME_ALT)};
        xkb->xkb_keymap_unref(keymap);
    }
    if (ctx) xkb->xkb_context_unref(ctx);
}

void TConnection::SetCursor(const char* name, int scale) {
    const TCursors* cursors = Cursors();
    if (!Pointer || !cursors) return;
    const int integer = std::max(1, (scale + ScaleOne - 1) / ScaleOne);
    if (!cursorTheme_ || cursorThemeScale_ != integer) {
        if (cursorTheme_) cursors->wl_cursor_theme_destroy(cursorTheme_);
        const char* size = std::getenv("XCURSOR_SIZE");
        int px = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        cursorTheme_ =
            cursors->wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px * integer, Shm);
        cursorThemeScale_ = integer;
        if (!cursorSurface_) cursorSurface_ = wl_compositor_create_surface(Compositor);
    }
    wl_cursor* cursor =
        cursorTheme_ ? cursors->wl_cursor_theme_get_cursor(cursorTheme_, name) : nullptr;
    if (!cursor && cursorTheme_)
        cursor = cursors->wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
    if (!cursor || cursor->image_count == 0) return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = cursors->wl_cursor_image_get_buffer(image);
    if (!buffer) return;
    wl_surface_set_buffer_scale(cursorSurface_, integer);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage_buffer(cursorSurface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(Pointer, PointerSerial, cursorSurface_, int(image->hotspot_x) / integer,
                          int(image->hotspot_y) / integer);
}

// --- The connection ------------------------------------------------------------------------

const wl_output_listener outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output* output, std::int32_t factor) {
        auto& c = *static_cast<TConnection*>(data);
        for (TOutput& o : c.Outputs)
            if (o.Output == output) o.Scale = std::clamp(factor, 1, MaxScale / ScaleOne);
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const xdg_wm_base_listener wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        auto& c = *static_cast<TConnection*>(data);
        auto bind = [&](const wl_interface* i, std::uint32_t upTo) {
            return wl_registry_bind(registry, name, i, std::min(version, upTo));
        };
        const std::string is = interface;
        if (is == wl_compositor_interface.name && version >= 4)
            c.Compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        else if (is == wl_shm_interface.name)
            c.Shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        else if (is == xdg_wm_base_interface.name) {
            c.WmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
            xdg_wm_base_add_listener(c.WmBase, &wmBaseListener, &c);
        } else if (is == wl_seat_interface.name && !c.Seat) {
            c.Seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 8));
            wl_seat_add_listener(c.Seat, &TSeatListeners::seat, &c);
        } else if (is == wl_output_interface.name && version >= 2) {
            auto* o = static_cast<wl_output*>(bind(&wl_output_interface, 2));
            wl_output_add_listener(o, &outputListener, &c);
            c.Outputs.push_back({o, name, 1});
        } else if (is == zxdg_decoration_manager_v1_interface.name)
            c.Decorations = static_cast<zxdg_decoration_manager_v1*>(
                bind(&zxdg_decoration_manager_v1_interface, 1));
        else if (is == wp_viewporter_interface.name)
            c.Viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
        else if (is == wp_fractional_scale_manager_v1_interface.name)
            c.FractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
                bind(&wp_fractional_scale_manager_v1_interface, 1));
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        auto& c = *static_cast<TConnection*>(data);
        for (auto it = c.Outputs.begin(); it != c.Outputs.end(); ++it)
            if (it->Name == name) {
                wl_output* gone = it->Output;
                c.Outputs.erase(it);
                for (TWaylandWindow* w : c.Windows) w->OutputGone(gone);
                wl_output_destroy(gone);
                break;
            }
    }};

void TConnection::Bind() {
    registry_ = wl_display_get_registry(dpy_);
    wl_registry_add_listener(registry_, &registryListener, this);
    Roundtrip();  // the globals
    Roundtrip();  // what they tell at once: outputs' scales, the seat's capabilities
    std::string missing;
    if (!Compositor)
        missing = "wl_compositor 4";
    else if (!Shm)
        missing = "wl_shm";
    else if (!WmBase)
        missing = "xdg_wm_base";
    if (!missing.empty()) throw Exception("Wayland display \"" + name_ + "\" offers no " + missing);
}

TConnection::~TConnection() {
    if (cursorTheme_) Cursors()->wl_cursor_theme_destroy(cursorTheme_);  // loaded with it
    if (cursorSurface_) wl_surface_destroy(cursorSurface_);
    if (keymapFd_ >= 0) close(keymapFd_);
    if (Pointer) wl_pointer_destroy(Pointer);
    if (Keyboard) wl_keyboard_destroy(Keyboard);
    for (TOutput& o : Outputs) wl_output_destroy(o.Output);
    if (Seat) wl_seat_destroy(Seat);
    if (Decorations) zxdg_decoration_manager_v1_destroy(Decorations);
    if (Viewporter) wp_viewporter_destroy(Viewporter);
    if (FractionalScale) wp_fractional_scale_manager_v1_destroy(FractionalScale);
    if (WmBase) xdg_wm_base_destroy(WmBase);
    if (Shm) wl_shm_destroy(Shm);
    if (Compositor) wl_compositor_destroy(Compositor);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(dpy_);
}

void TConnection::Check(int rc) const {
    if (rc >= 0) return;
    const int error = wl_display_get_error(dpy_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(dpy_, &interface, &id);
        Fatal("Wayland display \"" + name_ + "\" reported protocol error " + std::to_string(code) +
              " on " + (interface ? interface->name : "an unknown interface"));
    }
    Fatal("lost the connection to Wayland display \"" + name_ + "\"");
}

bool TConnection::Pump(int timeoutMs, int also, bool* alsoReady) {
    while (wl_display_prepare_read(dpy_) != 0) Check(wl_display_dispatch_pending(dpy_));
    short events = POLLIN;
    if (wl_display_flush(dpy_) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(dpy_);
            Check(-1);
        }
        events |= POLLOUT;  // the compositor reads slowly: wait for room too
    }
    pollfd p[2] = {{wl_display_get_fd(dpy_), events, 0}, {also, POLLIN, 0}};
    const int ready = poll(p, also >= 0 ? 2 : 1, timeoutMs);
    if (alsoReady) *alsoReady = ready > 0 && also >= 0 && (p[1].revents & POLLIN);
    if (ready <= 0 || !(p[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        wl_display_cancel_read(dpy_);
        if (ready > 0 && (p[0].revents & POLLOUT)) return true;
        return false;
    }
    Check(wl_display_read_events(dpy_));
    Check(wl_display_dispatch_pending(dpy_));
    return true;
}

void TConnection::Roundtrip() {
    bool done = false;
    static const wl_callback_listener doneListener = {
        [](void* data, wl_callback* cb, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(cb);
        }};
    wl_callback* cb = wl_display_sync(dpy_);
    wl_callback_add_listener(cb, &doneListener, &done);
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    while (!done) {
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (rest.count() <= 0 || (!Pump(int(rest.count())) && Clock::now() >= deadline))
            Fatal("Wayland display \"" + name_ + "\" did not answer within " +
                  std::to_string(AnswerTimeoutMs / 1000) + " seconds");
    }
}

class TWaylandPlatform : public IPlatform {
public:
    explicit TWaylandPlatform(std::unique_ptr<TConnection> c) : c_(std::move(c)) {
        scale_ = IntegerScaleOf(c_->Outputs) * ScaleOne;
    }
    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& options) override {
        return std::make_unique<TWaylandWindow>(*c_, scale_, options);
    }
    std::uint64_t NowMs() override {
        return std::uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count());
    }
    int Scale() override { return scale_; }

private:
    std::unique_ptr<TConnection> c_;
    int scale_ = ScaleOne;  // of the outputs at start; a window follows its surface's own
};

}  // namespace

std::unique_ptr<IPlatform> wayland::Open() {
    const std::string name =
        DisplayName(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
    if (name.empty()) throw Exception("WAYLAND_DISPLAY is not set");
    wl_log_set_handler_client(QuietLog);
    wl_display* dpy = wl_display_connect(name.c_str());
    if (!dpy) throw Exception("cannot connect to Wayland display \"" + name + "\"");
    auto c = std::make_unique<TConnection>(dpy, name);
    c->Bind();
    return std::make_unique<TWaylandPlatform>(std::move(c));
}

}  // namespace vcl::platform
