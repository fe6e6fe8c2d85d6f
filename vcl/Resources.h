// Resources built into the program: named blobs such as form descriptions and icons.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vcl {

struct TResource {
    const char* Name;    // as the program looks it up, e.g. "TFORM1"
    const char* Source;  // the file it was made from, for messages
    const unsigned char* Data;
    std::size_t Size;
    std::string_view Text() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

// Adds a program's resources; the build generates the call.
void RegisterResources(std::span<const TResource> resources);
// The resource named `name`: one registered, or one the system keeps in the program's file; null
// when there is neither.
const TResource* FindProgramResource(std::string_view name);

}  // namespace vcl
