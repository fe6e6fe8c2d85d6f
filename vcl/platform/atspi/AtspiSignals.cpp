// The event signals that announce a change of the tree, each carrying what is true after it: the
// new name, the text deleted and the text inserted, the new bounds on the screen, whether the
// node now shows, the children that went and came.
#include <algorithm>

#include "vcl/platform/AccessibleQueries.h"
#include "vcl/platform/atspi/AtspiObjects.h"

namespace vcl::platform::atspi {

namespace {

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
        // detail1 is the state's new value: 1 set, 0 cleared.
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
