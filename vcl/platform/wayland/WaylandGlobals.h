// The connection's pure part: which socket, and what a fault the compositor reports means.
#pragma once

#include <cstdint>
#include <string>

namespace vcl::platform::wayland {

// The compositor's socket the program connects to: WAYLAND_DISPLAY when it is set, else
// "wayland-0" when XDG_RUNTIME_DIR is set and that socket is there; empty when there is none.
std::string DisplayName(const char* waylandDisplay, const char* runtimeDir);

// What a protocol error the compositor reported means, for the one line the program ends with:
// the error's code on `interface` (null when the object it named is gone), in words where the
// code is one the backend can cause.
std::string ProtocolErrorText(const char* interface, std::uint32_t code);

}  // namespace vcl::platform::wayland
