// Fonts as forms describe them, and the faces that draw them: the layer asks the platform's font
// source for a face and keeps each face's glyphs, rasterised once, for the life of the process.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vcl/Types.h"
#include "vcl/platform/Platform.h"
#include "vcl/platform/Utf8.h"

namespace vcl {

// A font as a form describes it. Height < 0 is the character height in pixels (the em size);
// Height > 0 is the cell height (ascent + descent), met by the largest em whose line fits in it;
// 0 means the default of -11.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    int Charset = 1;  // DEFAULT_CHARSET; recorded, the font source picks by coverage
    unsigned Style = 0;
    bool operator==(const TFont&) const = default;
};

// A rasterised glyph, as the font source gives it.
using TGlyph = platform::TGlyphMask;

// A face at one size with its glyph cache. Faces found with For() are cached for the life of the
// process, one per name, height and style.
class TFontFace {
public:
    // Finds the face for `font` through the platform's font source. Throws Exception if no face
    // can be had. Called on the thread that paints, as Prefetch is.
    static const TFontFace& For(const TFont& font);
    // Starts finding the face for `font` in the background where the font source offers it
    // (IFontSource::InBackground), so that the work overlaps whatever the caller does next;
    // For() waits for it and throws what it threw. Only the lookup runs there: glyphs are
    // rasterised on the caller's thread. Where the source offers no background, or finds the
    // face quicker than a thread would start, does nothing: For() then finds the face itself.
    static void Prefetch(const TFont& font);

    explicit TFontFace(std::unique_ptr<platform::IFontFace> face);
    ~TFontFace();

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ + descent_; }
    std::string Origin() const { return face_->Origin(); }
    const TGlyph& Glyph(char32_t ch) const;
    // Sum of the advances of the characters of `utf8`; no kerning is applied.
    int TextWidth(std::string_view utf8) const;

private:
    std::unique_ptr<platform::IFontFace> face_;
    int ascent_, descent_;
    struct TGlyphCache;
    std::unique_ptr<TGlyphCache> glyphs_;
};

}  // namespace vcl
