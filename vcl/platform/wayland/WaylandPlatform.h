// The Wayland backend's opener.
#pragma once

#include <memory>
#include <string>

#include "vcl/platform/Platform.h"

namespace vcl::platform::wayland {

// The compositor's socket the program connects to: WAYLAND_DISPLAY when it is set, else
// "wayland-0" when XDG_RUNTIME_DIR is set and that socket is there; empty when there is none.
std::string DisplayName(const char* waylandDisplay, const char* runtimeDir);

// Connects to the compositor of DisplayName. Throws vcl::Exception with a one-line message naming
// the display when there is none or it cannot be reached; a compositor that accepts the
// connection and does not answer within 5 seconds ends the process with one line.
std::unique_ptr<IPlatform> Open();

}  // namespace vcl::platform::wayland
