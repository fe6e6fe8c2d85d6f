// Software painting into a 32-bit framebuffer: the pixel buffer, fonts, and a clipped canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Types.h"
#include "vcl/platform/Platform.h"

namespace vcl {

// An owned pixel buffer, 0x00RRGGBB, rows packed.
class TFramebuffer {
public:
    void SetSize(int width, int height, TColor fill = clBlack);
    int Width() const { return width_; }
    int Height() const { return height_; }
    TColor Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    platform::TPixels Pixels() { return {pixels_.data(), width_, height_, width_}; }

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as a form describes it. Height < 0 is the character height in pixels (the em size);
// Height > 0 is the cell height (ascent + descent), met by the largest em whose line fits in it;
// 0 means the default of -11.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    int Charset = 1;  // DEFAULT_CHARSET; recorded, fontconfig picks by coverage
    unsigned Style = 0;
    bool operator==(const TFont&) const = default;
};

// A rasterised glyph: 8-bit coverage, `Left`/`Top` from the pen position on the baseline
// (Top counts upward), `Advance` in whole pixels.
struct TGlyph {
    int Width = 0, Height = 0, Left = 0, Top = 0, Advance = 0;
    std::vector<std::uint8_t> Coverage;
};

// A face found by fontconfig for a font's name and style and sized with FreeType. Faces are
// cached for the life of the process; glyphs are rasterised once, on first use.
class TFontFace {
public:
    // Finds the face for `font`: the named family when it is installed, otherwise the first
    // installed of DejaVu Sans, Liberation Sans, Noto Sans, FreeSans and Nimbus Sans, otherwise
    // what fontconfig's full configuration substitutes. Throws Exception if no face can be loaded.
    static const TFontFace& For(const TFont& font);
    // Starts finding the face for `font` on another thread, so that the work overlaps whatever
    // the caller does next; For() waits for it. Only the lookup and loading run there: glyphs
    // are rasterised on the caller's thread.
    static void Prefetch(const TFont& font);

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ + descent_; }
    const std::string& File() const { return file_; }
    const TGlyph& Glyph(char32_t ch) const;
    // Sum of the advances of the characters of `utf8`; no kerning is applied.
    int TextWidth(std::string_view utf8) const;

    struct Impl;
    ~TFontFace();

private:
    TFontFace() = default;
    static std::unique_ptr<TFontFace> Load(const TFont& font);
    std::unique_ptr<Impl> impl_;
    std::string file_;
    int ascent_ = 0, descent_ = 0;
};

// Decodes UTF-8; a malformed sequence gives U+FFFD and resynchronises on the next byte.
std::u32string DecodeUtf8(std::string_view utf8);

// The colour of each edge of a one-pixel frame. Edges are drawn top, left, bottom, right, so
// the later edge owns a shared corner: top-left takes Left, top-right and bottom-right take
// Right, bottom-left takes Bottom.
struct TBevelColors {
    TColor Top, Left, Bottom, Right;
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
    void Blend(int bx, int by, TColor color, int alpha);
    platform::TPixels px_;
    TRect clip_;
    int ox_, oy_;
};

}  // namespace vcl
