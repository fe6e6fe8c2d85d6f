// The font source of the X11 and headless backends: fontconfig finds a face for the family, and
// FreeType sizes it and rasterises its glyphs with grey-scale anti-aliasing. What fontconfig chose
// is remembered (FontRecord.h), and so is what FreeType drew (GlyphCache.h): a start whose record
// holds never loads fontconfig, and one whose faces, sizes and glyphs were all drawn before never
// loads FreeType either. Both are loaded when first needed, not linked: libfreetype brings libpng,
// zlib and brotli with it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "vcl/platform/Platform.h"
#include "vcl/platform/StdSystem.h"
#include "vcl/platform/dl/Library.h"
#include "vcl/platform/freetype/FontRecord.h"
#include "vcl/platform/freetype/GlyphCache.h"

namespace vcl::platform {

namespace {

using fonts::TFontChoice;

// libfontconfig, loaded when a record does not answer: lazily bound, since of its few hundred
// functions a lookup calls these.
// clang-format off
#define GLIDEBOX_FONTCONFIG_FUNCTIONS(F) \
    F(FcConfigBuildFonts) F(FcConfigCreate) F(FcConfigDestroy) \
    F(FcConfigGetConfigFiles) F(FcConfigGetCurrent) F(FcConfigGetFontDirs) \
    F(FcConfigParseAndLoadFromMemory) F(FcConfigSubstitute) F(FcDefaultSubstitute) F(FcFini) \
    F(FcFontList) F(FcFontMatch) F(FcFontSetDestroy) F(FcObjectSetBuild) F(FcObjectSetDestroy) \
    F(FcPatternAddBool) F(FcPatternAddInteger) F(FcPatternAddString) F(FcPatternBuild) \
    F(FcPatternCreate) F(FcPatternDestroy) F(FcPatternGetInteger) F(FcPatternGetString) \
    F(FcStrListDone) F(FcStrListNext)
// clang-format on
GLIDEBOX_DL_TABLE(TFontconfig, GLIDEBOX_FONTCONFIG_FUNCTIONS);

const TFontconfig* fc = nullptr;  // set once loaded, under the source's lock

const TFontconfig& Fontconfig() {
    static const dl::TLoaded<TFontconfig> loaded("libfontconfig.so.1", dl::TBinding::Lazy);
    if (!loaded) throw Exception(loaded.Error);
    fc = loaded.Get();
    return *fc;
}

// libfreetype, loaded when a face must be drawn that the glyph cache does not hold.
// clang-format off
#define GLIDEBOX_FREETYPE_FUNCTIONS(F) \
    F(FT_Done_Face) F(FT_Done_FreeType) F(FT_Get_Char_Index) F(FT_Init_FreeType) F(FT_Load_Glyph) \
    F(FT_New_Face) F(FT_Render_Glyph) F(FT_Set_Pixel_Sizes)
// clang-format on
GLIDEBOX_DL_TABLE(TFreeType, GLIDEBOX_FREETYPE_FUNCTIONS);

const TFreeType& FreeType() {
    static const dl::TLoaded<TFreeType> loaded("libfreetype.so.6", dl::TBinding::Lazy);
    if (!loaded) throw Exception(loaded.Error);
    return *loaded.Get();
}

int WeightOf(unsigned style) { return style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR; }
int SlantOf(unsigned style) { return style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN; }

// Adds each path of `list` (which it frees) to `paths`.
void AddPaths(FcStrList* list, std::vector<std::string>& paths) {
    if (!list) return;
    for (FcChar8* path; (path = fc->FcStrListNext(list));)
        paths.emplace_back(reinterpret_cast<const char*>(path));
    fc->FcStrListDone(list);
}

// Finding a face is the costliest part of start-up: fontconfig's full configuration means parsing
// every rule file of the system, several milliseconds and most of a megabyte. Most lookups need
// none of the rules, so this one loads only the system's usual font directories and their caches,
// takes the named family if it is installed, or else the first installed of a few common
// sans-serif families, and releases it all at once. Empty when none of them is there; watched
// are the font folders, every one below those too.
TFontChoice QuickMatch(const std::string& name, unsigned style) {
    static const char quick[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir> <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir> <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir> <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>)";
    static const char* const substitutes[] = {"DejaVu Sans", "Liberation Sans", "Noto Sans",
                                              "FreeSans", "Nimbus Sans"};
    FcConfig* config = fc->FcConfigCreate();
    TFontChoice found;
    if (config &&
        fc->FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(quick),
                                           FcFalse) &&
        fc->FcConfigBuildFonts(config)) {
        std::vector<const char*> families{name.c_str()};
        families.insert(families.end(), std::begin(substitutes), std::end(substitutes));
        FcObjectSet* wanted = fc->FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        for (const char* family : families) {
            FcPattern* p = fc->FcPatternBuild(
                nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger, WeightOf(style),
                FC_SLANT, FcTypeInteger, SlantOf(style), FC_WIDTH, FcTypeInteger, FC_WIDTH_NORMAL,
                FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
            FcFontSet* set = fc->FcFontList(config, p, wanted);
            fc->FcPatternDestroy(p);
            FcChar8* file = nullptr;
            if (set && set->nfont > 0 &&
                fc->FcPatternGetString(set->fonts[0], FC_FILE, 0, &file) == FcResultMatch) {
                found.File = reinterpret_cast<const char*>(file);
                fc->FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, &found.Index);
            }
            if (set) fc->FcFontSetDestroy(set);
            if (!found.File.empty()) break;
        }
        fc->FcObjectSetDestroy(wanted);
        AddPaths(fc->FcConfigGetFontDirs(config), found.Watched);
    }
    if (config) fc->FcConfigDestroy(config);
    return found;
}

// Asks fontconfig, with the system's whole configuration, for the best face for the font's
// family and style, with sans-serif as the family to fall back on. Watched are its font folders,
// its configuration files and their folders, and the user's configuration folder.
TFontChoice FullMatch(const std::string& name, unsigned style) {
    FcPattern* pattern = fc->FcPatternCreate();
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    fc->FcPatternAddInteger(pattern, FC_WEIGHT, WeightOf(style));
    fc->FcPatternAddInteger(pattern, FC_SLANT, SlantOf(style));
    fc->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc->FcFontMatch(nullptr, pattern, &result);
    fc->FcPatternDestroy(pattern);
    TFontChoice found;
    if (match) {
        FcChar8* file = nullptr;
        if (fc->FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            found.File = reinterpret_cast<const char*>(file);
        fc->FcPatternGetInteger(match, FC_INDEX, 0, &found.Index);
        fc->FcPatternDestroy(match);
    }
    if (FcConfig* config = fc->FcConfigGetCurrent()) {
        AddPaths(fc->FcConfigGetFontDirs(config), found.Watched);
        std::vector<std::string> files;
        AddPaths(fc->FcConfigGetConfigFiles(config), files);
        for (const std::string& file : files) {
            found.Watched.push_back(file);
            found.Watched.push_back(file.substr(0, file.rfind('/')));
        }
    }
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        found.Watched.push_back(std::string(configHome) + "/fontconfig");
    else if (home)
        found.Watched.push_back(std::string(home) + "/.config/fontconfig");
    if (home) found.Watched.push_back(std::string(home) + "/.fonts.conf");
    return found;
}

// FreeType's 26.6 fixed point to whole pixels, rounding half up.
int Pixels26(long v) { return int((v + 32) >> 6); }

// How glyphs are drawn, as the glyph cache keys them: unhinted, grey. At 96 dpi the caption's
// glyph looks the same as the bytecode interpreter's or the light auto-hinter's (its rows differ
// by a faint top row of 1-4 in 255), and each of those costs more than the rest of the face's work
// (the interpreter runs the face's programs for each size, the auto-hinter analyses the face once).
constexpr unsigned UnhintedGrey = 1;

class TFreeTypeSource;

// A face at one size: its metrics and the glyphs drawn so far, from the glyph cache or FreeType;
// a glyph it does not hold yet is drawn by the source and the set written to the cache again.
class TFace : public IFontFace {
public:
    TFace(TFreeTypeSource& source, fonts::TGlyphSet set) : source_(source), set_(std::move(set)) {}
    int Ascent() const override { return set_.Ascent; }
    int Descent() const override { return set_.Descent; }
    std::string Origin() const override { return set_.Key.File.Path; }
    TGlyphMask Glyph(char32_t ch) const override;

private:
    TFreeTypeSource& source_;
    mutable fonts::TGlyphSet set_;
};

class TFreeTypeSource : public IFontSource {
public:
    ~TFreeTypeSource() override {
        for (auto& [key, face] : faces_) ft_->FT_Done_Face(face);
        if (library_) ft_->FT_Done_FreeType(library_);
        // fontconfig keeps its full configuration, if it was loaded, until told.
        if (fc) fc->FcFini();
    }

    // Only fontconfig can be slow (a rescan of every font, on a cold cache): a face this process
    // or its record remembers is found quicker than a thread is started.
    std::function<void()> InBackground(const TFontRequest& request,
                                       std::function<void()> work) override {
        {
            std::lock_guard guard(lock_);
            if (Remembered(request)) return {};
        }
        return StartThread(std::move(work));
    }

    std::unique_ptr<IFontFace> OpenFace(const TFontRequest& request) override {
        std::lock_guard guard(lock_);
        bool trusted = false;
        TFontChoice choice = File(request, trusted);
        const int em = std::max(request.EmPixels, 1);
        fonts::TGlyphSet set;
        set.Key = {fonts::StampOf(choice.File), choice.Index, em, UnhintedGrey};
        // A set in the cache was drawn from this very file: it is a face.
        if (set.Key.File.Regular)
            if (std::optional<fonts::TGlyphSet> cached =
                    fonts::LoadGlyphSet(fonts::GlyphCachePath(), set.Key))
                return std::make_unique<TFace>(*this, std::move(*cached));
        FT_Face face = NewFace(request, choice, trusted);
        ft_->FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
        set.Key = {fonts::StampOf(choice.File), choice.Index, em, UnhintedGrey};
        set.Rasteriser = rasteriser_;
        set.Ascent = Pixels26(face->size->metrics.ascender);
        set.Descent = -Pixels26(face->size->metrics.descender);
        FT_Face& sized = faces_[SizedKey(set.Key)];
        if (sized) ft_->FT_Done_Face(sized);
        sized = face;
        fonts::StoreGlyphSet(fonts::GlyphCachePath(), set);
        return std::make_unique<TFace>(*this, std::move(set));
    }

    // The largest em whose rounded ascender and descender fit in the cell.
    int EmForCellHeight(const TFontRequest& request, int cellHeight) override {
        std::lock_guard guard(lock_);
        bool trusted = false;
        TFontChoice choice = File(request, trusted);
        FT_Face face = NewFace(request, choice, trusted);
        double cell = double(face->ascender - face->descender) / face->units_per_EM;
        auto line = [&] {
            return Pixels26(face->size->metrics.ascender) - Pixels26(face->size->metrics.descender);
        };
        long em = std::max(1L, RoundHalfAway(cellHeight / cell));
        for (;; --em) {
            ft_->FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
            if (em == 1 || line() <= cellHeight) break;
        }
        ft_->FT_Done_Face(face);
        return int(em);
    }

    // Draws `ch` of the set `set` and writes the set, with it, to the cache.
    TGlyphMask Draw(fonts::TGlyphSet& set, char32_t ch) {
        std::lock_guard guard(lock_);
        TGlyphMask g;
        FT_Face& face = faces_[SizedKey(set.Key)];
        if (!face) {
            // Opened from the cache: the file is the one the set was drawn from.
            Library();
            if (ft_->FT_New_Face(library_, set.Key.File.Path.c_str(), set.Key.Index, &face) != 0) {
                faces_.erase(SizedKey(set.Key));
                return g;
            }
            ft_->FT_Set_Pixel_Sizes(face, 0, FT_UInt(set.Key.EmPixels));
        }
        FT_UInt index = ft_->FT_Get_Char_Index(face, ch);
        if (ft_->FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0 ||
            ft_->FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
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
        set.Glyphs[ch] = g;
        set.Rasteriser = rasteriser_;  // the same library as the set's, or it was not served
        fonts::StoreGlyphSet(fonts::GlyphCachePath(), set);
        return g;
    }

private:
    using TSizedKey = std::tuple<std::string, int, int>;
    static TSizedKey SizedKey(const fonts::TGlyphSetKey& k) {
        return {k.File.Path, k.Index, k.EmPixels};
    }

    // FreeType, loaded and initialised, and the stamp of its file, which the glyph cache keeps
    // with what it drew. The caller holds lock_.
    void Library() {
        if (library_) return;
        ft_ = &FreeType();
        if (ft_->FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            throw Exception("cannot initialise FreeType");
        }
        rasteriser_ =
            fonts::StampOf(dl::FileOf(reinterpret_cast<const void*>(ft_->FT_Init_FreeType)));
    }

    // Whether the file for the family and style is known without fontconfig: chosen by this
    // process before, or in a record that holds, which is then taken as its choice. The caller
    // holds lock_.
    bool Remembered(const TFontRequest& request) {
        const auto key = std::make_pair(request.Name, request.Style);
        if (files_.count(key)) return true;
        std::optional<TFontChoice> recorded = fonts::RecordedFontFile(
            request.Name, request.Style, fonts::RecordPath(), fonts::FontEnvironment());
        if (!recorded) return false;
        files_[key] = {recorded->File, recorded->Index};
        return true;
    }

    // The file for the family and style: the one this process chose before, else the record's,
    // else fontconfig's. `trusted` tells one that was not checked to be a face yet. The caller
    // holds lock_.
    TFontChoice File(const TFontRequest& request, bool& trusted) {
        const auto key = std::make_pair(request.Name, request.Style);
        if (auto known = files_.find(key); known != files_.end()) {
            trusted = true;
            return {known->second.first, known->second.second, {}};
        }
        TFontChoice choice =
            fonts::ChooseFontFile(request.Name, request.Style, fonts::RecordPath(),
                                  fonts::FontEnvironment(), fonts::AskFontconfig, true, &trusted);
        if (choice.File.empty())
            throw Exception("no font found for '" + request.Name + "' or sans-serif");
        files_[key] = {choice.File, choice.Index};
        return choice;
    }

    // The face of `choice`, opened by FreeType; when that fails for a file that was not checked,
    // fontconfig says again and `choice` is its new answer. The caller holds lock_.
    FT_Face NewFace(const TFontRequest& request, TFontChoice& choice, bool trusted) {
        Library();
        FT_Face face = nullptr;
        if (ft_->FT_New_Face(library_, choice.File.c_str(), choice.Index, &face) == 0) return face;
        if (trusted) {
            choice = fonts::ChooseFontFile(request.Name, request.Style, fonts::RecordPath(),
                                           fonts::FontEnvironment(), fonts::AskFontconfig, false);
            if (choice.File.empty())
                throw Exception("no font found for '" + request.Name + "' or sans-serif");
            files_[std::make_pair(request.Name, request.Style)] = {choice.File, choice.Index};
            if (ft_->FT_New_Face(library_, choice.File.c_str(), choice.Index, &face) == 0)
                return face;
        }
        throw Exception("cannot load font file '" + choice.File + "'");
    }

    std::mutex lock_;
    const TFreeType* ft_ = nullptr;
    FT_Library library_ = nullptr;
    // The file of each family and style once chosen, so that a process chooses it once.
    std::map<std::pair<std::string, unsigned>, std::pair<std::string, int>> files_;
    fonts::TStamp rasteriser_;
    // Each face FreeType opened, at its size.
    std::map<TSizedKey, FT_Face> faces_;
};

TGlyphMask TFace::Glyph(char32_t ch) const {
    if (auto it = set_.Glyphs.find(ch); it != set_.Glyphs.end()) return it->second;
    return source_.Draw(set_, ch);
}

}  // namespace

TFontChoice fonts::AskFontconfig(const std::string& name, unsigned style) {
    Fontconfig();
    TFontChoice choice = QuickMatch(name, style);
    if (!choice.File.empty()) return choice;
    TFontChoice full = FullMatch(name, style);
    full.Watched.insert(full.Watched.end(), choice.Watched.begin(), choice.Watched.end());
    return full;
}

IFontSource& FontSource() {
    static TFreeTypeSource source;
    return source;
}

}  // namespace vcl::platform
