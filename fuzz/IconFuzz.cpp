// libFuzzer target: the icon decoder on any bytes. An icon is decoded or refused with
// vcl::Exception; anything else is a fault.
#include <cstddef>
#include <cstdint>

#include "vcl/Icon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int wanted : {16, 32, 48}) {
        try {
            vcl::platform::TIconImage icon = vcl::DecodeIcon({data, size}, wanted);
            if (icon.Argb.size() != std::size_t(icon.Width) * std::size_t(icon.Height))
                __builtin_trap();
        } catch (const vcl::Exception&) {
        }
    }
    return 0;
}
