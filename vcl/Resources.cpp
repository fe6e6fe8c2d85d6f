#include "vcl/Resources.h"

#include <vector>

namespace vcl {

namespace {
std::vector<TResource>& Table() {
    static std::vector<TResource> table;
    return table;
}
}  // namespace

void RegisterResources(std::span<const TResource> resources) {
    Table().insert(Table().end(), resources.begin(), resources.end());
}

const TResource* FindProgramResource(std::string_view name) {
    for (const TResource& r : Table())
        if (name == r.Name) return &r;
    return nullptr;
}

}  // namespace vcl
