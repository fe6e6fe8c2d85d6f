// The accessible tree's queries that every bridge answers from, on a tree made by hand in the
// program's shape: a field whose green square lies partly over the red one, a bar whose thumb
// reaches past it, and a panel scrolled out of view with a child of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vcl/platform/AccessibleQueries.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using F = TAccessibleFrame;

const TPoint origin{382, 132};  // the client area's corner on the screen

TAccessibleTree Tree() {
    TAccessibleTree t;
    auto add = [&](std::uint32_t id, int parent, TRect bounds, bool showing) {
        TAccessibleNode n;
        n.Id = id;
        n.Parent = parent;
        n.Role = parent < 0 ? TAccessibleRole::Window : TAccessibleRole::Panel;
        n.Bounds = bounds;
        n.Showing = showing;
        if (parent >= 0) t.Nodes[std::size_t(parent)].Children.push_back(int(t.Nodes.size()));
        t.Nodes.push_back(n);
    };
    add(100, -1, Bounds(0, 0, 246, 248), true);     // 0 the window
    add(101, 0, Bounds(8, 32, 200, 200), true);     // 1 the field
    add(102, 1, Bounds(58, 93, 20, 20), true);      // 2 red
    add(103, 1, Bounds(68, 100, 20, 20), true);     // 3 green, over red
    add(104, 0, Bounds(8, 8, 201, 17), true);       // 4 the top bar
    add(105, 4, Bounds(141, 8, 20, 20), true);      // 5 its thumb, taller than the bar
    add(106, 0, Bounds(8, -300, 200, 100), false);  // 6 scrolled out of view
    add(107, 6, Bounds(18, -290, 20, 20), false);   // 7 in it
    return t;
}

TEST(AccessibleQueries, HitTestsFindTheTopmostDeepestNode) {
    const TAccessibleTree t = Tree();
    const struct {
        int Self;
        F Frame;
        TPoint At;
        int Found;
    } rows[] = {
        {0, F::Window, {0, 0}, 0},
        {0, F::Window, {245, 247}, 0},
        {0, F::Window, {246, 0}, -1},
        {0, F::Window, {-1, 5}, -1},
        {0, F::Window, {10, 40}, 1},
        {0, F::Window, {60, 95}, 2},     // red alone
        {0, F::Window, {70, 105}, 3},    // green lies over red
        {0, F::Window, {77, 112}, 3},    // red's last pixel, under green
        {0, F::Window, {87, 119}, 3},    // green's last pixel
        {0, F::Window, {150, 10}, 5},    // the thumb
        {0, F::Window, {150, 26}, 0},    // the thumb's part below its bar shows nothing
        {0, F::Window, {20, -280}, -1},  // where the scrolled-out panel is: not in the window
        {6, F::Window, {20, -280}, 7},
        {1, F::Window, {60, 95}, 2},
        {1, F::Window, {150, 10}, -1},
        {2, F::Window, {70, 105}, 2},
        {3, F::Window, {60, 95}, -1},
        {0, F::Screen, {382 + 70, 132 + 105}, 3},
        {0, F::Parent, {382 + 70, 132 + 105}, 3},  // the window's parent is the screen
        {1, F::Parent, {70, 105}, 3},
        {2, F::Parent, {62, 73}, 2},  // red's parent's frame: the field's corner at 0,0
        {2, F::Parent, {58, 93}, -1},
        {1, F::Screen, {INT32_MIN, INT32_MAX}, -1},
        {8, F::Window, {0, 0}, -1},
        {-1, F::Window, {0, 0}, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HitTest(t, r.Self, ClientPoint(t, r.Self, r.Frame, origin, r.At)), r.Found)
            << "from " << r.Self << " frame " << int(r.Frame) << " at " << r.At.X << "," << r.At.Y;
}

TEST(AccessibleQueries, EachNodesPlaceStatesAndBounds) {
    const TAccessibleTree t = Tree();
    const unsigned panel = asVisible | asShowing | asEnabled | asReadOnly;
    const unsigned away = asVisible | asEnabled | asReadOnly;
    const struct {
        int Index;
        std::uint32_t Id;
        int Place, Next, Previous;
        std::vector<int> Children;
        unsigned States;
        TRect InParent, InWindow, OnScreen;
    } rows[] = {
        {0,
         100,
         -1,
         -1,
         -1,
         {1, 4, 6},
         panel | asResizable,
         Bounds(382, 132, 246, 248),
         Bounds(0, 0, 246, 248),
         Bounds(382, 132, 246, 248)},
        {1,
         101,
         0,
         4,
         -1,
         {2, 3},
         panel,
         Bounds(8, 32, 200, 200),
         Bounds(8, 32, 200, 200),
         Bounds(390, 164, 200, 200)},
        {2,
         102,
         0,
         3,
         -1,
         {},
         panel,
         Bounds(50, 61, 20, 20),
         Bounds(58, 93, 20, 20),
         Bounds(440, 225, 20, 20)},
        {3,
         103,
         1,
         -1,
         2,
         {},
         panel,
         Bounds(60, 68, 20, 20),
         Bounds(68, 100, 20, 20),
         Bounds(450, 232, 20, 20)},
        {5,
         105,
         0,
         -1,
         -1,
         {},
         panel,
         Bounds(133, 0, 20, 20),
         Bounds(141, 8, 20, 20),
         Bounds(523, 140, 20, 20)},
        {6,
         106,
         2,
         -1,
         4,
         {7},
         away,
         Bounds(8, -300, 200, 100),
         Bounds(8, -300, 200, 100),
         Bounds(390, -168, 200, 100)},
        {7,
         107,
         0,
         -1,
         -1,
         {},
         away,
         Bounds(10, 10, 20, 20),
         Bounds(18, -290, 20, 20),
         Bounds(400, -158, 20, 20)},
        {8, 0, -1, -1, -1, {}, 0, {}, {}, {}},  // past the tree
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Index);
        if (r.Id) {
            EXPECT_EQ(NodeIndex(t, r.Id), r.Index);
            EXPECT_EQ(AccessibleStates(t.Nodes[std::size_t(r.Index)]), r.States);
        }
        EXPECT_EQ(IndexInParent(t, r.Index), r.Place);
        EXPECT_EQ(Sibling(t, r.Index, 1), r.Next);
        EXPECT_EQ(Sibling(t, r.Index, -1), r.Previous);
        std::vector<int> children;
        for (int place = 0; place < ChildCount(t, r.Index); ++place)
            children.push_back(ChildAt(t, r.Index, place));
        EXPECT_EQ(children, r.Children);
        EXPECT_EQ(ChildAt(t, r.Index, -1), -1);
        EXPECT_EQ(ChildAt(t, r.Index, std::int64_t(r.Children.size())), -1);
        EXPECT_EQ(BoundsIn(t, r.Index, F::Parent, origin), r.InParent);
        EXPECT_EQ(BoundsIn(t, r.Index, F::Window, origin), r.InWindow);
        EXPECT_EQ(BoundsIn(t, r.Index, F::Screen, origin), r.OnScreen);
    }
    EXPECT_EQ(NodeIndex(t, 999), -1);
    // A window that is not shown is not visible either.
    TAccessibleNode hidden = t.Nodes[0];
    hidden.Showing = false;
    EXPECT_EQ(AccessibleStates(hidden), asEnabled | asReadOnly | asResizable);
}

TEST(AccessibleQueries, WhatLiesUnderANode) {
    const TAccessibleTree t = Tree();
    const struct {
        int Index, Ancestor;
        bool Under;
    } rows[] = {{3, 1, true},  {3, 0, true},  {7, 6, true},  {0, 0, true},
                {5, 1, false}, {1, 3, false}, {8, 0, false}, {-1, 0, false}};
    for (const auto& r : rows)
        EXPECT_EQ(IsUnder(t, r.Index, r.Ancestor), r.Under) << r.Index << " under " << r.Ancestor;
}

}  // namespace
