// The window: an xdg-shell toplevel drawn from wl_shm buffers at the surface's preferred
// fractional scale (with a viewport) or the integer scale of the outputs it is on, its configures
// acknowledged and answered at once, the own frame where the compositor draws none. The shell's
// side effects; sizes and scales are WaylandSurface's, input WaylandEvents', the frame
// WaylandFrame's.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/AtspiWindow.h"
#include "vcl/platform/wayland/WaylandBuffers.h"
#include "vcl/platform/wayland/WaylandClient.h"
#include "vcl/platform/wayland/WaylandEvents.h"
#include "vcl/platform/wayland/WaylandSurface.h"

struct wp_fractional_scale_v1;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;

namespace vcl::platform::wayland {

class TConnection;

class TWaylandWindow : public IWindow {
public:
    TWaylandWindow(TConnection& c, int scale, const TWindowOptions& options);
    ~TWaylandWindow() override;

    void Show() override { shown_ = true; }
    void Present(const TPixels& pixels, const TRect& area) override;
    std::optional<TPixels> PaintTarget(int width, int height) override;
    bool NextEvent(TEvent& event, int timeoutMs) override;
    void SetClientSize(int width, int height) override;
    void AccessibleChanged(IAccessibleSource& source) override { accessibility_.Changed(source); }

    // For the seat and the connection.
    wl_surface* Surface() const { return surface_; }
    TPointer& Pointer() { return pointer_; }
    TTouch& Touch() { return touch_; }
    TPen& Pen() { return pen_; }
    void SetModifiers(unsigned modifiers);
    void Queue(const TEvent& e) { queue_.push_back(e); }
    // Carries out a press on the own frame; `serial` is the press's.
    void FrameAction(const TPointerOutcome& out, wl_seat* seat, std::uint32_t serial);
    // An output's scale changed, or the output went away.
    void OutputsChanged();
    void OutputGone(TOutputId output);

private:
    struct TListeners;
    friend struct TListeners;

    void Configured(std::uint32_t serial);
    void ScaleTo(int scale);
    void ApplyScale(int scale);
    void Resized();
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
    TToplevelConfigure pending_;  // the toplevel's configure, until the surface's
    int configuredWidth_ = 0, configuredHeight_ = 0;
    std::uint32_t ackSerial_ = 0;
    bool ackPending_ = false;
    TSurfaceScale surfaceScale_;
    int wantedScale_;  // the newest scale the compositor asked for
    int appliedBufferScale_ = 1;

    TWindowSize size_;
    TClientSize reported_;
    TPointer pointer_;
    TTouch touch_;
    TPen pen_;
    std::deque<TEvent> queue_;

    TBufferSet buffers_;
    TCaptionText caption_;
    int captionScale_ = 0;
    // The window's place on the screen is the compositor's alone: assistive tools get extents
    // relative to the window.
    atspi::TWindowBridge accessibility_;
};

}  // namespace vcl::platform::wayland
