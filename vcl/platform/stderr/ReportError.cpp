// Errors reported the way console and X11 programs do: one line on standard error.
#include <cstdio>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

void ReportError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    std::fflush(stderr);
}

}  // namespace vcl::platform
