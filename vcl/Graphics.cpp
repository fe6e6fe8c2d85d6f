/*
 * Manages the pixel memory and turns a control's local coordinates into clipped buffer
 * coordinates. A canvas borrows the pixels it is given, so it must not be used after the
 * framebuffer reallocates. Child derives nested canvases whose clip can only shrink, and the
 * drawing methods add the origin before calling the pixel routines.
 */
#include "vcl/Graphics.h"

#include <algorithm>
#include <limits>
#include <new>

namespace vcl {

void TFramebuffer::SetSizeUnpainted(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        throw std::bad_alloc();  // beyond a 32-bit address space
    const std::size_t needed = std::size_t(pixels);
    // With a capacity of 1000, a need of 500 keeps the memory and 499 reallocates. Old pixels are
    // not copied.
    if (needed > capacity_ || needed * 2 < capacity_) {  // growing, or much smaller: give back
        // Left as they come (no value-initialising "()"): every pixel is painted before it is
        // presented. (Not make_unique_for_overwrite: the web build's C++ library lacks it.)
        pixels_.reset(new std::uint32_t[needed]);
        capacity_ = needed;
    }
    width_ = width;
    height_ = height;
    if (MarkUnpainted) std::fill_n(pixels_.get(), needed, platform::UnpaintedPixel);
}

void TFramebuffer::SetSize(int width, int height, TColor fill) {
    SetSizeUnpainted(width, height);
    // Uses the stored sizes, in which negative arguments have become 0.
    std::fill_n(pixels_.get(), std::size_t(width_) * std::size_t(height_), fill);
}

// --- Canvas --------------------------------------------------------------------------------

TCanvas::TCanvas(platform::TPixels pixels, TRect clip, int originX, int originY)
    : px_(pixels),
      clip_(clip.Intersect({0, 0, pixels.Width, pixels.Height})),
      ox_(originX),
      oy_(originY) {}

TCanvas TCanvas::Child(const TRect& bounds) const {
    TCanvas child = *this;
    // The bounds are local to this canvas: with origin (10, 20), a child at (5, 5) starts at
    // buffer pixel (15, 25).
    TRect b = bounds.Offset(ox_, oy_);
    child.clip_ = clip_.Intersect(b);
    child.ox_ = b.Left;
    child.oy_ = b.Top;
    return child;
}

void TCanvas::FillRect(const TRect& r, TColor color) {
    vcl::FillRect(px_, clip_, r.Offset(ox_, oy_), color);
}

void TCanvas::Frame(const TRect& r, const TBevelColors& c) {
    FrameRect(px_, clip_, r.Offset(ox_, oy_), c);
}

void TCanvas::TextCentred(const TRect& r, std::string_view utf8, const TFontFace& face,
                          TColor color) {
    std::u32string text = DecodeUtf8(utf8);
    if (text.empty()) return;
    int width = 0;
    for (char32_t ch : text) width += face.Glyph(ch).Advance;
    // Plain division rounds towards zero, which would shift text wider than its rectangle: -3 must
    // give -2, not -1.
    auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    TPoint pen{r.Left + floorHalf(r.Width() - width) + ox_,
               r.Top + floorHalf(r.Height() - face.LineHeight()) + face.Ascent() + oy_};
    for (char32_t ch : text) pen = DrawGlyph(px_, clip_, pen, face.Glyph(ch), color);
}

}  // namespace vcl
