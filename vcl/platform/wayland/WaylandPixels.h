// The Wayland backend's pixel code: the layer's pixels into shared-memory buffers, the damage a
// buffer misses, and the classic frame drawn where the compositor draws none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/wayland/WaylandEvents.h"

namespace vcl::platform::wayland {

// A buffer of wl_shm's XRGB8888: 0xXXRRGGBB, rows Stride pixels apart. The unused byte is written
// 0xFF: some compositors show it as alpha, and 0 as black.
struct TBufferPixels {
    std::uint32_t* Data = nullptr;
    int Width = 0, Height = 0, Stride = 0;
};
constexpr std::uint32_t Opaque = 0xFF000000u;

// Copies `area` of `from` (the layer's, already inside it) to `to` at `area` moved by `offset`.
void CopyFromLayer(const TPixels& from, const TRect& area, const TBufferPixels& to, TPoint offset);
// Copies `area` (inside both) from one buffer to another of the same size.
void CopyBetween(const TBufferPixels& from, const TBufferPixels& to, const TRect& area);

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

// The caption's text: one glyph mask per character, set on a baseline Ascent below the line's
// top.
struct TCaptionText {
    std::vector<TGlyphMask> Glyphs;
    int Ascent = 0, Descent = 0;
};

// The classic frame's colours: the active title bar and its text.
constexpr TColor clActiveCaption = ColorOf(0, 0, 128);
constexpr TColor clCaptionText = ColorOf(255, 255, 255);

// Draws the frame of `frame` around a client area: two one-pixel bevels and the face on each
// side, the title bar with `text` from its left (clipped before the buttons) and its three
// buttons; `maximized` draws the maximise button as restore. Nothing of the client area is
// touched.
void DrawFrame(const TBufferPixels& to, const TFrame& frame, const TCaptionText& text,
               bool maximized);

}  // namespace vcl::platform::wayland
