/*
 * Paints filled rectangles, one-pixel frames and centred text into a 32-bit pixel buffer. A canvas
 * combines a view of the pixels, a clip in buffer pixels and an origin that is added to the
 * caller's local coordinates. Pixels are written only in FillRect and Blend, and both apply the
 * clip, so Frame and TextCentred do no clipping themselves. The view points into the framebuffer's
 * vector, so a canvas must not outlive a SetSize that replaces that storage.
 */
#include "vcl/Graphics.h"

#include <algorithm>
#include <new>

namespace vcl {

void TFramebuffer::SetSize(int width, int height, TColor fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (pixels > pixels_.max_size()) throw std::bad_alloc();  // beyond a 32-bit address space
    const std::size_t needed = std::size_t(pixels);
    // With a capacity of 1000 pixels, 499 moves to a smaller block and 500 reuses the old one.
    if (needed * 2 < pixels_.capacity()) {
        std::vector<std::uint32_t>(needed, fill).swap(pixels_);  // much smaller: give memory back
    } else {
        pixels_.assign(needed, fill);
    }
    // Set last, because the allocations above can throw and the size must keep matching the pixels
    // held.
    width_ = width;
    height_ = height;
}

// --- Canvas --------------------------------------------------------------------------------

TCanvas::TCanvas(platform::TPixels pixels, TRect clip, int originX, int originY)
    : px_(pixels),
      clip_(clip.Intersect({0, 0, pixels.Width, pixels.Height})),
      ox_(originX),
      oy_(originY) {}

TCanvas TCanvas::Child(const TRect& bounds) const {
    TCanvas child = *this;
    TRect b = bounds.Offset(ox_, oy_);
    // Intersecting with the parent's clip keeps a nested child inside all its ancestors.
    child.clip_ = clip_.Intersect(b);
    child.ox_ = b.Left;
    child.oy_ = b.Top;
    return child;
}

void TCanvas::FillRect(const TRect& r, TColor color) {
    TRect b = r.Offset(ox_, oy_).Intersect(clip_);
    if (b.IsEmpty()) return;
    for (int y = b.Top; y < b.Bottom; ++y) {
        std::uint32_t* row = px_.Data + std::size_t(y) * px_.Stride;
        std::fill(row + b.Left, row + b.Right, color);
    }
}

void TCanvas::Frame(const TRect& r, const TBevelColors& c) {
    if (r.IsEmpty()) return;
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, c.Top);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, c.Left);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c.Bottom);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, c.Right);
}

void TCanvas::Blend(int bx, int by, TColor color, int a) {
    if (a == 0 || !clip_.Contains(bx, by)) return;
    std::uint32_t& p = px_.Data[std::size_t(by) * px_.Stride + bx];
    // Adding 127 rounds to nearest: bg 100, fg 200, a 128 gives 38427 / 255 = 150.
    auto mix = [a](int bg, int fg) { return (bg * (255 - a) + fg * a + 127) / 255; };
    p = ColorOf(mix(RedOf(p), RedOf(color)), mix(GreenOf(p), GreenOf(color)),
                mix(BlueOf(p), BlueOf(color)));
}

void TCanvas::TextCentred(const TRect& r, std::string_view utf8, const TFontFace& face,
                          TColor color) {
    std::u32string text = DecodeUtf8(utf8);
    if (text.empty()) return;
    int width = 0;
    for (char32_t ch : text) width += face.Glyph(ch).Advance;
    // Plain division rounds towards zero; for text 3 pixels too wide this gives -2, not -1.
    auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    int penX = r.Left + floorHalf(r.Width() - width) + ox_;
    int baseline = r.Top + floorHalf(r.Height() - face.LineHeight()) + face.Ascent() + oy_;
    for (char32_t ch : text) {
        const TGlyph& g = face.Glyph(ch);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x)
                Blend(penX + g.Left + x, baseline - g.Top + y, color,
                      g.Coverage[std::size_t(y) * g.Width + x]);
        penX += g.Advance;
    }
}

}  // namespace vcl
