// The Linux program's backends, in the order it tries them.
#include "vcl/platform/Backends.h"
#include "vcl/platform/x11/X11Platform.h"

namespace vcl::platform {

std::unique_ptr<IPlatform> OpenPlatform() { return OpenFirst({{"X11", x11::Open}}); }

}  // namespace vcl::platform
