// The Wayland backend's opener.
#pragma once

#include <memory>
#include <string>

#include "vcl/platform/Platform.h"

namespace vcl::platform::wayland {

// Connects to the compositor of DisplayName (WaylandGlobals.h). Throws vcl::Exception with a
// one-line message naming the display when there is none or it cannot be reached; a compositor that
// accepts the connection and does not answer within 5 seconds ends the process with one line.
std::unique_ptr<IPlatform> Open();

}  // namespace vcl::platform::wayland
