# Writes OUTPUT, a C++ file that registers the bytes of INPUT as the resource NAME.
# Run as: cmake -DNAME=... -DINPUT=... -DOUTPUT=... -P EmbedResource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
math(EXPR size "${length} / 2")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${source}; do not edit.
#include \"vcl/Resources.h\"

namespace {
const unsigned char data[] = {
    ${bytes}0x00};
const vcl::TResource resources[] = {{\"${NAME}\", \"${source}\", data, ${size}}};
[[maybe_unused]] const bool registered = (vcl::RegisterResources(resources), true);
}  // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
