// libFuzzer target: the font source's record on any bytes. A record is read or refused; one that
// is read is written back byte for byte (there is one way to write each), and nothing else may
// happen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vcl/platform/freetype/FontRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vcl::platform::fonts;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<TRecord> record = ParseRecord(text);
    if (!record) return 0;
    std::optional<std::string> written = FormatRecord(*record);
    if (!written || *written != text) __builtin_trap();
    if (record->Faces.empty() || record->Faces.size() > MaxFaces ||
        record->Stamps.size() > MaxStamps)
        __builtin_trap();
    return 0;
}
