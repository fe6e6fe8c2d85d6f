// Errors as one line on standard error, for what must write it itself (a signal handler).
#pragma once

#include <string>

namespace vcl::platform {

// The line ReportError writes for `message`, its newline included.
std::string ErrorLine(const std::string& program, const std::string& message);

}  // namespace vcl::platform
