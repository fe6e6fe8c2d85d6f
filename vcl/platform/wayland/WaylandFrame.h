// The frame the backend draws around the client area where the compositor draws none: its
// metrics at any scale, what lies under a point of it, the cursor over it, and its pixels. Pure.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl::platform::wayland {

// xdg_toplevel's resize edges.
enum TEdges : std::uint32_t {
    EdgeNone = 0,
    EdgeTop = 1,
    EdgeBottom = 2,
    EdgeLeft = 4,
    EdgeRight = 8,
};

// What lies under a point of the window's surface.
enum class TZone { Client, Caption, MinimizeButton, MaximizeButton, CloseButton, Border };

// The classic sizeable frame the backend draws around the client area when the compositor draws
// none (ClassicBorder and ClassicCaption scaled to the nearest device pixel, as the layer scales
// them), or no frame at all (Own false). All lengths in device pixels.
struct TFrame {
    bool Own = false;
    int Scale = ScaleOne;
    int Border = 0, Caption = 0;

    static TFrame At(int scale, bool own);
    int Width() const { return 2 * Border; }             // added to the client width
    int Height() const { return 2 * Border + Caption; }  // added to the client height
    TPoint ClientOrigin() const { return {Border, Border + Caption}; }
    // The caption's buttons in a window `outerWidth` pixels wide, from the left: minimise,
    // maximise, close (16 x 14 at 100 %); empty for any other zone.
    TRect Button(TZone which, int outerWidth) const;
    // The zone of a point; the client area begins at ClientOrigin, exactly.
    TZone HitTest(TPoint p, int outerWidth, int outerHeight) const;
    // The resize edges of a point on the border: the corners take the caption's height (a classic
    // frame's grip) along each side.
    std::uint32_t EdgesAt(TPoint p, int outerWidth, int outerHeight) const;
};

// The cursor theme's name of the pointer's shape over `edges` (EdgeNone: the arrow).
const char* CursorName(std::uint32_t edges);

// The cursor theme is loaded at the integer scale at or above the window's (a theme has no
// fractional sizes); its images are that many times the logical cursor size.
int CursorScale(int scale);
// wl_pointer.set_cursor takes the hotspot in the cursor surface's logical pixels: the image's
// hotspot (in its buffer's pixels) divided by the buffer scale the image is shown at.
TPoint CursorHotspot(int imageX, int imageY, int cursorScale);

// The caption's text: one glyph mask per code point of the title, set on a baseline Ascent below
// the line's top.
struct TCaptionText {
    std::vector<TGlyphMask> Glyphs;
    int Ascent = 0, Descent = 0;
};

// The caption of `title` (UTF-8) in `face`: a glyph for each code point.
TCaptionText CaptionOf(std::string_view title, const IFontFace& face);

// The classic frame's colours: the active title bar and its text.
constexpr TColor clActiveCaption = ColorOf(0, 0, 128);
constexpr TColor clCaptionText = ColorOf(255, 255, 255);

// Draws the frame of `frame` around a client area, opaque: two one-pixel bevels and the face on
// each side, the title bar with `text` from its left (clipped before the buttons) and its three
// buttons; `maximized` draws the maximise button as restore. Nothing of the client area is
// touched.
void DrawFrame(const TPixels& to, const TFrame& frame, const TCaptionText& text, bool maximized);

}  // namespace vcl::platform::wayland
