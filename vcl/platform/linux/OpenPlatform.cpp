// The Linux program's backends, in the order the desktop's own programs try them: the Wayland
// compositor's socket when there is one, else the X display.
#include "vcl/platform/Backends.h"
#include "vcl/platform/wayland/WaylandPlatform.h"
#include "vcl/platform/x11/X11Platform.h"

namespace vcl::platform {

std::unique_ptr<IPlatform> OpenPlatform() {
    return OpenFirst({{"Wayland", wayland::Open}, {"X11", x11::Open}});
}

}  // namespace vcl::platform
