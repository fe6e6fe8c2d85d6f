// End to end on a real compositor: the program on a private headless sway, driven by a virtual
// pointer and seen through grim, against what the layer draws on the headless backend.
#include "E2eFixture.h"
#include "WaylandHarness.h"

#include <csignal>

namespace {

using namespace e2e;

// The tests share one sway for the whole suite and each start their own program on it. A test that
// needs another scale, or wants to kill the compositor, passes its own sway to Start, and the
// helpers then use that one.
class GlideboxOnSway : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sway_ = new TSway(); }
    static void TearDownTestSuite() {
        delete sway_;
        sway_ = nullptr;
    }

    TSway& Sway() { return on_ ? *on_ : *sway_; }
    int Scale() { return on_ ? onScale_ : 1; }

    // The window's pixels now, at the output's scale.
    TShot Shot() { return Sway().Capture(area_); }

    // Starts the program and waits for its first complete frame (at `scale`, 120ths); retries
    // when the random start hides part of the red square.
    void Start(TSway* on = nullptr, int scale = vcl::platform::ScaleOne) {
        on_ = on;
        // Whole factors only, as the division is in integers: 240 gives 2. Click uses it to turn
        // device pixels into logical ones.
        onScale_ = scale / vcl::platform::ScaleOne;
        test::TGlidebox geometry(42, false, scale);
        for (int attempt = 0; attempt < 8; ++attempt) {
            program_ = std::make_unique<TProcess>(std::vector<std::string>{Binary()},
                                                  Sway().Environment());
            area_ = Sway().WindowOf(program_->Pid(), 10s);
            ASSERT_GT(area_.Width, 0) << "no window; stderr: " << program_->Stderr();
            const int width = geometry.form->ClientWidth();
            std::optional<TLayout> layout;
            ASSERT_TRUE(WaitFor(
                [&] {
                    // sway may tell the place before it has made room for the title bar.
                    area_ = Sway().WindowOf(program_->Pid(), 1s);
                    shot_ = Shot();
                    // The width tells that the window has its final size, the corner that the
                    // background is drawn, and the lime pixels that the field is drawn too. A
                    // half-shown window fails one of them.
                    return shot_.Width == width && shot_.At(0, 0) == vcl::clBtnFace &&
                           FindInField(shot_, vcl::clLime, geometry.form->pnlBig->BoundsRect())
                                   .Area() > 0;
                },
                10s))
                << "the window never showed its frame at " << area_.X << "," << area_.Y << " "
                << area_.Width << "x" << area_.Height << " (" << shot_.Width << " wide, "
                << std::hex << (shot_.Width ? shot_.At(0, 0) : 0) << ")"
                << "; stderr: " << program_->Stderr();
            // No layout means that red is partly covered; then this program is ended and another
            // random start is tried.
            if ((layout = ReadLayout(shot_, geometry.form))) {
                layout_ = *layout;
                return;
            }
            program_.reset();
        }
        FAIL() << "the red square was hidden in every attempt";
    }

    // Polls until the screen equals the wanted picture, as the change arrives some time after the
    // click. The last capture stays in shot_, where the tests look for their next place to click.
    bool Shows(const TShot& want) {
        const bool shown = WaitFor(
            [&] {
                shot_ = Shot();
                return shot_.Width == want.Width && shot_.Pixels == want.Pixels;
            },
            5s);
        if (!shown) {  // both, to be looked at
            test::WritePpm({shot_.Width, shot_.Height, shot_.Pixels},
                           test::ShotPath("sway-failed"));
            test::WritePpm({want.Width, want.Height, want.Pixels}, test::ShotPath("sway-wanted"));
        }
        return shown;
    }
    // Takes Expected's default size and scale. Tests with a resized or denser window pass the
    // finished picture instead.
    bool Shows(const TLayout& l) { return Shows(Expected(l)); }

    // A click at window pixel (x, y) of the window's content.
    void Click(int x, int y, unsigned code = BtnLeft, unsigned gapMs = 700) {
        // Aims at the pixel's centre in logical units. At scale 2, pixel 17 becomes 8.75, which is
        // 17.5 in device pixels and so still pixel 17. The default gap of 700 ms keeps two clicks
        // from becoming a double click.
        Sway().Click(area_.X + (x + 0.5) / Scale(), area_.Y + (y + 0.5) / Scale(), code, gapMs);
    }
    // Selects by process id, so a command reaches this program's window only.
    std::string Criteria() { return "'[pid=" + std::to_string(program_->Pid()) + "]'"; }

    static inline TSway* sway_ = nullptr;
    // Borrowed, not owned: it points to a local of the test body and must not be used once that
    // has ended.
    TSway* on_ = nullptr;
    int onScale_ = 1;
    std::unique_ptr<TProcess> program_;
    TArea area_;
    TShot shot_;
    // The layout as the program started. Tests copy it, apply what their input should change and
    // compare the result.
    TLayout layout_{};
};

TEST_F(GlideboxOnSway, TheFirstFrameIsTheLayoutPixelForPixelWithTitleAndAppId) {
    Start();
    EXPECT_EQ(area_.Width, 246);
    EXPECT_EQ(area_.Height, 248);
    EXPECT_EQ(Sway().Property(program_->Pid(), "name"), "Glidebox");
    EXPECT_EQ(Sway().Property(program_->Pid(), "app_id"), "glidebox");
    EXPECT_TRUE(Shows(layout_)) << "green at " << layout_.GreenLeft << "," << layout_.GreenTop;
    test::WritePpm({shot_.Width, shot_.Height, shot_.Pixels}, test::ShotPath("sway-100"));
    // sway draws the frame: its title bar lies above the content.
    const TShot withFrame =
        Sway().Capture({area_.X - 2, area_.Y - 25, area_.Width + 4, area_.Height + 27});
    test::WritePpm({withFrame.Width, withFrame.Height, withFrame.Pixels},
                   test::ShotPath("sway-100-framed"));
    // Row 5 of this picture lies 20 pixels above the content, so it shows the title bar and not
    // the program's own background.
    EXPECT_NE(withFrame.At(withFrame.Width / 2, 5), vcl::clBtnFace) << "a server-side title bar";
}

// Where a press at `at` along a bar puts a thumb that stands at `thumb`.
int ThumbAfterPress(int thumb, int at) {
    // The thumb is 20 long. With the thumb at 50, a press at 60 hits it and moves nothing, one at
    // 120 puts it at 100 so that its end meets the press, and one at 30 puts its start there.
    if (at >= thumb && at < thumb + 20) return thumb;
    return at > thumb ? at - 20 : at;
}

TEST_F(GlideboxOnSway, RealClicksAndPressesWithEachButtonDriveTheSquares) {
    Start();
    TLayout l = layout_;
    auto [redX, redY] = PointOf(shot_, vcl::clRed);
    Click(redX, redY);
    l.RedSelected = true;
    ASSERT_TRUE(Shows(l)) << "clicking red selects it";

    struct {
        unsigned Code;
        bool TopBar;
        int At;
    } presses[] = {{BtnRight, true, 200}, {BtnMiddle, true, 3}, {BtnLeft, true, 120},
                   {BtnLeft, false, 199}, {BtnRight, false, 0}, {BtnMiddle, false, 90}};
    // Each press builds on the one before. From a start of at most 180, the top bar's presses at
    // 200, 3 and 120 leave red at 180, 3 and 100. The first mismatch ends the test, since what
    // follows would mean nothing.
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << "button " << p.Code << (p.TopBar ? " top" : " right"));
        if (p.TopBar) {
            // The top bar begins at x 8 and the right one at y 32, so `At` counts along the bar in
            // both branches.
            Click(8 + p.At, 8 + 8, p.Code);
            l.RedLeft = ThumbAfterPress(l.RedLeft, p.At);
        } else {
            Click(216 + 10, 32 + p.At, p.Code);
            l.RedTop = ThumbAfterPress(l.RedTop, p.At);
        }
        ASSERT_TRUE(Shows(l));
    }
    // Looked up in the latest capture, because red has moved since the start and may cover another
    // part of green.
    auto [greenX, greenY] = PointOf(shot_, vcl::clLime);
    Click(greenX, greenY);
    l.RedSelected = false;
    EXPECT_TRUE(Shows(l)) << "clicking green selects it again";
}

TEST_F(GlideboxOnSway, ADoubleClickOnABarMovesOnceAndASquaresSecondPressSelectsNothingNew) {
    Start();
    TLayout l = layout_;
    // Two presses 100 ms apart are a double click; the bar's handler moves green both times,
    // to the same place.
    Click(8 + 150, 8 + 8, BtnLeft, 100);
    Click(8 + 150, 8 + 8, BtnLeft, 700);
    // The first press leaves the thumb at 130, unless the press already hit it. The second, at
    // 150, is just past its end at 130 + 20 and gives 130 again, so applying the rule once is
    // enough.
    l.GreenLeft = ThumbAfterPress(l.GreenLeft, 150);
    ASSERT_TRUE(Shows(l));
    auto [redX, redY] = PointOf(shot_, vcl::clRed);
    Click(redX, redY, BtnLeft, 100);
    Click(redX, redY, BtnLeft, 700);
    l.RedSelected = true;
    EXPECT_TRUE(Shows(l));
}

TEST_F(GlideboxOnSway, ACloseRequestEndsTheProgramWithZero) {
    Start();
    Sway().Command(Criteria() + " kill");
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(GlideboxOnSway, ResizedSmallerThanTheLayoutItScrolls) {
    Start();
    Sway().Command(Criteria() + " resize set width 154 px height 177 px");
    ASSERT_TRUE(WaitFor(
        [&] {
            area_ = Sway().WindowOf(program_->Pid(), 1s);
            return area_.Width < 246;
        },
        5s));
    // Compared at the size that sway reports, with the layout unchanged: only the visible part
    // differs.
    EXPECT_TRUE(Shows(Expected(layout_, area_.Width, area_.Height)))
        << "the bars at " << area_.Width << " x " << area_.Height;
    test::WritePpm({shot_.Width, shot_.Height, shot_.Pixels}, test::ShotPath("sway-resized"));
}

TEST_F(GlideboxOnSway, TheCompositorsDeathEndsTheProgramWithOneLine) {
    // Its own sway, because the shared one must survive for the other tests.
    TSway doomed;
    Start(&doomed);
    doomed.Kill();
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(1));
    EXPECT_EQ(program_->Stderr(),
              "glidebox: lost the connection to Wayland display \"" + doomed.Socket() + "\"\n");
}

TEST_F(GlideboxOnSway, AtIntegerScaleTwoTheWindowIsDrawnAtTwiceTheSizeNatively) {
    TSway dense(2);
    Start(&dense, 240);
    EXPECT_EQ(area_.Width, 246) << "logical size";
    EXPECT_EQ(shot_.Width, 492) << "device pixels";
    // Twice 246 x 248, drawn afresh at 240 and not enlarged from the small picture, so blurred or
    // doubled pixels would fail.
    EXPECT_TRUE(Shows(Expected(layout_, 492, 496, {}, 240)));
    test::WritePpm({shot_.Width, shot_.Height, shot_.Pixels}, test::ShotPath("sway-200"));
    const TShot withFrame =
        dense.Capture({area_.X - 2, area_.Y - 25, area_.Width + 4, area_.Height + 27});
    test::WritePpm({withFrame.Width, withFrame.Height, withFrame.Pixels},
                   test::ShotPath("sway-200-framed"));
    // A click in device pixels at 2x lands where the layer drew the square.
    auto [redX, redY] = PointOf(shot_, vcl::clRed, vcl::Bounds(16, 64, 400, 400));
    Click(redX, redY);
    TLayout l = layout_;
    l.RedSelected = true;
    EXPECT_TRUE(Shows(Expected(l, 492, 496, {}, 240)));
}

TEST(GlideboxWayland, NoCompositorAndNoXDisplayGiveOneLineNamingBoth) {
    // Uses no fixture, since no compositor may be in reach: the name set below leads to no socket,
    // and both reasons must stand in one line, Wayland first.
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("WAYLAND_DISPLAY=glidebox-test-nowhere");
    env.push_back("XDG_RUNTIME_DIR=/tmp");
    TProcess p({Binary()}, env);
    EXPECT_EQ(p.Wait(10s), std::optional<int>(1));
    EXPECT_EQ(p.Stderr(),
              "glidebox: no display could be opened: Wayland: cannot connect to Wayland display "
              "\"glidebox-test-nowhere\"; X11: cannot open display: DISPLAY is not set\n");
}

}  // namespace
