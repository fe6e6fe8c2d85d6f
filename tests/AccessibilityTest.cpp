// The accessible tree: the program's form as a golden dump at 100 % and 200 %, after a click and
// a bar press; what each kind of change reports; the tree as a reader takes it through the seam;
// strings made valid and the tree bounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "Support.h"
#include "vcl/Accessibility.h"

namespace {

using namespace vcl;
using platform::TAccessibleChange;
using test::TGlidebox;
using W = test::TScriptedWindow;

const char* RoleName(platform::TAccessibleRole role) {
    return role == platform::TAccessibleRole::Window ? "Window" : "Panel";
}

void AppendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void Dump(const platform::TAccessibleTree& tree, int index, int depth, std::string& out) {
    const platform::TAccessibleNode& n = tree.Nodes[std::size_t(index)];
    out.append(std::size_t(depth) * 2, ' ');
    out += RoleName(n.Role);
    out += ' ';
    AppendQuoted(out, n.Name);
    out += " #";
    out += n.AutomationId;
    if (!n.Text.empty()) {
        out += " text ";
        AppendQuoted(out, n.Text);
    }
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, " at %d,%d %dx%d", n.Bounds.Left, n.Bounds.Top,
                  n.Bounds.Width(), n.Bounds.Height());
    out += bounds;
    if (!n.Showing) out += " hidden";
    out += '\n';
    for (int child : n.Children) Dump(tree, child, depth + 1, out);
}

// The tree as the golden files hold it, one line per node, indented two spaces a level: the role,
// the name in quotes, "#" and the automation id, the text when there is one, the bounds as
// "at L,T WxH", and "hidden" when it is not showing.
std::string DumpAccessibleTree(const platform::TAccessibleTree& tree) {
    std::string out;
    if (!tree.Nodes.empty()) Dump(tree, 0, 0, out);
    return out;
}

// Clicks at (x, y) of `panel`'s own coordinates, as a real button event.
void ClickOn(TGlidebox& g, TPanel* panel, int x, int y) {
    TPoint at = TPoint{x, y} + panel->OffsetIn(g.form);
    g.window->Click(at.X, at.Y);
    g.Run();
}

// The golden file of a dump at a scale: accessible-<what>-<scale>.txt.
std::string GoldenName(const char* what, int scale) {
    std::string name = "accessible-";
    name += what;
    name += '-';
    name += std::to_string(scale);
    return name;
}

TEST(AccessibleTree, GoldenDumps) {
    for (int scale : {120, 240}) {
        SCOPED_TRACE(GoldenName("", scale));
        {
            TGlidebox g(42, true, scale);
            EXPECT_TRUE(test::MatchesGoldenText(DumpAccessibleTree(AccessibleTree(*g.form)),
                                                GoldenName("start", scale)));
        }
        {
            TGlidebox g(42, true, scale);
            ClickOn(g, g.form->pnlRed, 5, 5);
            ASSERT_EQ(g.form->pnlRed->Caption(), "X");
            EXPECT_TRUE(test::MatchesGoldenText(DumpAccessibleTree(AccessibleTree(*g.form)),
                                                GoldenName("red-clicked", scale)));
        }
        {
            TGlidebox g(42, true, scale);
            ClickOn(g, g.form->pnlTopBar, g.form->pnlTopBar->Width() - 3, 3);
            EXPECT_TRUE(test::MatchesGoldenText(DumpAccessibleTree(AccessibleTree(*g.form)),
                                                GoldenName("top-bar-pressed", scale)));
        }
    }
}

// What a change of the form reports, by the panels' names.
struct TChangeCase {
    const char* Name;
    std::function<void(TForm1&, W&)> Change;
    std::map<std::string, unsigned> Expected;  // AutomationId -> bits
};

const TChangeCase changeCases[] = {
    {"nothing", [](TForm1&, W&) {}, {}},
    {"a caption", [](TForm1& f, W&) { f.pnlRed->SetCaption("X"); }, {{"pnlRed", platform::acText}}},
    {"the selection moves",
     [](TForm1& f, W&) { f.pnlRedClick(f.pnlRed); },
     {{"pnlRed", platform::acText},
      {"pnlGreen", platform::acText},
      {"pnlTop", platform::acBounds},
      {"pnlRight", platform::acBounds}}},
    {"a size", [](TForm1& f, W&) { f.pnlRed->SetWidth(30); }, {{"pnlRed", platform::acBounds}}},
    {"the field moves: its squares with it",
     [](TForm1& f, W&) { f.pnlBig->SetLeft(9); },
     {{"pnlBig", platform::acBounds},
      {"pnlRed", platform::acBounds},
      {"pnlGreen", platform::acBounds}}},
    {"a square leaves the field",
     [](TForm1& f, W&) { f.pnlGreen->SetLeft(500); },
     {{"pnlGreen", platform::acBounds | platform::acShowing}}},
    {"a name",
     [](TForm1& f, W&) { f.pnlTop->SetAccessibleName("Thumb"); },
     {{"pnlTop", platform::acName}}},
    {"a bar hidden: gone from the form's children",
     [](TForm1& f, W&) { f.pnlTopBar->SetVisible(false); },
     {{"Form1", platform::acChildren}}},
    {"a square raised above the other",
     [](TForm1& f, W&) {
         f.pnlRed->SetParent(nullptr);
         f.pnlRed->SetParent(f.pnlBig);
     },
     {{"pnlBig", platform::acChildren}}},
    {"the window narrows: the right bar is out of view",
     [](TForm1&, W& w) { w.Resize(200, 248); },
     {{"Form1", platform::acBounds},
      {"pnlRightBar", platform::acShowing},
      {"pnlRight", platform::acShowing}}},
};

TEST(AccessibleTree, EachChangeReportsWhatChanged) {
    for (const TChangeCase& c : changeCases) {
        SCOPED_TRACE(c.Name);
        TGlidebox g(42, true);
        const platform::TAccessibleTree before = AccessibleTree(*g.form);
        c.Change(*g.form, *g.window);
        g.Run();
        const platform::TAccessibleTree after = AccessibleTree(*g.form);
        std::map<std::string, unsigned> got;
        for (const TAccessibleChange& change : AccessibleChanges(before, after)) {
            const platform::TAccessibleNode* node = after.Find(change.Id);
            ASSERT_NE(node, nullptr);
            got[node->AutomationId] = change.What;
        }
        EXPECT_EQ(got, c.Expected);
    }
}

// A reader that starts late gets the whole tree at once, and from then on every change: a click
// reports the captions and the thumbs; with no reader, the layer builds no tree at all.
TEST(AccessibleTree, TakenThroughTheSeamOnlyWhileAReaderReads) {
    TGlidebox g(42, true);
    ClickOn(g, g.form->pnlTopBar, 150, 3);
    EXPECT_TRUE(g.window->Accessible.empty()) << "taken with no reader";

    g.window->StartReader();
    g.Run();
    ASSERT_EQ(g.window->Accessible.size(), 1u);
    const platform::TAccessibleUpdate first = g.window->Accessible[0];
    EXPECT_TRUE(first.Changes.empty());
    EXPECT_EQ(DumpAccessibleTree(*first.Tree), DumpAccessibleTree(AccessibleTree(*g.form)));
    g.Run();
    EXPECT_EQ(g.window->Accessible.size(), 1u) << "offered again with nothing changed";

    ClickOn(g, g.form->pnlRed, 2, 2);
    ASSERT_EQ(g.window->Accessible.size(), 2u);
    const platform::TAccessibleUpdate& click = g.window->Accessible[1];
    const std::vector<TAccessibleChange> expected = {
        {g.form->pnlRed->AccessibleId(), platform::acText},
        {g.form->pnlGreen->AccessibleId(), platform::acText},
        {g.form->pnlTop->AccessibleId(), platform::acBounds},
        {g.form->pnlRight->AccessibleId(), platform::acBounds}};
    EXPECT_EQ(click.Changes, expected);
    EXPECT_EQ(click.Tree->Find(g.form->pnlRed->AccessibleId())->Text, "X");
    EXPECT_EQ(click.Tree->Find(g.form->pnlGreen->AccessibleId())->Text, "");
    // The first tree is the reader's to keep: the click made a new one.
    EXPECT_EQ(first.Tree->Find(g.form->pnlGreen->AccessibleId())->Text, "X");
}

TEST(AccessibleTree, StringsAreMadeValid) {
    const std::string longest(platform::MaxAccessibleText - 1, 'a');
    const struct {
        const char* Name;
        std::string In, Out;
    } cases[] = {
        {"plain", "Top bar", "Top bar"},
        {"two-byte characters", "Gr\xC3\xBCn", "Gr\xC3\xBCn"},
        {"a stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"a sequence cut short", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a NUL", std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
        {"a surrogate half", "\xED\xA0\x80", "\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "/"},
        {"cut at the limit", longest + "bc", longest + "b"},
        {"a character across the limit is left out", longest + "\xC3\xBC", longest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AccessibleText(c.In), c.Out);
    }
}

TEST(AccessibleTree, HoldsAtMostItsLimitOfNodes) {
    TGlidebox g(42, false);
    for (std::size_t i = 0; i < platform::MaxAccessibleNodes + 10; ++i) {
        auto panel = std::make_unique<TPanel>(g.form);
        panel->SetParent(g.form->pnlBig);
        g.form->InsertComponent(std::move(panel));
    }
    const platform::TAccessibleTree tree = AccessibleTree(*g.form);
    EXPECT_EQ(tree.Nodes.size(), platform::MaxAccessibleNodes);
    for (std::size_t i = 1; i < tree.Nodes.size(); ++i)
        EXPECT_LT(tree.Nodes[i].Parent, int(i)) << "a node before its parent";
}

}  // namespace
