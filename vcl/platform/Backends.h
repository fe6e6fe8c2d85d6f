// Choosing the window backend when the program starts. Each backend has an opener of its own; a
// program's OpenPlatform() lists the backends it holds, in the order the desktop's own programs
// try them, and takes the first that connects.
#pragma once

#include <memory>
#include <vector>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

// A window backend: its name, for messages, and its opener, which connects to its display or
// throws vcl::Exception with a one-line reason that names the display.
struct TBackend {
    const char* Name;
    std::unique_ptr<IPlatform> (*Open)();
};

// The first backend of `backends` that connects. When none does, throws one line: a lone
// backend's own reason, or "no display could be opened: " and each backend's name and reason.
std::unique_ptr<IPlatform> OpenFirst(const std::vector<TBackend>& backends);

}  // namespace vcl::platform
