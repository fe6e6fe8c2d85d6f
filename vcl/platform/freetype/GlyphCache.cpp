/*
 * Turns sets of drawn glyphs into one text and back, and finds or replaces a single set in the
 * file that holds it. LoadGlyphSet reads and parses the whole file before it hands out the set of
 * the wanted key; StoreGlyphSet merges its set with the old ones, formats them and writes the
 * whole again. Parser and formatter keep to the same bounds, so a change of format or limit has to
 * be made in both. These functions hold nothing in memory between calls: the file is the state
 * they share.
 */
#include "vcl/platform/freetype/GlyphCache.h"

#include <climits>

#include "vcl/platform/freetype/CacheText.h"

namespace vcl::platform::fonts {

using namespace text;

namespace {

constexpr std::string_view Magic = "glidebox-glyphs 2";
constexpr char Hex[] = "0123456789abcdef";

// Upper-case digits give -1 like any other stray character, since the formatter writes lower case
// alone.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The range is symmetric because bearings and descents may be negative.
bool Metric(std::string_view token, int& value) {
    return Number<int>(token, -MaxMetric, MaxMetric, value);
}

// A glyph line's tokens after "glyph": its code, mask and coverage.
bool ParseGlyph(const std::vector<std::string_view>& t, std::string_view coverage, char32_t& code,
                TGlyphMask& g) {
    std::uint32_t c = 0;
    if (t[0] != "glyph" || !Number<std::uint32_t>(t[1], 0, 0x10FFFF, c) ||
        !Number<int>(t[2], 0, MaxGlyphPixels, g.Width) ||
        !Number<int>(t[3], 0, MaxGlyphPixels, g.Height) || !Metric(t[4], g.Left) ||
        !Metric(t[5], g.Top) || !Metric(t[6], g.Advance))
        return false;
    code = c;
    const std::size_t bytes = std::size_t(g.Width) * std::size_t(g.Height);
    // A mask without area, say 0 wide and 5 high, has no digits to show, so a dash fills its place
    // on the line.
    if (bytes == 0) return coverage == "-";
    // Checked before any digit is read, as the loop below indexes up to 2 * bytes - 1 untested: a
    // 3 by 2 mask needs exactly 12 digits.
    if (coverage.size() != 2 * bytes) return false;
    g.Coverage.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        int high = HexDigit(coverage[2 * i]), low = HexDigit(coverage[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // High digit first: "af" gives 10 * 16 + 15 = 175.
        g.Coverage[i] = std::uint8_t(high * 16 + low);
    }
    return true;
}

// Refuses beforehand what the parser would refuse later: one set out of bounds would otherwise
// make the whole file unreadable, and the other sets would be lost with it.
bool Writable(const TGlyphSet& s) {
    const TGlyphSetKey& k = s.Key;
    auto metric = [](int v) { return v >= -MaxMetric && v <= MaxMetric; };
    if (!AbsolutePath(k.File.Path) || !k.File.Present || k.File.Size < 0 ||
        k.File.Nanoseconds < 0 || k.File.Nanoseconds > 999'999'999 || k.Index < 0 ||
        k.EmPixels < 1 || k.EmPixels > MaxEmPixels || k.Mode > MaxMode || !metric(s.Ascent) ||
        !metric(s.Descent) || s.Glyphs.size() > MaxGlyphsPerSet)
        return false;
    // Width and height are known not to be negative by the time their product is compared with the
    // coverage's size.
    for (const auto& [code, g] : s.Glyphs)
        if (code > 0x10FFFF || g.Width < 0 || g.Width > MaxGlyphPixels || g.Height < 0 ||
            g.Height > MaxGlyphPixels || !metric(g.Left) || !metric(g.Top) || !metric(g.Advance) ||
            g.Coverage.size() != std::size_t(g.Width) * g.Height)
            return false;
    return true;
}

}  // namespace

std::optional<std::vector<TGlyphSet>> ParseGlyphCache(std::string_view text) {
    if (text.size() > MaxGlyphCacheBytes) return std::nullopt;
    std::optional<std::vector<std::string_view>> split = Lines(text);
    if (!split || split->empty()) return std::nullopt;
    const std::vector<std::string_view>& lines = *split;
    std::vector<std::string_view> t;
    std::string_view rest;
    std::size_t sets = 0;
    // The magic is 17 characters, so the space is at index 17 and the count starts at 18; the
    // length test comes before that index is read. A header "glidebox-glyphs 21 3" begins with the
    // magic too, but has '1' where the space belongs and is refused.
    if (!lines[0].starts_with(Magic) || lines[0].size() < Magic.size() + 2 ||
        lines[0][Magic.size()] != ' ' ||
        !Number<std::size_t>(lines[0].substr(Magic.size() + 1), 1, MaxGlyphSets, sets))
        return std::nullopt;
    std::vector<TGlyphSet> result;
    std::size_t at = 1;
    for (std::size_t i = 0; i < sets; ++i) {
        TGlyphSet s;
        std::size_t glyphs = 0;
        // `at` is tested against the end before each line is taken, so a text cut short is refused
        // rather than read past. Tokens 2 to 5 are the file's stamp, and the path is what remains
        // after the eleven tokens.
        if (at >= lines.size() || !Split(lines[at++], 11, t, rest) || t[0] != "set" ||
            !AbsolutePath(rest) || !Number<int>(t[1], 0, INT_MAX, s.Key.Index) ||
            !StampNumbers(t, 2, s.Key.File) || !Number<int>(t[6], 1, MaxEmPixels, s.Key.EmPixels) ||
            !Number<unsigned>(t[7], 0, MaxMode, s.Key.Mode) || !Metric(t[8], s.Ascent) ||
            !Metric(t[9], s.Descent) || !Number<std::size_t>(t[10], 0, MaxGlyphsPerSet, glyphs))
            return std::nullopt;
        s.Key.File.Path = rest;
        s.Key.File.Present = true;
        if (at >= lines.size() || !ParseStampLine(lines[at++], "drawn", s.Rasteriser))
            return std::nullopt;
        // With two sets of one key, a lookup would find the first and hide the second.
        for (const TGlyphSet& other : result)
            if (other.Key == s.Key) return std::nullopt;
        // Codes must rise strictly: 65 after 65, or 65 after 66, refuses the text. That also makes
        // the end the right hint for the insertion below, and no glyph is dropped as a duplicate.
        for (std::size_t j = 0; j < glyphs; ++j) {
            char32_t code = 0;
            TGlyphMask g;
            if (at >= lines.size() || !Split(lines[at++], 7, t, rest) ||
                !ParseGlyph(t, rest, code, g) ||
                (!s.Glyphs.empty() && s.Glyphs.rbegin()->first >= code))
                return std::nullopt;
            s.Glyphs.emplace_hint(s.Glyphs.end(), code, std::move(g));
        }
        result.push_back(std::move(s));
    }
    // A header or set that counts too few entries leaves lines over, and is caught here.
    if (at + 1 != lines.size() || lines[at] != "end") return std::nullopt;
    return result;
}

std::optional<std::string> FormatGlyphCache(const std::vector<TGlyphSet>& sets) {
    if (sets.empty() || sets.size() > MaxGlyphSets) return std::nullopt;
    std::string text = std::string(Magic) + ' ' + std::to_string(sets.size()) + '\n';
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const TGlyphSet& s = sets[i];
        // The line is appended below without a newline of its own, so StampLine has to supply it.
        std::optional<std::string> drawn = StampLine("drawn", s.Rasteriser);
        if (!Writable(s) || !drawn) return std::nullopt;
        for (std::size_t j = 0; j < i; ++j)
            if (sets[j].Key == s.Key) return std::nullopt;
        text += "set " + std::to_string(s.Key.Index) + ' ' + StampNumbersText(s.Key.File) + ' ' +
                std::to_string(s.Key.EmPixels) + ' ' + std::to_string(s.Key.Mode) + ' ' +
                std::to_string(s.Ascent) + ' ' + std::to_string(s.Descent) + ' ' +
                std::to_string(s.Glyphs.size()) + ' ' + s.Key.File.Path + '\n' + *drawn;
        for (const auto& [code, g] : s.Glyphs) {
            text += "glyph " + std::to_string(std::uint32_t(code)) + ' ' + std::to_string(g.Width) +
                    ' ' + std::to_string(g.Height) + ' ' + std::to_string(g.Left) + ' ' +
                    std::to_string(g.Top) + ' ' + std::to_string(g.Advance) + ' ';
            if (g.Coverage.empty()) text += '-';
            // The reverse of ParseGlyph: 175 becomes 'a' (175 >> 4 is 10) and 'f' (175 & 15 is
            // 15).
            for (std::uint8_t v : g.Coverage) {
                text += Hex[v >> 4];
                text += Hex[v & 15];
            }
            text += '\n';
        }
        // Tested after each set, so that sets with large masks stop the work early instead of
        // being formatted to the last.
        if (text.size() > MaxGlyphCacheBytes) return std::nullopt;
    }
    // These four bytes may themselves pass the bound, hence one more test.
    text += "end\n";
    if (text.size() > MaxGlyphCacheBytes) return std::nullopt;
    return text;
}

std::string GlyphCachePath() {
    std::string record = RecordPath();
    if (record.empty()) return record;
    // The slash is kept: "/a/b/record" gives "/a/b/glyphs". Without a slash, npos + 1 wraps to 0
    // and the result is plain "glyphs".
    return record.substr(0, record.rfind('/') + 1) + "glyphs";
}

std::optional<TGlyphSet> LoadGlyphSet(const std::string& path, const TGlyphSetKey& key) {
    std::int64_t writtenNs = 0;
    std::optional<std::string> text;
    // The order matters: ReadWhole fills `writtenNs`, which Settled then compares with the face
    // file's stamp.
    if (path.empty() || !key.File.Present ||
        !(text = ReadWhole(path, MaxGlyphCacheBytes, writtenNs)) || !Settled(key.File, writtenNs))
        return std::nullopt;
    std::optional<std::vector<TGlyphSet>> sets = ParseGlyphCache(*text);
    if (!sets) return std::nullopt;
    for (TGlyphSet& s : *sets)
        if (s.Key == key) {
            // The library is stamped afresh, and for the matching set alone. A mismatch can end
            // the search, since no other set has this key.
            if (!(StampOf(s.Rasteriser.Path) == s.Rasteriser)) return std::nullopt;
            return std::move(s);
        }
    return std::nullopt;
}

// The new set goes in front and the old ones follow in their order, without the one it replaces,
// so the last is the one written longest ago. At most 15 old sets are kept beside it.
void StoreGlyphSet(const std::string& path, const TGlyphSet& set) {
    if (path.empty()) return;
    std::vector<TGlyphSet> sets{set};
    std::int64_t writtenNs = 0;
    if (std::optional<std::string> text = ReadWhole(path, MaxGlyphCacheBytes, writtenNs))
        if (std::optional<std::vector<TGlyphSet>> old = ParseGlyphCache(*text))
            for (TGlyphSet& s : *old)
                if (!(s.Key == set.Key) && sets.size() < MaxGlyphSets) sets.push_back(std::move(s));
    // The oldest go first when the whole no longer fits.
    while (!sets.empty()) {
        // Each failure drops the last set and tries again. If `set` itself cannot be written, the
        // list runs empty and the file stays as it was.
        if (std::optional<std::string> text = FormatGlyphCache(sets)) {
            WriteAtomically(path, *text);
            return;
        }
        sets.pop_back();
    }
}

}  // namespace vcl::platform::fonts
