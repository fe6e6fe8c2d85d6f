// libFuzzer target: the font source's cache files on any bytes, each input read both as a record
// and as a glyph cache. Either is read or refused; one that is read is written back byte for byte
// (there is one way to write each), and nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vcl/platform/freetype/FontRecord.h"
#include "vcl/platform/freetype/GlyphCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vcl::platform::fonts;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<TRecord> record = ParseRecord(text)) {
        std::optional<std::string> written = FormatRecord(*record);
        if (!written || *written != text) __builtin_trap();
        if (record->Faces.empty() || record->Faces.size() > MaxFaces ||
            record->Stamps.size() > MaxStamps)
            __builtin_trap();
    }
    if (std::optional<std::vector<TGlyphSet>> sets = ParseGlyphCache(text)) {
        std::optional<std::string> written = FormatGlyphCache(*sets);
        if (!written || *written != text) __builtin_trap();
        if (sets->empty() || sets->size() > MaxGlyphSets) __builtin_trap();
        for (const TGlyphSet& s : *sets)
            for (const auto& [code, g] : s.Glyphs)
                if (g.Coverage.size() != std::size_t(g.Width) * std::size_t(g.Height))
                    __builtin_trap();
    }
    return 0;
}
