/*
 * Routes one method call to its answer: the path picks the cache or an object of the tree, the
 * interface must be one that target has, and Dispatch then gets that interface's method table with
 * everything the handlers need.
 */
#include "vcl/platform/atspi/AtspiObjects.h"

#include <cstring>

#include "vcl/platform/atspi/AtspiMethods.h"

namespace vcl::platform::atspi {

DBusMessage* Answer(const TDBus& d, const TView& view, DBusMessage* call, int& appId) {
    const TNodes nodes(view);
    const char* path = d.dbus_message_get_path(call);
    const char* iface = d.dbus_message_get_interface(call);
    if (!d.dbus_message_get_member(call))
        return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no method named");
    TObject o;
    // The cache is no node, so it is matched before Resolve; `o` then stays as default-made, with
    // App false and Node null.
    if (path && std::strcmp(path, CachePath) == 0) {
        if (!iface || std::strcmp(iface, ICache) != 0)
            return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE,
                         "the cache is org.a11y.atspi.Cache");
    } else if (!nodes.Resolve(path, o)) {
        return Error(d, call, DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
    } else if (!iface || !nodes.Has(o, iface)) {
        return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
    }
    return Dispatch(MethodsOf(iface), TCall{d, nodes, call, o, appId});
}

}  // namespace vcl::platform::atspi
