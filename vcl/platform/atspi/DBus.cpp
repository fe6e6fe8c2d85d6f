#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

// libdbus is linked to bind at once (-z now) whatever it is opened with; it is loaded after the
// first frame, so binding its dependencies at once too costs the start nothing and tells a broken
// installation when it loads, not in a call.
const TDBus* LoadDBus() {
    static const dl::TLoaded<TDBus> loaded("libdbus-1.so.3", dl::TBinding::Now);
    return loaded.Get();
}

}  // namespace vcl::platform::atspi
