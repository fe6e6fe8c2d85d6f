/*
 * Turns a window's controls into a flat list of nodes linked by index, and compares two such lists
 * to tell what changed. The window becomes node 0, and a recursive walk appends its visible
 * descendants while narrowing the area in which they can show. Indexes shift as controls come and
 * go, so the comparison matches nodes by Id. Take joins the two halves by keeping the last tree it
 * built as the base of the next comparison.
 */
#include "vcl/Accessibility.h"

#include <algorithm>
#include <utility>

#include "vcl/Controls.h"
#include "vcl/Fonts.h"

namespace vcl {

using platform::TAccessibleNode;
using platform::TAccessibleTree;

std::string AccessibleText(std::string_view text) {
    std::string out;
    for (char32_t cp : DecodeUtf8(text)) {
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = U'\uFFFD';
        // The limit is tested on the encoded bytes, as U+FFFD takes three where a NUL took one. A
        // two-byte character added one byte short of the limit overshoots it by one and is taken
        // back whole.
        const std::size_t before = out.size();
        AppendUtf8(out, cp);
        if (out.size() > platform::MaxAccessibleText) {
            out.resize(before);
            break;
        }
    }
    return out;
}

namespace {
// Adds the visible children of `parent` (node `index`, whose visible part in client pixels is
// `clip`) and theirs, depth first, until the tree is full.
void AddChildren(const TControl& parent, const TControl& window, int index, const TRect& clip,
                 TAccessibleTree& tree) {
    for (const TControl* c : parent.Controls()) {
        // Skipping a hidden control skips everything inside it too.
        if (!c->Visible()) continue;
        if (tree.Nodes.size() >= platform::MaxAccessibleNodes) return;
        const TPoint at = c->OffsetIn(&window);
        TAccessibleNode node;
        node.Id = c->AccessibleId();
        node.Parent = index;
        node.Role = platform::TAccessibleRole::Panel;
        node.Name = AccessibleText(c->AccessibleName());
        node.Text = AccessibleText(c->Caption());
        node.AutomationId = AccessibleText(c->Name());
        node.Bounds = Bounds(at.X, at.Y, c->Width(), c->Height());
        // The clip shrinks on the way down: with a clip ending at x 100, a control from 90 to 120
        // passes on 90 to 100, so its child starting at 105 is not Showing, though it stays in the
        // tree.
        const TRect visible = node.Bounds.Intersect(clip);
        node.Showing = !visible.IsEmpty();
        const int child = int(tree.Nodes.size());
        // The parent is reached by index each time, because push_back may move the nodes and leave
        // a reference to one dangling.
        tree.Nodes[std::size_t(index)].Children.push_back(child);
        tree.Nodes.push_back(std::move(node));
        AddChildren(*c, window, child, visible, tree);
    }
}

bool SameChildren(const TAccessibleTree& a, const TAccessibleNode& x, const TAccessibleTree& b,
                  const TAccessibleNode& y) {
    if (x.Children.size() != y.Children.size()) return false;
    // Positions in the two trees may differ for the same control, so the Ids behind the indexes
    // are compared, in order.
    for (std::size_t i = 0; i < x.Children.size(); ++i)
        if (a.Nodes[std::size_t(x.Children[i])].Id != b.Nodes[std::size_t(y.Children[i])].Id)
            return false;
    return true;
}

}  // namespace

TAccessibleTree AccessibleTree(const TAccessibleWindow& window) {
    const TControl& w = window.Control;
    TAccessibleTree tree;
    TAccessibleNode node;
    node.Id = w.AccessibleId();
    node.Role = platform::TAccessibleRole::Window;
    node.Name = AccessibleText(w.AccessibleName().empty() ? w.Caption() : w.AccessibleName());
    node.AutomationId = AccessibleText(w.Name());
    node.Bounds = {0, 0, window.ClientWidth, window.ClientHeight};
    node.Showing = window.Showing;
    // The window must be in the list before the walk, which adds children to node 0.
    tree.Nodes.push_back(std::move(node));
    AddChildren(w, w, 0, window.View, tree);
    return tree;
}

std::vector<platform::TAccessibleChange> AccessibleChanges(const TAccessibleTree& before,
                                                           const TAccessibleTree& after) {
    // Sorted by Id for a binary search per node; the pointers refer into `before`, which stays
    // untouched meanwhile.
    std::vector<std::pair<std::uint32_t, const TAccessibleNode*>> old;
    for (const TAccessibleNode& n : before.Nodes) old.emplace_back(n.Id, &n);
    std::sort(old.begin(), old.end());
    std::vector<platform::TAccessibleChange> changes;
    for (const TAccessibleNode& n : after.Nodes) {
        auto it = std::lower_bound(old.begin(), old.end(), std::make_pair(n.Id, nullptr),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        if (it == old.end() || it->first != n.Id) continue;
        const TAccessibleNode& o = *it->second;
        // Differences gather as bits, so a control both renamed and moved gives one entry with
        // acName and acBounds.
        unsigned what = 0;
        if (o.Name != n.Name) what |= platform::acName;
        if (o.Text != n.Text) what |= platform::acText;
        if (o.Bounds != n.Bounds) what |= platform::acBounds;
        if (o.Showing != n.Showing) what |= platform::acShowing;
        if (!SameChildren(before, o, after, n)) what |= platform::acChildren;
        if (what) changes.push_back({n.Id, what});
    }
    return changes;
}

platform::TAccessibleUpdate TAccessibleSource::Take() {
    auto tree = std::make_shared<const TAccessibleTree>(build_());
    platform::TAccessibleUpdate update{tree, {}};
    // The first take has nothing to compare with and reports no changes. The tree is shared, so an
    // update still held by its receiver stays valid when taken_ moves on.
    if (taken_) update.Changes = AccessibleChanges(*taken_, *tree);
    taken_ = std::move(tree);
    return update;
}

}  // namespace vcl
