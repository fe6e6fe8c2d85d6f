// The AT-SPI2 objects of one window, as answers and signals: a pure translation from a method
// call (and the tree it is asked about) to its reply, and from a change of the tree to the event
// signals that announce it. No connection is touched here; the bridge sends what this makes.
//
// The objects are AtspiNodes.h's, their interfaces' methods AtspiMethods.h's, and the messages
// are read and written by AtspiWire.h.
//
// Hostile calls are answered, never trusted: an unknown path is UnknownObject, an interface the
// object lacks UnknownInterface, an unknown member UnknownMethod or UnknownProperty, arguments of
// the wrong types and indices or coordinate types out of range InvalidArgs.
#pragma once

#include <dbus/dbus.h>

#include <vector>

#include "vcl/platform/Platform.h"
#include "vcl/platform/atspi/AtspiNodes.h"
#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

// The reply to the method call `call` (a method return or an error); null only when memory ran
// out. A Set of Application.Id stores the new id in `appId`.
DBusMessage* Answer(const TDBus& dbus, const TView& view, DBusMessage* call, int& appId);

// The event signals that announce the change from `before` to `after` (the same window's trees),
// in the order of `changes`, and a BoundsChanged of the window when only its screen position
// moved. The caller owns and unrefs them.
std::vector<DBusMessage*> Signals(const TDBus& dbus, const TView& before, const TView& after,
                                  const std::vector<TAccessibleChange>& changes);

}  // namespace vcl::platform::atspi
