// The end-to-end fixture: a private X server per suite, the program started on it, and what its
// window must show, drawn by the layer on the headless backend.
#pragma once

#include "Support.h"
#include "vcl/Icon.h"
// Xlib's macros come after the layer's headers.
#include "X11Harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

namespace e2e {

using namespace std::chrono_literals;

// Whether the program under test is built with the sanitizers, whose allocator keeps freed memory
// for a while, so that its resident size says nothing about the program's own.
#if defined(GLIDEBOX_SANITIZED)
constexpr bool programSanitized = true;
#else
constexpr bool programSanitized = false;
#endif

// Where the squares stand, read back from a window's pixels.
struct TLayout {
    int GreenLeft = 0, GreenTop = 0, RedLeft = 0, RedTop = 0;
    bool RedSelected = false;
};

// The bounding box of the pixels of `colour` inside `field` (window coordinates).
inline vcl::TRect FindInField(const TShot& s, vcl::TColor colour,
                              vcl::TRect field = vcl::Bounds(8, 32, 200, 200)) {
    vcl::TRect box;
    for (int y = field.Top; y < std::min(field.Bottom, s.Height); ++y)
        for (int x = field.Left; x < std::min(field.Right, s.Width); ++x)
            if (s.At(x, y) == colour) box = box.Union(vcl::Bounds(x, y, 1, 1));
    return box;
}

// A point where `colour` shows in `field` (window coordinates), {-1, -1} if none: where a
// square can be clicked even when the other covers part of it.
inline std::pair<int, int> PointOf(const TShot& s, vcl::TColor colour,
                                   vcl::TRect field = vcl::Bounds(8, 32, 200, 200)) {
    vcl::TRect box = FindInField(s, colour, field);
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            if (s.At(x, y) == colour) return {x, y};
    return {-1, -1};
}

// The squares' positions, from their inner areas, against the layer's geometry at the density
// of `geometry` (the stored one when not given). Null when the red square is partly hidden under
// the green one, so that its position cannot be read.
inline std::optional<TLayout> ReadLayout(const TShot& s, const TForm1* geometry = nullptr) {
    vcl::TRect field = geometry ? geometry->pnlBig->BoundsRect() : vcl::Bounds(8, 32, 200, 200);
    const int inner = (geometry ? geometry->pnlRed->Width() : 20) - 2;
    vcl::TRect green = FindInField(s, vcl::clLime, field), red = FindInField(s, vcl::clRed, field);
    if (green.Width() != inner || green.Height() != inner || red.Width() != inner ||
        red.Height() != inner)
        return std::nullopt;
    return TLayout{green.Left - field.Left - 1, green.Top - field.Top - 1,
                   red.Left - field.Left - 1, red.Top - field.Top - 1};
}

// The bounding box of the pixels of `colour` inside `where` (window coordinates), grown by the
// panel's one-pixel bevel: on every side for a coloured panel, on the right and bottom only for a
// white one (its lit edges are white too).
inline vcl::TRect Drawn(const TShot& s, vcl::TRect where, vcl::TColor colour) {
    vcl::TRect box = FindInField(s, colour, where.Intersect({0, 0, s.Width, s.Height}));
    if (box.IsEmpty()) return box;
    if (colour == vcl::clWhite) return {box.Left, box.Top, box.Right + 1, box.Bottom + 1};
    return {box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1};
}

inline ::testing::AssertionResult Near(const vcl::TRect& a, const vcl::TRect& b) {
    if (std::abs(a.Left - b.Left) <= 1 && std::abs(a.Top - b.Top) <= 1 &&
        std::abs(a.Right - b.Right) <= 1 && std::abs(a.Bottom - b.Bottom) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "reported " << a.Left << "," << a.Top << " " << a.Width() << "x" << a.Height()
           << ", drawn " << b.Left << "," << b.Top << " " << b.Width() << "x" << b.Height();
}

// Expects each of the seven panels' extents, as an assistive tool reports them (`extent` of its
// name, in client pixels), within a pixel of where `shot` draws it: a thumb as far as its bar
// shows it.
inline void ExpectExtentsAsDrawn(const TShot& shot,
                                 const std::function<vcl::TRect(const std::string&)>& extent) {
    const struct {
        const char* Name;
        const char* Parent;
        vcl::TColor Colour;
    } drawn[] = {{"Field", nullptr, vcl::clWhite},         {"Top bar", nullptr, vcl::clWhite},
                 {"Right bar", nullptr, vcl::clWhite},     {"Red square", "Field", vcl::clRed},
                 {"Green square", "Field", vcl::clLime},   {"Top thumb", "Top bar", vcl::clGray},
                 {"Right thumb", "Right bar", vcl::clGray}};
    for (const auto& d : drawn) {
        SCOPED_TRACE(d.Name);
        vcl::TRect reported = extent(d.Name);
        const vcl::TRect area = d.Parent ? extent(d.Parent) : reported;
        if (d.Parent) reported = reported.Intersect(area);
        const vcl::TRect search = {area.Left - 2, area.Top - 2, area.Right + 2, area.Bottom + 2};
        EXPECT_TRUE(Near(reported, Drawn(shot, search, d.Colour)));
    }
}

// What the window must show for `layout`, drawn by the layer on the headless backend at a
// scale (120ths), at a client size and after a script of events when given.
inline TShot Expected(const TLayout& layout, int width = 246, int height = 248,
                      const std::function<void(test::TScriptedWindow&)>& script = {},
                      int scale = vcl::platform::ScaleOne) {
    test::TGlidebox g(42, true, scale);
    g.Place(layout.GreenLeft, layout.GreenTop, layout.RedLeft, layout.RedTop, layout.RedSelected);
    g.window->Resize(width, height);
    if (script) script(*g.window);
    g.Run();
    return {g.window->Width, g.window->Height, g.window->Pixels};
}

// The program under test: the build's, or an installed copy named by GLIDEBOX_UNDER_TEST.
inline std::string Binary() {
    const char* installed = std::getenv("GLIDEBOX_UNDER_TEST");
    return installed && *installed ? installed : GLIDEBOX_BINARY;
}

// Sets Xft.dpi on the display the way a desktop does.
inline void SetDensity(const TXServer& server, int ppi) {
    std::string path = "/tmp/glidebox-xrdb-" + std::to_string(getpid());
    std::ofstream(path) << "Xft.dpi: " << ppi << "\n";
    TProcess xrdb({"xrdb", "-merge", path}, EnvironmentWith(server.Name()));
    EXPECT_EQ(xrdb.Wait(10s), std::optional<int>(0)) << xrdb.Stderr();
    std::remove(path.c_str());
}

// The program started on `server` with its window showing a layout that can be read (the red
// square may start under the green one: then it is started again). `env` is the program's
// environment, to which the server's DISPLAY is added.
struct TStarted {
    std::unique_ptr<TProcess> Program;
    Window Id = 0;
    std::optional<TLayout> Layout;
    TShot Shot;
};
inline TStarted Start(const TXServer& server, Display* dpy, const TForm1& geometry,
                      std::vector<std::string> env = EnvironmentWith("")) {
    env.push_back("DISPLAY=" + server.Name());
    TStarted s;
    for (int attempt = 0; attempt < 6 && !s.Layout; ++attempt) {
        s.Program = std::make_unique<TProcess>(std::vector<std::string>{Binary()}, env);
        s.Id = FindWindow(dpy, s.Program->Pid(), 10s);
        if (!s.Id) break;
        WaitFor(
            [&] {
                return (s.Layout = ReadLayout(s.Shot = Capture(dpy, s.Id), &geometry)).has_value();
            },
            5s);
    }
    return s;
}

class Glidebox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new e2e::TXServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    Display* dpy() { return (on_ ? on_ : server_)->Connection(); }

    // Starts the program and waits for its window and its first complete frame; retries a few
    // times when the random start hides part of the red square.
    // On the suite's server unless another is given; `argv` runs the program some other way.
    void Start(TXServer* on = nullptr, std::vector<std::string> argv = {Binary()}) {
        on_ = on;
        for (int attempt = 0; attempt < 8; ++attempt) {
            program_ = std::make_unique<e2e::TProcess>(
                argv, e2e::EnvironmentWith((on_ ? on_ : server_)->Name()));
            window_ = e2e::FindWindow(dpy(), program_->Pid(), 10s);
            ASSERT_NE(window_, 0u) << "no window; stderr: " << program_->Stderr();
            std::optional<TLayout> layout;
            ASSERT_TRUE(e2e::WaitFor(
                [&] {
                    shot_ = e2e::Capture(dpy(), window_);
                    return shot_.Width == 246 && shot_.At(0, 0) == vcl::clBtnFace &&
                           shot_.At(100, 235) == vcl::clBtnFace &&
                           FindInField(shot_, vcl::clLime).Area() > 0;
                },
                10s))
                << "the window never showed its frame";
            if ((layout = ReadLayout(shot_))) {
                layout_ = *layout;
                return;
            }
            program_.reset();
        }
        FAIL() << "the red square was hidden in every attempt";
    }

    // Waits until the window shows exactly `expected`; false on a timeout.
    // Whether the window comes to show `expected` within `timeout`.
    bool Shows(const TLayout& expected, std::chrono::milliseconds timeout = 5s) {
        return Shows(Expected(expected), timeout);
    }
    bool Shows(const TShot& want, std::chrono::milliseconds timeout = 5s) {
        return e2e::WaitFor(
            [&] {
                shot_ = e2e::Capture(dpy(), window_);
                return shot_.Width == want.Width && shot_.Pixels == want.Pixels;
            },
            timeout);
    }

    static inline e2e::TXServer* server_ = nullptr;
    TXServer* on_ = nullptr;
    std::unique_ptr<e2e::TProcess> program_;
    Window window_ = 0;
    TShot shot_;
    TLayout layout_{};
};

}  // namespace e2e
