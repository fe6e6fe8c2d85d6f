// End to end on Windows: glidebox.exe under Wine on a private Xvfb, in a fresh prefix of its own,
// seen and driven through X11 as a user would. Text comes from the system there, so the caption's
// glyph pixels are the only ones that may differ from the layer's drawing on the headless backend.
#include <cstdio>
#include <filesystem>

#include "E2eFixture.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// A Wine prefix of 32-bit Windows made for the test (by scripts/wine-prefix.sh) and removed after
// it.
class TWinePrefix {
public:
    explicit TWinePrefix(const std::string& display) : display_(display) {
        char tmpl[] = "/tmp/glidebox-wine-XXXXXX";
        path_ = mkdtemp(tmpl);
        Run({"bash", std::string(GLIDEBOX_SOURCE_DIR) + "/scripts/wine-prefix.sh", path_});
    }
    ~TWinePrefix() {
        Run({"wineserver", "-k"});
        fs::remove_all(path_);
    }
    std::vector<std::string> Environment() const {
        std::vector<std::string> env = EnvironmentWith(display_);
        env.insert(env.end(), {"WINEPREFIX=" + path_, "WINEARCH=win32", "WINEDEBUG=-all",
                               "WINEDLLOVERRIDES=mscoree,mshtml="});
        return env;
    }
    // Runs a command in the prefix to its end; its output goes to a file, never to a pipe that
    // Wine's helper processes would keep open.
    void Run(const std::vector<std::string>& argv) const {
        TProcess p(argv, Environment());
        if (p.Wait(120s) != std::optional<int>(0))
            ADD_FAILURE() << argv[0] << " failed in the prefix: " << p.Stderr();
    }

private:
    std::string display_, path_;
};

// Whether `actual` shows `expected`, but for the glyph pixels of the marked square's caption:
// pixels of its inner area where either image is not the square's colour.
::testing::AssertionResult SameButGlyphs(const TShot& actual, const TShot& expected,
                                         const TLayout& layout, const TForm1* geometry = nullptr) {
    if (actual.Width != expected.Width || actual.Pixels.size() != expected.Pixels.size())
        return ::testing::AssertionFailure()
               << "size " << actual.Width << " not " << expected.Width;
    int left = layout.RedSelected ? layout.RedLeft : layout.GreenLeft;
    int top = layout.RedSelected ? layout.RedTop : layout.GreenTop;
    vcl::TColor colour = layout.RedSelected ? vcl::clRed : vcl::clLime;
    vcl::TPoint field = geometry ? vcl::TPoint{geometry->pnlBig->Left(), geometry->pnlBig->Top()}
                                 : vcl::TPoint{8, 32};
    const int inner = (geometry ? geometry->pnlRed->Width() : 20) - 2;
    vcl::TRect caption = vcl::Bounds(field.X + left + 1, field.Y + top + 1, inner, inner);
    int differing = 0;
    for (int y = 0; y < actual.Height; ++y)
        for (int x = 0; x < actual.Width; ++x) {
            std::uint32_t a = actual.At(x, y), b = expected.At(x, y);
            if (a != b && !(caption.Contains(x, y) && (a != colour || b != colour))) ++differing;
        }
    if (!differing) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ";
}

TEST(Windows, TheWindowsProgramUnderWine) {
    const auto started = std::chrono::steady_clock::now();
    TXServer server;
    Display* dpy = server.Connection();
    TWinePrefix prefix(server.Name());
    const auto prefixReady = std::chrono::steady_clock::now();

    // The first frame: the layout, read from the pixels, drawn as the layer draws it.
    std::unique_ptr<TProcess> program;
    Window window = 0;
    TShot shot;
    std::optional<TLayout> layout;
    for (int attempt = 0; attempt < 6 && !layout; ++attempt) {  // red may start under green
        program = std::make_unique<TProcess>(std::vector<std::string>{"wine", GLIDEBOX_WINDOWS_EXE},
                                             prefix.Environment());
        window = FindWindowNamed(dpy, "Glidebox", 60s);
        ASSERT_NE(window, 0u) << program->Stderr();
        WaitFor(
            [&] {
                shot = Capture(dpy, window);
                return shot.Width == 246 && (layout = ReadLayout(shot)).has_value();
            },
            10s);
        if (!layout) {
            Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
            Key(dpy, XK_Alt_L, false);
            program->Wait(10s);
        }
    }
    ASSERT_TRUE(layout) << "no readable first frame: " << program->Stderr();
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

    // Alt+F4 ends it with exit code 0.
    Click(dpy, window, 3, 3);  // the form's background: activates the window, changes nothing
    Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
    Key(dpy, XK_Alt_L, false);
    EXPECT_EQ(program->Wait(20s), std::optional<int>(0)) << program->Stderr();
    const auto done = std::chrono::steady_clock::now();

    // At 150 %, set in the prefix's registry as the desktop's settings do, the program scales
    // itself; the client area is what Wine's frame at that density leaves.
    prefix.Run({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                "REG_DWORD", "/d", "144", "/f"});
    test::TGlidebox geometry(42, false, 180);
    layout.reset();
    for (int attempt = 0; attempt < 6 && !layout; ++attempt) {
        program = std::make_unique<TProcess>(std::vector<std::string>{"wine", GLIDEBOX_WINDOWS_EXE},
                                             prefix.Environment());
        window = FindWindowNamed(dpy, "Glidebox", 60s);
        ASSERT_NE(window, 0u) << program->Stderr();
        WaitFor(
            [&] {
                return (layout = ReadLayout(shot = Capture(dpy, window), geometry.form))
                    .has_value();
            },
            10s);
        if (!layout) {
            Click(dpy, window, 3, 3);
            Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
            Key(dpy, XK_Alt_L, false);
            program->Wait(10s);
        }
    }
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
    Click(dpy, window, 3, 3);
    Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
    Key(dpy, XK_Alt_L, false);
    EXPECT_EQ(program->Wait(20s), std::optional<int>(0)) << program->Stderr();
    std::printf("wine: prefix made in %.1f s; the whole test %.1f s\n",
                std::chrono::duration<double>(prefixReady - started).count(),
                std::chrono::duration<double>(done - started).count());
}

}  // namespace
