#include "vcl/Resources.h"

#include <deque>
#include <string>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl {

namespace {
std::deque<TResource>& Table() {
    static std::deque<TResource> table;  // growing at the end moves none it holds
    return table;
}
}  // namespace

void RegisterResources(std::span<const TResource> resources) {
    Table().insert(Table().end(), resources.begin(), resources.end());
}

const TResource* FindProgramResource(std::string_view name) {
    for (const TResource& r : Table())
        if (name == r.Name) return &r;
    platform::TResourceBytes bytes = platform::SystemResource(std::string(name));
    if (!bytes.Data) return nullptr;
    static std::deque<std::string> names;  // kept for the resources' life, which is the process's
    names.emplace_back(name);
    Table().push_back({names.back().c_str(), names.back().c_str(), bytes.Data, bytes.Size});
    return &Table().back();
}

}  // namespace vcl
