/*
 * Binds libdbus at run time, so that a missing library or function gives callers null from
 * LoadDBus instead of a failed program start.
 */
#include "vcl/platform/atspi/DBus.h"

#include <dlfcn.h>

namespace vcl::platform::atspi {

namespace {
TDBus* Load() {
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TDBus dbus;
    bool complete = true;
// After one failed lookup `complete` stays false, so no partly filled table gets out.
#define GLIDEBOX_DBUS_LOAD(name)                                            \
    dbus.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && dbus.name;
    GLIDEBOX_DBUS_FUNCTIONS(GLIDEBOX_DBUS_LOAD)
#undef GLIDEBOX_DBUS_LOAD
    return complete ? &dbus : nullptr;
}
}  // namespace

const TDBus* LoadDBus() {
    // Load runs once, even with concurrent first callers; a null result is kept, not retried.
    static const TDBus* loaded = Load();
    return loaded;
}

}  // namespace vcl::platform::atspi
