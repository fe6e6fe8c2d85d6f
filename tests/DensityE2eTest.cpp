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

        TStarted started = StartReadable(server, f);
        ASSERT_TRUE(started.Program) << "no readable first frame";
        std::unique_ptr<TProcess>& program = started.Program;
        const Window window = started.Win;
        const TLayout layout = started.Layout;
        TShot shot = started.Shot;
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
        EXPECT_TRUE(shows(layout)) << "the first frame";

        // A click on red marks it; a press at the far end of the top bar takes it to the field's
        // far edge; one at the top of the right bar to the top.
        TLayout now = layout;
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

}  // namespace
