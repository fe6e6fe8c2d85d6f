/*
 * Paints rectangles, one-pixel frames and glyph masks straight into a caller's 32-bit pixel
 * buffer. Rectangles are clipped once, before their rows are filled, while glyphs are clipped
 * pixel by pixel. Nothing here checks against the buffer's own size, so `clip` must lie inside it.
 */
#include "vcl/platform/Pixels.h"

#include <algorithm>

namespace vcl {

void FillRect(const platform::TPixels& px, const TRect& clip, const TRect& r, std::uint32_t color) {
    const TRect b = r.Intersect(clip);
    if (b.IsEmpty()) return;
    for (int y = b.Top; y < b.Bottom; ++y) {
        std::uint32_t* row = px.Data + std::size_t(y) * px.Stride;
        std::fill(row + b.Left, row + b.Right, color);
    }
}

void FrameRect(const platform::TPixels& px, const TRect& clip, const TRect& r,
               const TBevelColors& c) {
    if (r.IsEmpty()) return;
    FillRect(px, clip, {r.Left, r.Top, r.Right, r.Top + 1}, c.Top);
    FillRect(px, clip, {r.Left, r.Top, r.Left + 1, r.Bottom}, c.Left);
    FillRect(px, clip, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, c.Bottom);
    FillRect(px, clip, {r.Right - 1, r.Top, r.Right, r.Bottom}, c.Right);
}

std::uint32_t Blend(std::uint32_t under, TColor over, int a) {
    // Adding 127 makes the integer division round to the nearest: bg 0, fg 3, a 128 gives (384 +
    // 127) / 255 = 2, where plain truncation would give 1.
    auto mix = [a](int bg, int fg) { return (bg * (255 - a) + fg * a + 127) / 255; };
    return (under & 0xFF000000u) |
           ColorOf(mix(RedOf(under), RedOf(over)), mix(GreenOf(under), GreenOf(over)),
                   mix(BlueOf(under), BlueOf(over)));
}

TPoint DrawGlyph(const platform::TPixels& px, const TRect& clip, TPoint pen,
                 const platform::TGlyphMask& g, TColor color) {
    for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x) {
            const int a = g.Coverage[std::size_t(y) * g.Width + x];
            // Top counts upward but rows run down, hence the subtraction: pen.Y 20 and Top 9 put
            // row 0 at y 11.
            const int bx = pen.X + g.Left + x, by = pen.Y - g.Top + y;
            if (a == 0 || !clip.Contains(bx, by)) continue;
            std::uint32_t& p = px.Data[std::size_t(by) * px.Stride + bx];
            p = Blend(p, color, a);
        }
    return {pen.X + g.Advance, pen.Y};
}

}  // namespace vcl
