#include "vcl/Graphics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

namespace vcl {

void TFramebuffer::SetSize(int width, int height, TColor fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(std::size_t(width_) * height_, fill);
}

// --- Fonts -------------------------------------------------------------------------------

struct TFontFace::Impl {
    FT_Face face = nullptr;
    mutable std::map<char32_t, TGlyph> glyphs;
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
};

TFontFace::~TFontFace() = default;

namespace {

FT_Library FreeType() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw Exception("cannot initialise FreeType");
        return lib;
    }();
    return library;
}

using TFontFile = std::pair<std::string, int>;  // file and face index; an empty file for none

int WeightOf(const TFont& font) { return font.Style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR; }
int SlantOf(const TFont& font) { return font.Style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN; }

// Finding a face is the costliest part of start-up: fontconfig's full configuration means parsing
// every rule file of the system, several milliseconds and most of a megabyte. Most lookups need
// none of the rules, so this one loads only the system's font directories and their caches, takes
// the named family if it is installed, or else the first installed of a few common sans-serif
// families, and releases it all at once. Empty when none of them is there.
TFontFile QuickMatch(const TFont& font) {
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
            FcPattern* p = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT,
                                          FcTypeInteger, WeightOf(font), FC_SLANT, FcTypeInteger,
                                          SlantOf(font), FC_WIDTH, FcTypeInteger, FC_WIDTH_NORMAL,
                                          FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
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
TFontFile FullMatch(const TFont& font) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.Name.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, WeightOf(font));
    FcPatternAddInteger(pattern, FC_SLANT, SlantOf(font));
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

using TFaceKey = std::tuple<std::string, int, unsigned>;
TFaceKey KeyOf(const TFont& font) {
    return {font.Name, font.Height == 0 ? -11 : font.Height, font.Style};
}

// Faces live as long as the process. A face being looked up in the background is pending until
// its thread ends; the cache waits for such threads before it lets fontconfig go.
struct TFaceCache {
    std::mutex Lock;
    std::map<TFaceKey, std::unique_ptr<TFontFace>> Faces;
    std::map<TFaceKey, std::shared_future<void>> Pending;
    ~TFaceCache() {
        for (auto& [key, done] : Pending) done.wait();
        Faces.clear();
        FcFini();  // fontconfig keeps its full configuration, if it was loaded, until told
    }
};
TFaceCache& Cache() {
    static TFaceCache cache;
    return cache;
}

}  // namespace

std::unique_ptr<TFontFace> TFontFace::Load(const TFont& font) {
    // FreeType lets one library open faces on one thread at a time.
    static std::mutex loading;
    std::lock_guard guard(loading);
    auto [file, index] = QuickMatch(font);
    if (file.empty()) std::tie(file, index) = FullMatch(font);
    if (file.empty()) throw Exception("no font found for '" + font.Name + "' or sans-serif");
    FT_Face face = nullptr;
    if (FT_New_Face(FreeType(), file.c_str(), index, &face) != 0)
        throw Exception("cannot load font file '" + file + "'");

    std::unique_ptr<TFontFace> result(new TFontFace);
    result->impl_ = std::make_unique<Impl>();
    result->impl_->face = face;
    result->file_ = file;
    int height = std::get<1>(KeyOf(font));
    if (height < 0) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(-height));
    } else {
        // A cell height: the largest em whose rounded ascender and descender fit in it.
        double cell = double(face->ascender - face->descender) / face->units_per_EM;
        auto line = [&] {
            return Pixels26(face->size->metrics.ascender) - Pixels26(face->size->metrics.descender);
        };
        for (long em = std::max(1L, std::lround(height / cell));; --em) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
            if (em == 1 || line() <= height) break;
        }
    }
    result->ascent_ = Pixels26(face->size->metrics.ascender);
    result->descent_ = -Pixels26(face->size->metrics.descender);
    return result;
}

void TFontFace::Prefetch(const TFont& font) {
    TFaceCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    TFaceKey key = KeyOf(font);
    if (cache.Faces.count(key) || cache.Pending.count(key)) return;
    cache.Pending[key] = std::async(std::launch::async, [font, key] {
                             std::unique_ptr<TFontFace> face = Load(font);
                             std::lock_guard done(Cache().Lock);
                             Cache().Faces[key] = std::move(face);
                         }).share();
}

const TFontFace& TFontFace::For(const TFont& font) {
    TFaceCache& cache = Cache();
    TFaceKey key = KeyOf(font);
    std::shared_future<void> pending;
    {
        std::lock_guard guard(cache.Lock);
        if (auto it = cache.Faces.find(key); it != cache.Faces.end()) return *it->second;
        if (auto it = cache.Pending.find(key); it != cache.Pending.end()) pending = it->second;
    }
    if (pending.valid()) {
        pending.get();  // rethrows what the lookup threw
        std::lock_guard guard(cache.Lock);
        return *cache.Faces.at(key);
    }
    std::unique_ptr<TFontFace> face = Load(font);
    std::lock_guard guard(cache.Lock);
    return *cache.Faces.emplace(key, std::move(face)).first->second;
}

const TGlyph& TFontFace::Glyph(char32_t ch) const {
    auto& glyphs = impl_->glyphs;
    if (auto it = glyphs.find(ch); it != glyphs.end()) return it->second;
    TGlyph g;
    FT_Face face = impl_->face;
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        g.Width = int(bm.width);
        g.Height = int(bm.rows);
        g.Left = face->glyph->bitmap_left;
        g.Top = face->glyph->bitmap_top;
        g.Advance = Pixels26(face->glyph->advance.x);
        g.Coverage.resize(std::size_t(g.Width) * g.Height);
        for (int y = 0; y < g.Height; ++y)
            for (int x = 0; x < g.Width; ++x)
                g.Coverage[std::size_t(y) * g.Width + x] = bm.buffer[y * bm.pitch + x];
    }
    return glyphs.emplace(ch, std::move(g)).first->second;
}

int TFontFace::TextWidth(std::string_view utf8) const {
    int width = 0;
    for (char32_t ch : DecodeUtf8(utf8)) width += Glyph(ch).Advance;
    return width;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
        bool ok = extra >= 0 && i + extra < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = s[i + k];
            ok = (cc >> 6) == 2;
            cp = cp << 6 | (cc & 0x3f);
        }
        if (ok) {
            out.push_back(cp);
            i += std::size_t(extra) + 1;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
        }
    }
    return out;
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
    auto mix = [a](int bg, int fg) { return (bg * (255 - a) + fg * a + 127) / 255; };
    p = RGB(mix(GetRValue(p), GetRValue(color)), mix(GetGValue(p), GetGValue(color)),
            mix(GetBValue(p), GetBValue(color)));
}

void TCanvas::TextCentred(const TRect& r, std::string_view utf8, const TFontFace& face,
                          TColor color) {
    std::u32string text = DecodeUtf8(utf8);
    if (text.empty()) return;
    int width = 0;
    for (char32_t ch : text) width += face.Glyph(ch).Advance;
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
