// The Windows program under Wine on a private Xvfb, in a fresh prefix of its own, seen and driven
// through X11 as a user would: shared by the Windows end-to-end tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "E2eFixture.h"

namespace e2e {

// A Wine prefix of 32-bit Windows made for the test (by scripts/wine-prefix.sh) and removed after
// it. Wine reports its errors of exception handling (err+seh: "Unhandled page fault ...") and
// nothing else; the crash handler adds its own "Unhandled exception" report.
class TWinePrefix {
public:
    explicit TWinePrefix(const std::string& display) : display_(display) {
        char tmpl[] = "/tmp/glidebox-wine-XXXXXX";
        path_ = mkdtemp(tmpl);
        Run({"bash", std::string(GLIDEBOX_SOURCE_DIR) + "/scripts/wine-prefix.sh", path_});
    }
    ~TWinePrefix() {
        Run({"wineserver", "-k"});
        std::filesystem::remove_all(path_);
    }
    std::vector<std::string> Environment() const {
        std::vector<std::string> env = EnvironmentWith(display_);
        env.insert(env.end(), {"WINEPREFIX=" + path_, "WINEARCH=win32", "WINEDEBUG=-all,err+seh",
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

// Under Wine a program that crashes may still exit with 0, and an exception in a window
// procedure called for another thread's message is swallowed ("err:seh:... ignoring exception"):
// what tells is Wine's report in the program's output. Empty when there is none.
inline std::string CrashReport(const std::string& output) {
    for (const char* sign : {"err:seh", "Unhandled", "page fault"})
        if (auto at = output.find(sign); at != std::string::npos) {
            auto end = output.find('\n', at);
            auto start = output.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            return output.substr(start, end == std::string::npos ? end : end - start);
        }
    return {};
}

// Whether `actual` shows `expected`, but for the glyph pixels of the marked square's caption:
// pixels of its inner area where either image is not the square's colour. Text comes from the
// system under Wine, so those are the only ones that may differ from the layer's drawing on the
// headless backend.
inline ::testing::AssertionResult SameButGlyphs(const TShot& actual, const TShot& expected,
                                                const TLayout& layout,
                                                const TForm1* geometry = nullptr) {
    if (actual.Width != expected.Width || actual.Pixels.size() != expected.Pixels.size())
        return ::testing::AssertionFailure()
               << "size " << actual.Width << " x " << actual.Height << " not " << expected.Width
               << " x " << expected.Height;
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

// The Windows program under test: the build's, or another copy named by
// GLIDEBOX_WINDOWS_UNDER_TEST (an older build, to see which rows of a table it fails).
inline std::string WindowsProgram() {
    const char* other = std::getenv("GLIDEBOX_WINDOWS_UNDER_TEST");
    return other && *other ? other : GLIDEBOX_WINDOWS_EXE;
}

// The tools of the Windows tests, built beside the program.
inline std::string WindowsTool(const std::string& name) {
    const std::string exe = GLIDEBOX_WINDOWS_EXE;
    return exe.substr(0, exe.find_last_of('/') + 1) + name;
}

// Closes the window as a user does, with Alt+F4, once a click on the form's background (which
// changes nothing) has made it the active one.
inline void AltF4(Display* dpy, Window window) {
    Click(dpy, window, 3, 3);
    Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
    Key(dpy, XK_Alt_L, false);
}

// The program started in `prefix` with its first frame read: the squares' places, against the
// layer's geometry of `geometry` (the stored one when null). The program starts again while the
// random start hides the red square under the green one.
struct TWineStart {
    std::unique_ptr<TProcess> Program;
    Window Id = 0;
    TShot Shot;
    std::optional<TLayout> Layout;
};
inline TWineStart StartUnderWine(Display* dpy, const TWinePrefix& prefix,
                                 const TForm1* geometry = nullptr) {
    TWineStart s;
    for (int attempt = 0; attempt < 6 && !s.Layout; ++attempt) {
        s.Program = std::make_unique<TProcess>(std::vector<std::string>{"wine", WindowsProgram()},
                                               prefix.Environment());
        s.Id = FindWindowNamed(dpy, "Glidebox", 60s);
        if (!s.Id) {
            ADD_FAILURE() << "no window: " << s.Program->Stderr();
            return s;
        }
        WaitFor(
            [&] {
                s.Shot = Capture(dpy, s.Id);
                return (geometry || s.Shot.Width == 246) &&
                       (s.Layout = ReadLayout(s.Shot, geometry)).has_value();
            },
            10s);
        if (!s.Layout) {
            AltF4(dpy, s.Id);
            s.Program->Wait(10s);
        }
    }
    if (!s.Layout) ADD_FAILURE() << "no readable first frame: " << s.Program->Stderr();
    return s;
}

}  // namespace e2e
