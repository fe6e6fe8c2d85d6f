/*
 * Puts a window's pixels into shared-memory buffers: the layer's client content and a frame drawn
 * around it. CopyFromLayer brings in fresh client pixels, CopyBetween carries older content from
 * one buffer to another, and TRegion gathers the rectangles still to be copied or committed.
 * DrawFrame builds the frame from back to front through Fill, Bevel, DrawText and DrawSymbol, so a
 * later call covers an earlier one. The two copy functions do not clip, so their callers pass
 * areas that fit; Fill clips to the buffer. Nothing is kept between calls but a TRegion's
 * rectangles.
 */
#include "vcl/platform/wayland/WaylandPixels.h"

#include <algorithm>
#include <cstring>

namespace vcl::platform::wayland {

void CopyFromLayer(const TPixels& from, const TRect& area, const TBufferPixels& to, TPoint offset) {
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::uint32_t* src = from.Data + std::size_t(y) * from.Stride + area.Left;
        // The area keeps its place in the source and is moved only in the target: with an offset
        // of (4, 23), the layer's pixel (10, 20) lands at (14, 43).
        std::uint32_t* dst = to.Data + std::size_t(y + offset.Y) * to.Stride + area.Left + offset.X;
        for (int x = 0, n = area.Width(); x < n; ++x) dst[x] = src[x] | Opaque;
    }
}

void CopyBetween(const TBufferPixels& from, const TBufferPixels& to, const TRect& area) {
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(to.Data + std::size_t(y) * to.Stride + area.Left,
                    from.Data + std::size_t(y) * from.Stride + area.Left,
                    std::size_t(area.Width()) * 4);
}

void TRegion::Add(const TRect& r) {
    if (r.IsEmpty()) return;
    TRect grown = r;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            // Growing by a pixel on each side makes neighbours count as overlapping: {0,0,10,10}
            // and {10,0,20,10} share the strip {9,0,10,10} once the second is grown, and join into
            // {0,0,20,10}.
            const TRect touch =
                it->Intersect({grown.Left - 1, grown.Top - 1, grown.Right + 1, grown.Bottom + 1});
            if (!touch.IsEmpty()) {
                grown = grown.Union(*it);
                rects_.erase(it);
                merged = true;
                // The erase has invalidated the iterator, and the larger rectangle may now reach
                // ones already passed over, so the scan starts again until a whole pass merges
                // nothing.
                break;
            }
        }
    }
    rects_.push_back(grown);
    // The ninth separate rectangle collapses the list into one, which may cover unchanged pixels
    // but keeps later scans and copies short.
    if (rects_.size() > MaxRects) {
        TRect all;
        for (const TRect& x : rects_) all = all.Union(x);
        rects_.assign(1, all);
    }
}

namespace {
void Fill(const TBufferPixels& to, TRect r, TColor c) {
    r = r.Intersect({0, 0, to.Width, to.Height});
    for (int y = r.Top; y < r.Bottom; ++y)
        std::fill_n(to.Data + std::size_t(y) * to.Stride + r.Left, r.Width(), c | Opaque);
}

// A one-pixel frame just inside `r`: `lt` on the top and left edges, `rb` on the bottom and
// right ones (the bottom-left and top-right corners are `rb`'s).
void Bevel(const TBufferPixels& to, const TRect& r, TColor lt, TColor rb) {
    // In a 10 x 10 rectangle, `lt` takes pixels 0 to 8 of the top row and left column, and `rb`
    // takes all ten of the bottom row and right column.
    Fill(to, {r.Left, r.Top, r.Right - 1, r.Top + 1}, lt);
    Fill(to, {r.Left, r.Top, r.Left + 1, r.Bottom - 1}, lt);
    Fill(to, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, rb);
    Fill(to, {r.Right - 1, r.Top, r.Right, r.Bottom}, rb);
}

TRect Inset(const TRect& r, int by) {
    return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

std::uint32_t Blend(std::uint32_t under, TColor over, int alpha) {
    auto mix = [&](int shift) {
        const int a = int(under >> shift & 0xff), b = int(over >> shift & 0xff);
        // Adding 127 rounds to the nearest value: 128 under 255 at coverage 64 gives (24448 +
        // 16320 + 127) / 255 = 160. Coverage 255 gives `over` exactly.
        return std::uint32_t((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    };
    return mix(16) | mix(8) | mix(0) | Opaque;
}

// `pen` is the baseline's position and a copy, advanced glyph by glyph. Pixels are written
// directly and not through Fill, so `clip` has to lie inside the buffer.
void DrawText(const TBufferPixels& to, const TCaptionText& text, TPoint pen, const TRect& clip) {
    for (const TGlyphMask& g : text.Glyphs) {
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x) {
                const int px = pen.X + g.Left + x, py = pen.Y - g.Top + y;
                const int a = g.Coverage[std::size_t(y) * g.Width + x];
                if (a == 0 || !clip.Contains(px, py)) continue;
                std::uint32_t& p = to.Data[std::size_t(py) * to.Stride + px];
                p = Blend(p, clCaptionText, a);
            }
        pen.X += g.Advance;
    }
}

// The buttons' symbols, in black, on a grid of the button's own scale.
void DrawSymbol(const TBufferPixels& to, TZone which, const TRect& face, int scale,
                bool maximized) {
    auto s = [&](int v) { return ScaledLength(v, scale); };
    const int cx = face.Left + face.Width() / 2, cy = face.Top + face.Height() / 2;
    const int line = std::max(1, s(1));
    switch (which) {
        case TZone::MinimizeButton: {
            const int w = s(6), bottom = cy + s(3);
            Fill(to, {cx - s(4), bottom, cx - s(4) + w, bottom + 2 * line}, clBlack);
            break;
        }
        case TZone::MaximizeButton: {
            const TRect box = maximized ? TRect{cx - s(3), cy - s(2), cx + s(3), cy + s(4)}
                                        : TRect{cx - s(5), cy - s(5), cx + s(4), cy + s(4)};
            if (maximized) {  // restore: a second box behind, up and right
                // Drawn before the front box, whose filled face then hides the part behind it.
                // Just its top and right edges are needed.
                const TRect back = box.Offset(s(2), -s(2));
                Fill(to, {back.Left, back.Top, back.Right, back.Top + 2 * line}, clBlack);
                Fill(to, {back.Right - line, back.Top, back.Right, back.Bottom}, clBlack);
            }
            Fill(to, box, clBlack);
            Fill(to, {box.Left + line, box.Top + 2 * line, box.Right - line, box.Bottom - line},
                 clBtnFace);
            break;
        }
        case TZone::CloseButton: {
            // Two diagonals, each two pixels wide at 100 %.
            const int half = s(4);
            // At 100 % `i` runs from -4 to 3. The extra -1 in the second fill makes the strokes
            // mirror each other, both reaching from cx - 5 to cx + 3.
            for (int i = -half; i < half; ++i)
                for (int t = 0; t < 2 * line; ++t) {
                    Fill(to, {cx + i + t - line, cy + i, cx + i + t - line + 1, cy + i + 1},
                         clBlack);
                    Fill(to, {cx - i - 1 + t - line, cy + i, cx - i + t - line, cy + i + 1},
                         clBlack);
                }
            break;
        }
        default: break;
    }
}
}  // namespace

void DrawFrame(const TBufferPixels& to, const TFrame& frame, const TCaptionText& text,
               bool maximized) {
    if (!frame.Own) return;
    const TRect outer{0, 0, to.Width, to.Height};
    const int b = frame.Border;
    // The face first, then the bevels on top of it: the client area is left alone.
    Fill(to, {0, 0, to.Width, b + frame.Caption}, clBtnFace);
    Fill(to, {0, to.Height - b, to.Width, to.Height}, clBtnFace);
    Fill(to, {0, 0, b, to.Height}, clBtnFace);
    Fill(to, {to.Width - b, 0, to.Width, to.Height}, clBtnFace);
    Bevel(to, outer, cl3DLight, cl3DDkShadow);
    Bevel(to, Inset(outer, 1), clBtnHighlight, clBtnShadow);

    // The title bar: all of the caption's height but its last row, which is the face's.
    const TRect bar{b, b, to.Width - b, b + frame.Caption - 1};
    Fill(to, bar, clActiveCaption);
    const TRect minimize = frame.Button(TZone::MinimizeButton, to.Width);
    // When the buttons leave no room, the right edge falls back to the left one and the clip is
    // empty, so no text is drawn.
    const TRect textClip{bar.Left, bar.Top, std::max(bar.Left, minimize.Left - 1), bar.Bottom};
    // Centres the line in the bar: with a bar of 18 rows from row 4, ascent 11 and descent 3, the
    // line starts at row 6 and its baseline is row 17.
    const int lineTop = bar.Top + (bar.Height() - (text.Ascent + text.Descent)) / 2;
    DrawText(to, text, {bar.Left + ScaledLength(2, frame.Scale), lineTop + text.Ascent}, textClip);

    for (TZone z : {TZone::MinimizeButton, TZone::MaximizeButton, TZone::CloseButton}) {
        const TRect r = frame.Button(z, to.Width);
        Fill(to, r, clBtnFace);
        Bevel(to, r, clBtnHighlight, cl3DDkShadow);
        Bevel(to, Inset(r, 1), cl3DLight, clBtnShadow);
        DrawSymbol(to, z, Inset(r, 2), frame.Scale, maximized);
    }
}

}  // namespace vcl::platform::wayland
