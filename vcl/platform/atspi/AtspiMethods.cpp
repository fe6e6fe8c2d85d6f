/*
 * Answers AT-SPI2 method calls by table lookup: MethodsOf picks the table of an interface, and
 * Dispatch finds the row of the called member, compares signatures and runs the row's function. An
 * answer reads its arguments through TCall::Args, asks TNodes about the object the call names, and
 * writes its results in the callback it gives TCall::Reply. Since Dispatch has matched the
 * signature by then, the rows read their arguments in that order without checking types. Component
 * and Text rows that look at the node dereference Object.Node, so they need a call on a tree node,
 * not on the application.
 */
#include "vcl/platform/atspi/AtspiMethods.h"

#include <string>

#include "vcl/platform/AccessibleQueries.h"

namespace vcl::platform::atspi {

namespace {

// The 64-bit set goes out as two 32-bit words, the low one first: state 8 becomes 0x100 in the
// first word, and a state numbered 32 would become bit 0 of the second. Both words are written
// even when the high one is zero.
void States(TWriter& w, std::uint64_t bits) {
    w.Open(DBUS_TYPE_ARRAY, "u", [&] {
        w.UInt(std::uint32_t(bits));
        w.UInt(std::uint32_t(bits >> 32));
    });
}

void Strings(TWriter& w, const std::vector<const char*>& strings) {
    w.Open(DBUS_TYPE_ARRAY, "s", [&] {
        for (const char* s : strings) w.Str(s);
    });
}

// Reads no arguments, which is why one function can serve rows with different signatures.
DBusMessage* False(const TCall& c) {
    return c.Reply([](TWriter& w) { w.Bool(false); });
}
DBusMessage* EmptyString(const TCall& c) {
    return c.Reply([](TWriter& w) { w.Str(""); });
}
// The empty callback writes no entries, but the element signature is still needed: D-Bus gives an
// empty array a type too.
DBusMessage* NoAttributes(const TCall& c) {
    return c.Reply([](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {}); });
}

// --- org.a11y.atspi.Accessible ---

const TMethod accessibleMethods[] = {
    {"GetChildAtIndex", "i",
     [](const TCall& c) {
         // The index is passed on as the client sent it, negative or too large included, and a
         // null from Child becomes the error. On the application only index 0 can succeed, and
         // only while there is a window.
         const TAccessibleNode* child = c.Nodes.Child(c.Object, c.Args().Next<std::int32_t>());
         if (!child) return c.Fail(DBUS_ERROR_INVALID_ARGS, "no child at that index");
         return c.Reply([&](TWriter& w) { w.Ref(c.Nodes.RefOf(*child)); });
     }},
    {"GetChildren", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) {
             w.Open(DBUS_TYPE_ARRAY, "(so)", [&] {
                 // Child is dereferenced without a test, so this relies on ChildCount and Child
                 // agreeing: each index below the count must give a node.
                 for (int i = 0; i < c.Nodes.ChildCount(c.Object); ++i)
                     w.Ref(c.Nodes.RefOf(*c.Nodes.Child(c.Object, i)));
             });
         });
     }},
    {"GetIndexInParent", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) { w.Int(c.Nodes.IndexInParent(c.Object)); });
     }},
    {"GetRelationSet", "",
     [](const TCall& c) {
         // No relations are ever reported; the signature describes the entries that are not there.
         return c.Reply([](TWriter& w) { w.Open(DBUS_TYPE_ARRAY, "(ua(so))", [] {}); });
     }},
    {"GetRole", "",
     [](const TCall& c) { return c.Reply([&](TWriter& w) { w.UInt(c.Nodes.Role(c.Object)); }); }},
    {"GetRoleName", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) { w.Str(c.Nodes.RoleName(c.Object)); });
     }},
    {"GetLocalizedRoleName", "",
     [](const TCall& c) {
         // The localized name is the same untranslated string that GetRoleName gives.
         return c.Reply([&](TWriter& w) { w.Str(c.Nodes.RoleName(c.Object)); });
     }},
    {"GetState", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) { States(w, c.Nodes.States(c.Object)); });
     }},
    {"GetAttributes", "", NoAttributes},
    {"GetApplication", "",
     [](const TCall& c) { return c.Reply([&](TWriter& w) { w.Ref(c.Nodes.Root()); }); }},
    {"GetInterfaces", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) { Strings(w, c.Nodes.Interfaces(c.Object)); });
     }},
};

// --- org.a11y.atspi.Application ---

const TMethod applicationMethods[] = {
    {"GetLocale", "u", EmptyString},
    // No private connection: clients talk to the application on the accessibility bus.
    {"GetApplicationBusAddress", "", EmptyString},
};

// --- org.a11y.atspi.Component ---

DBusMessage* NoSuchCoordinates(const TCall& c) {
    return c.Fail(DBUS_ERROR_INVALID_ARGS, "no such coordinate type");
}

// The node's extents in the coordinate type the call gives, to `fill`.
DBusMessage* WithExtents(const TCall& c, void (*fill)(TWriter&, const TRect&)) {
    // The coordinate type is read here as the first argument, so a row using this must have "u"
    // first in its signature. `fill` is a plain function pointer: the lambdas passed for it cannot
    // capture anything and get all they need as parameters.
    TRect e;
    if (!c.Nodes.Extents(*c.Object.Node, c.Args().Next<std::uint32_t>(), e))
        return NoSuchCoordinates(c);
    return c.Reply([&](TWriter& w) { fill(w, e); });
}

// The call's point (x, y, coordinate type) in client pixels, to `answer`.
template <class F>
DBusMessage* AtPoint(const TCall& c, F answer) {
    TReader r = c.Args();
    // Declarators are evaluated in order, so x is read before y. As two arguments of one function
    // call their order would be unspecified and the values could be swapped. The coordinate type
    // can be read inside the call below because both reads here are complete by then.
    const std::int32_t x = r.Next<std::int32_t>(), y = r.Next<std::int32_t>();
    TPoint p;
    if (!c.Nodes.ToClient(*c.Object.Node, x, y, r.Next<std::uint32_t>(), p))
        return NoSuchCoordinates(c);
    return answer(p);
}

const TMethod componentMethods[] = {
    {"GetExtents", "u",
     [](const TCall& c) {
         return WithExtents(c, [](TWriter& w, const TRect& e) {
             // The four values are wrapped in one struct, whereas GetPosition and GetSize write
             // two separate integers. Size is sent rather than the far corner: left 10, top 20,
             // width 100 and height 30 go out as (10, 20, 100, 30).
             w.Open(DBUS_TYPE_STRUCT, nullptr, [&] {
                 w.Int(e.Left);
                 w.Int(e.Top);
                 w.Int(e.Width());
                 w.Int(e.Height());
             });
         });
     }},
    {"GetPosition", "u",
     [](const TCall& c) {
         return WithExtents(c, [](TWriter& w, const TRect& e) {
             w.Int(e.Left);
             w.Int(e.Top);
         });
     }},
    {"Contains", "iiu",
     [](const TCall& c) {
         return AtPoint(c, [&](TPoint p) {
             // The point is already in client pixels, and is compared with Bounds as it stands,
             // whichever coordinate type the client used.
             return c.Reply([&](TWriter& w) { w.Bool(c.Object.Node->Bounds.Contains(p)); });
         });
     }},
    {"GetAccessibleAtPoint", "iiu",
     [](const TCall& c) {
         return AtPoint(c, [&](TPoint p) {
             const TNodes& n = c.Nodes;
             // HitTest works on indices into the tree's nodes, so the node is turned into its
             // index first and the hit back into a node afterwards.
             const int self = n.IndexOf(*c.Object.Node);
             const int hit = HitTest(*n.View().Tree, self, p);
             // Only what lies under the node: the node itself is no answer.
             return c.Reply([&](TWriter& w) {
                 // A miss is a normal reply holding the null reference, not an error.
                 w.Ref(hit < 0 || hit == self ? n.Null() : n.RefOf(n.NodeAt(hit)));
             });
         });
     }},
    {"GetSize", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) {
             // Width and height do not depend on an origin, so this call takes no coordinate type
             // and cannot fail for one.
             w.Int(c.Object.Node->Bounds.Width());
             w.Int(c.Object.Node->Bounds.Height());
         });
     }},
    {"GetLayer", "",
     [](const TCall& c) {
         // A negative Parent marks the node at the top of the tree, the window itself.
         return c.Reply(
             [&](TWriter& w) { w.UInt(c.Object.Node->Parent < 0 ? LayerWindow : LayerWidget); });
     }},
    {"GetMDIZOrder", "", [](const TCall& c) { return c.Reply([](TWriter& w) { w.Int16(-1); }); }},
    {"GetAlpha", "", [](const TCall& c) { return c.Reply([](TWriter& w) { w.Double(1.0); }); }},
    // What would change the window answers that it did not: the tree is read-only.
    {"GrabFocus", "", False},
    {"SetExtents", "iiiiu", False},
    {"SetPosition", "iiu", False},
    {"SetSize", "ii", False},
    {"ScrollTo", "u", False},
    {"ScrollToPoint", "uii", False},
};

// --- org.a11y.atspi.Text: a panel's caption, one line of one sentence ---

const std::string& TextOf(const TCall& c) { return c.Object.Node->Text; }

// Offsets in this table count code points, not bytes: in "aé" the é is at offset 1 and the count
// is 2, although the text takes 3 bytes.
const TMethod textMethods[] = {
    {"GetText", "ii",
     [](const TCall& c) {
         const std::string& s = TextOf(c);
         const int count = CharacterCount(s);
         auto clamp = [&](std::int32_t v) { return v < 0 ? 0 : v > count ? count : int(v); };
         TReader r = c.Args();
         const std::int32_t start = r.Next<std::int32_t>(), end = r.Next<std::int32_t>();
         // A negative end means the end of the text, while a negative start is only clamped to 0.
         // With 5 characters, (1, -1) gives 1 to 5, (-3, 2) gives 0 to 2, and (2, 99) gives 2 to
         // 5.
         const int from = clamp(start), to = end < 0 ? count : clamp(end);
         // A reversed range such as (4, 2) must stop here: in Characters the subtraction would
         // wrap around and give the rest of the text instead of nothing.
         return c.Reply([&](TWriter& w) { w.Str(from < to ? Characters(s, from, to) : ""); });
     }},
    {"GetCharacterAtOffset", "i",
     [](const TCall& c) {
         const std::string& s = TextOf(c);
         const std::int32_t at = c.Args().Next<std::int32_t>();
         const bool inside = at >= 0 && at < CharacterCount(s);
         return c.Reply([&](TWriter& w) {
             // An offset outside the text gives 0, not an error. Since `at` is below the count
             // here, at + 1 cannot overflow.
             w.Int(inside ? std::int32_t(CodePoint(Characters(s, at, at + 1))) : 0);
         });
     }},
    {"GetStringAtOffset", "iu",
     [](const TCall& c) {
         const std::string& s = TextOf(c);
         const int count = CharacterCount(s);
         TReader r = c.Args();
         const std::int32_t at = r.Next<std::int32_t>();
         const std::uint32_t granularity = r.Next<std::uint32_t>();
         // Takes the granularities to be numbered without gaps up to Paragraph, the highest one
         // accepted.
         if (granularity > GranularityParagraph)
             return c.Fail(DBUS_ERROR_INVALID_ARGS, "no such granularity");
         // Every granularity but a character's is all of the caption.
         int from = 0, to = count;
         // An offset equal to the count is already outside. With 5 characters, offset 5 gives an
         // empty string and the range 0 to 0; offset 2 gives 2 to 3 for a character and 0 to 5 for
         // any other granularity.
         if (at < 0 || at >= count) {
             from = to = 0;
         } else if (granularity == GranularityChar) {
             from = at;
             to = at + 1;
         }
         return c.Reply([&](TWriter& w) {
             w.Str(Characters(s, from, to));
             w.Int(from);
             w.Int(to);
         });
     }},
    {"GetNSelections", "", [](const TCall& c) { return c.Reply([](TWriter& w) { w.Int(0); }); }},
    {"GetSelection", "i",
     [](const TCall& c) { return c.Fail(DBUS_ERROR_INVALID_ARGS, "the text has no selection"); }},
    {"SetCaretOffset", "i", False},
    {"GetDefaultAttributes", "", NoAttributes},
    {"GetAttributes", "i",
     [](const TCall& c) {
         // The offset asked about is not read: one run without attributes spans the whole caption,
         // so the range is the same for each offset.
         return c.Reply([&](TWriter& w) {
             w.Open(DBUS_TYPE_ARRAY, "{ss}", [] {});
             w.Int(0);
             w.Int(CharacterCount(TextOf(c)));
         });
     }},
};

// --- org.a11y.atspi.Cache: the whole tree in one answer, bounded with it ---

void CacheItem(const TNodes& n, const TObject& o, const TRef& self, TWriter& w) {
    // The fields must follow the element signature GetItems opens its array with: three
    // references, two integers, the interfaces, a string, the role, a string, then the states. A
    // change here needs the same change there.
    w.Open(DBUS_TYPE_STRUCT, nullptr, [&] {
        w.Ref(self);
        w.Ref(n.Root());
        w.Ref(n.Parent(o));
        w.Int(n.IndexInParent(o));
        w.Int(n.ChildCount(o));
        Strings(w, n.Interfaces(o));
        w.Str(n.Name(o));
        w.UInt(n.Role(o));
        w.Str("");
        States(w, n.States(o));
    });
}

const TMethod cacheMethods[] = {
    {"GetItems", "",
     [](const TCall& c) {
         return c.Reply([&](TWriter& w) {
             w.Open(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [&] {
                 const TNodes& n = c.Nodes;
                 // The application is not in the tree, so it gets an item of its own. Its null
                 // Node is fine because the TNodes queries used by CacheItem test App first.
                 CacheItem(n, TObject{true, nullptr}, n.Root(), w);
                 // Leaves only the array's callback: without a tree the reply lists the
                 // application alone.
                 if (!n.View().Tree) return;
                 // The nodes go out as a flat list in tree order; each item's parent reference and
                 // index carry the structure.
                 for (const TAccessibleNode& node : n.View().Tree->Nodes)
                     CacheItem(n, TObject{false, &node}, n.RefOf(node), w);
             });
         });
     }},
};

}  // namespace

// Does not look at the object; whether it has the interface is for TNodes::Has to tell. An unknown
// name gives an empty span, for which Dispatch answers UnknownMethod.
std::span<const TMethod> MethodsOf(std::string_view iface) {
    if (iface == IAccessible) return accessibleMethods;
    if (iface == IApplication) return applicationMethods;
    if (iface == IComponent) return componentMethods;
    if (iface == IText) return textMethods;
    if (iface == ICache) return cacheMethods;
    if (iface == IProperties) return PropertiesMethods();
    return {};
}

// The first row with the member's name decides: a differing signature ends the search with an
// error, so a second row of the same name would never be reached. GetText called with one integer
// fails with "GetText takes (ii)".
DBusMessage* Dispatch(std::span<const TMethod> methods, const TCall& call) {
    const char* member = call.D.dbus_message_get_member(call.Message);
    const std::string_view signature = call.D.dbus_message_get_signature(call.Message);
    for (const TMethod& m : methods) {
        // A message without a member matches no row and ends at UnknownMethod.
        if (!member || m.Name != member) continue;
        if (m.Signature != signature) {
            const std::string text =
                std::string(m.Name) + " takes (" + std::string(m.Signature) + ")";
            return call.Fail(DBUS_ERROR_INVALID_ARGS, text.c_str());
        }
        return m.Answer(call);
    }
    return call.Fail(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

}  // namespace vcl::platform::atspi
