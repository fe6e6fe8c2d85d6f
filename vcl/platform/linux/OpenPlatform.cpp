// The Linux program's backends, in the order the desktop's own programs try them: the Wayland
// compositor's socket when there is one, else the X display. A build holds those its options
// keep (GLIDEBOX_WAYLAND, GLIDEBOX_X11: at least one).
#include "vcl/platform/Backends.h"
#if GLIDEBOX_WAYLAND
#include "vcl/platform/wayland/WaylandPlatform.h"
#endif
#if GLIDEBOX_X11
#include "vcl/platform/x11/X11Platform.h"
#endif

namespace vcl::platform {

std::unique_ptr<IPlatform> OpenPlatform() {
    std::vector<TBackend> backends;
#if GLIDEBOX_WAYLAND
    backends.push_back({"Wayland", wayland::Open});
#endif
#if GLIDEBOX_X11
    backends.push_back({"X11", x11::Open});
#endif
    return OpenFirst(backends);
}

}  // namespace vcl::platform
