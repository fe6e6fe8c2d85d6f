#include "vcl/platform/wayland/WaylandWindow.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "fractional-scale-v1-client-protocol.h"
#include "vcl/platform/wayland/WaylandConnection.h"
#include "vcl/platform/wayland/WaylandSeat.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vcl::platform::wayland {

namespace {
using Clock = std::chrono::steady_clock;

TOutputId IdOf(wl_output* output) { return reinterpret_cast<TOutputId>(output); }
}  // namespace

struct TWaylandWindow::TListeners {
    static TWaylandWindow& Of(void* data) { return *static_cast<TWaylandWindow*>(data); }

    static constexpr xdg_surface_listener surface = {
        [](void* data, xdg_surface*, std::uint32_t serial) { Of(data).Configured(serial); }};

    static constexpr xdg_toplevel_listener toplevel = {
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
            static_assert(XDG_TOPLEVEL_STATE_MAXIMIZED == 1);
            Of(data).pending_ =
                ConfigureOf(width, height, static_cast<const std::uint32_t*>(states->data),
                            states->size / sizeof(std::uint32_t));
        },
        [](void* data, xdg_toplevel*) {
            TEvent e;
            e.Kind = TEventKind::Close;
            Of(data).Queue(e);
        },
        [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
        [](void*, xdg_toplevel*, wl_array*) {}};

    static constexpr zxdg_toplevel_decoration_v1_listener decoration = {
        [](void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
            Of(data).ownFrame_ = mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
        }};

    static constexpr wl_surface_listener wlSurface = {
        [](void* data, wl_surface*, wl_output* output) {
            TWaylandWindow& w = Of(data);
            w.ScaleTo(w.surfaceScale_.Enter(IdOf(output), w.c_.Outputs));
        },
        [](void* data, wl_surface*, wl_output* output) {
            TWaylandWindow& w = Of(data);
            w.ScaleTo(w.surfaceScale_.Leave(IdOf(output), w.c_.Outputs));
        }};

    static constexpr wp_fractional_scale_v1_listener fractional = {
        [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
            TWaylandWindow& w = Of(data);
            w.ScaleTo(w.surfaceScale_.Preferred(int(std::min<std::uint32_t>(scale, INT_MAX)),
                                                w.c_.Outputs));
        }};

    static constexpr wl_callback_listener frame = {[](void* data, wl_callback* cb, std::uint32_t) {
        wl_callback_destroy(cb);
        Of(data).frame_ = nullptr;
    }};
};

TWaylandWindow::TWaylandWindow(TConnection& c, int scale, const TWindowOptions& options)
    : c_(c), title_(options.Title), wantedScale_(scale), buffers_(c) {
    surface_ = wl_compositor_create_surface(c_.Compositor);
    wl_surface_add_listener(surface_, &TListeners::wlSurface, this);
    if (c_.FractionalScale && c_.Viewporter) {
        fractional_ =
            wp_fractional_scale_manager_v1_get_fractional_scale(c_.FractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &TListeners::fractional, this);
        viewport_ = wp_viewporter_get_viewport(c_.Viewporter, surface_);
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(c_.WmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &TListeners::surface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &TListeners::toplevel, this);
    xdg_toplevel_set_title(toplevel_, options.Title.c_str());
    xdg_toplevel_set_app_id(toplevel_, ProgramName().c_str());
    if (c_.Decorations) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(c_.Decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &TListeners::decoration, this);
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
    size_.Viewport = viewport_ != nullptr;
    size_.RequestClient(options.ClientWidth, options.ClientHeight);
    size_.Configure(configuredWidth_, configuredHeight_);
    reported_.Changes(options.ClientWidth, options.ClientHeight);
    pointer_.DoubleClickMs = 500;
    touch_.Finger.DoubleClickMs = pen_.Tip.DoubleClickMs = 500;
    Resized();
}

TWaylandWindow::~TWaylandWindow() {
    c_.Windows.erase(this);
    if (c_.Seat) c_.Seat->Forget(this);
    if (frame_) wl_callback_destroy(frame_);
    if (viewport_) wp_viewport_destroy(viewport_);
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    wl_display_flush(c_.Display());
}

void TWaylandWindow::SetModifiers(unsigned modifiers) {
    pointer_.Modifiers = touch_.Finger.Modifiers = pen_.Tip.Modifiers = modifiers;
}

void TWaylandWindow::Configured(std::uint32_t serial) {
    ackSerial_ = serial;
    ackPending_ = true;
    configuredWidth_ = pending_.Width;
    configuredHeight_ = pending_.Height;
    if (pending_.Maximized != maximized_) {
        maximized_ = pending_.Maximized;
        buffers_.FrameStale();
    }
    if (!configured_) {  // the first: the rest is set up by the constructor
        configured_ = true;
        return;
    }
    const bool own = ownFrame_;
    if (own != size_.Frame.Own) size_.Rescale(size_.Scale, own);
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
    for (TPointer* p : {&pointer_, &touch_.Finger, &pen_.Tip}) {
        p->Scale = size_.Scale;
        p->Frame = size_.Frame;
        p->OuterWidth = size_.BufferWidth();
        p->OuterHeight = size_.BufferHeight();
    }
}

void TWaylandWindow::SetClientSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The layer's own size supersedes every size told it before: a Resize still queued (one of a
    // scale it has left since, say) would undo it.
    std::erase_if(queue_, [](const TEvent& e) { return e.Kind == TEventKind::Resize; });
    reported_.Changes(width, height);
    size_.RequestClient(width, height);
    size_.Configure(configuredWidth_, configuredHeight_);
    Resized();
}

void TWaylandWindow::OutputsChanged() { ScaleTo(surfaceScale_.Of(c_.Outputs)); }

void TWaylandWindow::OutputGone(TOutputId output) {
    ScaleTo(surfaceScale_.Leave(output, c_.Outputs));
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
    size_.Rescale(scale, size_.Frame.Own);
    size_.Configure(configuredWidth_, configuredHeight_);
    UpdatePointerGeometry();
    buffers_.FrameStale();
}

// The layer paints straight into the buffer to be committed next: no framebuffer of its own to
// fill and copy from (its first touch alone was a quarter of a start's page faults).
std::optional<TPixels> TWaylandWindow::PaintTarget(int width, int height) {
    const TFrame& frame = size_.Frame;
    return ClientArea(buffers_.Back(width + frame.Width(), height + frame.Height()).Pixels, frame,
                      width, height);
}

void TWaylandWindow::Present(const TPixels& px, const TRect& area) {
    if (!shown_ || area.IsEmpty()) return;
    const TFrame& frame = size_.Frame;
    TBuffer& b = buffers_.Back(px.Width + frame.Width(), px.Height + frame.Height());
    if (px.Data == ClientArea(b.Pixels, frame, px.Width, px.Height).Data)
        buffers_.Damage().Add(MarkOpaque(b.Pixels, area, frame));
    else
        buffers_.Damage().Add(PresentInto(px, area, b.Pixels, frame));
}

void TWaylandWindow::DrawOwnFrame(TBuffer& b) {
    const TFrame& frame = size_.Frame;
    if (captionScale_ != frame.Scale) {
        caption_ = {};
        try {
            auto face =
                FontSource().OpenFace({"MS Sans Serif", ScaledLength(11, frame.Scale), fsBold});
            caption_ = CaptionOf(title_, *face);
        } catch (const Exception&) {
            // No face at all: the frame is drawn without its title.
        }
        captionScale_ = frame.Scale;
    }
    DrawFrame(b.Pixels, frame, caption_, maximized_);
    const int w = b.Pixels.Width, h = b.Pixels.Height;
    const TPoint o = frame.ClientOrigin();
    TRegion& damage = buffers_.Damage();
    damage.Add({0, 0, w, o.Y});
    damage.Add({0, h - frame.Border, w, h});
    damage.Add({0, 0, frame.Border, h});
    damage.Add({w - frame.Border, 0, w, h});
    b.FrameStale = false;
}

// Commits what is drawn. A configure is answered at once: acknowledged by the first commit of
// its size (the newest configure's, when several came in one pass), with its frame drawn again
// where its state changed it; one that changes nothing is answered by a commit of the buffer
// shown. Frame callbacks only hold back redraws of a state already answered: damage collects
// while one is pending.
void TWaylandWindow::Flush() {
    if (!configured_ || !shown_) return;
    const int bw = size_.BufferWidth(), bh = size_.BufferHeight();
    TBuffer* front = buffers_.Shown();
    const bool frontMatches = front && front->Pixels.Width == bw && front->Pixels.Height == bh;
    if (frame_ && !ackPending_) return;
    // The own frame to draw again with nothing else new: into a buffer brought up to date.
    if (size_.Frame.Own && !buffers_.Drawing() && frontMatches && front->FrameStale)
        buffers_.Back(bw, bh);
    TBuffer* back = buffers_.Drawing();
    if (size_.Frame.Own && back && back->FrameStale) DrawOwnFrame(*back);
    // What is drawn while the compositor holds every buffer waits for one it lets go of, the
    // acknowledgement of a configure with it.
    if (back && !(back = buffers_.Ready())) return;
    const bool matches =
        back ? back->Pixels.Width == bw && back->Pixels.Height == bh : frontMatches;
    if (ackPending_ && matches) {
        xdg_surface_ack_configure(xdgSurface_, ackSerial_);
        ackPending_ = false;
        if (!back || buffers_.Damage().Empty()) {
            wl_surface_commit(surface_);
            return;
        }
    } else if (frame_) {
        return;  // a configure still to be drawn at its size; the rest waits for the callback
    }
    if (!back || buffers_.Damage().Empty()) return;
    const int scale = size_.Scale;
    if (viewport_) {
        wp_viewport_set_destination(viewport_, matches ? size_.Width : LogicalHolding(bw, scale),
                                    matches ? size_.Height : LogicalHolding(bh, scale));
    } else {
        const int integer = std::max(1, scale / ScaleOne);
        const int bufferScale =
            back->Pixels.Width % integer == 0 && back->Pixels.Height % integer == 0 ? integer : 1;
        if (bufferScale != appliedBufferScale_) {
            wl_surface_set_buffer_scale(surface_, bufferScale);
            appliedBufferScale_ = bufferScale;
        }
    }
    wl_surface_attach(surface_, back->Buffer, 0, 0);
    for (const TRect& r : buffers_.Damage().Rects())
        wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Width(), r.Height());
    if (!frame_) {
        frame_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frame_, &TListeners::frame, this);
    }
    wl_surface_commit(surface_);
    buffers_.Committed();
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

void TWaylandWindow::FrameAction(const TPointerOutcome& out, wl_seat* seat, std::uint32_t serial) {
    switch (out.Action) {
        case TFrameAction::NoAction: break;
        case TFrameAction::Move: xdg_toplevel_move(toplevel_, seat, serial); break;
        case TFrameAction::Resize: xdg_toplevel_resize(toplevel_, seat, serial, out.Edges); break;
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
            xdg_toplevel_show_window_menu(toplevel_, seat, serial, out.At.X, out.At.Y);
            break;
    }
}

}  // namespace vcl::platform::wayland
