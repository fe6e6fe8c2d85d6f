// The AT-SPI2 objects of one window, as answers and signals: a pure translation from a method
// call (and the tree it is asked about) to its reply, and from a change of the tree to the event
// signals that announce it. No connection is touched here; the bridge sends what this makes.
//
// The objects: the application at /org/a11y/atspi/accessible/root (Accessible, Application),
// whose one child is the window; each node of the tree at /org/a11y/atspi/accessible/<Id>
// (Accessible, Component; panels also Text); and /org/a11y/atspi/cache (Cache: the whole tree in
// one answer, bounded with it). Everything is read-only: the Component calls that would move,
// resize, scroll or focus answer false, and nothing offers an Action.
//
// Hostile calls are answered, never trusted: an unknown path is UnknownObject, an interface the
// object lacks UnknownInterface, an unknown member UnknownMethod or UnknownProperty, arguments of
// the wrong types and indices or coordinate types out of range InvalidArgs.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

// A reference to an accessible object: the bus name of its application and its path.
struct TRef {
    std::string Bus, Path;
};

constexpr const char* RootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* NullPath = "/org/a11y/atspi/null";
constexpr const char* CachePath = "/org/a11y/atspi/cache";
constexpr const char* RegistryName = "org.a11y.atspi.Registry";

// What the answers depend on, as plain data.
struct TView {
    std::shared_ptr<const TAccessibleTree> Tree;  // none before the window gave its first
    std::string BusName;                          // our unique name on the accessibility bus
    std::string AppName;                          // the program's name
    TRef Desktop{RegistryName, RootPath};         // the application's parent
    bool OriginKnown = false;                     // where the client area's corner is on the
    TPoint Origin;                                // screen, when the display tells
    int AppId = 0;                                // what the registry set as Application.Id
};

// The reply to the method call `call` (a method return or an error); null only when memory ran
// out. A Set of Application.Id stores the new id in `appId`.
DBusMessage* Answer(const TDBus& dbus, const TView& view, DBusMessage* call, int& appId);

// The event signals that announce the change from `before` to `after` (the same window's trees),
// in the order of `changes`, and a BoundsChanged of the window when only its screen position
// moved. The caller owns and unrefs them.
std::vector<DBusMessage*> Signals(const TDBus& dbus, const TView& before, const TView& after,
                                  const std::vector<TAccessibleChange>& changes);

}  // namespace vcl::platform::atspi
