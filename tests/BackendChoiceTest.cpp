// Which display the program takes when it could take either: a Wayland compositor is preferred to
// an X display, X11 is taken where no compositor is named, and with neither it says so in one
// line naming both.
#include "E2eFixture.h"
#include "TestCompositor.h"

#include <algorithm>

namespace {

using namespace e2e;

// The environment with DISPLAY set to `display` (none when empty) and, when `wayland`, the
// compositor's runtime folder and socket; with `runtimeOnly` the runtime folder alone, whose
// socket is not the default one, so that nothing names a compositor.
std::vector<std::string> EnvironmentOf(TTestCompositor& compositor, const std::string& display,
                                       bool wayland, bool runtimeOnly = false) {
    std::vector<std::string> env = EnvironmentWith(display);
    for (const std::string& e : compositor.Environment())
        if ((wayland && e.rfind("WAYLAND_DISPLAY=", 0) == 0) ||
            ((wayland || runtimeOnly) && e.rfind("XDG_RUNTIME_DIR=", 0) == 0))
            env.push_back(e);
    return env;
}

TEST(BackendChoice, ACompositorIsPreferredToAnXDisplay) {
    TXServer server;
    TTestCompositor compositor;
    TProcess program({Binary()}, EnvironmentOf(compositor, server.Name(), true));
    e2e::WaitFor([&] { return !compositor.Commits().empty() || !program.Running(); }, 10s);
    ASSERT_FALSE(compositor.Commits().empty()) << program.Stderr();
    EXPECT_EQ(FindWindow(server.Connection(), program.Pid(), 1s), 0u) << "a window on X too";
    compositor.Close();
    EXPECT_EQ(program.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

TEST(BackendChoice, WithoutWaylandDisplayItTakesX11) {
    TXServer server;
    TTestCompositor compositor;
    TProcess program({Binary()}, EnvironmentOf(compositor, server.Name(), false, true));
    const Window window = FindWindow(server.Connection(), program.Pid(), 10s);
    EXPECT_NE(window, 0u) << program.Stderr();
    EXPECT_FALSE(compositor.HasToplevel()) << "a window on the compositor too";
    if (window) SendDeleteWindow(server.Connection(), window);
    EXPECT_EQ(program.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

TEST(BackendChoice, WithNeitherItNamesBothInOneLine) {
    TProcess program({Binary()}, EnvironmentWith(""));
    EXPECT_EQ(program.Wait(10s), std::optional<int>(1));
    const std::string err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("glidebox: ", 0), 0u) << err;
    EXPECT_NE(err.find("Wayland"), std::string::npos) << err;
    EXPECT_NE(err.find("X11"), std::string::npos) << err;
}

}  // namespace
