// What the seam's own code does: the choice of a backend at start, and the strict headless fake,
// which ends the process on a rule of the seam broken rather than repair it.
#include <gtest/gtest.h>

#include "Support.h"
#include "vcl/Application.h"
#include "vcl/platform/Backends.h"
#include "vcl/platform/headless/Headless.h"

namespace {

using namespace vcl;
using namespace vcl::platform;

std::unique_ptr<IPlatform> Works() { return headless::CreatePlatform(); }
std::unique_ptr<IPlatform> NoCompositor() { throw Exception("no compositor at \"wayland-0\""); }
std::unique_ptr<IPlatform> NoDisplay() { throw Exception("cannot open display \":7\""); }

TEST(Backends, TheFirstThatConnectsIsTakenAndOneLineNamesEveryFailure) {
    struct {
        std::vector<TBackend> Backends;
        const char* Error;  // null: a platform is opened
    } cases[] = {
        {{{"X11", Works}}, nullptr},
        {{{"Wayland", NoCompositor}, {"X11", Works}}, nullptr},
        {{{"X11", NoDisplay}}, "cannot open display \":7\""},
        {{{"Wayland", NoCompositor}, {"X11", NoDisplay}},
         "no display could be opened: Wayland: no compositor at \"wayland-0\"; X11: cannot open "
         "display \":7\""},
    };
    for (const auto& c : cases) {
        if (!c.Error) {
            EXPECT_NE(OpenFirst(c.Backends), nullptr);
            continue;
        }
        try {
            OpenFirst(c.Backends);
            ADD_FAILURE() << "opened, but expected: " << c.Error;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
    }
}

struct THeadlessWindow : ::testing::Test {
    std::unique_ptr<IPlatform> platform = headless::CreatePlatform();
    std::unique_ptr<IWindow> window = platform->OpenWindow({"w", 0, 0, 30, 30, 20, 20, {}});
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(20 * 20, 0xffffff);
    TPixels buffer{pixels.data(), 20, 20, 20};
};

TEST_F(THeadlessWindow, APresentOutsideTheBufferEndsTheProcess) {
    window->Present(buffer, {0, 0, 20, 20});
    EXPECT_EQ(headless::LastWindow()->Pixel(19, 19), 0xffffffu);
    for (TRect outside : {TRect{0, 0, 21, 20}, TRect{-1, 0, 5, 5}, TRect{10, 19, 12, 21}})
        EXPECT_DEATH(window->Present(buffer, outside), "Present's area lies inside the buffer");
}

TEST_F(THeadlessWindow, PresentingAnUnpaintedPixelEndsTheProcess) {
    pixels[5 * 20 + 7] = UnpaintedPixel;
    window->Present(buffer, {0, 0, 7, 20});  // beside it
    EXPECT_DEATH(window->Present(buffer, {7, 5, 8, 6}), "every presented pixel has been painted");
}

TEST_F(THeadlessWindow, WaitingZeroMillisecondsForEverEndsTheProcess) {
    TEvent e;
    for (int pass = 0; pass < 100; ++pass) EXPECT_FALSE(window->NextEvent(e, 0));
    EXPECT_FALSE(window->NextEvent(e, 5));  // a wait that lets time pass starts the count again
    EXPECT_DEATH(for (;;) window->NextEvent(e, 0), "no endless 0 ms waits with nothing queued");
}

// The application's own loop, as Run drives it, waits for a held scroll arrow's repeat on the
// clock: each wait lets the repeat's time pass, and nothing spins in between.
TEST(HeadlessLoop, AHeldArrowRepeatsOnTheClockWithoutSpinning) {
    test::TGlidebox g;
    g.window->Resize(150, 150);
    g.Run();
    const TScrollBar& bar = g.form->VertScrollBar();
    ASSERT_TRUE(bar.Visible());
    const TRect arrow = bar.PartRect(TScrollBar::TPart::MoreArrow);
    g.window->Press(arrow.Left + 4, arrow.Top + 4);
    const std::uint32_t start = g.window->ClockMs;
    for (int i = 0; i < 5; ++i) g.app.HandleMessage();
    EXPECT_EQ(bar.Position(), 5 * 8);  // the press, then four repeats
    EXPECT_EQ(g.window->ClockMs - start, 400u + 3 * 50u);
    // Held on past the bar's end for ten seconds of the clock: the loop still waits on it (a
    // repeat that stayed due would spin, which the headless window does not allow).
    int turns = 0;
    while (g.window->ClockMs - start < 10000 && turns < 100000) g.app.HandleMessage(), ++turns;
    EXPECT_EQ(bar.Position(), bar.MaxPosition());
    EXPECT_LE(turns, 10000 / 50);
}

// A platform whose system runs the loop itself (a browser's page): Run hands it the step and
// returns with the first frame shown; each step handles what has come and says when the next
// timer is due, and once the application has ended, that it has.
class TDrivenPlatform : public IPlatform {
public:
    std::unique_ptr<IWindow> OpenWindow(const TWindowOptions& o) override {
        return inner_->OpenWindow(o);
    }
    std::uint64_t NowMs() override { return inner_->NowMs(); }
    void RunLoop(std::function<int()> step) override { Step = std::move(step); }
    std::function<int()> Step;

private:
    std::unique_ptr<IPlatform> inner_ = headless::CreatePlatform();
};

TEST(HeadlessLoop, APlatformThatRunsTheLoopItselfIsHandedItsSteps) {
    auto owned = std::make_unique<TDrivenPlatform>();
    TDrivenPlatform& p = *owned;
    TApplication app(std::move(owned));
    TForm1* form = nullptr;
    {
        test::TFixedSeed seed(42);
        app.CreateForm(form);
    }
    app.Run();
    ASSERT_TRUE(p.Step);
    headless::TScriptedWindow& w = *headless::LastWindow();
    EXPECT_FALSE(w.Presents.empty()) << "the first frame comes before Run returns";
    w.Resize(150, 150);
    EXPECT_EQ(p.Step(), -1) << "resized: no timer";
    const TRect arrow = form->VertScrollBar().PartRect(TScrollBar::TPart::MoreArrow);
    w.Press(arrow.Left + 4, arrow.Top + 4);
    const int delay = p.Step();
    EXPECT_GT(delay, 0) << "a held arrow's repeat is due";
    EXPECT_LE(delay, 400);
    EXPECT_EQ(form->VertScrollBar().Position(), 8);
    w.Release(arrow.Left + 4, arrow.Top + 4);
    EXPECT_EQ(p.Step(), -1);
    w.Close();
    EXPECT_EQ(p.Step(), IPlatform::StopLoop);
    w.Press(1, 1);
    EXPECT_EQ(p.Step(), IPlatform::StopLoop);
    EXPECT_EQ(w.Queue.size(), 1u) << "nothing is handled once the application has ended";
}

}  // namespace
