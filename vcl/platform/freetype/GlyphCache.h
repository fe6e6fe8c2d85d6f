// The glyphs the font source rasterised, kept beside its record (FontRecord.h) so that a start
// whose faces and sizes were all seen before draws its text without loading FreeType: for each
// face at each size, the face's metrics at that size and every glyph the layer asked for (its
// advance, bearing and coverage), keyed by what they were rasterised from and how: the face's
// file (its path, inode, size and time), its index in the file, the em in pixels and the mode.
// Each set also names the rasteriser that drew it (the FreeType library's file, as stamped): a
// set is served only while that file is the same, so that a FreeType upgraded is asked again.
//
// The cache is text, written whole and renamed into place as the record is, holding the sets
// most recently written first:
//
//     glidebox-glyphs 2 <sets>
//     set <index> <inode> <size> <seconds> <nanoseconds> <em> <mode> <ascent> <descent> <glyphs>
//         <path>                                             (on the same line)
//     drawn <present> <inode> <size> <seconds> <nanoseconds> <path of the rasteriser>
//     glyph <code> <width> <height> <left> <top> <advance> <coverage>
//     end
//
// where coverage is the mask's bytes in lower-case hex, row by row, or - for an empty mask.
// Codes rise within a set; no two sets have the same key. A cache that is not one in every
// detail is not used at all, and is replaced by the next set written.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/freetype/FontRecord.h"

namespace vcl::platform::fonts {

struct TGlyphSetKey {
    TStamp File;  // Present, with its path
    int Index = 0;
    int EmPixels = 0;
    unsigned Mode = 0;  // how the source rasterises: it changes this when it changes that
    bool operator==(const TGlyphSetKey& o) const {
        return File == o.File && Index == o.Index && EmPixels == o.EmPixels && Mode == o.Mode;
    }
};

struct TGlyphSet {
    TGlyphSetKey Key;
    TStamp Rasteriser;  // the library that drew the glyphs, with its path
    int Ascent = 0, Descent = 0;
    std::map<char32_t, TGlyphMask> Glyphs;
};

// Bounds of a cache that Parse accepts and Format writes.
constexpr std::size_t MaxGlyphCacheBytes = 4 << 20, MaxGlyphSets = 16, MaxGlyphsPerSet = 1024;
constexpr int MaxGlyphPixels = 1024, MaxEmPixels = 4096, MaxMetric = 65536;
constexpr unsigned MaxMode = 255;

std::optional<std::vector<TGlyphSet>> ParseGlyphCache(std::string_view text);
// Nothing when `sets` cannot be written within the bounds.
std::optional<std::string> FormatGlyphCache(const std::vector<TGlyphSet>& sets);

// Where the cache lives: beside the record; empty when the record has no place.
std::string GlyphCachePath();

// The set for `key` from the cache at `path`: only when the cache is whole, `key.File` (the
// face's file as it is now) had not changed shortly before the set was written, and the set's
// rasteriser is as it was then.
std::optional<TGlyphSet> LoadGlyphSet(const std::string& path, const TGlyphSetKey& key);
// Writes `set` first into the cache at `path`, in place of the set of its key, keeping the most
// recent others within the bounds; a cache that cannot be read is replaced. Quietly does nothing
// when it cannot write.
void StoreGlyphSet(const std::string& path, const TGlyphSet& set);

}  // namespace vcl::platform::fonts
