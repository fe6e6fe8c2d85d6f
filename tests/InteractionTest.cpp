// The program's behaviour through real button events on the headless backend: selecting a square,
// driving it from the bars, and repainting only what moved; then a long random run against an
// independent model.
#include <gtest/gtest.h>

#include <random>

#include "Support.h"

namespace {

using namespace vcl;
using Btn = platform::TButton;
using test::TGlidebox;

// Form coordinates of a point on each bar and in the field.
constexpr int topBarY = 8 + 8, rightBarX = 216 + 10;
int TopBarX(int X) { return 8 + X; }
int RightBarY(int Y) { return 32 + Y; }
int FieldX(int x) { return 8 + x; }
int FieldY(int y) { return 32 + y; }

struct TState {
    int GreenLeft, GreenTop, RedLeft, RedTop, TopLeft, RightTop;
    std::string RedCaption, GreenCaption;
    bool operator==(const TState&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TState& s) {
    return o << "green " << s.GreenLeft << "," << s.GreenTop << " red " << s.RedLeft << ","
             << s.RedTop << " thumbs " << s.TopLeft << "," << s.RightTop << " captions '"
             << s.RedCaption << "' '" << s.GreenCaption << "'";
}
TState StateOf(const TForm1& f) {
    return {f.pnlGreen->Left(), f.pnlGreen->Top(), f.pnlRed->Left(),    f.pnlRed->Top(),
            f.pnlTop->Left(),   f.pnlRight->Top(), f.pnlRed->Caption(), f.pnlGreen->Caption()};
}

TEST(Bars, APressMovesTheThumbAndTheSelectedSquare) {
    struct {
        const char* Name;
        bool TopBar;
        int At;        // X on the top bar or Y on the right bar
        int Expected;  // the thumb's and the square's new coordinate
    } cases[] = {
        {"past the thumb", true, 150, 130},
        {"before the thumb", true, 10, 10},
        {"left end", true, 0, 0},
        {"right end", true, 200, 180},
        {"just before", true, 39, 39},
        {"on the thumb's first column", true, 40, 40},
        {"on the thumb's last column", true, 59, 40},
        {"just past", true, 60, 40},
        {"one further", true, 61, 41},
        {"below the thumb", false, 150, 130},
        {"above the thumb", false, 10, 10},
        {"top end", false, 0, 0},
        {"bottom end", false, 199, 179},
        {"on the right thumb", false, 45, 40},
    };
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(40, 40, 100, 120);  // green selected, both thumbs at 40
        TState before = StateOf(*g.form);
        g.window->Click(c.TopBar ? TopBarX(c.At) : rightBarX, c.TopBar ? topBarY : RightBarY(c.At));
        g.Run();
        TState expected = before;
        (c.TopBar ? expected.TopLeft : expected.RightTop) = c.Expected;
        (c.TopBar ? expected.GreenLeft : expected.GreenTop) = c.Expected;
        EXPECT_EQ(StateOf(*g.form), expected) << c.Name;
    }
}

TEST(Bars, EveryButtonAndModifierActsAlike) {
    for (Btn b : {Btn::Left, Btn::Right, Btn::Middle})
        for (unsigned mods :
             {0u, unsigned(vcl::ssShift), unsigned(vcl::ssCtrl), unsigned(vcl::ssAlt)}) {
            TGlidebox g;
            g.Place(40, 40, 100, 120);
            g.window->Click(TopBarX(150), topBarY, b, mods);
            g.window->Click(rightBarX, RightBarY(10), b, mods);
            g.Run();
            EXPECT_EQ(g.form->pnlGreen->Left(), 130);
            EXPECT_EQ(g.form->pnlGreen->Top(), 10);
            EXPECT_EQ(g.form->pnlTop->Left(), 130);
            EXPECT_EQ(g.form->pnlRight->Top(), 10);
        }
}

TEST(Bars, ADoubleClickActsAsOnePress) {
    struct {
        int At, Expected;
    } cases[] = {{10, 10},
                 {150, 130}};  // before the thumb: the second lands on it; past: again past
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(40, 40, 100, 120);
        std::uint32_t start = g.window->ClockMs;
        g.window->Click(TopBarX(c.At), topBarY);
        g.window->ClockMs = start + 150;
        g.window->Click(TopBarX(c.At), topBarY);
        g.Run();
        EXPECT_EQ(g.form->pnlTop->Left(), c.Expected);
        EXPECT_EQ(g.form->pnlGreen->Left(), c.Expected);
    }
}

TEST(Bars, BarsMoveTheRedSquareOnceItIsSelected) {
    TGlidebox g;
    g.Place(40, 40, 100, 120);
    g.window->Click(FieldX(105), FieldY(125));  // select red
    g.window->Click(TopBarX(10), topBarY);
    g.window->Click(rightBarX, RightBarY(199));
    g.Run();
    EXPECT_EQ(StateOf(*g.form), (TState{40, 40, 10, 179, 10, 179, "X", ""}));
}

TEST(Squares, ClickingSelectsAndBringsTheThumbs) {
    struct {
        const char* Name;
        std::vector<std::pair<int, int>> Clicks;  // field coordinates
        TState Expected;
    } cases[] = {
        {"red", {{105, 125}}, {40, 50, 100, 120, 100, 120, "X", ""}},
        {"red then green", {{105, 125}, {45, 55}}, {40, 50, 100, 120, 40, 50, "", "X"}},
        {"green again", {{45, 55}}, {40, 50, 100, 120, 40, 50, "", "X"}},
        {"red twice", {{105, 125}, {101, 121}}, {40, 50, 100, 120, 100, 120, "X", ""}},
        {"the empty field", {{150, 20}}, {40, 50, 100, 120, 40, 50, "", "X"}},
    };
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(40, 50, 100, 120);
        for (auto [x, y] : c.Clicks) g.window->Click(FieldX(x), FieldY(y));
        g.Run();
        EXPECT_EQ(StateOf(*g.form), c.Expected) << c.Name;
    }
}

TEST(Squares, WhatSelectsNothing) {
    struct {
        const char* Name;
        void (*Script)(test::TScriptedWindow&);
    } cases[] = {
        {"released outside",
         [](test::TScriptedWindow& s) {
             s.Press(FieldX(105), FieldY(125));
             s.Move(FieldX(150), FieldY(150));
             s.Release(FieldX(150), FieldY(150));
         }},
        {"right click",
         [](test::TScriptedWindow& s) { s.Click(FieldX(105), FieldY(125), Btn::Right); }},
        {"middle click",
         [](test::TScriptedWindow& s) { s.Click(FieldX(105), FieldY(125), Btn::Middle); }},
        {"top thumb", [](test::TScriptedWindow& s) { s.Click(TopBarX(45), topBarY); }},
        {"right thumb", [](test::TScriptedWindow& s) { s.Click(rightBarX, RightBarY(55)); }},
        {"form background", [](test::TScriptedWindow& s) { s.Click(240, 240); }},
        {"top thumb below the bar", [](test::TScriptedWindow& s) { s.Click(TopBarX(45), 8 + 18); }},
    };
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(40, 50, 100, 120);
        TState before = StateOf(*g.form);
        g.window->Presents.clear();
        c.Script(*g.window);
        g.Run();
        EXPECT_EQ(StateOf(*g.form), before) << c.Name;
        EXPECT_TRUE(g.window->Presents.empty()) << c.Name << ": nothing changed, nothing repainted";
    }
}

TEST(Squares, WhereTheyOverlapTheClickGoesToGreen) {
    TGlidebox g;
    g.Place(40, 50, 50, 60, true);  // red selected, green above it
    g.window->Click(FieldX(55), FieldY(65));
    g.Run();
    EXPECT_EQ(g.form->pnlGreen->Caption(), "X");
    EXPECT_EQ(g.form->pnlRed->Caption(), "");
    EXPECT_EQ(g.form->pnlTop->Left(), 40);
}

TEST(Squares, ADoubleClickSelectsOnce) {
    TGlidebox g;
    g.Place(40, 50, 100, 120);
    int clicks = 0;
    auto handler = g.form->pnlRed->OnClick;
    g.form->pnlRed->OnClick = [&](TObject* s) {
        ++clicks;
        handler(s);
    };
    std::uint32_t start = g.window->ClockMs;
    g.window->Click(FieldX(105), FieldY(125));
    g.window->ClockMs = start + 150;
    g.window->Click(FieldX(105), FieldY(125));
    g.Run();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g.form->pnlRed->Caption(), "X");
}

// --- Repainting -------------------------------------------------------------------------------

// A freshly painted window with the same state, to compare with one updated by damage.
std::vector<std::uint32_t> FreshPaint(const TState& s) {
    TGlidebox g;
    g.Place(s.GreenLeft, s.GreenTop, s.RedLeft, s.RedTop, s.RedCaption == "X");
    return g.window->Pixels;
}

TEST(Repaint, OnlyWhatMovedIsPresentedAndTheResultIsExact) {
    struct {
        const char* Name;
        int X, Y;
        long MovedArea;  // old and new rectangles of the panels that moved, as shown
    } cases[] = {
        // Thumb: 20 x 17 shown, old and new; square: 20 x 20, old and new.
        {"top bar", TopBarX(150), topBarY, 2 * 20 * 17 + 2 * 20 * 20},
        {"right bar", rightBarX, RightBarY(190), 2 * 20 * 20 + 2 * 20 * 20},
        {"select red", FieldX(105), FieldY(125), 2 * 20 * 20 + 2 * 20 * 17 + 2 * 20 * 20},
    };
    for (const auto& c : cases) {
        TGlidebox g;
        g.Place(40, 50, 100, 120);
        g.window->Presents.clear();
        g.window->PresentedBytes = 0;
        g.window->Click(c.X, c.Y);
        g.Run();
        EXPECT_GT(g.window->PresentedBytes, 0u) << c.Name;
        EXPECT_LE(g.window->PresentedBytes, std::uint64_t(2 * c.MovedArea * 4)) << c.Name;
        EXPECT_LE(g.window->Presents.size(), 8u) << c.Name;
        EXPECT_EQ(g.window->Pixels, FreshPaint(StateOf(*g.form))) << c.Name;
    }
}

TEST(Repaint, ChangesWithinOneHandlerAreCoalesced) {
    TGlidebox g;
    g.Place(40, 50, 100, 120);
    g.window->Presents.clear();
    g.window->Click(TopBarX(61), topBarY);  // just past the thumb: it and the square move one pixel
    g.Run();
    // Old and new rectangles overlap, so each panel is one rectangle: two presents in all.
    EXPECT_EQ(g.window->Presents.size(), 2u);
}

// --- A long random run against a model ---------------------------------------------------------

// The program as the rules state it, with the mouse rules of the platform, written without the
// layer: which panel is under a point, the thumb rule, the selection, clicks and double clicks.
class TModel {
public:
    explicit TModel(const TState& s) : s_(s) {}
    const TState& State() const { return s_; }

    void Press(int x, int y, Btn b, std::uint32_t time) {
        if (b == Btn::Other) return;
        if (held_ & 1u << int(b)) {  // held already: its release was lost; start afresh
            held_ = 0;
            leftTarget_.clear();
        }
        std::string target = HitAt(x, y);
        if (held_ && target != capture_) return;  // a chord away from the holder
        bool isDouble = !last_.WasDouble && last_.Target == target && last_.Button == b &&
                        time - last_.Time <= 500 && std::abs(x - last_.X) <= 2 &&
                        std::abs(y - last_.Y) <= 2;
        last_ = {target, b, x, y, time, isDouble};
        capture_ = target;
        held_ |= 1u << int(b);
        if (b == Btn::Left) {
            leftTarget_ = target;
            leftDouble_ = isDouble;
        }
        // A press reaches a bar only beside its 20-pixel thumb, never on it. Before the thumb,
        // the thumb's leading edge jumps to the press; past it, its trailing edge lands on the
        // pixel just before the press. The marked square then stands where the thumb does.
        auto jump = [](int& thumb, int at) {
            const int last = 19;  // the thumb's last pixel, from its leading edge
            if (at < thumb)
                thumb = at;
            else if (at > thumb + last)
                thumb = (at - 1) - last;
        };
        bool redMarked = s_.RedCaption == "X";
        if (target == "topBar") {
            jump(s_.TopLeft, x - 8);
            (redMarked ? s_.RedLeft : s_.GreenLeft) = s_.TopLeft;
        } else if (target == "rightBar") {
            jump(s_.RightTop, y - 32);
            (redMarked ? s_.RedTop : s_.GreenTop) = s_.RightTop;
        }
    }

    void Release(int x, int y, Btn b) {
        unsigned bit = 1u << int(b);
        if (b == Btn::Other || !(held_ & bit)) return;
        held_ &= ~bit;
        if (b != Btn::Left || leftTarget_.empty()) return;
        std::string target = std::exchange(leftTarget_, "");
        if (leftDouble_ || !RectOf(target).Contains(x, y)) return;
        if (target == "red") Select(true);
        if (target == "green") Select(false);
    }

private:
    void Select(bool red) {
        s_.RedCaption = red ? "X" : "";
        s_.GreenCaption = red ? "" : "X";
        s_.TopLeft = red ? s_.RedLeft : s_.GreenLeft;
        s_.RightTop = red ? s_.RedTop : s_.GreenTop;
    }

    TRect RectOf(const std::string& name) const {
        if (name == "rightBar") return Bounds(216, 32, 20, 200);
        if (name == "rightThumb") return Bounds(216, 32 + s_.RightTop, 20, 20);
        if (name == "topBar") return Bounds(8, 8, 201, 17);
        if (name == "topThumb") return Bounds(8 + s_.TopLeft, 8, 20, 20);
        if (name == "field") return Bounds(8, 32, 200, 200);
        if (name == "green") return Bounds(8 + s_.GreenLeft, 32 + s_.GreenTop, 20, 20);
        if (name == "red") return Bounds(8 + s_.RedLeft, 32 + s_.RedTop, 20, 20);
        return {0, 0, 246, 248};
    }

    std::string HitAt(int x, int y) const {
        if (RectOf("rightBar").Contains(x, y))
            return RectOf("rightThumb").Contains(x, y) ? "rightThumb" : "rightBar";
        if (RectOf("topBar").Contains(x, y))
            return RectOf("topThumb").Contains(x, y) ? "topThumb" : "topBar";
        if (RectOf("field").Contains(x, y)) {
            if (RectOf("green").Contains(x, y)) return "green";
            if (RectOf("red").Contains(x, y)) return "red";
            return "field";
        }
        return "form";
    }

    TState s_;
    unsigned held_ = 0;
    std::string capture_, leftTarget_;
    bool leftDouble_ = false;
    struct {
        std::string Target;
        Btn Button = Btn::Left;
        int X = 0, Y = 0;
        std::uint32_t Time = 0;
        bool WasDouble = true;
    } last_;
};

TEST(RandomRun, TheProgramFollowsTheModelAndKeepsItsInvariants) {
    std::mt19937 rng(20261218);
    for (int run = 0; run < 20; ++run) {
        TGlidebox g{std::uint64_t(run)};
        TModel model(StateOf(*g.form));
        int x = 0, y = 0;
        for (int step = 0; step < 2000; ++step) {
            std::uint32_t gap = std::uniform_int_distribution<std::uint32_t>(0, 700)(rng);
            g.window->ClockMs += gap;
            std::uint32_t now = g.window->ClockMs;
            int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            if (kind < 3 || step % 50 == 0) {  // jump somewhere, often near the interesting parts
                x = std::uniform_int_distribution<int>(-5, 250)(rng);
                y = std::uniform_int_distribution<int>(-5, 252)(rng);
                g.window->Move(x, y);
            } else if (kind < 5) {  // a small move, for double clicks and edges
                x += std::uniform_int_distribution<int>(-3, 3)(rng);
                y += std::uniform_int_distribution<int>(-3, 3)(rng);
                g.window->Move(x, y);
            }
            Btn b = std::array{Btn::Left, Btn::Left, Btn::Right, Btn::Middle,
                               Btn::Other}[std::uniform_int_distribution<int>(0, 4)(rng)];
            g.window->ClockMs = now;
            if (kind % 2 == 0) {
                g.window->Press(x, y, b);
                model.Press(x, y, b, now);
            } else {
                g.window->Release(x, y, b);
                model.Release(x, y, b);
            }
            g.window->ClockMs = now;  // time moves on by the random gaps alone
            g.Run();

            TState s = StateOf(*g.form);
            ASSERT_EQ(s, model.State()) << "run " << run << " step " << step;
            ASSERT_NE(s.RedCaption == "X", s.GreenCaption == "X") << "exactly one mark";
            bool red = s.RedCaption == "X";
            ASSERT_EQ(s.TopLeft, red ? s.RedLeft : s.GreenLeft);
            ASSERT_EQ(s.RightTop, red ? s.RedTop : s.GreenTop);
            for (int v : {s.GreenLeft, s.GreenTop, s.RedLeft, s.RedTop}) {
                ASSERT_GE(v, 0);
                ASSERT_LE(v, 180);
            }
        }
        EXPECT_EQ(g.window->Pixels, FreshPaint(StateOf(*g.form))) << "run " << run;
    }
}

}  // namespace
