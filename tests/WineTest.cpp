// End to end on Windows: glidebox.exe under Wine on a private Xvfb, in a fresh prefix of its own,
// seen and driven through X11 as a user would. Text comes from the system there, so the caption's
// glyph pixels are the only ones that may differ from the layer's drawing on the headless backend.
#include "WineFixture.h"

namespace {

using namespace e2e;

TEST(Windows, TheWindowsProgramUnderWine) {
    const auto started = std::chrono::steady_clock::now();
    TXServer server;
    Display* dpy = server.Connection();
    TWinePrefix prefix(server.Name());
    const auto prefixReady = std::chrono::steady_clock::now();

    // The first frame: the layout, read from the pixels, drawn as the layer draws it.
    TWineStart start = StartUnderWine(dpy, prefix);
    ASSERT_TRUE(start.Layout);
    std::unique_ptr<TProcess> program = std::move(start.Program);
    Window window = start.Id;
    TShot shot = start.Shot;
    std::optional<TLayout> layout = start.Layout;
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
    EXPECT_EQ(a.width, 246);  // what Wine's classic frame leaves of the outer 254 x 275
    EXPECT_EQ(a.height, 248);
    EXPECT_TRUE(SameButGlyphs(shot, Expected(*layout), *layout));
    test::WritePpm({shot.Width, shot.Height, shot.Pixels}, test::ShotPath("windows-first-frame"));
    auto shows = [&](const TLayout& want, int width = 246, int height = 248) {
        TShot expected = Expected(want, width, height);
        return WaitFor(
            [&] {
                shot = Capture(dpy, window);
                return SameButGlyphs(shot, expected, want);
            },
            10s);
    };

    // Clicking red marks it; presses on the bars move it.
    TLayout now = *layout;
    auto [redX, redY] = PointOf(shot, vcl::clRed);
    Click(dpy, window, redX, redY);
    now.RedSelected = true;
    EXPECT_TRUE(shows(now)) << "red was clicked";
    int to = now.RedLeft == 0 ? 200 : 0;
    Click(dpy, window, 8 + to, 8 + 8, 3);  // the right button acts as the left one
    now.RedLeft = to == 0 ? 0 : 180;
    EXPECT_TRUE(shows(now)) << "top bar pressed at " << to;
    to = now.RedTop == 0 ? 199 : 0;
    Click(dpy, window, 216 + 10, 32 + to);
    now.RedTop = to == 0 ? 0 : 179;
    EXPECT_TRUE(shows(now)) << "right bar pressed at " << to;

    // Made smaller than its panels, it shows scroll bars.
    XResizeWindow(dpy, window, 200, 150);
    XSync(dpy, False);
    EXPECT_TRUE(shows(now, 200, 150)) << "scroll bars at 200 x 150";
    test::WritePpm({shot.Width, shot.Height, shot.Pixels}, test::ShotPath("windows-scrolled"));

    // Alt+F4 ends it with exit code 0, and nothing crashed on the way.
    AltF4(dpy, window);
    EXPECT_EQ(program->Wait(20s), std::optional<int>(0)) << program->Stderr();
    EXPECT_EQ(CrashReport(program->Stderr()), "");
    const auto done = std::chrono::steady_clock::now();

    // At 150 %, set in the prefix's registry as the desktop's settings do, the program scales
    // itself; the client area is what Wine's frame at that density leaves.
    prefix.Run({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                "REG_DWORD", "/d", "144", "/f"});
    test::TGlidebox geometry(42, false, 180);
    start = StartUnderWine(dpy, prefix, geometry.form);
    program = std::move(start.Program);
    window = start.Id;
    layout = start.Layout;
    ASSERT_TRUE(layout) << "no readable frame at 144 pixels per inch";
    ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
    EXPECT_GE(a.width, geometry.form->pnlRightBar->Left() + geometry.form->pnlRightBar->Width());
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = Capture(dpy, window);
            return SameButGlyphs(shot, Expected(*layout, a.width, a.height, {}, 180), *layout,
                                 geometry.form);
        },
        10s));
    test::WritePpm({shot.Width, shot.Height, shot.Pixels}, test::ShotPath("windows-144"));
    AltF4(dpy, window);
    EXPECT_EQ(program->Wait(20s), std::optional<int>(0)) << program->Stderr();
    EXPECT_EQ(CrashReport(program->Stderr()), "");
    std::printf("wine: prefix made in %.1f s; the whole test %.1f s\n",
                std::chrono::duration<double>(prefixReady - started).count(),
                std::chrono::duration<double>(done - started).count());
}

}  // namespace
