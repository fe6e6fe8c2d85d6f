// libFuzzer target: the AT-SPI2 answers to method calls built from any bytes: a path, interface
// and member picked or made up, then arguments of any types and values. Every call gets a reply
// (a return or an error); anything else is a fault.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vcl/platform/atspi/AtspiObjects.h"

namespace {

using namespace vcl;
using namespace vcl::platform;

// A window of 246 x 248 with a field holding two squares, and a bar: ids 1 to 5.
std::shared_ptr<const TAccessibleTree> Tree() {
    // Parent and Children hold indexes into Nodes, not ids. Nodes go in by rising id, so the index
    // is the id less one: Green, id 4, is Nodes[3] and has parent index 1, the Field.
    auto tree = std::make_shared<TAccessibleTree>();
    auto add = [&](std::uint32_t id, int parent, const char* name, const char* text, TRect r) {
        TAccessibleNode n;
        n.Id = id;
        n.Parent = parent;
        n.Role = parent < 0 ? TAccessibleRole::Window : TAccessibleRole::Panel;
        n.Name = name;
        n.Text = text;
        n.Bounds = r;
        n.Showing = true;
        // The link is made before the push, while the size of Nodes is still the index the new
        // node will get. A parent must therefore be added before its children.
        if (parent >= 0)
            tree->Nodes[std::size_t(parent)].Children.push_back(int(tree->Nodes.size()));
        tree->Nodes.push_back(n);
    };
    add(1, -1, "Window", "", {0, 0, 246, 248});
    add(2, 0, "Field", "", Bounds(8, 32, 200, 200));
    // Red spans 20 to 40 across and 40 to 60 down, Green 30 to 50 and 50 to 70, so they overlap
    // and a point such as (35, 55) lies in both.
    add(3, 1, "Red", "", Bounds(20, 40, 20, 20));
    // The text is three bytes but two characters in UTF-8, so byte offsets and character offsets
    // differ.
    add(4, 1, "Green", "X\xC3\xBC", Bounds(30, 50, 20, 20));
    add(5, 0, "Bar", "", Bounds(8, 8, 201, 17));
    return tree;
}

// A cursor over the fuzzer's input. It copies nothing, so the input must outlive it, and each read
// moves it on for the reads that follow.
class TBytes {
public:
    TBytes(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ == end_; }
    // Past the end it gives 0 and stays put, so an input of any length, even an empty one, still
    // builds a whole call.
    std::uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    // The first byte is the highest: 00 00 01 02 gives 258. With a single byte 01 left, the
    // missing ones count as 0 and the result is 0x01000000.
    std::uint32_t Word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return v;
    }
    template <std::size_t N>
    const char* Pick(const char* const (&list)[N]) {
        // The remainder keeps the index within the list: byte 13 over the twelve paths picks index
        // 1. One byte chooses, so entries past the 256th would not be reached.
        return list[Byte() % N];
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Ids 1 to 5 are in the tree; 6 and 0 are not, and 01 is another spelling of 1. An entry must be a
// valid object path, or libdbus refuses to make the message.
const char* const paths[] = {"/org/a11y/atspi/accessible/root",
                             "/org/a11y/atspi/accessible/1",
                             "/org/a11y/atspi/accessible/2",
                             "/org/a11y/atspi/accessible/3",
                             "/org/a11y/atspi/accessible/4",
                             "/org/a11y/atspi/accessible/5",
                             "/org/a11y/atspi/accessible/6",
                             "/org/a11y/atspi/accessible/0",
                             "/org/a11y/atspi/cache",
                             "/org/a11y/atspi/null",
                             "/",
                             "/org/a11y/atspi/accessible/01"};
// The last entry is well formed but names no AT-SPI interface. D-Bus wants at least two parts
// joined by a dot.
const char* const interfaces[] = {"org.a11y.atspi.Accessible",
                                  "org.a11y.atspi.Component",
                                  "org.a11y.atspi.Text",
                                  "org.a11y.atspi.Application",
                                  "org.a11y.atspi.Cache",
                                  "org.a11y.atspi.Action",
                                  "org.freedesktop.DBus.Properties",
                                  "x.y"};
const char* const members[] = {"GetChildAtIndex",
                               "GetChildren",
                               "GetIndexInParent",
                               "GetRelationSet",
                               "GetRole",
                               "GetRoleName",
                               "GetLocalizedRoleName",
                               "GetState",
                               "GetAttributes",
                               "GetApplication",
                               "GetInterfaces",
                               "Get",
                               "GetAll",
                               "Set",
                               "GetExtents",
                               "GetPosition",
                               "GetSize",
                               "Contains",
                               "GetAccessibleAtPoint",
                               "GetLayer",
                               "GetMDIZOrder",
                               "GetAlpha",
                               "GrabFocus",
                               "SetExtents",
                               "ScrollTo",
                               "GetText",
                               "GetCharacterAtOffset",
                               "GetStringAtOffset",
                               "GetNSelections",
                               "GetSelection",
                               "SetCaretOffset",
                               "GetDefaultAttributes",
                               "GetLocale",
                               "GetApplicationBusAddress",
                               "GetItems",
                               "Nonsense"};
// D-Bus strings must be valid UTF-8, which is why they come from a list and not from raw input.
// The last is one character of three bytes.
const char* const strings[] = {"org.a11y.atspi.Accessible",
                               "org.a11y.atspi.Application",
                               "org.a11y.atspi.Text",
                               "Name",
                               "Id",
                               "ChildCount",
                               "Parent",
                               "CharacterCount",
                               "",
                               "\xE2\x82\xAC"};

// One byte picks the type and the bytes after it make the value, so the arguments seldom fit what
// the member expects.
void AppendArgument(TBytes& in, DBusMessageIter* it, int depth) {
    switch (in.Byte() % 7) {
        case 0: {
            dbus_int32_t v = dbus_int32_t(in.Word());
            dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v);
            break;
        }
        case 1: {
            dbus_uint32_t v = in.Word();
            dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
            break;
        }
        case 2: {
            const char* s = in.Pick(strings);
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
            break;
        }
        case 3: {
            // A D-Bus boolean is 32 bits wide but may hold only 0 or 1.
            dbus_bool_t v = in.Byte() & 1;
            dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &v);
            break;
        }
        case 4:
            if (depth < 3) {
                // The signature fixes what the variant holds, so the value appended below must be
                // of that very type.
                const char* signature = (in.Byte() & 1) ? "i" : "s";
                DBusMessageIter variant;
                dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &variant);
                if (signature[0] == 'i') {
                    dbus_int32_t v = dbus_int32_t(in.Word());
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
                } else {
                    const char* s = in.Pick(strings);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &s);
                }
                // The outer iterator can't be used for the next argument until the container is
                // closed.
                dbus_message_iter_close_container(it, &variant);
            }
            break;
        case 5: {
            DBusMessageIter array;
            // The element type is given up front, so an array of no elements still has the type
            // "au".
            dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "u", &array);
            for (int n = in.Byte() % 4; n-- > 0;) {
                dbus_uint32_t v = in.Word();
                dbus_message_iter_append_basic(&array, DBUS_TYPE_UINT32, &v);
            }
            dbus_message_iter_close_container(it, &array);
            break;
        }
        default: {
            // Made from an integer, the double is a whole number, never a NaN or an infinity.
            double v = double(dbus_int32_t(in.Word()));
            dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &v);
            break;
        }
    }
}

}  // namespace

// Input is used up in stages: the call's names, its arguments, then the view. An empty input gives
// the root path, no interface, GetChildAtIndex and no arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library and the tree are set up once per process and shared by all inputs; the tree is
    // const, so one run can't alter it for the next.
    static const atspi::TDBus* dbus = atspi::LoadDBus();
    static const std::shared_ptr<const TAccessibleTree> tree = Tree();
    if (!dbus) __builtin_trap();
    TBytes in(data, size);
    // A method call may leave out its interface. Multiples of 9 do so, 29 of the 256 byte values.
    const char* iface = in.Byte() % 9 == 0 ? nullptr : in.Pick(interfaces);
    DBusMessage* call =
        dbus_message_new_method_call(":1.9", in.Pick(paths), iface, in.Pick(members));
    // A connection would assign the serial on sending, but this call goes straight to the
    // answering code. A reply must name a serial other than 0.
    dbus_message_set_serial(call, 1);
    DBusMessageIter args;
    dbus_message_iter_init_append(call, &args);
    // Up to five arguments, fewer when the input runs out: with a count of 5 and one byte left,
    // one argument is added instead of a row of zeros.
    for (int n = in.Byte() % 6; n-- > 0 && !in.Empty();) AppendArgument(in, &args, 0);

    atspi::TView view;
    view.Tree = tree;
    view.BusName = ":1.9";
    view.AppName = "fuzz";
    view.OriginKnown = in.Byte() & 1;
    // The remainder keeps the sign, so each coordinate is within 99999 of 0 (-250001 gives -50001)
    // and adding the tree's small bounds can't overflow an int.
    view.Origin = {int(dbus_int32_t(in.Word()) % 100000), int(dbus_int32_t(in.Word()) % 100000)};
    // Starts at 0 for each input, so a result doesn't depend on the inputs before it.
    int appId = 0;
    DBusMessage* reply = atspi::Answer(*dbus, view, call, appId);
    // Checked first, as the type can be read only from a real message. The trap ends the process,
    // which libFuzzer records as a crash with its input.
    if (!reply) __builtin_trap();
    const int type = dbus_message_get_type(reply);
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR)
        __builtin_trap();
    // Both messages are released here on each run, or memory would grow over the many runs in one
    // process.
    dbus_message_unref(reply);
    dbus_message_unref(call);
    return 0;
}
