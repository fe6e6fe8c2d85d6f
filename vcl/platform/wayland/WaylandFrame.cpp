#include "vcl/platform/wayland/WaylandFrame.h"

#include <algorithm>

#include "vcl/platform/Pixels.h"
#include "vcl/platform/Utf8.h"
#include "vcl/platform/wayland/WaylandPixels.h"

namespace vcl::platform::wayland {

TFrame TFrame::At(int scale, bool own) {
    if (!own) return {false, scale};
    return {true, scale, ScaledLength(ClassicBorder, scale), ScaledLength(ClassicCaption, scale)};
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

TCaptionText CaptionOf(std::string_view title, const IFontFace& face) {
    TCaptionText text;
    text.Ascent = face.Ascent();
    text.Descent = face.Descent();
    for (char32_t ch : DecodeUtf8(title)) text.Glyphs.push_back(face.Glyph(ch));
    return text;
}

// --- Drawing ----------------------------------------------------------------------------------

namespace {
// The frame is opaque: its colours are written with the top byte XRGB buffers want.
void Fill(const TPixels& to, const TRect& r, TColor c) {
    FillRect(to, {0, 0, to.Width, to.Height}, r, c | Opaque);
}

// A one-pixel frame just inside `r`: `lt` on the top and left edges, `rb` on the bottom and
// right ones (the bottom-left and top-right corners are `rb`'s).
void Bevel(const TPixels& to, const TRect& r, TColor lt, TColor rb) {
    FrameRect(to, {0, 0, to.Width, to.Height}, r,
              {lt | Opaque, lt | Opaque, rb | Opaque, rb | Opaque});
}

TRect Inset(const TRect& r, int by) {
    return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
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
    TPoint pen{bar.Left + ScaledLength(2, frame.Scale), lineTop + text.Ascent};
    for (const TGlyphMask& g : text.Glyphs) pen = DrawGlyph(to, textClip, pen, g, clCaptionText);

    for (TZone z : {TZone::MinimizeButton, TZone::MaximizeButton, TZone::CloseButton}) {
        const TRect r = frame.Button(z, to.Width);
        Fill(to, r, clBtnFace);
        Bevel(to, r, clBtnHighlight, cl3DDkShadow);
        Bevel(to, Inset(r, 1), cl3DLight, clBtnShadow);
        DrawSymbol(to, z, Inset(r, 2), frame.Scale, maximized);
    }
}

}  // namespace vcl::platform::wayland
