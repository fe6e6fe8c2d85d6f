// The font source of the X11 and headless backends: fontconfig finds a face for the family, and
// FreeType sizes it and rasterises its glyphs with grey-scale anti-aliasing.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <iterator>
#include <mutex>
#include <utility>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

namespace {

using TFontFile = std::pair<std::string, int>;  // file and face index; an empty file for none

int WeightOf(unsigned style) { return style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR; }
int SlantOf(unsigned style) { return style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN; }

// Finding a face is the costliest part of start-up: fontconfig's full configuration means parsing
// every rule file of the system, several milliseconds and most of a megabyte. Most lookups need
// none of the rules, so this one loads only the system's usual font directories and their caches,
// takes the named family if it is installed, or else the first installed of a few common
// sans-serif families, and releases it all at once. Empty when none of them is there.
TFontFile QuickMatch(const TFontRequest& font) {
    static const char config[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir> <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir> <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir> <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>)";
    static const char* const substitutes[] = {"DejaVu Sans", "Liberation Sans", "Noto Sans",
                                              "FreeSans", "Nimbus Sans"};
    FcConfig* fc = FcConfigCreate();
    TFontFile found{"", 0};
    if (fc &&
        FcConfigParseAndLoadFromMemory(fc, reinterpret_cast<const FcChar8*>(config), FcFalse) &&
        FcConfigBuildFonts(fc)) {
        std::vector<const char*> families{font.Name.c_str()};
        families.insert(families.end(), std::begin(substitutes), std::end(substitutes));
        FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        for (const char* family : families) {
            FcPattern* p = FcPatternBuild(
                nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger,
                WeightOf(font.Style), FC_SLANT, FcTypeInteger, SlantOf(font.Style), FC_WIDTH,
                FcTypeInteger, FC_WIDTH_NORMAL, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
            FcFontSet* set = FcFontList(fc, p, wanted);
            FcPatternDestroy(p);
            FcChar8* file = nullptr;
            if (set && set->nfont > 0 &&
                FcPatternGetString(set->fonts[0], FC_FILE, 0, &file) == FcResultMatch) {
                found.first = reinterpret_cast<const char*>(file);
                FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, &found.second);
            }
            if (set) FcFontSetDestroy(set);
            if (!found.first.empty()) break;
        }
        FcObjectSetDestroy(wanted);
    }
    if (fc) FcConfigDestroy(fc);
    return found;
}

// Asks fontconfig, with the system's whole configuration, for the best face for the font's
// family and style, with sans-serif as the family to fall back on.
TFontFile FullMatch(const TFontRequest& font) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.Name.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, WeightOf(font.Style));
    FcPatternAddInteger(pattern, FC_SLANT, SlantOf(font.Style));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    TFontFile found{"", 0};
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            found.first = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.second);
        FcPatternDestroy(match);
    }
    return found;
}

// FreeType's 26.6 fixed point to whole pixels, rounding half up.
int Pixels26(long v) { return int((v + 32) >> 6); }

class TFreeTypeFace : public IFontFace {
public:
    TFreeTypeFace(FT_Face face, std::string file) : face_(face), file_(std::move(file)) {}
    ~TFreeTypeFace() override { FT_Done_Face(face_); }
    int Ascent() const override { return Pixels26(face_->size->metrics.ascender); }
    int Descent() const override { return -Pixels26(face_->size->metrics.descender); }
    std::string Origin() const override { return file_; }

    TGlyphMask Glyph(char32_t ch) const override {
        TGlyphMask g;
        FT_UInt index = FT_Get_Char_Index(face_, ch);
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& bm = face_->glyph->bitmap;
        g.Width = int(bm.width);
        g.Height = int(bm.rows);
        g.Left = face_->glyph->bitmap_left;
        g.Top = face_->glyph->bitmap_top;
        g.Advance = Pixels26(face_->glyph->advance.x);
        g.Coverage.resize(std::size_t(g.Width) * g.Height);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x)
                g.Coverage[std::size_t(y) * g.Width + x] = bm.buffer[y * bm.pitch + x];
        return g;
    }

private:
    FT_Face face_;
    std::string file_;
};

class TFreeTypeSource : public IFontSource {
public:
    ~TFreeTypeSource() override {
        if (library_) FT_Done_FreeType(library_);
        FcFini();  // fontconfig keeps its full configuration, if it was loaded, until told
    }

    std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) override {
        std::lock_guard guard(lock_);
        auto [face, file] = Load(request);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(request.EmPixels, 1)));
        return std::make_unique<TFreeTypeFace>(face, file);
    }

    // The largest em whose rounded ascender and descender fit in the cell.
    int EmForCellHeight(const TFontRequest& request, int cellHeight) override {
        std::lock_guard guard(lock_);
        FT_Face face = Load(request).first;
        double cell = double(face->ascender - face->descender) / face->units_per_EM;
        auto line = [&] {
            return Pixels26(face->size->metrics.ascender) - Pixels26(face->size->metrics.descender);
        };
        long em = std::max(1L, std::lround(cellHeight / cell));
        for (;; --em) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
            if (em == 1 || line() <= cellHeight) break;
        }
        FT_Done_Face(face);
        return int(em);
    }

private:
    // FreeType lets one library open faces on one thread at a time: the caller holds lock_.
    std::pair<FT_Face, std::string> Load(const TFontRequest& request) {
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            throw Exception("cannot initialise FreeType");
        }
        auto [file, index] = QuickMatch(request);
        if (file.empty()) std::tie(file, index) = FullMatch(request);
        if (file.empty()) throw Exception("no font found for '" + request.Name + "' or sans-serif");
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face) != 0)
            throw Exception("cannot load font file '" + file + "'");
        return {face, file};
    }

    std::mutex lock_;
    FT_Library library_ = nullptr;
};

}  // namespace

IFontSource& FontSource() {
    static TFreeTypeSource source;
    return source;
}

}  // namespace vcl::platform
