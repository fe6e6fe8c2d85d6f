// End to end at 150 % and 200 %: the desktop's density set with xrdb on a private Xvfb, the
// window's size and pixels, a click and bar presses with real X events, and a change of density
// while the program runs.
#include "E2eFixture.h"
#include "vcl/Scaling.h"

namespace {

using namespace e2e;

TEST(DensityE2e, At150And200PercentTheWindowIsScaledAndBehaves) {
    for (int ppi : {144, 192}) {
        SCOPED_TRACE("at " + std::to_string(ppi) + " pixels per inch");
        TXServer server("1280x1024x24");
        Display* dpy = server.Connection();
        SetDensity(server, ppi);
        test::TGlidebox geometry(42, false, ScaleOf(ppi));
        const TForm1& f = *geometry.form;

        auto [program, window, layout, shot] = Start(server, dpy, f);
        ASSERT_NE(window, 0u) << (program ? program->Stderr() : "");
        ASSERT_TRUE(layout);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
        EXPECT_EQ(a.width, f.ClientWidth());
        EXPECT_EQ(a.height, f.ClientHeight());
        auto shows = [&](const TLayout& want, int at = 0) {
            int density = at ? at : ppi;
            TShot expected = Expected(want, vcl::ScalePosition(246, 96, density),
                                      vcl::ScalePosition(248, 96, density), {}, ScaleOf(density));
            return WaitFor([&] { return (shot = Capture(dpy, window)).Pixels == expected.Pixels; },
                           5s);
        };
        EXPECT_TRUE(shows(*layout)) << "the first frame";

        // A click on red marks it; a press at the far end of the top bar takes it to the field's
        // far edge; one at the top of the right bar to the top.
        TLayout now = *layout;
        auto [redX, redY] = PointOf(shot, vcl::clRed, f.pnlBig->BoundsRect());
        Click(dpy, window, redX, redY);
        now.RedSelected = true;
        EXPECT_TRUE(shows(now)) << "red clicked";
        Click(dpy, window, f.pnlTopBar->Left() + f.pnlTopBar->Width() - 1, f.pnlTopBar->Top() + 2);
        now.RedLeft = f.pnlBig->Width() - f.pnlRed->Width();
        EXPECT_TRUE(shows(now)) << "top bar pressed at its far end";
        Click(dpy, window, f.pnlRightBar->Left() + 2, f.pnlRightBar->Top(), 2);
        now.RedTop = 0;
        EXPECT_TRUE(shows(now)) << "right bar pressed at its top";
        test::WritePpm({shot.Width, shot.Height, shot.Pixels},
                       test::ShotPath("density-" + std::to_string(ppi)));

        // The desktop goes back to 100 %: the window rescales in place and keeps its state.
        SetDensity(server, 96);
        now.RedLeft = vcl::ScalePosition(now.RedLeft, ppi, 96);
        now.GreenLeft = vcl::ScalePosition(now.GreenLeft, ppi, 96);
        now.GreenTop = vcl::ScalePosition(now.GreenTop, ppi, 96);
        EXPECT_TRUE(WaitFor(
            [&] {
                return XGetWindowAttributes(dpy, window, &a) && a.width == 246 && a.height == 248;
            },
            5s));
        EXPECT_TRUE(shows(now, 96)) << "rescaled to 96";
        EXPECT_EQ(program->Stderr(), "");
    }
}

// Changes of density between clicks and bar presses, with xrdb and real X events: after each, the
// window is pixel for pixel what a start at that density shows for the squares' positions, so the
// fixed panels never move, the sizes are the design's and the selected square stays in the field.
TEST(DensityE2e, AnySequenceOfDensitiesEndsAsAStartAtTheLastOne) {
    TXServer server("1280x1024x24");
    Display* dpy = server.Connection();
    auto geometry = std::make_unique<test::TGlidebox>(42, false);  // replaced at each change
    auto [program, window, layout, shot] = Start(server, dpy, *geometry->form);
    ASSERT_NE(window, 0u) << (program ? program->Stderr() : "");
    ASSERT_TRUE(layout);
    int ppi = 96;
    bool redSelected = false;
    auto f = [&]() -> const TForm1& { return *geometry->form; };
    // The window shows a start at `ppi` with the squares where it shows them; the layout it read.
    auto startLike = [&](const std::string& what) {
        const int w = vcl::ScalePosition(246, 96, ppi), h = vcl::ScalePosition(248, 96, ppi);
        XWindowAttributes a;
        EXPECT_TRUE(WaitFor(
            [&] { return XGetWindowAttributes(dpy, window, &a) && a.width == w && a.height == h; },
            5s))
            << what;
        bool same = WaitFor(
            [&] {
                shot = Capture(dpy, window);
                layout = ReadLayout(shot, &f());
                if (!layout) return false;
                layout->RedSelected = redSelected;
                return shot.Pixels == Expected(*layout, w, h, {}, ScaleOf(ppi)).Pixels;
            },
            5s);
        EXPECT_TRUE(same) << what;
        return same;
    };
    auto density = [&](int to) {
        SetDensity(server, ppi = to);
        geometry = std::make_unique<test::TGlidebox>(42, false, ScaleOf(ppi));
    };
    auto pressRightBarEnd = [&] {
        Click(dpy, window, f().pnlRightBar->Left() + 2,
              f().pnlRightBar->Top() + f().pnlRightBar->Height() - 1, 3);
    };
    auto pressTopBarEnd = [&] {
        Click(dpy, window, f().pnlTopBar->Left() + f().pnlTopBar->Width() - 1,
              f().pnlTopBar->Top() + 2, 2);
    };
    auto click = [&](vcl::TColor square) {
        auto [x, y] = PointOf(shot, square, f().pnlBig->BoundsRect());
        Click(dpy, window, x, y);
        redSelected = square == vcl::clRed;
    };

    pressRightBarEnd();
    ASSERT_TRUE(startLike("the last row of the right bar at 100 %"));
    click(vcl::clRed);
    ASSERT_TRUE(startLike("red clicked"));
    density(288);
    ASSERT_TRUE(startLike("at 300 %"));
    click(vcl::clLime);
    pressRightBarEnd();
    ASSERT_TRUE(startLike("green clicked and driven to the last row at 300 %"));
    density(108);
    pressTopBarEnd();
    ASSERT_TRUE(startLike("at 112.5 % and driven to the far right"));
    density(96);
    ASSERT_TRUE(startLike("back at 100 %"));
    density(148);
    density(192);
    ASSERT_TRUE(startLike("at 154 % and then 200 %"));
    test::WritePpm({shot.Width, shot.Height, shot.Pixels}, test::ShotPath("density-sequence"));
    EXPECT_EQ(program->Stderr(), "");
}

}  // namespace
