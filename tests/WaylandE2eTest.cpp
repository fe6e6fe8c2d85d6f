// End to end on sway alone: the window's title and app_id, sway's own frame around it, the
// compositor's death, and no compositor at all. What every display shares is a scenario of
// ScenarioTest.cpp.
#include "E2eFixture.h"
#include "WaylandHarness.h"

namespace {

using namespace e2e;

// The program on `sway` (whose output has the integer `scale`), its window's content area once
// it shows the first frame's corner.
struct TOnSway {
    explicit TOnSway(TSway& on, int scale = 1)
        : sway(on),
          program({Binary()}, sway.Environment()),
          area(sway.WindowOf(program.Pid(), 10s)) {
        WaitFor(
            [&] {
                // sway may tell the place before it has made room for the title bar.
                area = sway.WindowOf(program.Pid(), 1s);
                const TShot shot = sway.Capture(area);
                return shot.Width == 246 * scale && shot.At(0, 0) == vcl::clBtnFace;
            },
            10s);
    }
    TSway& sway;
    TProcess program;
    TArea area;
};

TEST(GlideboxOnSway, TheWindowHasItsTitleAndAppIdAndSwayDrawsItsFrame) {
    TSway sway;
    TOnSway run(sway);
    ASSERT_GT(run.area.Width, 0) << "no window; stderr: " << run.program.Stderr();
    EXPECT_EQ(run.area.Width, 246);
    EXPECT_EQ(run.area.Height, 248);
    EXPECT_EQ(sway.Property(run.program.Pid(), "name"), "Glidebox");
    EXPECT_EQ(sway.Property(run.program.Pid(), "app_id"), "glidebox");
    // sway draws the frame: its title bar lies above the content.
    const TArea& a = run.area;
    const TShot withFrame = sway.Capture({a.X - 2, a.Y - 25, a.Width + 4, a.Height + 27});
    test::WritePpm({withFrame.Width, withFrame.Height, withFrame.Pixels},
                   test::ShotPath("sway-100-framed"));
    EXPECT_NE(withFrame.At(withFrame.Width / 2, 5), vcl::clBtnFace) << "a server-side title bar";
}

// At scale 2 the window keeps its logical size and is drawn at twice it, in device pixels.
TEST(GlideboxOnSway, AtScaleTwoTheWindowIsLogicallyTheSameSize) {
    TSway dense(2);
    TOnSway run(dense, 2);
    ASSERT_GT(run.area.Width, 0) << "no window; stderr: " << run.program.Stderr();
    EXPECT_EQ(run.area.Width, 246);
    EXPECT_EQ(run.area.Height, 248);
    const TShot shot = dense.Capture(run.area);
    EXPECT_EQ(shot.Width, 492);
    EXPECT_EQ(shot.Height, 496);
}

TEST(GlideboxOnSway, TheCompositorsDeathEndsTheProgramWithOneLine) {
    TSway doomed;
    TOnSway run(doomed);
    ASSERT_GT(run.area.Width, 0) << "no window; stderr: " << run.program.Stderr();
    doomed.Kill();
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(1));
    EXPECT_EQ(run.program.Stderr(),
              "glidebox: lost the connection to Wayland display \"" + doomed.Socket() + "\"\n");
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
