// Errors reported the way console and X11 programs do: one line on standard error; what the
// command line asks for on standard output.
#include <cstdio>

#include "vcl/platform/Platform.h"
#include "vcl/platform/stderr/ReportError.h"

namespace vcl::platform {

std::string ErrorLine(const std::string& program, const std::string& message) {
    return program + ": " + message + "\n";
}

void ReportError(const std::string& program, const std::string& message) {
    std::fputs(ErrorLine(program, message).c_str(), stderr);
    std::fflush(stderr);
}

void ShowText(const std::string&, const std::string& text, bool error) {
    std::FILE* stream = error ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace vcl::platform
