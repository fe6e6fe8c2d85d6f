// libFuzzer target: the form reader on any text, into the program's own form class. A description
// is read or refused with EReadError; anything else (a crash, another exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "UnitGlidebox.h"
#include "vcl/FormReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TForm1 form(nullptr);
    try {
        vcl::ReadForm(form, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const vcl::EReadError&) {
    }
    return 0;
}
