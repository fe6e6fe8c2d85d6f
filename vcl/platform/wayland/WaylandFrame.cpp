#include "vcl/platform/wayland/WaylandFrame.h"

#include <algorithm>

#include "vcl/platform/wayland/WaylandPixels.h"

namespace vcl::platform::wayland {

TFrame TFrame::At(int scale, bool own) {
    if (!own) return {false, scale};
    return {true, scale, ScaledLength(BorderAt100, scale), ScaledLength(CaptionAt100, scale)};
}

// At 100 % a button is 16 x 14, two pixels below the caption's top; the close button stands two
// pixels from the border, maximise two pixels left of it and minimise right beside maximise.
TRect TFrame::Button(TZone which, int outerWidth) const {
    if (!Own || (which != TZone::CloseButton && which != TZone::MaximizeButton &&
                 which != TZone::MinimizeButton))
        return {};
    const int w = ScaledLength(16, Scale), h = ScaledLength(14, Scale);
    const int gap = ScaledLength(2, Scale);
    const int top = Border + gap;
    int right = outerWidth - Border - gap;
    if (which != TZone::CloseButton) right -= w + gap;
    if (which == TZone::MinimizeButton) right -= w;
    return {right - w, top, right, top + h};
}

TZone TFrame::HitTest(TPoint p, int outerWidth, int outerHeight) const {
    if (!Own) return TZone::Client;
    if (EdgesAt(p, outerWidth, outerHeight) != EdgeNone) return TZone::Border;
    for (TZone b : {TZone::CloseButton, TZone::MaximizeButton, TZone::MinimizeButton})
        if (Button(b, outerWidth).Contains(p)) return b;
    return p.Y < Border + Caption ? TZone::Caption : TZone::Client;
}

std::uint32_t TFrame::EdgesAt(TPoint p, int outerWidth, int outerHeight) const {
    if (!Own) return EdgeNone;
    const bool left = p.X < Border, right = p.X >= outerWidth - Border;
    const bool top = p.Y < Border, bottom = p.Y >= outerHeight - Border;
    if (!left && !right && !top && !bottom) return EdgeNone;
    const int grip = Border + Caption;
    std::uint32_t edges = 0;
    if (left || ((top || bottom) && p.X < grip)) edges |= EdgeLeft;
    if (right || ((top || bottom) && p.X >= outerWidth - grip)) edges |= EdgeRight;
    if (top || ((left || right) && p.Y < grip)) edges |= EdgeTop;
    if (bottom || ((left || right) && p.Y >= outerHeight - grip)) edges |= EdgeBottom;
    return edges;
}

const char* CursorName(std::uint32_t edges) {
    switch (edges) {
        case EdgeTop: return "top_side";
        case EdgeBottom: return "bottom_side";
        case EdgeLeft: return "left_side";
        case EdgeRight: return "right_side";
        case EdgeTop | EdgeLeft: return "top_left_corner";
        case EdgeTop | EdgeRight: return "top_right_corner";
        case EdgeBottom | EdgeLeft: return "bottom_left_corner";
        case EdgeBottom | EdgeRight: return "bottom_right_corner";
        default: return "left_ptr";
    }
}

int CursorScale(int scale) { return std::max(1, (scale + ScaleOne - 1) / ScaleOne); }

TPoint CursorHotspot(int imageX, int imageY, int cursorScale) {
    return {imageX / cursorScale, imageY / cursorScale};
}

// --- Drawing ----------------------------------------------------------------------------------

namespace {
void Fill(const TPixels& to, TRect r, TColor c) {
    r = r.Intersect({0, 0, to.Width, to.Height});
    for (int y = r.Top; y < r.Bottom; ++y)
        std::fill_n(to.Data + std::size_t(y) * to.Stride + r.Left, r.Width(), c | Opaque);
}

// A one-pixel frame just inside `r`: `lt` on the top and left edges, `rb` on the bottom and
// right ones (the bottom-left and top-right corners are `rb`'s).
void Bevel(const TPixels& to, const TRect& r, TColor lt, TColor rb) {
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
        return std::uint32_t((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    };
    return mix(16) | mix(8) | mix(0) | Opaque;
}

void DrawText(const TPixels& to, const TCaptionText& text, TPoint pen, const TRect& clip) {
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
void DrawSymbol(const TPixels& to, TZone which, const TRect& face, int scale, bool maximized) {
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

void DrawFrame(const TPixels& to, const TFrame& frame, const TCaptionText& text, bool maximized) {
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
    const TRect textClip{bar.Left, bar.Top, std::max(bar.Left, minimize.Left - 1), bar.Bottom};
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
