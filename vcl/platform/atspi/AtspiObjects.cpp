#include "vcl/platform/atspi/AtspiObjects.h"

#include "vcl/platform/AccessibleQueries.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace vcl::platform::atspi {

namespace {

constexpr const char* NodePrefix = "/org/a11y/atspi/accessible/";
constexpr const char* IAccessible = "org.a11y.atspi.Accessible";
constexpr const char* IApplication = "org.a11y.atspi.Application";
constexpr const char* IComponent = "org.a11y.atspi.Component";
constexpr const char* IText = "org.a11y.atspi.Text";
constexpr const char* ICache = "org.a11y.atspi.Cache";
constexpr const char* IProperties = "org.freedesktop.DBus.Properties";
constexpr const char* IEventObject = "org.a11y.atspi.Event.Object";

// AT-SPI's numbers (AtspiRole, AtspiStateType, AtspiCoordType, AtspiComponentLayer,
// AtspiTextGranularity).
enum : std::uint32_t { RoleFrame = 23, RolePanel = 39, RoleApplication = 75 };
enum : int {
    StateEnabled = 8,
    StateResizable = 21,
    StateSensitive = 24,
    StateShowing = 25,
    StateVisible = 30
};
enum : std::uint32_t { CoordScreen = 0, CoordWindow = 1, CoordParent = 2 };
enum : std::uint32_t { LayerWidget = 3, LayerWindow = 7 };
enum : std::uint32_t { GranularityChar = 0, GranularityParagraph = 4 };

// --- Text offsets: in characters, over text that is valid UTF-8 -------------------------------

int CharacterCount(std::string_view s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The byte offset of character `index` (0 .. CharacterCount).
std::size_t ByteOffset(std::string_view s, int index) {
    std::size_t i = 0;
    for (int n = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == index) return i;
    return s.size();
}

std::string_view Characters(std::string_view s, int start, int end) {
    const std::size_t from = ByteOffset(s, start), to = ByteOffset(s, end);
    return s.substr(from, to - from);
}

std::uint32_t CodePoint(std::string_view c) {
    if (c.empty()) return 0;
    const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(c[i])); };
    switch (c.size()) {
        case 1: return b(0);
        case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// --- Writing a message -------------------------------------------------------------------------

// Appends to a message; after the first failure (no memory) it appends nothing and Ok() is false.
class TWriter {
public:
    TWriter(const TDBus& dbus, DBusMessage* m) : d_(dbus) {
        d_.dbus_message_iter_init_append(m, &it_);
    }
    bool Ok() const { return ok_; }

    void Str(std::string_view s) {
        std::string z(s);
        const char* p = z.c_str();
        Basic(DBUS_TYPE_STRING, &p);
    }
    void Path(const std::string& s) {
        const char* p = s.c_str();
        Basic(DBUS_TYPE_OBJECT_PATH, &p);
    }
    void Int(std::int32_t v) { Basic(DBUS_TYPE_INT32, &v); }
    void UInt(std::uint32_t v) { Basic(DBUS_TYPE_UINT32, &v); }
    void Int16(std::int16_t v) { Basic(DBUS_TYPE_INT16, &v); }
    void Bool(bool v) {
        dbus_bool_t b = v;
        Basic(DBUS_TYPE_BOOLEAN, &b);
    }
    void Double(double v) { Basic(DBUS_TYPE_DOUBLE, &v); }
    void Ref(const TRef& r) {
        Open(DBUS_TYPE_STRUCT, nullptr, [&] {
            Str(r.Bus);
            Path(r.Path);
        });
    }
    // A container of `type` (with `signature` for arrays and variants) filled by `fill`.
    void Open(int type, const char* signature, const std::function<void()>& fill) {
        if (!ok_) return;
        DBusMessageIter outer = it_;
        if (!d_.dbus_message_iter_open_container(&outer, type, signature, &it_)) {
            it_ = outer;
            ok_ = false;
            return;
        }
        fill();
        DBusMessageIter inner = it_;
        it_ = outer;
        if (!ok_) {
            d_.dbus_message_iter_abandon_container_if_open(&it_, &inner);
            return;
        }
        if (!d_.dbus_message_iter_close_container(&it_, &inner)) ok_ = false;
    }

private:
    void Basic(int type, const void* v) {
        if (ok_ && !d_.dbus_message_iter_append_basic(&it_, type, v)) ok_ = false;
    }
    const TDBus& d_;
    DBusMessageIter it_;
    bool ok_ = true;
};

// --- The objects -------------------------------------------------------------------------------

struct TObject {
    bool App = false;
    const TAccessibleNode* Node = nullptr;  // a node when not the application
};

bool ParseId(std::string_view digits, std::uint32_t& id) {
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    id = std::uint32_t(v);
    return true;
}

std::string NodePath(std::uint32_t id) { return NodePrefix + std::to_string(id); }

class TAnswers {
public:
    TAnswers(const TDBus& dbus, const TView& view) : d_(dbus), v_(view) {}

    bool Resolve(const char* path, TObject& o) const {
        if (!path) return false;
        if (std::strcmp(path, RootPath) == 0) {
            o.App = true;
            return true;
        }
        std::string_view p(path);
        std::uint32_t id = 0;
        if (!v_.Tree || p.substr(0, std::strlen(NodePrefix)) != NodePrefix ||
            !ParseId(p.substr(std::strlen(NodePrefix)), id))
            return false;
        o.Node = v_.Tree->Find(id);
        return o.Node != nullptr;
    }

    TRef Root() const { return {v_.BusName, RootPath}; }
    TRef RefOf(const TAccessibleNode& n) const { return {v_.BusName, NodePath(n.Id)}; }
    const TAccessibleNode& NodeAt(int index) const { return v_.Tree->Nodes[std::size_t(index)]; }
    const TAccessibleNode* Window() const {
        return v_.Tree && !v_.Tree->Nodes.empty() ? &v_.Tree->Nodes[0] : nullptr;
    }

    int IndexOf(const TAccessibleNode& n) const { return int(&n - v_.Tree->Nodes.data()); }
    int ChildCount(const TObject& o) const {
        if (o.App) return Window() ? 1 : 0;
        return platform::ChildCount(*v_.Tree, IndexOf(*o.Node));
    }
    // Null when `index` is out of range.
    const TAccessibleNode* Child(const TObject& o, std::int64_t index) const {
        if (o.App) return index == 0 ? Window() : nullptr;
        const int child = ChildAt(*v_.Tree, IndexOf(*o.Node), index);
        return child < 0 ? nullptr : &NodeAt(child);
    }
    TRef Parent(const TObject& o) const {
        if (o.App) return v_.Desktop;
        if (o.Node->Parent < 0) return Root();
        return RefOf(NodeAt(o.Node->Parent));
    }
    int IndexInParent(const TObject& o) const {
        if (o.App) return -1;
        if (o.Node->Parent < 0) return 0;  // the application's one child
        return platform::IndexInParent(*v_.Tree, IndexOf(*o.Node));
    }
    std::string Name(const TObject& o) const { return o.App ? v_.AppName : o.Node->Name; }
    std::uint32_t Role(const TObject& o) const {
        if (o.App) return RoleApplication;
        return o.Node->Role == TAccessibleRole::Window ? RoleFrame : RolePanel;
    }
    const char* RoleName(const TObject& o) const {
        switch (Role(o)) {
            case RoleApplication: return "application";
            case RoleFrame: return "frame";
            default: return "panel";
        }
    }
    std::vector<const char*> Interfaces(const TObject& o) const {
        if (o.App) return {IAccessible, IApplication};
        if (o.Node->Role == TAccessibleRole::Window) return {IAccessible, IComponent};
        return {IAccessible, IComponent, IText};
    }
    bool Has(const TObject& o, const char* iface) const {
        if (std::strcmp(iface, IProperties) == 0) return true;
        for (const char* i : Interfaces(o))
            if (std::strcmp(i, iface) == 0) return true;
        return false;
    }
    void States(const TObject& o, TWriter& w) const {
        std::uint64_t bits = 0;
        if (!o.App) {
            const unsigned states = AccessibleStates(*o.Node);
            static const struct {
                unsigned Ours;
                std::uint64_t Theirs;
            } map[] = {{asEnabled, 1ull << StateEnabled | 1ull << StateSensitive},
                       {asVisible, 1ull << StateVisible},
                       {asShowing, 1ull << StateShowing},
                       {asResizable, 1ull << StateResizable}};
            for (const auto& m : map)
                if (states & m.Ours) bits |= m.Theirs;
        }
        w.Open(DBUS_TYPE_ARRAY, "u", [&] {
            w.UInt(std::uint32_t(bits));
            w.UInt(std::uint32_t(bits >> 32));
        });
    }
    // The frame of reference of AT-SPI's coordinate type; false for one it does not have.
    static bool FrameOf(std::uint32_t coord, TAccessibleFrame& frame) {
        switch (coord) {
            case CoordScreen: frame = TAccessibleFrame::Screen; return true;
            case CoordWindow: frame = TAccessibleFrame::Window; return true;
            case CoordParent: frame = TAccessibleFrame::Parent; return true;
            default: return false;
        }
    }
    // Where the client area is on the screen; the window's corner where the display does not tell.
    TPoint Origin() const { return v_.OriginKnown ? v_.Origin : TPoint{}; }
    // The node's bounds in `coord`; false for a coordinate type AT-SPI does not have.
    bool Extents(const TAccessibleNode& n, std::uint32_t coord, TRect& r) const {
        TAccessibleFrame frame;
        if (!FrameOf(coord, frame)) return false;
        r = BoundsIn(*v_.Tree, IndexOf(n), frame, Origin());
        return true;
    }
    // The point (x, y) in `coord` as client pixels.
    bool ToClient(const TAccessibleNode& n, std::int32_t x, std::int32_t y, std::uint32_t coord,
                  TPoint& p) const {
        TAccessibleFrame frame;
        if (!FrameOf(coord, frame)) return false;
        p = ClientPoint(*v_.Tree, IndexOf(n), frame, Origin(), {x, y});
        return true;
    }

    // Writes the variant value of property `name` of `iface`; false when there is none.
    bool Property(const TObject& o, const char* iface, const char* name, TWriter& w) const {
        auto is = [&](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
        auto str = [&](const std::string& s) { w.Open(DBUS_TYPE_VARIANT, "s", [&] { w.Str(s); }); };
        auto num = [&](std::int32_t i) { w.Open(DBUS_TYPE_VARIANT, "i", [&] { w.Int(i); }); };
        if (is(iface, IAccessible)) {
            if (is(name, "Name"))
                str(Name(o));
            else if (is(name, "Description") || is(name, "Locale") || is(name, "HelpText"))
                str("");
            else if (is(name, "AccessibleId"))
                str(o.App ? "" : o.Node->AutomationId);
            else if (is(name, "ChildCount"))
                num(ChildCount(o));
            else if (is(name, "Parent"))
                w.Open(DBUS_TYPE_VARIANT, "(so)", [&] { w.Ref(Parent(o)); });
            else
                return false;
            return true;
        }
        if (is(iface, IApplication) && o.App) {
            if (is(name, "ToolkitName"))
                str("vcl");
            else if (is(name, "Version"))
                str("1.0");
            else if (is(name, "AtspiVersion"))
                str("2.1");
            else if (is(name, "Id"))
                num(v_.AppId);
            else
                return false;
            return true;
        }
        if (is(iface, IText) && !o.App) {
            if (is(name, "CharacterCount"))
                num(CharacterCount(o.Node->Text));
            else if (is(name, "CaretOffset"))
                num(-1);  // no caret: nothing takes the focus
            else
                return false;
            return true;
        }
        return false;
    }
    std::vector<const char*> PropertyNames(const TObject& o, const char* iface) const {
        if (std::strcmp(iface, IAccessible) == 0)
            return {"Name",   "Description",  "Parent",  "ChildCount",
                    "Locale", "AccessibleId", "HelpText"};
        if (std::strcmp(iface, IApplication) == 0 && o.App)
            return {"ToolkitName", "Version", "AtspiVersion", "Id"};
        if (std::strcmp(iface, IText) == 0 && !o.App) return {"CharacterCount", "CaretOffset"};
        return {};
    }

    // One entry of Cache.GetItems.
    void CacheItem(const TObject& o, TRef self, TWriter& w) const {
        w.Open(DBUS_TYPE_STRUCT, nullptr, [&] {
            w.Ref(self);
            w.Ref(Root());
            w.Ref(Parent(o));
            w.Int(IndexInParent(o));
            w.Int(ChildCount(o));
            w.Open(DBUS_TYPE_ARRAY, "s", [&] {
                for (const char* i : Interfaces(o)) w.Str(i);
            });
            w.Str(Name(o));
            w.UInt(Role(o));
            w.Str("");
            States(o, w);
        });
    }

    const TDBus& d_;
    const TView& v_;
};

// --- Reading a call ----------------------------------------------------------------------------

class TReader {
public:
    TReader(const TDBus& dbus, DBusMessage* m) : d_(dbus) {
        valid_ = d_.dbus_message_iter_init(m, &it_);
    }
    // The next argument, whose type the signature check has made sure of.
    template <class T>
    T Next() {
        T v{};
        if (valid_) {
            d_.dbus_message_iter_get_basic(&it_, &v);
            d_.dbus_message_iter_next(&it_);
        }
        return v;
    }
    const char* NextString() { return Next<const char*>(); }
    // Enters the variant that comes next.
    TReader Variant() {
        TReader inner(d_);
        inner.valid_ = valid_;
        if (valid_) d_.dbus_message_iter_recurse(&it_, &inner.it_);
        return inner;
    }
    int Type() { return valid_ ? d_.dbus_message_iter_get_arg_type(&it_) : DBUS_TYPE_INVALID; }

private:
    explicit TReader(const TDBus& dbus) : d_(dbus) {}
    const TDBus& d_;
    DBusMessageIter it_{};
    bool valid_ = false;
};

DBusMessage* Error(const TDBus& d, DBusMessage* call, const char* name, const char* text) {
    return d.dbus_message_new_error(call, name, text);
}

// Builds a method return filled by `fill`; null when memory ran out.
DBusMessage* Return(const TDBus& d, DBusMessage* call, const std::function<void(TWriter&)>& fill) {
    DBusMessage* reply = d.dbus_message_new_method_return(call);
    if (!reply) return nullptr;
    TWriter w(d, reply);
    fill(w);
    if (w.Ok()) return reply;
    d.dbus_message_unref(reply);
    return nullptr;
}

DBusMessage* AnswerProperties(const TAnswers& a, DBusMessage* call, const TObject& o,
                              const char* member, int& appId) {
    const TDBus& d = a.d_;
    auto sig = [&](const char* s) {
        return std::strcmp(d.dbus_message_get_signature(call), s) == 0;
    };
    TReader r(d, call);
    if (std::strcmp(member, "Get") == 0) {
        if (!sig("ss")) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "Get takes (ss)");
        const char* iface = r.NextString();
        const char* name = r.NextString();
        if (!a.Has(o, iface))
            return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
        bool found = true;
        DBusMessage* reply =
            Return(d, call, [&](TWriter& w) { found = a.Property(o, iface, name, w); });
        if (found || !reply) return reply;
        d.dbus_message_unref(reply);
        return Error(d, call, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    }
    if (std::strcmp(member, "GetAll") == 0) {
        if (!sig("s")) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "GetAll takes (s)");
        const char* iface = r.NextString();
        if (!a.Has(o, iface))
            return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
        return Return(d, call, [&](TWriter& w) {
            w.Open(DBUS_TYPE_ARRAY, "{sv}", [&] {
                for (const char* name : a.PropertyNames(o, iface))
                    w.Open(DBUS_TYPE_DICT_ENTRY, nullptr, [&] {
                        w.Str(name);
                        a.Property(o, iface, name, w);
                    });
            });
        });
    }
    if (std::strcmp(member, "Set") == 0) {
        if (!sig("ssv")) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "Set takes (ssv)");
        const char* iface = r.NextString();
        const char* name = r.NextString();
        if (!a.Has(o, iface))
            return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
        if (o.App && std::strcmp(iface, IApplication) == 0 && std::strcmp(name, "Id") == 0) {
            TReader value = r.Variant();
            if (value.Type() != DBUS_TYPE_INT32)
                return Error(d, call, DBUS_ERROR_INVALID_ARGS, "Id is an int32");
            appId = value.Next<std::int32_t>();
            return Return(d, call, [](TWriter&) {});
        }
        return Error(d, call, DBUS_ERROR_PROPERTY_READ_ONLY, "the tree is read-only");
    }
    return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

DBusMessage* AnswerAccessible(const TAnswers& a, DBusMessage* call, const TObject& o,
                              std::string_view m, std::string_view sig) {
    const TDBus& d = a.d_;
    auto ret = [&](const std::function<void(TWriter&)>& fill) { return Return(d, call, fill); };
    auto args = [&](std::string_view want) { return sig == want; };
    if (m == "GetChildAtIndex") {
        if (!args("i")) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "GetChildAtIndex takes (i)");
        const TAccessibleNode* child = a.Child(o, TReader(d, call).Next<std::int32_t>());
        if (!child) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "no child at that index");
        return ret([&](TWriter& w) { w.Ref(a.RefOf(*child)); });
    }
    if (!args("")) return Error(d, call, DBUS_ERROR_INVALID_ARGS, "the method takes no arguments");
    if (m == "GetChildren")
        return ret([&](TWriter& w) {
            w.Open(DBUS_TYPE_ARRAY, "(so)", [&] {
                for (int i = 0; i < a.ChildCount(o); ++i) w.Ref(a.RefOf(*a.Child(o, i)));
            });
        });
    if (m == "GetIndexInParent") return ret([&](TWriter& w) { w.Int(a.IndexInParent(o)); });
    if (m == "GetRelationSet")
        return ret([](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "(ua(so))", [] {}); });
    if (m == "GetRole") return ret([&](TWriter& w) { w.UInt(a.Role(o)); });
    if (m == "GetRoleName" || m == "GetLocalizedRoleName")
        return ret([&](TWriter& w) { w.Str(a.RoleName(o)); });
    if (m == "GetState") return ret([&](TWriter& w) { a.States(o, w); });
    if (m == "GetAttributes")
        return ret([](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {}); });
    if (m == "GetApplication") return ret([&](TWriter& w) { w.Ref(a.Root()); });
    if (m == "GetInterfaces")
        return ret([&](TWriter& w) {
            w.Open(DBUS_TYPE_ARRAY, "s", [&] {
                for (const char* i : a.Interfaces(o)) w.Str(i);
            });
        });
    return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

DBusMessage* AnswerComponent(const TAnswers& a, DBusMessage* call, const TAccessibleNode& n,
                             std::string_view m, std::string_view sig) {
    const TDBus& d = a.d_;
    auto ret = [&](const std::function<void(TWriter&)>& fill) { return Return(d, call, fill); };
    auto bad = [&] { return Error(d, call, DBUS_ERROR_INVALID_ARGS, "wrong arguments"); };
    auto badCoord = [&] {
        return Error(d, call, DBUS_ERROR_INVALID_ARGS, "no such coordinate type");
    };
    TReader r(d, call);
    if (m == "GetExtents" || m == "GetPosition") {
        if (sig != "u") return bad();
        TRect e;
        if (!a.Extents(n, r.Next<std::uint32_t>(), e)) return badCoord();
        if (m == "GetPosition")
            return ret([&](TWriter& w) {
                w.Int(e.Left);
                w.Int(e.Top);
            });
        return ret([&](TWriter& w) {
            w.Open(DBUS_TYPE_STRUCT, nullptr, [&] {
                w.Int(e.Left);
                w.Int(e.Top);
                w.Int(e.Width());
                w.Int(e.Height());
            });
        });
    }
    if (m == "Contains" || m == "GetAccessibleAtPoint") {
        if (sig != "iiu") return bad();
        const std::int32_t x = r.Next<std::int32_t>(), y = r.Next<std::int32_t>();
        TPoint p;
        if (!a.ToClient(n, x, y, r.Next<std::uint32_t>(), p)) return badCoord();
        if (m == "Contains") return ret([&](TWriter& w) { w.Bool(n.Bounds.Contains(p)); });
        const int hit = HitTest(*a.v_.Tree, a.IndexOf(n), p);
        return ret([&](TWriter& w) {
            // Only what lies under the node: the node itself is no answer.
            if (hit < 0 || &a.NodeAt(hit) == &n)
                w.Ref({a.v_.BusName, NullPath});
            else
                w.Ref(a.RefOf(a.NodeAt(hit)));
        });
    }
    if (m == "GetSize") {
        if (sig != "") return bad();
        return ret([&](TWriter& w) {
            w.Int(n.Bounds.Width());
            w.Int(n.Bounds.Height());
        });
    }
    if (m == "GetLayer") {
        if (sig != "") return bad();
        return ret([&](TWriter& w) { w.UInt(n.Parent < 0 ? LayerWindow : LayerWidget); });
    }
    if (m == "GetMDIZOrder") {
        if (sig != "") return bad();
        return ret([](TWriter& w) { w.Int16(-1); });
    }
    if (m == "GetAlpha") {
        if (sig != "") return bad();
        return ret([](TWriter& w) { w.Double(1.0); });
    }
    // What would change the window answers that it did not: the tree is read-only.
    const struct {
        std::string_view Name, Signature;
    } refused[] = {{"GrabFocus", ""}, {"SetExtents", "iiiiu"}, {"SetPosition", "iiu"},
                   {"SetSize", "ii"}, {"ScrollTo", "u"},       {"ScrollToPoint", "uii"}};
    for (const auto& f : refused)
        if (m == f.Name) {
            if (sig != f.Signature) return bad();
            return ret([](TWriter& w) { w.Bool(false); });
        }
    return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

DBusMessage* AnswerText(const TAnswers& a, DBusMessage* call, const TAccessibleNode& n,
                        std::string_view m, std::string_view sig) {
    const TDBus& d = a.d_;
    auto ret = [&](const std::function<void(TWriter&)>& fill) { return Return(d, call, fill); };
    auto bad = [&] { return Error(d, call, DBUS_ERROR_INVALID_ARGS, "wrong arguments"); };
    const std::string& text = n.Text;
    const int count = CharacterCount(text);
    auto clamp = [&](std::int32_t v) { return v < 0 ? 0 : v > count ? count : int(v); };
    TReader r(d, call);
    if (m == "GetText") {
        if (sig != "ii") return bad();
        const std::int32_t start = r.Next<std::int32_t>(), end = r.Next<std::int32_t>();
        const int from = clamp(start), to = end < 0 ? count : clamp(end);
        return ret([&](TWriter& w) { w.Str(from < to ? Characters(text, from, to) : ""); });
    }
    if (m == "GetCharacterAtOffset") {
        if (sig != "i") return bad();
        const std::int32_t at = r.Next<std::int32_t>();
        const bool inside = at >= 0 && at < count;
        return ret([&](TWriter& w) {
            w.Int(inside ? std::int32_t(CodePoint(Characters(text, at, at + 1))) : 0);
        });
    }
    if (m == "GetStringAtOffset") {
        if (sig != "iu") return bad();
        const std::int32_t at = r.Next<std::int32_t>();
        const std::uint32_t granularity = r.Next<std::uint32_t>();
        if (granularity > GranularityParagraph)
            return Error(d, call, DBUS_ERROR_INVALID_ARGS, "no such granularity");
        // A caption is one line of one sentence: every granularity but a character's is all of it.
        int from = 0, to = count;
        if (at < 0 || at >= count) {
            from = to = 0;
        } else if (granularity == GranularityChar) {
            from = at;
            to = at + 1;
        }
        return ret([&](TWriter& w) {
            w.Str(Characters(text, from, to));
            w.Int(from);
            w.Int(to);
        });
    }
    if (m == "GetNSelections") {
        if (sig != "") return bad();
        return ret([](TWriter& w) { w.Int(0); });
    }
    if (m == "GetSelection") {
        if (sig != "i") return bad();
        return Error(d, call, DBUS_ERROR_INVALID_ARGS, "the text has no selection");
    }
    if (m == "SetCaretOffset") {
        if (sig != "i") return bad();
        return ret([](TWriter& w) { w.Bool(false); });
    }
    if (m == "GetDefaultAttributes") {
        if (sig != "") return bad();
        return ret([](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {}); });
    }
    if (m == "GetAttributes") {
        if (sig != "i") return bad();
        return ret([&](TWriter& w) {
            w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {});
            w.Int(0);
            w.Int(count);
        });
    }
    return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

DBusMessage* AnswerApplication(const TAnswers& a, DBusMessage* call, std::string_view m,
                               std::string_view sig) {
    const TDBus& d = a.d_;
    if (m == "GetLocale") {
        if (sig != "u") return Error(d, call, DBUS_ERROR_INVALID_ARGS, "GetLocale takes (u)");
        return Return(d, call, [](TWriter& w) { w.Str(""); });
    }
    // No private connection: clients talk to the application on the accessibility bus.
    if (m == "GetApplicationBusAddress") {
        if (sig != "") return Error(d, call, DBUS_ERROR_INVALID_ARGS, "it takes no arguments");
        return Return(d, call, [](TWriter& w) { w.Str(""); });
    }
    return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

DBusMessage* AnswerCache(const TAnswers& a, DBusMessage* call, std::string_view m,
                         std::string_view sig) {
    const TDBus& d = a.d_;
    if (m != "GetItems") return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    if (sig != "") return Error(d, call, DBUS_ERROR_INVALID_ARGS, "GetItems takes no arguments");
    return Return(d, call, [&](TWriter& w) {
        w.Open(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [&] {
            TObject app;
            app.App = true;
            a.CacheItem(app, a.Root(), w);
            if (!a.v_.Tree) return;
            for (const TAccessibleNode& n : a.v_.Tree->Nodes) {
                TObject o;
                o.Node = &n;
                a.CacheItem(o, a.RefOf(n), w);
            }
        });
    });
}

// --- Signals -----------------------------------------------------------------------------------

class TSignals {
public:
    TSignals(const TDBus& dbus, std::vector<DBusMessage*>& out) : d_(dbus), out_(out) {}

    // An org.a11y.atspi.Event.Object signal: (detail, detail1, detail2, any_data, properties).
    void Emit(std::uint32_t id, const char* member, const char* detail, int d1, int d2,
              const char* anySignature, const std::function<void(TWriter&)>& any) {
        DBusMessage* m = d_.dbus_message_new_signal(NodePath(id).c_str(), IEventObject, member);
        if (!m) return;
        TWriter w(d_, m);
        w.Str(detail);
        w.Int(d1);
        w.Int(d2);
        w.Open(DBUS_TYPE_VARIANT, anySignature, [&] { any(w); });
        w.Open(DBUS_TYPE_ARRAY, "{sv}", [] {});
        if (w.Ok())
            out_.push_back(m);
        else
            d_.dbus_message_unref(m);
    }

private:
    const TDBus& d_;
    std::vector<DBusMessage*>& out_;
};

void ScreenExtents(const TView& view, const TAccessibleNode& n, TWriter& w) {
    const TRect r = BoundsIn(*view.Tree, int(&n - view.Tree->Nodes.data()),
                             TAccessibleFrame::Screen, view.OriginKnown ? view.Origin : TPoint{});
    w.Open(DBUS_TYPE_STRUCT, nullptr, [&] {
        w.Int(r.Left);
        w.Int(r.Top);
        w.Int(r.Width());
        w.Int(r.Height());
    });
}

// Children-changed events that take a reader's copy of the list from the old one to the new:
// those gone (last first, at their old indices), then those new (at their new indices); when the
// ones that stayed changed order, all of them go and come back.
void ChildrenChanged(TSignals& s, const TView& before, const TAccessibleNode& old,
                     const TView& after, const TAccessibleNode& now) {
    using TIds = std::vector<std::uint32_t>;
    auto ids = [](const TAccessibleTree& t, const TAccessibleNode& n) {
        TIds v;
        for (int c : n.Children) v.push_back(t.Nodes[std::size_t(c)].Id);
        return v;
    };
    auto in = [](const TIds& v, std::uint32_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    auto emit = [&](const char* what, std::size_t index, std::uint32_t id) {
        s.Emit(now.Id, "ChildrenChanged", what, int(index), 0, "(so)", [&](TWriter& w) {
            w.Ref({after.BusName, NodePath(id)});
        });
    };
    const TIds was = ids(*before.Tree, old), is = ids(*after.Tree, now);
    TIds kept, keptNow;
    for (std::size_t i = was.size(); i-- > 0;)
        if (!in(is, was[i])) emit("remove", i, was[i]);
    for (std::uint32_t id : was)
        if (in(is, id)) kept.push_back(id);
    for (std::uint32_t id : is)
        if (in(was, id)) keptNow.push_back(id);
    const bool reordered = kept != keptNow;
    if (reordered)
        for (std::size_t i = kept.size(); i-- > 0;) emit("remove", i, kept[i]);
    for (std::size_t i = 0; i < is.size(); ++i)
        if (reordered || !in(was, is[i])) emit("add", i, is[i]);
}

}  // namespace

DBusMessage* Answer(const TDBus& d, const TView& view, DBusMessage* call, int& appId) {
    const TAnswers a(d, view);
    const char* path = d.dbus_message_get_path(call);
    const char* iface = d.dbus_message_get_interface(call);
    const char* member = d.dbus_message_get_member(call);
    const std::string_view sig = d.dbus_message_get_signature(call);
    if (!member) return Error(d, call, DBUS_ERROR_UNKNOWN_METHOD, "no method named");
    if (path && std::strcmp(path, CachePath) == 0) {
        if (!iface || std::strcmp(iface, ICache) != 0)
            return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE,
                         "the cache is org.a11y.atspi.Cache");
        return AnswerCache(a, call, member, sig);
    }
    TObject o;
    if (!a.Resolve(path, o)) return Error(d, call, DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
    if (!iface || !a.Has(o, iface))
        return Error(d, call, DBUS_ERROR_UNKNOWN_INTERFACE, "the object has no such interface");
    if (std::strcmp(iface, IProperties) == 0) return AnswerProperties(a, call, o, member, appId);
    if (std::strcmp(iface, IAccessible) == 0) return AnswerAccessible(a, call, o, member, sig);
    if (std::strcmp(iface, IApplication) == 0) return AnswerApplication(a, call, member, sig);
    if (std::strcmp(iface, IComponent) == 0) return AnswerComponent(a, call, *o.Node, member, sig);
    return AnswerText(a, call, *o.Node, member, sig);
}

std::vector<DBusMessage*> Signals(const TDBus& d, const TView& before, const TView& after,
                                  const std::vector<TAccessibleChange>& changes) {
    std::vector<DBusMessage*> out;
    if (!before.Tree || !after.Tree) return out;
    TSignals s(d, out);
    for (const TAccessibleChange& c : changes) {
        const TAccessibleNode* old = before.Tree->Find(c.Id);
        const TAccessibleNode* now = after.Tree->Find(c.Id);
        if (!old || !now) continue;
        if (c.What & acName)
            s.Emit(c.Id, "PropertyChange", "accessible-name", 0, 0, "s",
                   [&](TWriter& w) { w.Str(now->Name); });
        if (c.What & acText) {
            if (!old->Text.empty())
                s.Emit(c.Id, "TextChanged", "delete", 0, CharacterCount(old->Text), "s",
                       [&](TWriter& w) { w.Str(old->Text); });
            if (!now->Text.empty())
                s.Emit(c.Id, "TextChanged", "insert", 0, CharacterCount(now->Text), "s",
                       [&](TWriter& w) { w.Str(now->Text); });
        }
        if (c.What & acBounds)
            s.Emit(c.Id, "BoundsChanged", "", 0, 0, "(iiii)",
                   [&](TWriter& w) { ScreenExtents(after, *now, w); });
        if (c.What & acShowing)
            s.Emit(c.Id, "StateChanged", "showing", now->Showing ? 1 : 0, 0, "i",
                   [](TWriter& w) { w.Int(0); });
        if (c.What & acChildren) ChildrenChanged(s, before, *old, after, *now);
    }
    const bool moved = before.OriginKnown != after.OriginKnown || before.Origin != after.Origin;
    const bool windowReported = !changes.empty() && !after.Tree->Nodes.empty() &&
                                changes.front().Id == after.Tree->Nodes[0].Id &&
                                (changes.front().What & acBounds);
    if (moved && !windowReported && !after.Tree->Nodes.empty())
        s.Emit(after.Tree->Nodes[0].Id, "BoundsChanged", "", 0, 0, "(iiii)",
               [&](TWriter& w) { ScreenExtents(after, after.Tree->Nodes[0], w); });
    return out;
}

}  // namespace vcl::platform::atspi
