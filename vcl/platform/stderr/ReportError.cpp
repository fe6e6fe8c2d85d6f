// Errors reported the way console and X11 programs do: one line on standard error; what the
// command line asks for on standard output.
#include <cstdio>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

void ReportError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    std::fflush(stderr);
}

void ShowText(const std::string&, const std::string& text, bool error) {
    std::FILE* stream = error ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace vcl::platform
