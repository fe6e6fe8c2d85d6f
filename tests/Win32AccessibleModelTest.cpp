// What the Windows backend's accessible objects answer, as tables over a tree made by hand in the
// program's shape: what each child id names from each object, roles and states, MSAA's and UI
// Automation's navigation, and the WinEvents of each kind of change. Pure: these run
// in every build of the tests, the sanitized one included.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vcl/platform/win32/AccessibleModel.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using namespace vcl::platform::win32;

// The window (Id 100, client 246 x 248) holding a field with two squares, the second marked,
// and a bar whose thumb reaches past it; and a panel scrolled out of view.
TAccessibleTree Tree() {
    TAccessibleTree t;
    // Nodes are appended in call order, which fixes both their index and their place among their
    // siblings. A parent must be added before its children, because its entry is looked up by
    // index.
    auto add = [&](std::uint32_t id, int parent, TRect bounds, const char* name, bool showing) {
        TAccessibleNode n;
        n.Id = id;
        n.Parent = parent;
        n.Role = parent < 0 ? TAccessibleRole::Window : TAccessibleRole::Panel;
        n.Name = name;
        n.Bounds = bounds;
        n.Showing = showing;
        // The size is read before the push, so it is the index the new node is about to get.
        if (parent >= 0) t.Nodes[std::size_t(parent)].Children.push_back(int(t.Nodes.size()));
        t.Nodes.push_back(n);
    };
    add(100, -1, Bounds(0, 0, 246, 248), "Glidebox", true);        // 0
    add(101, 0, Bounds(8, 32, 200, 200), "Field", true);           // 1
    add(102, 1, Bounds(58, 93, 20, 20), "Red square", true);       // 2
    add(103, 1, Bounds(68, 100, 20, 20), "Green square", true);    // 3, over red
    add(104, 0, Bounds(8, 8, 201, 17), "Top bar", true);           // 4
    add(105, 4, Bounds(141, 8, 20, 20), "Top thumb", true);        // 5, taller than its bar
    add(0x80000001u, 0, Bounds(300, 300, 10, 10), "Away", false);  // 6, no child id fits
    return t;
}

// A child id of 0 is the object itself, a positive one counts its direct children from 1, and a
// negative one is minus a node's Id. From the window, 3 is its third child, index 6, and -103 is
// index 3. A negative id reaches only the object itself and what lies below it: the field finds
// -103 but neither -105, under the bar, nor its own parent's -100.
TEST(Win32AccessibleModel, WhatAChildIdNames) {
    const TAccessibleTree t = Tree();
    const struct {
        int Self;
        // Whether the caller's VARIANT is a VT_I4; with another type nothing is named, not even
        // the object by 0.
        bool IsI4;
        // INT32_MIN is in the table because negating it overflows a signed 32-bit value.
        std::int32_t Child;
        // An index into Nodes, or -1 for nothing. The seven nodes are 0 to 6, so a Self of 7 or -1
        // also names nothing.
        int Names;
    } rows[] = {
        {0, true, 0, 0},     {0, true, 1, 1},          {0, true, 2, 4},          {0, true, 3, 6},
        {0, true, 4, -1},    {0, true, -1, -1},        {0, true, -101, 1},       {0, true, -103, 3},
        {0, true, -105, 5},  {0, true, -100, 0},       {1, true, 0, 1},          {1, true, 2, 3},
        {1, true, 3, -1},    {1, true, -103, 3},       {1, true, -105, -1},  // not under the field
        {1, true, -100, -1}, {2, true, 1, -1},         {2, true, 0, 2},          {0, false, 0, -1},
        {0, false, 1, -1},   {0, true, INT32_MIN, -1}, {0, true, INT32_MAX, -1}, {7, true, 0, -1},
        {-1, true, 0, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ResolveChild(t, r.Self, r.IsI4, r.Child), r.Names)
            << "from " << r.Self << (r.IsI4 ? " VT_I4 " : " not VT_I4 ") << r.Child;
}

// The largest Id that fits is 0x7FFFFFFF. From 0x80000000 on, the result is 0, as it is for an Id
// of 0.
TEST(Win32AccessibleModel, EventChildIdsAreMinusTheIdWhereItFits) {
    const struct {
        std::uint32_t Id;
        std::int32_t Child;
    } rows[] = {{1, -1}, {103, -103}, {0x7FFFFFFFu, -0x7FFFFFFF}, {0x80000000u, 0}, {0, 0}};
    for (const auto& r : rows) EXPECT_EQ(EventChildId(r.Id), r.Child) << r.Id;
}

TEST(Win32AccessibleModel, RolesAndStates) {
    const TAccessibleTree t = Tree();
    // A changed copy, so the same window is tested shown and hidden. Not showing means invisible
    // for the window but offscreen for a panel such as node 6.
    TAccessibleNode hiddenWindow = t.Nodes[0];
    hiddenWindow.Showing = false;
    const struct {
        // A reference, so the tree and hiddenWindow must outlive the table.
        const TAccessibleNode& Node;
        std::int32_t Role, State;
        int ControlType;
    } rows[] = {
        {t.Nodes[0], msaa::RoleClient, msaa::StateReadOnly, uia::WindowControlType},
        {hiddenWindow, msaa::RoleClient, msaa::StateReadOnly | msaa::StateInvisible,
         uia::WindowControlType},
        {t.Nodes[1], msaa::RolePane, msaa::StateReadOnly, uia::PaneControlType},
        {t.Nodes[6], msaa::RolePane, msaa::StateReadOnly | msaa::StateOffscreen,
         uia::PaneControlType},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(MsaaRole(r.Node), r.Role) << r.Node.Name;
        EXPECT_EQ(MsaaState(r.Node), r.State) << r.Node.Name;
        EXPECT_EQ(UiaControlType(r.Node), r.ControlType) << r.Node.Name;
    }
}

// Siblings follow the order of Children, so from the window's first child the path is 1, 4, 6.
// Node 6 is reached although it is not showing.
TEST(Win32AccessibleModel, MsaaNavigation) {
    const TAccessibleTree t = Tree();
    const struct {
        int Start;
        std::int32_t Direction;
        // An index, or one of three distinct failures: NavNone for a known direction with nothing
        // there, NavUnsupported for the spatial directions tried, and NavInvalid for an unknown
        // direction or a start outside the tree.
        int Reached;
    } rows[] = {
        {0, msaa::NavFirstChild, 1},
        {0, msaa::NavLastChild, 6},
        {0, msaa::NavNext, NavNone},
        {0, msaa::NavPrevious, NavNone},
        {1, msaa::NavNext, 4},
        {4, msaa::NavNext, 6},
        {6, msaa::NavNext, NavNone},
        {4, msaa::NavPrevious, 1},
        {1, msaa::NavPrevious, NavNone},
        {1, msaa::NavFirstChild, 2},
        {1, msaa::NavLastChild, 3},
        {2, msaa::NavFirstChild, NavNone},
        {3, msaa::NavPrevious, 2},
        {1, msaa::NavUp, NavUnsupported},
        {1, msaa::NavRight, NavUnsupported},
        {1, 0, NavInvalid},
        {1, 9, NavInvalid},
        {1, -1, NavInvalid},
        {7, msaa::NavNext, NavInvalid},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Navigate(t, r.Start, r.Direction), r.Reached)
            << "from " << r.Start << " direction " << r.Direction;
}

// Unlike the MSAA walk, this one can go to the parent, and every failure is the same -1: no such
// neighbour, a direction outside the enumeration's 0 to 4, or a start outside the tree.
TEST(Win32AccessibleModel, UiaNavigation) {
    const TAccessibleTree t = Tree();
    const struct {
        int Start, Direction, Reached;
    } rows[] = {
        {0, uia::Parent, -1},
        {0, uia::NextSibling, -1},
        {0, uia::FirstChild, 1},
        {0, uia::LastChild, 6},
        {1, uia::Parent, 0},
        {2, uia::Parent, 1},
        {1, uia::NextSibling, 4},
        {4, uia::PreviousSibling, 1},
        {2, uia::NextSibling, 3},
        {3, uia::NextSibling, -1},
        {5, uia::FirstChild, -1},
        {1, 5, -1},
        {1, -1, -1},
        {-1, uia::Parent, -1},
        {7, uia::FirstChild, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UiaNavigate(t, r.Start, r.Direction), r.Reached)
            << "from " << r.Start << " direction " << r.Direction;
}

// A change's flags are spread into separate events in a fixed order: name, value, location, state,
// reorder. So acShowing | acBounds gives the location first and the state second. The window is
// reported as ChildIdSelf, not as -100.
TEST(Win32AccessibleModel, EachKindOfChangeRaisesItsWinEvent) {
    const TAccessibleTree t = Tree();
    using E = TWinEvent;
    const struct {
        const char* Name;
        // Pairs of a node's Id, not its index, and the flags of what changed. An Id that is not in
        // the tree, or is too large for a child id, raises nothing.
        std::vector<TAccessibleChange> Changes;
        std::vector<TWinEvent> Events;
    } rows[] = {
        {"nothing", {}, {}},
        {"the mark",
         {{103, acText}, {102, acText}},
         {{msaa::EventValueChange, -103}, {msaa::EventValueChange, -102}}},
        {"a move", {{102, acBounds}}, {{msaa::EventLocationChange, -102}}},
        {"a name", {{101, acName}}, {{msaa::EventNameChange, -101}}},
        {"scrolled out",
         {{104, acShowing | acBounds}},
         {{msaa::EventLocationChange, -104}, {msaa::EventStateChange, -104}}},
        {"the window's",
         {{100, acName | acChildren | acBounds}},
         {{msaa::EventNameChange, msaa::ChildIdSelf},
          {msaa::EventLocationChange, msaa::ChildIdSelf},
          {msaa::EventReorder, msaa::ChildIdSelf}}},
        {"every kind",
         {{105, acName | acText | acBounds | acShowing | acChildren}},
         {E{msaa::EventNameChange, -105}, E{msaa::EventValueChange, -105},
          E{msaa::EventLocationChange, -105}, E{msaa::EventStateChange, -105},
          E{msaa::EventReorder, -105}}},
        {"a node that is gone, and one without a child id",
         {{999, acName}, {0x80000001u, acText}},
         {}},
    };
    // The whole list is compared, so number and order count: the changes of 103 and then 102 must
    // raise their events in that same order.
    for (const auto& r : rows) EXPECT_EQ(WinEvents(t, r.Changes), r.Events) << r.Name;
}

}  // namespace
