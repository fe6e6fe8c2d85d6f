/*
 * Picks the compositor's socket name from two environment values and words protocol errors for the
 * user; neither function keeps state.
 */
#include "vcl/platform/wayland/WaylandGlobals.h"

#include <sys/stat.h>

namespace vcl::platform::wayland {

std::string DisplayName(const char* waylandDisplay, const char* runtimeDir) {
    // A name that is set is returned unchecked, and an empty one counts as unset. Only the
    // wayland-0 fallback is looked up on disk, where a plain file of that name is refused.
    if (waylandDisplay && *waylandDisplay) return waylandDisplay;
    if (!runtimeDir || !*runtimeDir) return "";
    struct stat st {};
    const std::string socket = std::string(runtimeDir) + "/wayland-0";
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? "wayland-0" : "";
}

std::string ProtocolErrorText(const char* interface, std::uint32_t code) {
    // A null interface leaves this empty, so no meaning matches and the text ends at "an object
    // already gone". Codes not listed below likewise give just the number and the interface.
    const std::string on = interface ? interface : "";
    std::string text = "protocol error " + std::to_string(code) + " on " +
                       (interface ? on : std::string("an object already gone"));
    const char* meaning = nullptr;
    if (on == "wl_shm" || on == "wl_shm_pool") {
        meaning = code == 0   ? "it does not take buffers of the pixel format XRGB8888"
                  : code == 1 ? "it does not take a buffer of this size or stride"
                  : code == 2 ? "it could not map the buffer's shared memory"
                              : nullptr;
    } else if (on == "wl_display") {
        meaning = code == 0   ? "a request named an object it does not know"
                  : code == 1 ? "a request it does not know"
                  : code == 2 ? "it ran out of memory"
                              : nullptr;
    }
    if (meaning) text += ": " + std::string(meaning);
    return text;
}

}  // namespace vcl::platform::wayland
