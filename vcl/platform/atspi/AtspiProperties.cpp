// org.freedesktop.DBus.Properties of the objects: a table of the properties of each interface,
// read by Get and GetAll; only Application.Id, which the registry sets, can be written.
#include <cstring>

#include "vcl/platform/atspi/AtspiMethods.h"

namespace vcl::platform::atspi {

namespace {

// One row per property. Write appends the bare value only and Value wraps it, so Signature must
// name exactly the type that Write appends.
struct TProperty {
    const char* Interface;
    const char* Name;
    const char* Signature;  // of the value in the variant
    void (*Write)(const TNodes& n, const TObject& o, TWriter& w);
};

// In the order GetAll lists them. An object is asked only for an interface it has.
const TProperty properties[] = {
    {IAccessible, "Name", "s",
     [](const TNodes& n, const TObject& o, TWriter& w) { w.Str(n.Name(o)); }},
    {IAccessible, "Description", "s", [](const TNodes&, const TObject&, TWriter& w) { w.Str(""); }},
    {IAccessible, "Parent", "(so)",
     [](const TNodes& n, const TObject& o, TWriter& w) { w.Ref(n.Parent(o)); }},
    {IAccessible, "ChildCount", "i",
     [](const TNodes& n, const TObject& o, TWriter& w) { w.Int(n.ChildCount(o)); }},
    {IAccessible, "Locale", "s", [](const TNodes&, const TObject&, TWriter& w) { w.Str(""); }},
    {IAccessible, "AccessibleId", "s",
     [](const TNodes&, const TObject& o, TWriter& w) { w.Str(o.App ? "" : o.Node->AutomationId); }},
    {IAccessible, "HelpText", "s", [](const TNodes&, const TObject&, TWriter& w) { w.Str(""); }},
    {IApplication, "ToolkitName", "s",
     [](const TNodes&, const TObject&, TWriter& w) { w.Str("vcl"); }},
    {IApplication, "Version", "s", [](const TNodes&, const TObject&, TWriter& w) { w.Str("1.0"); }},
    {IApplication, "AtspiVersion", "s",
     [](const TNodes&, const TObject&, TWriter& w) { w.Str("2.1"); }},
    {IApplication, "Id", "i",
     [](const TNodes& n, const TObject&, TWriter& w) { w.Int(n.View().AppId); }},
    {IText, "CharacterCount", "i",
     [](const TNodes&, const TObject& o, TWriter& w) { w.Int(CharacterCount(o.Node->Text)); }},
    // No caret: nothing takes the focus.
    {IText, "CaretOffset", "i", [](const TNodes&, const TObject&, TWriter& w) { w.Int(-1); }},
};

void Value(const TCall& c, const TProperty& p, TWriter& w) {
    w.Open(DBUS_TYPE_VARIANT, p.Signature, [&] { p.Write(c.Nodes, c.Object, w); });
}

// The interface that the call's first argument names, when the object has it.
bool HasInterface(const TCall& c, const char* iface) { return c.Nodes.Has(c.Object, iface); }

DBusMessage* NoInterface(const TCall& c) {
    return c.Fail(DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
}

// The second field is the argument signature. The handlers compare the strings they read without a
// null test, so the arguments must match it by the time a handler runs.
const TMethod methods[] = {
    {"Get", "ss",
     [](const TCall& c) {
         TReader r = c.Args();
         const char* iface = r.NextString();
         const char* name = r.NextString();
         if (!HasInterface(c, iface)) return NoInterface(c);
         // The object has the interface by now, so a miss means that no row pairs it with this
         // name. An interface without rows, such as org.a11y.atspi.Component, ends here too.
         for (const TProperty& p : properties)
             if (std::strcmp(p.Interface, iface) == 0 && std::strcmp(p.Name, name) == 0)
                 return c.Reply([&](TWriter& w) { Value(c, p, w); });
         return c.Fail(DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
     }},
    {"GetAll", "s",
     [](const TCall& c) {
         const char* iface = c.Args().NextString();
         if (!HasInterface(c, iface)) return NoInterface(c);
         return c.Reply([&](TWriter& w) {
             // Each matching row becomes one name and variant entry: org.a11y.atspi.Text gives
             // two, CharacterCount and CaretOffset. An interface without rows gives an empty
             // array, not an error.
             w.Open(DBUS_TYPE_ARRAY, "{sv}", [&] {
                 for (const TProperty& p : properties)
                     if (std::strcmp(p.Interface, iface) == 0)
                         w.Open(DBUS_TYPE_DICT_ENTRY, nullptr, [&] {
                             w.Str(p.Name);
                             Value(c, p, w);
                         });
             });
         });
     }},
    {"Set", "ssv",
     [](const TCall& c) {
         TReader r = c.Args();
         const char* iface = r.NextString();
         const char* name = r.NextString();
         if (!HasInterface(c, iface)) return NoInterface(c);
         // Tested before the value is looked at, so a Set of Name is refused as read-only whatever
         // its variant holds, and so is a Set of a name that no row has.
         if (!c.Object.App || std::strcmp(iface, IApplication) != 0 || std::strcmp(name, "Id") != 0)
             return c.Fail(DBUS_ERROR_PROPERTY_READ_ONLY, "the tree is read-only");
         TReader value = r.Variant();
         // Type only peeks, so Next still finds the value. Without this test a variant holding a
         // string would read as 0 and overwrite the id with it.
         if (value.Type() != DBUS_TYPE_INT32)
             return c.Fail(DBUS_ERROR_INVALID_ARGS, "Id is an int32");
         // This stores into the caller's `appId`, while a Get of Id reads View().AppId, so the new
         // id shows there only once the view holds it.
         c.AppId = value.Next<std::int32_t>();
         // Set has nothing to return, but the caller still gets an empty method return as its
         // acknowledgement.
         return c.Reply([](TWriter&) {});
     }},
};

}  // namespace

std::span<const TMethod> PropertiesMethods() { return methods; }

}  // namespace vcl::platform::atspi
