// The window's pure part: its scale, from the compositor's preferred fractional scale or the
// outputs it is on, and its size from configures and the layer's requests, at that scale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/wayland/WaylandFrame.h"

namespace vcl::platform::wayland {

// An output, named by the shell (its proxy's address).
using TOutputId = std::uintptr_t;

// The outputs' integer scales as wl_output (version 2 and later) tells them: a scale is
// announced by `scale` and takes effect with the `done` that ends the output's batch of events.
class TOutputScales {
public:
    void Add(TOutputId id);
    void Remove(TOutputId id);
    void Scale(TOutputId id, int factor);  // held to 1 .. MaxScale / ScaleOne
    // Applies what the output announced; true when its scale changed.
    bool Done(TOutputId id);
    int Of(TOutputId id) const;  // 0: no such output
    int Largest() const;         // of all outputs; 1 when there is none

private:
    struct TOutput {
        TOutputId Id;
        int Scale = 1, Announced = 1;
    };
    std::vector<TOutput> outputs_;
};

// The scale a surface is drawn at, in 120ths: the compositor's preferred fractional scale once
// it has sent one, else the largest integer scale of the outputs the surface is on (of all
// outputs while it is on none). Each event returns the scale that holds after it.
class TSurfaceScale {
public:
    int Enter(TOutputId id, const TOutputScales& outputs);
    int Leave(TOutputId id, const TOutputScales& outputs);  // also when the output goes away
    // wp_fractional_scale_v1's preferred scale; one outside MinScale .. MaxScale is ignored.
    int Preferred(int scale, const TOutputScales& outputs);
    int Of(const TOutputScales& outputs) const;

private:
    std::vector<TOutputId> entered_;
    int preferred_ = 0;
};

// What an xdg_toplevel.configure asks: its size (0 on an axis: the window's own choice; a negative
// one is taken as 0) and whether the window is maximised, of the states it lists.
struct TToplevelConfigure {
    int Width = 0, Height = 0;
    bool Maximized = false;
};
// `states` are the configure's xdg_toplevel states; a maximised one is 1
// (XDG_TOPLEVEL_STATE_MAXIMIZED).
TToplevelConfigure ConfigureOf(std::int32_t width, std::int32_t height, const std::uint32_t* states,
                               std::size_t count);

// The smallest logical length whose buffer at `scale` (ScaledLength: wp_fractional_scale_v1's
// rounding) holds `device` pixels; at least 1.
int LogicalHolding(std::int64_t device, int scale);

// The longest side of a window's buffer, in device pixels (16384 x 16384 is a gigabyte): a
// configure or a request for more gets this much.
constexpr int MaxBufferLength = 16384;

// The window's size as configures and the layer's requests set it. Sizes are logical (surface)
// pixels; the buffer is ScaledLength of them at Scale, but for the window's own size where a
// viewport maps the buffer onto the surface: that size's buffer is the one the layer asked for,
// exactly, though at a fractional scale no logical size may have it (at 112.5 % a buffer of 311
// is 276's and one of 310 no size's). The client area is the buffer less the frame. A size is
// held between the smallest whose buffer holds the frame and one client pixel and the largest
// whose buffer's sides are MaxBufferLength at most, so that the buffer the frame and the client
// area fill is always the one the size tells.
struct TWindowSize {
    int Scale = ScaleOne;
    TFrame Frame;
    bool Viewport = false;            // any buffer may show at any logical size
    int OwnWidth = 0, OwnHeight = 0;  // logical: the size the window chooses (0x0 configures)
    int Width = 0, Height = 0;        // logical: the size it has now
    // The own size's buffer where the layer asked for it (0: ScaledLength of the own size's).
    int OwnBufferWidth = 0, OwnBufferHeight = 0;

    // Sets the own size (and the size now) from a client size in device pixels: the smallest
    // logical size whose buffer holds it and its frame.
    void RequestClient(int clientWidth, int clientHeight);
    // A configure's size: 0 means the window's own choice, on each axis.
    void Configure(int width, int height);
    // To another scale or frame, the logical sizes kept: the buffer is theirs until the layer
    // asks for a client size there.
    void Rescale(int scale, bool ownFrame);
    int BufferWidth() const { return BufferOf(Width, OwnWidth, OwnBufferWidth); }
    int BufferHeight() const { return BufferOf(Height, OwnHeight, OwnBufferHeight); }
    int ClientWidth() const { return std::max(1, BufferWidth() - Frame.Width()); }
    int ClientHeight() const { return std::max(1, BufferHeight() - Frame.Height()); }

private:
    int Held(int logical, int frame) const;
    // The logical size of a buffer of `device` pixels (with `frame` pixels of it the frame), and
    // the buffer that size has: `device` itself where a viewport lets it be, else 0.
    int OwnOf(int device, int frame, int& buffer) const;
    int BufferOf(int logical, int own, int ownBuffer) const {
        return logical == own && ownBuffer > 0 ? ownBuffer : ScaledLength(logical, Scale);
    }
};

}  // namespace vcl::platform::wayland
