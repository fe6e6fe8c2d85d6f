// End to end: one table of scenarios, each run on every display driver (Display.h). A scenario
// drives the real program and, event for event, a twin of it: the layer on the headless backend,
// its squares placed where the real window's first frame shows them. After each step the
// window must show the twin's pixels exactly (with the system's text, all but its captions'
// glyph pixels); facts that a person can state (where a press at a bar's end puts the square,
// the window's size, the accessible names) are checked as such.
#include "Display.h"
// Xlib's macros come after the layer's headers.
#include "E2eFixture.h"
#include "vcl/Scaling.h"

namespace {

using namespace e2e;
using vcl::platform::ScaleOne;
using Button = vcl::platform::TButton;

Button TwinButton(TMouse b) {
    return b == TMouse::Left ? Button::Left : b == TMouse::Right ? Button::Right : Button::Middle;
}

// One scenario on one display: the program, its twin, and the steps that drive both.
class TRun {
public:
    explicit TRun(IDisplay& display) : d(display) {}

    // Starts the program at `scale` and waits for a first frame whose layout can be read (the
    // random start may hide part of the red square under the green one: then it starts again);
    // the twin is placed as that frame shows the squares, at the window's client size.
    ::testing::AssertionResult Start(int scale = ScaleOne) {
        const test::TGlidebox geometry(42, false, scale);
        const TForm1& f = *geometry.form;
        const bool stored = d.Cannot(TAbility::StoredSize, scale).empty();
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (!d.Start(scale))
                return ::testing::AssertionFailure() << "no window; output: " << d.Output();
            const bool framed = WaitFor(
                [&] {
                    shot = d.Shot();
                    return shot.Width > 0 && (!stored || shot.Width == f.ClientWidth()) &&
                           shot.At(0, 0) == vcl::clBtnFace &&
                           FindInField(shot, vcl::clLime, f.pnlBig->BoundsRect()).Area() > 0;
                },
                20s);
            if (!framed)
                return ::testing::AssertionFailure()
                       << "the window never showed its frame (" << shot.Width << " x "
                       << shot.Height << "); output: " << d.Output();
            std::optional<TLayout> read;
            WaitFor([&] { return (read = ReadLayout(shot = d.Shot(), &f)).has_value(); }, 2s);
            if (read) {
                first = *read;
                twin = Placed(scale, first, false, shot.Width, shot.Height);
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "the red square was hidden in every attempt";
    }

    // A start at `scale` with the squares at `layout`, at a client size.
    static std::unique_ptr<test::TGlidebox> Placed(int scale, const TLayout& layout,
                                                   bool redSelected, int width, int height) {
        auto g = std::make_unique<test::TGlidebox>(42, true, scale);
        g->Place(layout.GreenLeft, layout.GreenTop, layout.RedLeft, layout.RedTop, redSelected);
        if (width != g->window->Width || height != g->window->Height) {
            g->window->Resize(width, height);
            g->Run();
        }
        return g;
    }
    // Whether the shot is what `g` shows.
    ::testing::AssertionResult Matches(const test::TGlidebox& g) const {
        return test::SameImage({shot.Width, shot.Height, shot.Pixels}, test::TImage::Of(*g.window),
                               *g.form, d.SystemText());
    }
    // Where the squares stand: the twin's places, which are the window's once it Shows() them.
    TLayout Now() const {
        const TForm1& f = Form();
        return {f.pnlGreen->Left(), f.pnlGreen->Top(), f.pnlRed->Left(), f.pnlRed->Top(),
                RedSelected()};
    }
    const TForm1& Form() const { return *twin->form; }
    bool RedSelected() const { return twin->Selected() == twin->form->pnlRed; }

    // --- Steps, on the display and on the twin ---
    void MoveTo(int x, int y) {
        d.MoveTo(x, y);
        Stamp().Move(x, y);
        at_ = {x, y};
    }
    void Press(TMouse b) {
        d.Press(b);
        Stamp().Press(at_.X, at_.Y, TwinButton(b));
        clockMs_ += 10;
    }
    void Release(TMouse b) {
        d.Release(b);
        Stamp().Release(at_.X, at_.Y, TwinButton(b));
        clockMs_ += 10;
    }
    void Pause(int ms) {
        d.Pause(ms);
        clockMs_ += std::uint32_t(ms);
    }
    // A click, and then a pause long enough that the next press makes no double click unless
    // `gapMs` is shorter.
    void Click(int x, int y, TMouse b = TMouse::Left, int gapMs = 700) {
        MoveTo(x, y);
        Press(b);
        Release(b);
        Pause(gapMs);
    }
    void Click(std::pair<int, int> at, TMouse b = TMouse::Left) { Click(at.first, at.second, b); }
    std::pair<int, int> Resize(int width, int height) {
        const auto got = d.Resize(width, height);
        twin->window->Resize(got.first, got.second);
        return got;
    }
    // Where `colour` shows in the field now.
    std::pair<int, int> PointOf(vcl::TColor colour) {
        return e2e::PointOf(shot, colour, Form().pnlBig->BoundsRect());
    }
    // A point of a bar `at` pixels along it from its start (left or top end).
    std::pair<int, int> OnTopBar(int at) const {
        return {Form().pnlTopBar->Left() + at,
                Form().pnlTopBar->Top() + Form().pnlTopBar->Height() / 2};
    }
    std::pair<int, int> OnRightBar(int at) const {
        return {Form().pnlRightBar->Left() + Form().pnlRightBar->Width() / 2,
                Form().pnlRightBar->Top() + at};
    }

    // Whether the window comes to show what the twin shows.
    ::testing::AssertionResult Shows(const std::string& name = "") {
        twin->Run();
        const test::TImage want = test::TImage::Of(*twin->window);
        ::testing::AssertionResult same = ::testing::AssertionFailure() << "no frame";
        WaitFor(
            [&] {
                shot = d.Shot();
                return bool(same = Matches(*twin));
            },
            10s);
        const std::string stem = d.Name() + "-" + (name.empty() ? "failed" : name);
        if (!same || !name.empty())
            test::WritePpm({shot.Width, shot.Height, shot.Pixels}, test::ShotPath(stem));
        if (!same) test::WritePpm(want, test::ShotPath(stem + "-wanted"));
        return same;
    }

    // The desktop's scale changes to `scale`: the window takes the size of a start there and
    // shows what the layer shows rescaled in place, or what a start there shows with the squares
    // where they stand now (the relations the rounding keeps hold either way); the twin is that
    // from then on.
    ::testing::AssertionResult RescalesTo(int scale) {
        const bool redSelected = RedSelected();
        d.SetScale(scale);
        twin->window->ChangeScale(scale);
        twin->Run();
        const test::TGlidebox geometry(42, false, scale);
        const TForm1& f = *geometry.form;
        const bool stored = d.Cannot(TAbility::StoredSize, scale).empty();
        ::testing::AssertionResult same = ::testing::AssertionFailure() << "no frame";
        WaitFor(
            [&] {
                shot = d.Shot();
                if (stored && (shot.Width != f.ClientWidth() || shot.Height != f.ClientHeight())) {
                    same = ::testing::AssertionFailure()
                           << "the window is " << shot.Width << " x " << shot.Height << ", not "
                           << f.ClientWidth() << " x " << f.ClientHeight();
                    return false;
                }
                if (shot.Width != twin->window->Width || shot.Height != twin->window->Height) {
                    twin->window->Resize(shot.Width, shot.Height);
                    twin->Run();
                }
                if ((same = Matches(*twin))) return true;
                const std::optional<TLayout> read = ReadLayout(shot, &f);
                if (!read) return false;
                auto start = Placed(scale, *read, redSelected, shot.Width, shot.Height);
                if (!(same = Matches(*start))) return false;
                twin = std::move(start);
                return true;
            },
            10s);
        if (!same) {
            test::WritePpm({shot.Width, shot.Height, shot.Pixels},
                           test::ShotPath(d.Name() + "-rescaled-failed"));
            test::WritePpm(test::TImage::Of(*twin->window),
                           test::ShotPath(d.Name() + "-rescaled-wanted"));
        }
        return same;
    }

    IDisplay& d;
    TShot shot;
    TLayout first;
    std::unique_ptr<test::TGlidebox> twin;

private:
    vcl::headless::TScriptedWindow& Stamp() {
        twin->window->ClockMs = clockMs_;
        return *twin->window;
    }
    std::uint32_t clockMs_ = 1000;
    vcl::TPoint at_;
};

// --- The scenarios ---------------------------------------------------------------------------

struct TScenario {
    std::string Name;
    std::vector<std::pair<TAbility, int>> Needs;  // what the display must be able to do, at a scale
    std::function<void(TRun&)> Run;
};

void FirstFrame(TRun& s) {
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.shot.Width, 246);
    EXPECT_EQ(s.shot.Height, 248);
    EXPECT_TRUE(s.Shows("first-frame"))
        << "green at " << s.first.GreenLeft << "," << s.first.GreenTop << ", red at "
        << s.first.RedLeft << "," << s.first.RedTop;
    for (int v : {s.first.GreenLeft, s.first.GreenTop, s.first.RedLeft, s.first.RedTop}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 179);
    }
}

// Clicking a square selects it; a press with any button on a bar takes the selected square
// there (a thumb's width short of the far end), on the thumb itself nothing.
void ClicksAndEachButtonOnTheBars(TRun& s) {
    ASSERT_TRUE(s.Start());
    s.Click(s.PointOf(vcl::clRed));
    ASSERT_TRUE(s.Shows()) << "clicking red selects it and brings both thumbs";
    ASSERT_TRUE(s.RedSelected());
    const struct {
        TMouse Button;
        bool TopBar;
        int At;
    } presses[] = {{TMouse::Right, true, 200}, {TMouse::Middle, true, 3},
                   {TMouse::Left, true, 120},  {TMouse::Left, false, 199},
                   {TMouse::Right, false, 0},  {TMouse::Middle, false, 90}};
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << "button " << int(p.Button) << " on the "
                                        << (p.TopBar ? "top" : "right") << " bar at " << p.At);
        s.Click(p.TopBar ? s.OnTopBar(p.At) : s.OnRightBar(p.At), p.Button);
        ASSERT_TRUE(s.Shows());
    }
    // The last press on each bar, beyond its thumb, put red a thumb's width (20) short of it.
    EXPECT_EQ(s.Now().RedLeft, 100);
    EXPECT_EQ(s.Now().RedTop, 70);

    s.Click(s.OnTopBar(s.Form().pnlTop->Left() + 5));  // on the top thumb: nothing happens
    ASSERT_TRUE(s.Shows());
    s.Click(s.PointOf(vcl::clLime));
    ASSERT_TRUE(s.Shows()) << "clicking green selects it again";
    EXPECT_FALSE(s.RedSelected());
    s.Click(s.OnTopBar(1));  // green follows the top bar now
    EXPECT_TRUE(s.Shows());
}

// Two presses 100 ms apart are a double click: a square's second press selects nothing new, and
// the bar moves the square once, to the same place. Red is double-clicked first: at the start it
// shows whole, where the bar's move could put green over it.
void DoubleClicks(TRun& s) {
    ASSERT_TRUE(s.Start());
    const auto red = s.PointOf(vcl::clRed);
    ASSERT_GE(red.first, 0) << "red shows at the start";
    s.Click(red.first, red.second, TMouse::Left, 100);
    s.Click(red);
    EXPECT_TRUE(s.Shows());
    EXPECT_TRUE(s.RedSelected());
    s.Click(s.OnTopBar(150).first, s.OnTopBar(150).second, TMouse::Left, 100);
    s.Click(s.OnTopBar(150));
    EXPECT_TRUE(s.Shows());
    EXPECT_EQ(s.Now().RedLeft, s.Form().pnlTop->Left()) << "red follows the bar";
}

// Smaller than its panels the form shows scroll bars, and dragging a thumb scrolls it; grown
// back, the bars go and nothing has moved.
void Resize(TRun& s) {
    ASSERT_TRUE(s.Start());
    const auto [w, h] = s.Resize(150, 150);
    ASSERT_LT(w, 246);
    ASSERT_TRUE(s.Shows("resized")) << "both bars at " << w << " x " << h;
    if (w == 150 && h == 150) {
        EXPECT_EQ(s.shot.At(149, 149), vcl::clBtnFace);  // the corner between the bars
        EXPECT_EQ(s.shot.At(133, 0), vcl::cl3DLight);    // the vertical bar's up arrow
    }
    // The vertical thumb dragged down by 30 pixels.
    s.MoveTo(w - 9, 40);
    s.Press(TMouse::Left);
    s.MoveTo(w - 9, 55);
    s.MoveTo(w - 9, 70);
    s.Release(TMouse::Left);
    s.Pause(700);
    ASSERT_TRUE(s.Shows("scrolled")) << "the field scrolled with the thumb";
    const auto grown = s.Resize(246, 248);
    EXPECT_EQ(grown, std::make_pair(246, 248));
    EXPECT_TRUE(s.Shows()) << "grown back: no bars, nothing moved";
}

void Close(TRun& s) {
    ASSERT_TRUE(s.Start());
    s.d.Close();
    EXPECT_EQ(s.d.Exit(20s), std::optional<int>(0)) << s.d.Output();
    EXPECT_EQ(s.d.Complaints(), "");
}

// At a density the window is the stored form scaled, and behaves: a click selects red, a press
// at the top bar's far end takes it to the field's far edge, one at the right bar's top to the
// top.
void AtDensity(TRun& s, int scale) {
    ASSERT_TRUE(s.Start(scale));
    const TForm1& f = s.Form();
    if (s.d.Cannot(TAbility::StoredSize, scale).empty()) {
        EXPECT_EQ(s.shot.Width, f.ClientWidth());
        EXPECT_EQ(s.shot.Height, f.ClientHeight());
    } else {
        EXPECT_GE(s.shot.Width, f.pnlRightBar->Left() + f.pnlRightBar->Width());
    }
    const std::string at = std::to_string(scale * 100 / ScaleOne);
    ASSERT_TRUE(s.Shows("density-" + at)) << "the first frame";
    s.Click(s.PointOf(vcl::clRed));
    ASSERT_TRUE(s.Shows()) << "red clicked";
    s.Click(s.OnTopBar(f.pnlTopBar->Width() - 1));
    ASSERT_TRUE(s.Shows()) << "top bar pressed at its far end";
    s.Click(s.OnRightBar(0), TMouse::Middle);
    ASSERT_TRUE(s.Shows()) << "right bar pressed at its top";
    EXPECT_EQ(s.Now().RedLeft, f.pnlBig->Width() - f.pnlRed->Width());
    EXPECT_EQ(s.Now().RedTop, 0);
}

// Back to 100 % from a denser desktop, the window rescales in place: the squares stand where
// the layer's rounding of their places puts them, and the selection holds.
void BackTo100Percent(TRun& s) {
    for (int scale : {180, 240}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(s.Start(scale));
        s.Click(s.PointOf(vcl::clRed));
        s.Click(s.OnTopBar(s.Form().pnlTopBar->Width() - 1));
        ASSERT_TRUE(s.Shows());
        const TLayout before = s.Now();
        ASSERT_TRUE(s.RescalesTo(ScaleOne));
        const TLayout after = s.Now();
        const int ppi = scale * 96 / ScaleOne;
        EXPECT_EQ(after.RedLeft, vcl::ScalePosition(before.RedLeft, ppi, 96));
        EXPECT_EQ(after.GreenLeft, vcl::ScalePosition(before.GreenLeft, ppi, 96));
        EXPECT_EQ(after.GreenTop, vcl::ScalePosition(before.GreenTop, ppi, 96));
        EXPECT_TRUE(s.RedSelected());
        EXPECT_EQ(s.d.Complaints(), "");
    }
}

// To 200 % and back while the program runs: the window rescales in place, the squares stand
// where the layer's rounding of their places puts them, and the selection holds.
void ADensityChangeRescalesInPlace(TRun& s) {
    ASSERT_TRUE(s.Start());
    s.Click(s.PointOf(vcl::clRed));
    s.Click(s.OnRightBar(s.Form().pnlRightBar->Height() - 1), TMouse::Right);
    ASSERT_TRUE(s.Shows());
    const TLayout before = s.Now();
    ASSERT_TRUE(s.RescalesTo(240)) << "at 200 %";
    const TLayout at200 = s.Now();
    EXPECT_EQ(at200.RedTop, vcl::ScalePosition(before.RedTop, 96, 192));
    EXPECT_EQ(at200.GreenLeft, vcl::ScalePosition(before.GreenLeft, 96, 192));
    EXPECT_TRUE(s.RedSelected());
    s.Click(s.PointOf(vcl::clLime));
    ASSERT_TRUE(s.Shows()) << "green clicked at 200 %";
    ASSERT_TRUE(s.RescalesTo(ScaleOne)) << "back at 100 %";
    EXPECT_FALSE(s.RedSelected());
    EXPECT_EQ(s.d.Complaints(), "");
}

// Changes of density between clicks and bar presses: after each, the window is pixel for pixel
// what a start at that density shows for the squares' places, so the fixed panels never move,
// the sizes are the design's and the selected square stays in the field.
void AnySequenceOfDensities(TRun& s) {
    ASSERT_TRUE(s.Start());
    auto rightBarEnd = [&] {
        s.Click(s.OnRightBar(s.Form().pnlRightBar->Height() - 1), TMouse::Right);
    };
    rightBarEnd();
    ASSERT_TRUE(s.Shows()) << "the last row of the right bar at 100 %";
    s.Click(s.PointOf(vcl::clRed));
    ASSERT_TRUE(s.Shows()) << "red clicked";
    ASSERT_TRUE(s.RescalesTo(360)) << "at 300 %";
    s.Click(s.PointOf(vcl::clLime));
    rightBarEnd();
    ASSERT_TRUE(s.Shows()) << "green clicked and driven to the last row at 300 %";
    ASSERT_TRUE(s.RescalesTo(135)) << "at 112.5 %";
    s.Click(s.OnTopBar(s.Form().pnlTopBar->Width() - 1), TMouse::Middle);
    ASSERT_TRUE(s.Shows()) << "driven to the far right at 112.5 %";
    ASSERT_TRUE(s.RescalesTo(ScaleOne)) << "back at 100 %";
    EXPECT_EQ(s.d.Complaints(), "");
}

// A second change of density that comes before the first one is drawn: the window ends as a
// start at the second one.
void TwoDensityChangesInARow(TRun& s) {
    ASSERT_TRUE(s.Start());
    s.Click(s.PointOf(vcl::clRed));
    ASSERT_TRUE(s.Shows());
    s.d.SetScale(185);
    ASSERT_TRUE(s.RescalesTo(240)) << "at 154 % and at once 200 %";
    EXPECT_EQ(s.d.Complaints(), "");
}

const char* const panelNames[] = {"Field",     "Red square", "Green square", "Top bar",
                                  "Top thumb", "Right bar",  "Right thumb"};

const TReadNode* Named(const std::vector<TReadNode>& nodes, const std::string& name) {
    for (const TReadNode& n : nodes)
        if (n.Name == name && n.Role == "panel") return &n;
    return nullptr;
}

// The reader finds the window and its seven panels with their names, the "X" on the selected
// square, and bounds within a pixel of the panels as drawn; after a real click on the other
// square, the mark and the thumbs have moved to it.
void AccessibleTree(TRun& s, int scale) {
    ASSERT_TRUE(s.Start(scale));
    std::vector<TReadNode> nodes;
    WaitFor([&] { return (nodes = s.d.AccessibleTree()).size() >= 8; }, 30s);
    ASSERT_EQ(nodes.size(), 8u) << s.d.Output();
    EXPECT_EQ(nodes[0].Role, "window");
    EXPECT_EQ(nodes[0].Name, "Glidebox");
    EXPECT_EQ(nodes[0].Depth, 0);
    EXPECT_EQ(nodes[0].Bounds, vcl::Bounds(0, 0, s.shot.Width, s.shot.Height));
    const int depths[] = {1, 2, 2, 1, 2, 1, 2};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(panelNames[i]);
        EXPECT_EQ(nodes[1 + i].Role, "panel");
        EXPECT_EQ(nodes[1 + i].Name, panelNames[i]);
        EXPECT_EQ(nodes[1 + i].Depth, depths[i]);
        EXPECT_TRUE(nodes[1 + i].Showing);
    }
    const bool red = s.RedSelected();
    EXPECT_EQ(Named(nodes, "Green square")->Text, red ? "" : "X");
    EXPECT_EQ(Named(nodes, "Red square")->Text, red ? "X" : "");
    // The whole first frame (the one read may have been caught while it was still arriving).
    ASSERT_TRUE(s.Shows());
    ExpectExtentsAsDrawn(s.shot, [&](const std::string& name) {
        const TReadNode* n = Named(nodes, name);
        return n ? n->Bounds : vcl::TRect{};
    });

    const char* other = red ? "Green square" : "Red square";
    s.Click(s.PointOf(red ? vcl::clLime : vcl::clRed));
    WaitFor(
        [&] {
            nodes = s.d.AccessibleTree();
            return Named(nodes, other) && Named(nodes, other)->Text == "X";
        },
        30s);
    ASSERT_NE(Named(nodes, other), nullptr);
    EXPECT_EQ(Named(nodes, other)->Text, "X");
    EXPECT_EQ(Named(nodes, red ? "Red square" : "Green square")->Text, "");
    EXPECT_EQ(Named(nodes, "Top thumb")->Bounds.Left, Named(nodes, other)->Bounds.Left);
    EXPECT_EQ(Named(nodes, "Right thumb")->Bounds.Top, Named(nodes, other)->Bounds.Top);
    if (s.d.Cannot(TAbility::Close).empty()) {
        s.d.Close();
        EXPECT_EQ(s.d.Exit(20s), std::optional<int>(0));
    }
    EXPECT_EQ(s.d.Complaints(), "");
}

const std::vector<TScenario>& Scenarios() {
    using A = TAbility;
    static const std::vector<TScenario> rows = {
        {"FirstFrame", {}, FirstFrame},
        {"ClicksAndEachButtonOnTheBars", {}, ClicksAndEachButtonOnTheBars},
        {"DoubleClicks", {}, DoubleClicks},
        {"Resize", {{A::Resize, ScaleOne}}, Resize},
        {"Close", {{A::Close, ScaleOne}}, Close},
        {"At150Percent", {{A::Density, 180}}, [](TRun& s) { AtDensity(s, 180); }},
        {"At200Percent", {{A::Density, 240}}, [](TRun& s) { AtDensity(s, 240); }},
        {"BackTo100Percent",
         {{A::Density, 180}, {A::Density, 240}, {A::DensityChange, ScaleOne}},
         BackTo100Percent},
        {"ADensityChangeRescalesInPlace", {{A::DensityChange, 240}}, ADensityChangeRescalesInPlace},
        {"AnySequenceOfDensities",
         {{A::DensityChange, 360}, {A::DensityChange, 135}, {A::DensityChange, ScaleOne}},
         AnySequenceOfDensities},
        {"TwoDensityChangesInARow",
         {{A::DensityChange, 185}, {A::DensityChange, 240}},
         TwoDensityChangesInARow},
        {"AccessibleTree",
         {{A::AccessibleTree, ScaleOne}},
         [](TRun& s) { AccessibleTree(s, ScaleOne); }},
        {"AccessibleTreeAt200Percent",
         {{A::AccessibleTree, 240}, {A::Density, 240}},
         [](TRun& s) { AccessibleTree(s, 240); }},
    };
    return rows;
}

// A scenario on a display: the indices of both.
using TCase = std::tuple<std::size_t, std::size_t>;
class Scenario : public ::testing::TestWithParam<TCase> {};

TEST_P(Scenario, Runs) {
    const auto [display, scenario] = GetParam();
    const TScenario& row = Scenarios()[scenario];
    std::unique_ptr<IDisplay> d = Displays()[display].Make();
    for (const auto& [ability, scale] : row.Needs)
        if (std::string why = d->Cannot(ability, scale); !why.empty()) GTEST_SKIP() << why;
    TRun run(*d);
    row.Run(run);
}

// "Xvfb_FirstFrame": a display's scenarios share the prefix of its name.
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    return Displays()[std::get<0>(info.param)].Name + "_" +
           Scenarios()[std::get<1>(info.param)].Name;
}

INSTANTIATE_TEST_SUITE_P(Displays, Scenario,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Displays().size()),
                                            ::testing::Range<std::size_t>(0, Scenarios().size())),
                         CaseName);

}  // namespace
