// The X11 backend's opener.
#pragma once

#include <memory>

#include "vcl/platform/Platform.h"

namespace vcl::platform::x11 {

// Connects to the display named by DISPLAY. Throws vcl::Exception with a one-line message naming
// the display when that fails.
std::unique_ptr<IPlatform> Open();

}  // namespace vcl::platform::x11
