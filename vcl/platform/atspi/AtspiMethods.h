// The methods of the AT-SPI2 interfaces the objects have, one table per interface: each method's
// name, the signature of its arguments, and the function that answers it. Everything is
// read-only: the Component calls that would move, resize, scroll or focus answer false, and
// nothing offers an Action.
#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <span>
#include <string_view>

#include "vcl/platform/atspi/AtspiNodes.h"
#include "vcl/platform/atspi/AtspiWire.h"
#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

// A call to answer: the message, the object it names (which has the interface called), and
// Application.Id, which a Set of it changes.
struct TCall {
    const TDBus& D;
    const TNodes& Nodes;
    DBusMessage* Message;
    const TObject& Object;
    int& AppId;

    TReader Args() const { return TReader(D, Message); }
    DBusMessage* Reply(const std::function<void(TWriter&)>& fill) const {
        return Return(D, Message, fill);
    }
    DBusMessage* Fail(const char* name, const char* text) const {
        return Error(D, Message, name, text);
    }
};

struct TMethod {
    std::string_view Name, Signature;
    DBusMessage* (*Answer)(const TCall& call);
};

// The methods of interface `iface` (Properties' too); empty for an interface no object has.
std::span<const TMethod> MethodsOf(std::string_view iface);
// org.freedesktop.DBus.Properties: Get, GetAll and Set (AtspiProperties.cpp).
std::span<const TMethod> PropertiesMethods();

// Answers `call` by the method of its member in `methods`: UnknownMethod when there is none,
// InvalidArgs when the arguments' signature is not the method's.
DBusMessage* Dispatch(std::span<const TMethod> methods, const TCall& call);

}  // namespace vcl::platform::atspi
