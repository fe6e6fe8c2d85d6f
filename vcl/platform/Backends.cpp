/*
 * Tries openers in list order, turning each failure into text for one final error.
 */
#include "vcl/platform/Backends.h"

#include <string>

namespace vcl::platform {

std::unique_ptr<IPlatform> OpenFirst(const std::vector<TBackend>& backends) {
    std::string reasons;
    for (const TBackend& b : backends) {
        try {
            if (auto platform = b.Open()) return platform;
            // Thrown inside the try, so a null result is handled like an opener's own exception.
            throw Exception("it has no display");
        } catch (const Exception& e) {
            // Rethrows the lone backend's exception unchanged, without a name prefix.
            if (backends.size() == 1) throw;
            reasons += (reasons.empty() ? "" : "; ") + std::string(b.Name) + ": " + e.what();
        }
    }
    throw Exception("no display could be opened: " + (reasons.empty() ? "none tried" : reasons));
}

}  // namespace vcl::platform
