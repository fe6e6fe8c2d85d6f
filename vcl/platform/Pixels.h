// The drawing primitives every painter of 32-bit pixels shares: the layer's canvas and a
// backend's own drawing (the frame the Wayland backend draws). Pixels are 0xXXRRGGBB; the
// primitives write colours as given and keep the top byte of what they blend over, so a buffer
// whose top byte must be 0xFF (a compositor's XRGB) stays so when its colours carry it.
// Every primitive touches only pixels inside both its own rectangle and `clip`, which lies in
// the buffer.
#pragma once

#include <cstdint>

#include "vcl/Types.h"
#include "vcl/platform/Platform.h"

namespace vcl {

// The colour of each edge of a one-pixel frame. Edges are drawn top, left, bottom, right, so
// the later edge owns a shared corner: top-left takes Left, top-right and bottom-right take
// Right, bottom-left takes Bottom.
struct TBevelColors {
    TColor Top, Left, Bottom, Right;
};

// Fills the half-open rectangle `r`.
void FillRect(const platform::TPixels& px, const TRect& clip, const TRect& r, std::uint32_t color);
// Draws the one-pixel frame on the outermost rows and columns of `r`. A rectangle one pixel wide
// or high is covered by the later edges alone.
void FrameRect(const platform::TPixels& px, const TRect& clip, const TRect& r,
               const TBevelColors& colors);
// `over` blended onto `under` by `alpha` (0: under, 255: over), each channel rounded to the
// nearest; the top byte is under's.
std::uint32_t Blend(std::uint32_t under, TColor over, int alpha);
// Blends `glyph`'s coverage in `color`, its origin at `pen` on the baseline; returns the pen
// moved on by the glyph's advance. A run of text is a glyph after another.
TPoint DrawGlyph(const platform::TPixels& px, const TRect& clip, TPoint pen,
                 const platform::TGlyphMask& glyph, TColor color);

}  // namespace vcl
