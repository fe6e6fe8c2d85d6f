// The buffers' pure part: the layer's pixels into shared-memory buffers, and the damage each
// buffer misses.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/wayland/WaylandFrame.h"

namespace vcl::platform::wayland {

// A buffer of wl_shm's XRGB8888 is a TPixels: 0xXXRRGGBB, rows Stride pixels apart. The unused
// byte is written 0xFF: some compositors show it as alpha, and 0 as black.
constexpr std::uint32_t Opaque = 0xFF000000u;

// Copies `area` of `from` (the layer's, already inside it) to `to` at `area` moved by `offset`.
void CopyFromLayer(const TPixels& from, const TRect& area, const TPixels& to, TPoint offset);
// Copies `area` of the layer's client pixels (inside them) into a window's buffer, whose client
// area begins at `frame`'s client origin; returns the buffer's rectangle that changed: the
// damage of the commit, in buffer pixels.
TRect PresentInto(const TPixels& from, const TRect& area, const TPixels& to, const TFrame& frame);
// The client area of a window's buffer, whose own frame is `frame`: `width` x `height` pixels
// at the frame's client origin, rows the buffer's stride apart.
TPixels ClientArea(const TPixels& buffer, const TFrame& frame, int width, int height);
// Makes `area` of the client pixels the layer painted into `buffer`'s client area opaque (the
// unused byte 0xFF, as PresentInto's copy writes it); returns the buffer's rectangle that
// changed, as PresentInto does.
TRect MarkOpaque(const TPixels& buffer, const TRect& area, const TFrame& frame);
// Copies `area` (inside both) from one buffer to another of the same size.
void CopyBetween(const TPixels& from, const TPixels& to, const TRect& area);

// A few rectangles that together cover what has changed: a new one merges with one it overlaps
// or touches; past MaxRects they become their union.
class TRegion {
public:
    static constexpr std::size_t MaxRects = 8;
    void Add(const TRect& r);
    void Clear() { rects_.clear(); }
    bool Empty() const { return rects_.empty(); }
    const std::vector<TRect>& Rects() const { return rects_; }

private:
    std::vector<TRect> rects_;
};

}  // namespace vcl::platform::wayland
