// The bridge's wire as tables of bytes: each shape it writes, and each it reads off a call. Then
// the AT-SPI2 objects as a table of calls and their answers, on the program's form at its start:
// what a screen reader asks, and what hostile clients send (unknown paths, interfaces and
// members, wrong argument types, indices and coordinate types out of range). Then the signals
// that announce a click. Messages are built and read with libdbus; no bus is involved.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "Support.h"
#include "vcl/Accessibility.h"
#include "vcl/platform/atspi/AtspiObjects.h"
#include "vcl/platform/atspi/AtspiWire.h"

namespace {

using namespace vcl;
using namespace vcl::platform::atspi;

// The table of libdbus functions that the bridge's own code is given. A missing library throws
// here, so the test fails with a readable reason and not on a null pointer.
const TDBus& D() {
    const TDBus* d = LoadDBus();
    if (!d) throw std::runtime_error("libdbus-1.so.3 is not installed");
    return *d;
}

// Prints the arguments of `m` (or an error's name), with object paths of the tree's nodes as
// "@" and the node's automation id.
class TPrinter {
public:
    // The names come from one snapshot of the tree. A path that is not in it, such as the root's
    // or the registry's, is printed as a quoted string.
    explicit TPrinter(const platform::TAccessibleTree& tree) {
        for (const auto& n : tree.Nodes)
            names_["/org/a11y/atspi/accessible/" + std::to_string(n.Id)] = "@" + n.AutomationId;
    }
    // A null message and a message without arguments print differently, "(no message)" and an
    // empty string. The accepted Set in the call table relies on this: its empty expectation still
    // demands a reply.
    std::string Print(DBusMessage* m) const {
        if (!m) return "(no message)";
        if (D().dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR)
            return std::string("error ") + D().dbus_message_get_error_name(m);
        DBusMessageIter it;
        std::string out;
        if (!D().dbus_message_iter_init(m, &it)) return out;
        Values(&it, out);
        return out;
    }

private:
    // Prints values until DBUS_TYPE_INVALID, which libdbus reports at the end of a container as
    // well as at the end of the message. So the same loop serves the top level and, called back
    // from Value, each nested level.
    void Values(DBusMessageIter* it, std::string& out) const {
        for (bool first = true; D().dbus_message_iter_get_arg_type(it) != DBUS_TYPE_INVALID;
             D().dbus_message_iter_next(it), first = false) {
            if (!first) out += ", ";
            Value(it, out);
        }
    }
    void Value(DBusMessageIter* it, std::string& out) const {
        const int type = D().dbus_message_iter_get_arg_type(it);
        DBusMessageIter sub;
        switch (type) {
            case DBUS_TYPE_STRING:
            case DBUS_TYPE_OBJECT_PATH: {
                const char* s = nullptr;
                // The pointer refers to memory inside the message, so it may be used only while
                // the message is alive; here it is copied into the output at once.
                D().dbus_message_iter_get_basic(it, &s);
                auto named = names_.find(s);
                if (named != names_.end())
                    out += named->second;
                else
                    out += std::string("\"") + s + "\"";
                return;
            }
            case DBUS_TYPE_INT32:
            case DBUS_TYPE_UINT32: {
                // Both types are four bytes wide, so one unsigned variable takes either, and the
                // cast restores the sign: the bytes fe ff ff ff print as -2 for an INT32 and as
                // 4294967294 for a UINT32.
                dbus_uint32_t v = 0;
                D().dbus_message_iter_get_basic(it, &v);
                out +=
                    type == DBUS_TYPE_INT32 ? std::to_string(dbus_int32_t(v)) : std::to_string(v);
                return;
            }
            case DBUS_TYPE_INT16: {
                // libdbus writes exactly two bytes for this type, so it needs a variable of its
                // own size.
                dbus_int16_t v = 0;
                D().dbus_message_iter_get_basic(it, &v);
                out += std::to_string(v);
                return;
            }
            case DBUS_TYPE_BOOLEAN: {
                // A D-Bus boolean is read as a four-byte dbus_bool_t; a C++ bool would be too
                // small for what libdbus writes.
                dbus_bool_t v = 0;
                D().dbus_message_iter_get_basic(it, &v);
                out += v ? "true" : "false";
                return;
            }
            case DBUS_TYPE_DOUBLE: {
                double v = 0;
                D().dbus_message_iter_get_basic(it, &v);
                out += std::to_string(v);
                return;
            }
            case DBUS_TYPE_STRUCT:
            case DBUS_TYPE_ARRAY:
            case DBUS_TYPE_VARIANT:
            case DBUS_TYPE_DICT_ENTRY: {
                const char* brackets = type == DBUS_TYPE_STRUCT    ? "()"
                                       : type == DBUS_TYPE_ARRAY   ? "[]"
                                       : type == DBUS_TYPE_VARIANT ? "<>"
                                                                   : "{}";
                // Recursing leaves the outer iterator on the container, and the loop in Values
                // then steps over it as a whole. A variant holding a reference comes out as
                // <(":1.42", @pnlBig)>.
                D().dbus_message_iter_recurse(it, &sub);
                out += brackets[0];
                Values(&sub, out);
                out += brackets[1];
                return;
            }
            // A type without a case leaves a visible mark, so an unexpected argument makes the
            // comparison fail and does not vanish from the text.
            default: out += "?"; return;
        }
    }
    std::map<std::string, std::string> names_;
};

// Builds a method call's arguments.
class TArgs {
public:
    // The iterator writes straight into the message, which must therefore outlive this object.
    // Each method returns the builder, so a row can chain its arguments in wire order, as in
    // a.I(0).I(-1).
    explicit TArgs(DBusMessage* m) { D().dbus_message_iter_init_append(m, &it_); }
    TArgs& I(dbus_int32_t v) { return Basic(DBUS_TYPE_INT32, &v); }
    TArgs& U(dbus_uint32_t v) { return Basic(DBUS_TYPE_UINT32, &v); }
    // For strings libdbus wants the address of the pointer, not the pointer itself, hence &s.
    TArgs& S(const char* s) { return Basic(DBUS_TYPE_STRING, &s); }
    TArgs& VarI(dbus_int32_t v) { return Variant("i", DBUS_TYPE_INT32, &v); }
    TArgs& VarS(const char* s) { return Variant("s", DBUS_TYPE_STRING, &s); }

private:
    TArgs& Basic(int type, const void* v) {
        D().dbus_message_iter_append_basic(&it_, type, v);
        return *this;
    }
    // The signature and the type code must name the same type, as "i" and DBUS_TYPE_INT32 do. The
    // container has to be closed before the outer iterator is used again.
    TArgs& Variant(const char* sig, int type, const void* v) {
        DBusMessageIter var;
        D().dbus_message_iter_open_container(&it_, DBUS_TYPE_VARIANT, sig, &var);
        D().dbus_message_iter_append_basic(&var, type, v);
        D().dbus_message_iter_close_container(&it_, &var);
        return *this;
    }
    DBusMessageIter it_;
};

// --- The wire ----------------------------------------------------------------------------------

using TBytes = std::vector<std::uint8_t>;

std::string Hex(const TBytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        // Four characters are just enough: a separating space, two digits and the terminating
        // null. The first byte gets no space, so the result matches the tables' text exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", out.empty() ? "" : " ", b);
        out += hex;
    }
    return out;
}

// The body of `m` as it goes on the wire (little-endian, as libdbus writes on this machine).
TBytes Body(DBusMessage* m) {
    char* data = nullptr;
    int size = 0;
    // The protocol does not allow a serial of zero, and a message that was never sent has none
    // yet.
    dbus_message_set_serial(m, 1);
    if (!dbus_message_marshal(m, &data, &size)) return {};
    // Bytes 4 to 7 of a message hold the length of its body. Each is made unsigned before it is
    // widened, or a byte of 0x80 and above would carry its sign into the higher bits.
    const std::uint32_t body =
        std::uint32_t(std::uint8_t(data[4])) | std::uint32_t(std::uint8_t(data[5])) << 8 |
        std::uint32_t(std::uint8_t(data[6])) << 16 | std::uint32_t(std::uint8_t(data[7])) << 24;
    // The body is the tail of the message, so counting back from the end avoids working out the
    // length of the header and its padding.
    TBytes out(data + size - body, data + size);
    // libdbus allocated the buffer, so it goes back through dbus_free and not through free or
    // delete.
    dbus_free(data);
    return out;
}

// A method call to /a, member M, whose arguments of `signature` are the bytes `body`, as it
// comes off the wire.
TBytes CallBytes(std::string_view signature, const TBytes& body) {
    // Appends the low 32 bits with the lowest byte first: 7 becomes 07 00 00 00.
    auto u32 = [](TBytes& v, std::size_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
    };
    TBytes fields;  // the header's fields start 16 bytes into the message
    // Appends one header field: its code, then its value as a variant. Fields are structs, so each
    // starts at a multiple of 8 counted from the start of the message, which is why the 16 bytes
    // in front are added before the remainder is taken.
    auto field = [&](std::uint8_t code, char type, std::string_view s) {
        while ((16 + fields.size()) % 8) fields.push_back(0);
        // After the field's code comes the variant's signature: its length, one type letter and a
        // null. These four bytes also leave a following 32-bit length aligned to 4.
        fields.insert(fields.end(), {code, 1, std::uint8_t(type), 0});
        // A signature has a one-byte length, while a string or path has a four-byte one. Neither
        // length counts the null that is appended after the text.
        if (type == 'g')
            fields.push_back(std::uint8_t(s.size()));
        else
            u32(fields, s.size());
        fields.insert(fields.end(), s.begin(), s.end());
        fields.push_back(0);
    };
    // Codes 1, 3 and 8 are the path, the member and the signature. The path takes 4 + 4 + 2 + 1 =
    // 11 bytes, so it ends at 27 and the member starts at 32; that takes 10 bytes, ends at 42, and
    // the signature starts at 48.
    field(1, 'o', "/a");
    field(3, 's', "M");
    // A call without arguments carries no signature field, and its body is empty.
    if (!signature.empty()) field(8, 'g', signature);
    // The fixed start of the header: little-endian, a method call, no flags, protocol version 1.
    // The body's length, the serial and the length of the fields follow.
    TBytes m = {'l', 1, 0, 1};
    u32(m, body.size());
    u32(m, 1);
    // This length leaves out the padding added after the last field. For the signature "i" it is
    // 39: the fields end at 16 + 39 = 55, and one zero byte brings the body to 56.
    u32(m, fields.size());
    m.insert(m.end(), fields.begin(), fields.end());
    while (m.size() % 8) m.push_back(0);
    // The body starts at a multiple of 8, so alignment inside it can be counted from its own first
    // byte, and the rows below can be written as if they started at 0.
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Each row fills a new message through TWriter and compares both the signature and the bytes. Both
// are needed: an INT32 and a UINT32 of the same value have equal bytes, and only the signature
// tells them apart.
TEST(AtspiWire, WritesEachShapeAsTheWireHasIt) {
    const struct {
        const char* Name;
        std::function<void(TWriter&)> Fill;
        const char* Signature;
        const char* Bytes;
    } rows[] = {
        {"a string", [](TWriter& w) { w.Str("X"); }, "s", "01 00 00 00 58 00"},
        {"a string cut at its view's end", [](TWriter& w) { w.Str(std::string_view("Xyz", 2)); },
         "s", "02 00 00 00 58 79 00"},
        {"an int", [](TWriter& w) { w.Int(-2); }, "i", "fe ff ff ff"},
        {"unsigned then 16 bits",
         [](TWriter& w) {
             w.UInt(7);
             w.Int16(-1);
         },
         "un", "07 00 00 00 ff ff"},
        {"a boolean", [](TWriter& w) { w.Bool(true); }, "b", "01 00 00 00"},
        {"a double", [](TWriter& w) { w.Double(1.0); }, "d", "00 00 00 00 00 00 f0 3f"},
        {"a path", [](TWriter& w) { w.Path("/a"); }, "o", "02 00 00 00 2f 61 00"},
        {"a reference: the path aligned to 4",
         [](TWriter& w) {
             // The bus name takes 4 + 4 + 1 = 9 bytes, so three zeros follow it before the length
             // of the path at offset 12.
             w.Ref({":1.4", "/r"});
         },
         "(so)", "04 00 00 00 3a 31 2e 34 00 00 00 00 02 00 00 00 2f 72 00"},
        {"a struct aligned to 8",
         [](TWriter& w) {
             // The integer ends at offset 4 and a struct starts at a multiple of 8, so four zeros
             // separate them. The name "b" then ends at 14, and two more zeros bring the path's
             // length to 16.
             w.Int(1);
             w.Ref({"b", "/"});
         },
         "i(so)", "01 00 00 00 00 00 00 00 01 00 00 00 62 00 00 00 01 00 00 00 2f 00"},
        {"an array of states",
         [](TWriter& w) {
             // The leading length counts bytes, not elements: two UINT32 values give 8.
             w.Open(DBUS_TYPE_ARRAY, "u", [&] {
                 w.UInt(1);
                 w.UInt(2);
             });
         },
         "au", "08 00 00 00 01 00 00 00 02 00 00 00"},
        {"an empty array of entries, padded to its entries' alignment",
         [](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {}); }, "a{ss}",
         "00 00 00 00 00 00 00 00"},
        {"a variant", [](TWriter& w) { w.Open(DBUS_TYPE_VARIANT, "i", [&] { w.Int(5); }); }, "v",
         "01 69 00 00 05 00 00 00"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // The signal is only a carrier for arguments. Its path, interface and member still have to
        // be well-formed names, but they are part of the header and so do not show in Body.
        DBusMessage* m = dbus_message_new_signal("/a", "a.b", "C");
        TWriter w(D(), m);
        r.Fill(w);
        EXPECT_TRUE(w.Ok());
        EXPECT_STREQ(dbus_message_get_signature(m), r.Signature);
        EXPECT_EQ(Hex(Body(m)), r.Bytes);
        dbus_message_unref(m);
    }
}

// What a reader reads of a call's arguments, by their signature: numbers, strings, a variant
// entered; past the end every read is nothing.
TEST(AtspiWire, ReadsEachShapeOffTheWire) {
    const struct {
        const char* Signature;
        // It must be valid for the signature, since libdbus checks it when the message is built.
        // In the a{sv} row the array's length is 24: the entry runs from byte 8 to byte 32, and
        // the four zeros before it are not counted.
        TBytes Body;
        // A letter of the wrong type must leave the argument in place. So "usvi" on a single
        // integer gives 0, no string and an empty variant, and the last letter still reads -2. The
        // plan has to use up all arguments, because the end is checked afterwards.
        const char* Plan;  // what is read, in order: i, u, s, o, b, v, r (so), a (a{sv})
        const char* Read;
    } rows[] = {
        {"i", {0xfe, 0xff, 0xff, 0xff}, "i", "-2"},
        {"i", {0xfe, 0xff, 0xff, 0xff}, "usvi", "0, -, <->, -2"},  // another type reads nothing
        {"iiu", {0x0a, 0, 0, 0, 0x14, 0, 0, 0, 2, 0, 0, 0}, "iiu", "10, 20, 2"},
        {"ss", {1, 0, 0, 0, 'X', 0, 0, 0, 2, 0, 0, 0, 0xc3, 0xbc, 0}, "ss", "X, \xc3\xbc"},
        {"ssv",
         {1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 'b', 0, 1, 'i', 0, 0, 0, 0, 7, 0, 0, 0},
         "ssv",
         "a, b, <7>"},
        {"v", {1, 's', 0, 0, 2, 0, 0, 0, 'h', 'i', 0}, "v", "<hi>"},
        {"o", {2, 0, 0, 0, '/', 'r', 0}, "so", "-, /r"},  // a path is no string
        {"b", {1, 0, 0, 0}, "b", "true"},
        {"(so)",
         {4, 0, 0, 0, ':', '1', '.', '4', 0, 0, 0, 0, 2, 0, 0, 0, '/', 'r', 0},
         "r",
         "(:1.4 /r)"},
        {"a{sv}",
         {24,  0,   0,   0,   0,   0, 0, 0,   9, 0, 0, 0, 'I', 's', 'E', 'n',
          'a', 'b', 'l', 'e', 'd', 0, 1, 'b', 0, 0, 0, 0, 1,   0,   0,   0},
         "a",
         "[IsEnabled=<true>]"},
        {"", {}, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Signature);
        const TBytes bytes = CallBytes(r.Signature, r.Body);
        DBusError error;
        dbus_error_init(&error);
        // Building the message from raw bytes lets the reader be tested without TWriter, so a
        // mistake shared by both sides cannot cancel out.
        DBusMessage* m = dbus_message_demarshal(reinterpret_cast<const char*>(bytes.data()),
                                                int(bytes.size()), &error);
        ASSERT_NE(m, nullptr) << error.message;
        TReader reader(D(), m);
        // Reads one value and returns its text. It is a std::function and not auto because it
        // calls itself for the parts of structs, entries and variants.
        std::function<std::string(TReader&, char)> read = [&](TReader& in, char type) {
            switch (type) {
                case 'i': return std::to_string(in.Next<std::int32_t>());
                case 'u': return std::to_string(in.Next<std::uint32_t>());
                case 's':
                case 'o': {
                    // Null means that the next argument is not of the wanted type or that there is
                    // none; it prints as "-".
                    const char* text = type == 's' ? in.NextString() : in.NextPath();
                    return std::string(text ? text : "-");
                }
                case 'b': return std::string(in.NextBool() ? "true" : "false");
                case 'r': {
                    TReader ref = in.Enter(DBUS_TYPE_STRUCT);
                    // Read in a statement of its own: C++ does not fix the order in which the
                    // operands of + are evaluated, and the bus name must be taken before the path.
                    const std::string bus = read(ref, 's');
                    return "(" + bus + " " + read(ref, 'o') + ")";
                }
                case 'a': {
                    std::string out = "[";
                    TReader entries = in.Enter(DBUS_TYPE_ARRAY);
                    // Entering an entry also moves past it, so the loop ends when no further entry
                    // follows.
                    while (entries.Type() == DBUS_TYPE_DICT_ENTRY) {
                        TReader entry = entries.Enter(DBUS_TYPE_DICT_ENTRY);
                        // Taken first for the same reason as the bus name above: the key precedes
                        // its value on the wire.
                        const std::string key = read(entry, 's');
                        // A size of 1 means that only the opening bracket is there, so the first
                        // entry gets no comma.
                        out += (out.size() > 1 ? ", " : "") + key + "=" + read(entry, 'v');
                    }
                    return out + "]";
                }
                default: {
                    // Reached for the letter v. The inner type chooses how to read on: an integer,
                    // a boolean, or else a string, so an empty reader ends up as "<->".
                    TReader inner = in.Variant();
                    const int t = inner.Type();
                    return "<" +
                           read(inner, t == DBUS_TYPE_INT32     ? 'i'
                                       : t == DBUS_TYPE_BOOLEAN ? 'b'
                                                                : 's') +
                           ">";
                }
            }
        };
        std::string got;
        for (const char* t = r.Plan; *t; ++t) got += (got.empty() ? "" : ", ") + read(reader, *t);
        EXPECT_EQ(got, r.Read);
        // With the plan used up, the reader must be at its end, and further reads must give zero,
        // null or an empty reader.
        EXPECT_EQ(reader.Type(), DBUS_TYPE_INVALID);
        EXPECT_EQ(reader.Next<std::int32_t>(), 0);
        EXPECT_EQ(reader.NextString(), nullptr);
        EXPECT_EQ(reader.Variant().Type(), DBUS_TYPE_INVALID);
        dbus_message_unref(m);
    }
}

// One call and the text its answer must print as. The rows hold no paths of tree nodes, since
// those contain node numbers; PathOf finds them from the automation id.
struct TCallCase {
    const char* Object;  // an automation id, "root", "cache", or a path of its own ("/...")
    // Null sends the call without an interface, which the protocol allows for method calls.
    const char* Interface;
    const char* Member;
    std::function<void(TArgs&)> Args;
    // As TPrinter writes it: an error by its name, a reply by its arguments. States appear as two
    // 32-bit words with one bit for each state: 1124073728 is bits 8, 24, 25 and 30, and the
    // form's 1126170880 adds bit 21 for resizable.
    const char* Expected;
};

const char* const IAcc = "org.a11y.atspi.Accessible";
const char* const ICom = "org.a11y.atspi.Component";
const char* const IText = "org.a11y.atspi.Text";
const char* const IApp = "org.a11y.atspi.Application";
const char* const IProps = "org.freedesktop.DBus.Properties";
// For calls that take no arguments; the generic row type still needs something to invoke.
auto none = [](TArgs&) {};

// The form at seed 42 at 100 %, its client area at 382,132 on the screen (the tree's
// accessible-start-120 golden dump): green at 141,60 with the "X", red at 58,93.
const TCallCase callCases[] = {
    // What a reader asks.
    {"root", IAcc, "GetChildren", none, "[(\":1.42\", @Form1)]"},
    {"root", IAcc, "GetRole", none, "75"},
    {"root", IProps, "Get", [](TArgs& a) { a.S(IAcc).S("Name"); }, "<\"glidebox\">"},
    {"root", IProps, "Get", [](TArgs& a) { a.S(IAcc).S("Parent"); },
     "<(\"org.a11y.atspi.Registry\", \"/org/a11y/atspi/accessible/root\")>"},
    {"root", IProps, "Get", [](TArgs& a) { a.S(IApp).S("ToolkitName"); }, "<\"vcl\">"},
    {"root", IApp, "GetApplicationBusAddress", none, "\"\""},
    {"Form1", IAcc, "GetRoleName", none, "\"frame\""},
    {"Form1", IAcc, "GetChildren", none,
     "[(\":1.42\", @pnlBig), (\":1.42\", @pnlTopBar), (\":1.42\", @pnlRightBar)]"},
    {"Form1", IAcc, "GetIndexInParent", none, "0"},
    {"Form1", IAcc, "GetState", none, "[1126170880, 0]"},  // resizable too
    {"Form1", IProps, "Get", [](TArgs& a) { a.S(IAcc).S("Parent"); },
     "<(\":1.42\", \"/org/a11y/atspi/accessible/root\")>"},
    {"Form1", ICom, "GetExtents", [](TArgs& a) { a.U(0); }, "(382, 132, 246, 248)"},
    {"Form1", IAcc, "GetInterfaces", none,
     "[\"org.a11y.atspi.Accessible\", \"org.a11y.atspi.Component\"]"},
    {"pnlBig", IAcc, "GetChildAtIndex", [](TArgs& a) { a.I(1); }, "(\":1.42\", @pnlGreen)"},
    {"pnlGreen", IProps, "GetAll", [](TArgs& a) { a.S(IAcc); },
     "[{\"Name\", <\"Green square\">}, {\"Description\", <\"\">}, {\"Parent\", <(\":1.42\", "
     "@pnlBig)>}, {\"ChildCount\", <0>}, {\"Locale\", <\"\">}, {\"AccessibleId\", "
     "<\"pnlGreen\">}, {\"HelpText\", <\"\">}]"},
    {"pnlGreen", IAcc, "GetRole", none, "39"},
    {"pnlGreen", IAcc, "GetIndexInParent", none, "1"},
    {"pnlGreen", IAcc, "GetState", none, "[1124073728, 0]"},  // enabled sensitive showing visible
    {"pnlGreen", IText, "GetText", [](TArgs& a) { a.I(0).I(-1); }, "\"X\""},
    {"pnlGreen", IText, "GetText", [](TArgs& a) { a.I(5).I(2); }, "\"\""},
    {"pnlGreen", IProps, "Get", [](TArgs& a) { a.S(IText).S("CharacterCount"); }, "<1>"},
    {"pnlGreen", IText, "GetCharacterAtOffset", [](TArgs& a) { a.I(0); }, "88"},
    {"pnlGreen", IText, "GetCharacterAtOffset", [](TArgs& a) { a.I(1); }, "0"},
    {"pnlGreen", IText, "GetStringAtOffset", [](TArgs& a) { a.I(0).U(3); }, "\"X\", 0, 1"},
    {"pnlRed", IText, "GetText", [](TArgs& a) { a.I(0).I(-1); }, "\"\""},
    {"pnlGreen", ICom, "GetExtents", [](TArgs& a) { a.U(0); }, "(523, 192, 20, 20)"},
    {"pnlGreen", ICom, "GetExtents", [](TArgs& a) { a.U(1); }, "(141, 60, 20, 20)"},
    {"pnlGreen", ICom, "GetExtents", [](TArgs& a) { a.U(2); }, "(133, 28, 20, 20)"},
    {"pnlGreen", ICom, "GetPosition", [](TArgs& a) { a.U(1); }, "141, 60"},
    {"pnlGreen", ICom, "GetSize", none, "20, 20"},
    {"pnlGreen", ICom, "GetLayer", none, "3"},
    {"Form1", ICom, "GetAccessibleAtPoint", [](TArgs& a) { a.I(150).I(70).U(1); },
     "(\":1.42\", @pnlGreen)"},
    {"Form1", ICom, "GetAccessibleAtPoint", [](TArgs& a) { a.I(382 + 10).I(132 + 33).U(0); },
     "(\":1.42\", @pnlBig)"},
    {"Form1", ICom, "GetAccessibleAtPoint", [](TArgs& a) { a.I(2).I(2).U(1); },
     "(\":1.42\", \"/org/a11y/atspi/null\")"},
    {"pnlBig", ICom, "Contains", [](TArgs& a) { a.I(10).I(40).U(2); }, "true"},
    {"pnlBig", ICom, "Contains", [](TArgs& a) { a.I(210).I(40).U(2); }, "false"},
    // Read-only: what would move, resize, scroll or focus answers that it did not.
    {"pnlRed", ICom, "GrabFocus", none, "false"},
    {"pnlRed", ICom, "SetExtents", [](TArgs& a) { a.I(0).I(0).I(5).I(5).U(0); }, "false"},
    {"pnlRed", IText, "SetCaretOffset", [](TArgs& a) { a.I(0); }, "false"},
    {"pnlRed", IProps, "Set", [](TArgs& a) { a.S(IAcc).S("Name").VarS("Blue"); },
     "error org.freedesktop.DBus.Error.PropertyReadOnly"},
    {"root", IProps, "Set", [](TArgs& a) { a.S(IApp).S("Id").VarI(7); }, ""},
    // Hostile calls.
    {"/org/a11y/atspi/accessible/999999", IAcc, "GetRole", none,
     "error org.freedesktop.DBus.Error.UnknownObject"},
    {"/org/a11y/atspi/accessible/0", IAcc, "GetRole", none,
     "error org.freedesktop.DBus.Error.UnknownObject"},
    {"/org/a11y/atspi/accessible/99999999999", IAcc, "GetRole", none,
     "error org.freedesktop.DBus.Error.UnknownObject"},
    {"/org/a11y/atspi/accessible/1x", IAcc, "GetRole", none,
     "error org.freedesktop.DBus.Error.UnknownObject"},
    {"/", IAcc, "GetRole", none, "error org.freedesktop.DBus.Error.UnknownObject"},
    {"Form1", IText, "GetText", [](TArgs& a) { a.I(0).I(-1); },
     "error org.freedesktop.DBus.Error.UnknownInterface"},
    {"pnlRed", IApp, "GetLocale", [](TArgs& a) { a.U(0); },
     "error org.freedesktop.DBus.Error.UnknownInterface"},
    {"pnlRed", "org.a11y.atspi.Action", "DoAction", [](TArgs& a) { a.I(0); },
     "error org.freedesktop.DBus.Error.UnknownInterface"},
    {"pnlRed", nullptr, "GetRole", none, "error org.freedesktop.DBus.Error.UnknownInterface"},
    {"pnlRed", IAcc, "Explode", none, "error org.freedesktop.DBus.Error.UnknownMethod"},
    {"pnlBig", IAcc, "GetChildAtIndex", [](TArgs& a) { a.I(2); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", IAcc, "GetChildAtIndex", [](TArgs& a) { a.I(-1); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"root", IAcc, "GetChildAtIndex", [](TArgs& a) { a.I(1); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", IAcc, "GetChildAtIndex", [](TArgs& a) { a.S("0"); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", IAcc, "GetChildAtIndex", none, "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", IAcc, "GetRole", [](TArgs& a) { a.I(1); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", ICom, "GetExtents", [](TArgs& a) { a.U(3); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", ICom, "GetExtents", [](TArgs& a) { a.I(0); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlBig", ICom, "Contains", [](TArgs& a) { a.I(0).I(0).U(9); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlGreen", IText, "GetStringAtOffset", [](TArgs& a) { a.I(0).U(9); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlGreen", IProps, "Get", [](TArgs& a) { a.S(IAcc).S("Nonsense"); },
     "error org.freedesktop.DBus.Error.UnknownProperty"},
    {"pnlGreen", IProps, "Get", [](TArgs& a) { a.S(IAcc); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"pnlGreen", IProps, "Get", [](TArgs& a) { a.S(IApp).S("Id"); },
     "error org.freedesktop.DBus.Error.UnknownInterface"},
    {"root", IProps, "Set", [](TArgs& a) { a.S(IApp).S("Id").VarS("7"); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"cache", "org.a11y.atspi.Cache", "GetItems", [](TArgs& a) { a.I(0); },
     "error org.freedesktop.DBus.Error.InvalidArgs"},
    {"cache", IAcc, "GetRole", none, "error org.freedesktop.DBus.Error.UnknownInterface"},
};

// Holds a form, a snapshot of its accessible tree and the view that Answer and Signals work from.
// The snapshot does not follow the form: a test that changes the form has to take a new one and
// put it into the view as well.
struct TAtspi : ::testing::Test {
    // Rebuilds the form and the snapshot from scratch, which the signal test uses by calling it
    // again for each of its cases.
    void SetUp() override {
        g = std::make_unique<test::TGlidebox>(42, true);
        tree = std::make_shared<const platform::TAccessibleTree>(AccessibleTree(*g->form));
        view.Tree = tree;
        view.BusName = ":1.42";
        view.AppName = "glidebox";
        view.OriginKnown = true;
        // Screen coordinates are client coordinates plus this origin. The green square at 141,60
        // is therefore expected at 382 + 141 = 523 and 132 + 60 = 192 for coordinate type 0, at
        // 141,60 for type 1, and at 133,28 within its parent for type 2.
        view.Origin = {382, 132};
    }
    // Turns a row's object into a path. Text starting with a slash is used as it stands, which
    // lets rows aim at objects that do not exist.
    std::string PathOf(const char* object) const {
        if (object[0] == '/') return object;
        if (std::string(object) == "root") return RootPath;
        if (std::string(object) == "cache") return CachePath;
        for (const auto& n : tree->Nodes)
            if (n.AutomationId == object)
                return "/org/a11y/atspi/accessible/" + std::to_string(n.Id);
        // Marks the test as failed but goes on, so a mistyped id shows up by name and the other
        // rows still run.
        ADD_FAILURE() << "no node " << object;
        return "/";
    }
    // Sends the call of `c` and compares the printed answer; a Set that succeeds sets the id.
    void Check(const TCallCase& c) {
        SCOPED_TRACE(std::string(c.Object) + " " + (c.Interface ? c.Interface : "(none)") + "." +
                     c.Member);
        DBusMessage* call = D().dbus_message_new_method_call(":1.42", PathOf(c.Object).c_str(),
                                                             c.Interface, c.Member);
        // A fatal assertion leaves only this function, so the loop over the table goes on with the
        // next row.
        ASSERT_NE(call, nullptr);
        dbus_message_set_serial(call, 7);  // as when it is sent: a reply refers to it
        TArgs args(call);
        c.Args(args);
        int appId = 0;
        // The call is handed over directly and the reply comes back as a message, which this
        // function then has to release.
        DBusMessage* reply = Answer(D(), view, call, appId);
        EXPECT_EQ(TPrinter(*tree).Print(reply), c.Expected);
        // An empty expectation marks the Set that is accepted. That row sends 7, and it must
        // arrive in appId, which started at 0. Rejected ones are judged by their error alone.
        if (std::string(c.Member) == "Set" && std::string(c.Expected).empty()) {
            EXPECT_EQ(appId, 7);
        }
        if (reply) D().dbus_message_unref(reply);
        D().dbus_message_unref(call);
    }
    std::unique_ptr<test::TGlidebox> g;
    std::shared_ptr<const platform::TAccessibleTree> tree;
    TView view;
};

TEST_F(TAtspi, CallsAndTheirAnswers) {
    for (const TCallCase& c : callCases) Check(c);
}

// Text offsets count characters, not bytes: a caption of one-, two-, three- and four-byte ones.
TEST_F(TAtspi, TextOffsetsCountCharacters) {
    // Four characters of 1, 2, 3 and 4 bytes, 10 bytes in all. Characters 1 to 3 are thus bytes 1
    // to 6, and an offset taken for a byte position would cut a character in two.
    g->form->pnlGreen->SetCaption("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The snapshot from SetUp still has the old caption, so both the tree and the view get the new
    // one.
    tree = std::make_shared<const platform::TAccessibleTree>(AccessibleTree(*g->form));
    view.Tree = tree;
    // The ends of the range matter here: an end of 9 is cut to the length of 4, and the character
    // at offset 4, just past the last one, is 0. Single characters come back as code points, 252
    // for U+00FC and 128512 for U+1F600.
    const TCallCase cases[] = {
        {"pnlGreen", IProps, "Get", [](TArgs& a) { a.S(IText).S("CharacterCount"); }, "<4>"},
        {"pnlGreen", IText, "GetText", [](TArgs& a) { a.I(1).I(3); }, "\"\xC3\xBC\xE2\x82\xAC\""},
        {"pnlGreen", IText, "GetText", [](TArgs& a) { a.I(3).I(9); }, "\"\xF0\x9F\x98\x80\""},
        {"pnlGreen", IText, "GetCharacterAtOffset", [](TArgs& a) { a.I(1); }, "252"},
        {"pnlGreen", IText, "GetCharacterAtOffset", [](TArgs& a) { a.I(3); }, "128512"},
        {"pnlGreen", IText, "GetCharacterAtOffset", [](TArgs& a) { a.I(4); }, "0"},
        {"pnlGreen", IText, "GetStringAtOffset", [](TArgs& a) { a.I(2).U(0); },
         "\"\xE2\x82\xAC\", 2, 3"},
        {"pnlGreen", IText, "GetStringAtOffset", [](TArgs& a) { a.I(2).U(1); },
         "\"a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\", 0, 4"},
        {"pnlGreen", IText, "GetAttributes", [](TArgs& a) { a.I(0); }, "[], 0, 4"},
    };
    for (const TCallCase& c : cases) Check(c);
}
// The cache's dump holds the application and every node, each with its parent and children.
TEST_F(TAtspi, TheCacheHoldsTheWholeTree) {
    DBusMessage* call =
        D().dbus_message_new_method_call(":1.42", CachePath, "org.a11y.atspi.Cache", "GetItems");
    dbus_message_set_serial(call, 7);
    int appId = 0;
    DBusMessage* reply = Answer(D(), view, call, appId);
    const std::string items = TPrinter(*tree).Print(reply);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // application is the first entry. Its parent is the registry's root, its index there is -1 and
    // it has one child.
    EXPECT_EQ(items.rfind("[((\":1.42\", \"/org/a11y/atspi/accessible/root\"), (\":1.42\", "
                          "\"/org/a11y/atspi/accessible/root\"), (\"org.a11y.atspi.Registry\", "
                          "\"/org/a11y/atspi/accessible/root\"), -1, 1, [\"org.a11y.atspi."
                          "Accessible\", \"org.a11y.atspi.Application\"], \"glidebox\", 75, \"\", "
                          "[0, 0]), ",
                          0),
              0u)
        << items;
    // The expected text ends with the bracket that closes the whole array, so it also checks that
    // this node is the last entry.
    EXPECT_NE(
        items.find("((\":1.42\", @pnlRight), (\":1.42\", \"/org/a11y/atspi/accessible/root\"), "
                   "(\":1.42\", @pnlRightBar), 0, 0, [\"org.a11y.atspi.Accessible\", "
                   "\"org.a11y.atspi.Component\", \"org.a11y.atspi.Text\"], \"Right thumb\", "
                   "39, \"\", [1124073728, 0])]"),
        std::string::npos)
        << items;
    // An entry is a struct that begins with a reference, so only its start has two opening
    // brackets before the bus name. Counting those counts entries: one for the application and one
    // for each node.
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = items.find("((\":1.42\"", at)) != std::string::npos; ++at)
        ++entries;
    EXPECT_EQ(entries, 1 + tree->Nodes.size());
    D().dbus_message_unref(reply);
    D().dbus_message_unref(call);
}

// A click on the red square, announced: the captions' text, the thumbs' bounds on the screen.
// Hiding a bar removes it from the form's children; a move of the window moves its extents. Each
// signal carries the new value: the new name, the new bounds, a panel scrolled out of view no
// longer showing and one scrolled back showing again.
TEST_F(TAtspi, SignalsAnnounceWhatChanged) {
    // Shared by two cases: the change itself in one, and the starting state in the next, which
    // widens the window again.
    const auto narrow = [](test::TGlidebox& gb) {
        gb.window->Resize(200, 248);
        gb.Run();
    };
    struct TCase {
        const char* Name;
        // Before is optional and runs ahead of the first snapshot, so its effects are not
        // announced. Change runs between the two snapshots.
        std::function<void(test::TGlidebox&)> Before, Change;
        // Where the client area is after the change. A value other than SetUp's 382,132 stands for
        // a moved window.
        TPoint Origin;
        std::vector<std::string> Expected;  // member, path, then the arguments
    } cases[] = {
        {"a click on the red square",
         nullptr,
         [](test::TGlidebox& gb) {
             // The red square is at 58,93, and the click lands 3 pixels inside it. The thumbs then
             // line up with it: the top one at x 382 + 58 = 440, the right one at y 132 + 93 =
             // 225.
             TPoint at = gb.form->pnlRed->OffsetIn(gb.form);
             gb.window->Click(at.X + 3, at.Y + 3);
             gb.Run();
         },
         {382, 132},
         {"TextChanged @pnlRed \"insert\", 0, 1, <\"X\">, []",
          "TextChanged @pnlGreen \"delete\", 0, 1, <\"X\">, []",
          "BoundsChanged @pnlTop \"\", 0, 0, <(440, 140, 20, 20)>, []",
          "BoundsChanged @pnlRight \"\", 0, 0, <(598, 225, 20, 20)>, []"}},
        {"a bar hidden",
         nullptr,
         [](test::TGlidebox& gb) { gb.form->pnlTopBar->SetVisible(false); },
         {382, 132},
         {"ChildrenChanged @Form1 \"remove\", 1, 0, <(\":1.42\", @pnlTopBar)>, []"}},
        {"a square raised above the other",
         nullptr,
         [](test::TGlidebox& gb) {
             // Taking the square out and putting it back makes it the last child. The expected
             // signals remove from the highest index down and add from the lowest up, so a
             // listener that applies them in turn has valid indices: red and green, red, none,
             // green, green and red.
             gb.form->pnlRed->SetParent(nullptr);
             gb.form->pnlRed->SetParent(gb.form->pnlBig);
         },
         {382, 132},
         {"ChildrenChanged @pnlBig \"remove\", 1, 0, <(\":1.42\", @pnlGreen)>, []",
          "ChildrenChanged @pnlBig \"remove\", 0, 0, <(\":1.42\", @pnlRed)>, []",
          "ChildrenChanged @pnlBig \"add\", 0, 0, <(\":1.42\", @pnlGreen)>, []",
          "ChildrenChanged @pnlBig \"add\", 1, 0, <(\":1.42\", @pnlRed)>, []"}},
        {"a name",
         nullptr,
         [](test::TGlidebox& gb) { gb.form->pnlRed->SetAccessibleName("Ruby"); },
         {382, 132},
         {"PropertyChange @pnlRed \"accessible-name\", 0, 0, <\"Ruby\">, []"}},
        {"the window moved",
         nullptr,
         [](test::TGlidebox&) {},
         {400, 150},
         {"BoundsChanged @Form1 \"\", 0, 0, <(400, 150, 246, 248)>, []"}},
        {"the window narrows: the right bar is out of view",
         nullptr,
         narrow,
         {382, 132},
         {"BoundsChanged @Form1 \"\", 0, 0, <(382, 132, 200, 248)>, []",
          "StateChanged @pnlRightBar \"showing\", 0, 0, <0>, []",
          "StateChanged @pnlRight \"showing\", 0, 0, <0>, []"}},
        {"the window widens again: the bar is back",
         narrow,
         [](test::TGlidebox& gb) {
             // Back at the full width, the bar and its thumb each announce that they show again.
             // Their own bounds did not change, so the form is the only one with a bounds signal.
             gb.window->Resize(246, 248);
             gb.Run();
         },
         {382, 132},
         {"BoundsChanged @Form1 \"\", 0, 0, <(382, 132, 246, 248)>, []",
          "StateChanged @pnlRightBar \"showing\", 1, 0, <0>, []",
          "StateChanged @pnlRight \"showing\", 1, 0, <0>, []"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts each case from a new form, so that one case's changes do not reach the next.
        SetUp();
        if (c.Before) {
            c.Before(*g);
            // The first snapshot has to include what Before did, or the comparison would report
            // that too.
            tree = std::make_shared<const platform::TAccessibleTree>(AccessibleTree(*g->form));
            view.Tree = tree;
        }
        c.Change(*g);
        // The copy keeps the bus name and the other settings, so the two views differ only in the
        // tree and the origin set below.
        TView after = view;
        auto now = std::make_shared<const platform::TAccessibleTree>(AccessibleTree(*g->form));
        after.Tree = now;
        after.Origin = c.Origin;
        std::vector<std::string> got;
        // Uses the names of the earlier tree for the later messages too, which works because a
        // node keeps its number from one snapshot to the next.
        const TPrinter printer(*tree);
        // For the moved window the two trees are equal and the list of changes has nothing to
        // tell. The signal comes from the differing origins, which is why both views are passed
        // along.
        for (DBusMessage* m : Signals(D(), view, after, AccessibleChanges(*tree, *now))) {
            EXPECT_STREQ(D().dbus_message_get_interface(m), "org.a11y.atspi.Event.Object");
            // The shape shared by these signals: a detail text, two numbers, the new value as a
            // variant, and a dictionary of properties that is expected to be empty.
            EXPECT_STREQ(D().dbus_message_get_signature(m), "siiva{sv}");
            std::string path = D().dbus_message_get_path(m);
            std::string line = D().dbus_message_get_member(m);
            line += " ";
            // TPrinter covers only the arguments, so the sender's path is replaced by its
            // automation id here.
            for (const auto& n : tree->Nodes)
                if (path == "/org/a11y/atspi/accessible/" + std::to_string(n.Id))
                    path = "@" + n.AutomationId;
            line += path;
            line += " ";
            line += printer.Print(m);
            got.push_back(line);
            D().dbus_message_unref(m);
        }
        // Comparing whole lists checks the order and the number of signals as well, so an extra
        // one fails the case.
        EXPECT_EQ(got, c.Expected);
    }
}

}  // namespace
