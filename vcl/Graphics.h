// Software painting into a 32-bit framebuffer: the pixel buffer and a clipped canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Fonts.h"
#include "vcl/Types.h"
#include "vcl/platform/Pixels.h"
#include "vcl/platform/Platform.h"

namespace vcl {

// An owned pixel buffer, 0x00RRGGBB, rows packed.
class TFramebuffer {
public:
    // Resizes and fills the buffer. When it shrinks to less than half of what it holds, the memory
    // is given back. Throws std::bad_alloc, leaving the buffer as it was, when memory runs out.
    void SetSize(int width, int height, TColor fill = clBlack);
    // Resizes as SetSize does but leaves the pixels undefined, for an owner that paints every one
    // before it reads or presents any: a fill there would only be painted over. With
    // MarkUnpainted (the default in builds with assertions; tests set it), it sets them to
    // platform::UnpaintedPixel, which a strict backend recognises.
    void SetSizeUnpainted(int width, int height);
#ifdef NDEBUG
    static inline bool MarkUnpainted = false;
#else
    static inline bool MarkUnpainted = true;
#endif
    std::size_t Capacity() const { return capacity_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TColor Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    platform::TPixels Pixels() { return {pixels_.get(), width_, height_, width_}; }

private:
    int width_ = 0, height_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<std::uint32_t[]> pixels_;
};

// Paints into a framebuffer through a clip rectangle, in coordinates relative to an origin.
// Every primitive touches only pixels inside both its own rectangle and the clip.
class TCanvas {
public:
    // `clip` is in buffer pixels; (originX, originY) is the buffer pixel of local (0, 0).
    TCanvas(platform::TPixels pixels, TRect clip, int originX = 0, int originY = 0);

    // A canvas for a child area: local (0, 0) moves to `bounds`' corner and the clip shrinks to
    // `bounds`.
    TCanvas Child(const TRect& bounds) const;
    bool IsClippedAway() const { return clip_.IsEmpty(); }

    // Fills the half-open rectangle `r`.
    void FillRect(const TRect& r, TColor color);
    // Draws the one-pixel frame on the outermost rows and columns of `r`. A rectangle one pixel
    // wide or high is covered by the later edges alone.
    void Frame(const TRect& r, const TBevelColors& colors);
    // Draws `utf8` on one line, centred in `r` with a transparent background. Centring:
    // left = r.Left + floor((r.Width - text width) / 2) and top = r.Top + floor((r.Height -
    // line height) / 2), so an odd pixel of slack goes to the right and to the bottom; the
    // baseline lies Ascent rows below that top. Coverage is blended into what is already there.
    void TextCentred(const TRect& r, std::string_view utf8, const TFontFace& face, TColor color);

private:
    platform::TPixels px_;
    TRect clip_;
    int ox_, oy_;
};

}  // namespace vcl
