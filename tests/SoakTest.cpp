// A soak: the real program under a long storm of real input through XTest, resizes from 1 x 1 to
// thousands of pixels and forged events from a second client; and on Wayland, on the tests' own
// compositor, a storm of pointer events, configures of every size from 0 x 0 to beyond any
// buffer, and scale changes. Afterwards it must still answer, its pixels must keep the program's
// invariants, and its memory must be back near where it began.
#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "E2eFixture.h"
#include "TestCompositor.h"

namespace {

using namespace e2e;

// The state the window's pixels show at its stored size.
struct TSeen {
    vcl::TRect Green, Red;  // inner areas of the squares as seen (Red may be partly covered)
    bool GreenMarked = false, RedMarked = false;
    int TopThumb = -1, RightThumb = -1;  // the thumbs' coordinates along their bars
};

TSeen Read(const TShot& s) {
    TSeen seen;
    seen.Green = FindInField(s, vcl::clLime);
    seen.Red = FindInField(s, vcl::clRed);
    // Ink of the caption: a pixel of the inner area in neither the square's colour nor covered
    // by the green square (its whole 20 x 20, bevel included).
    const vcl::TRect greenOuter{seen.Green.Left - 1, seen.Green.Top - 1, seen.Green.Right + 1,
                                seen.Green.Bottom + 1};
    auto marked = [&](const vcl::TRect& inner, vcl::TColor colour, bool isGreen) {
        for (int y = inner.Top; y < inner.Bottom; ++y)
            for (int x = inner.Left; x < inner.Right; ++x)
                if (s.At(x, y) != colour && (isGreen || !greenOuter.Contains(x, y))) return true;
        return false;
    };
    seen.GreenMarked = seen.Green.Width() == 18 && marked(seen.Green, vcl::clLime, true);
    seen.RedMarked =
        seen.Red.Width() == 18 && seen.Red.Height() == 18 && marked(seen.Red, vcl::clRed, false);
    // A thumb's grey face begins one pixel inside its bevel.
    for (int x = 8; x < 8 + 201 && seen.TopThumb < 0; ++x)
        if (s.At(x, 8 + 8) == vcl::clGray) seen.TopThumb = x - 8 - 1;
    for (int y = 32; y < 32 + 200 && seen.RightThumb < 0; ++y)
        if (s.At(216 + 10, y) == vcl::clGray) seen.RightThumb = y - 32 - 1;
    return seen;
}

// One mark; the thumbs at the marked square; that square inside the field. Red is marked when
// green is not (red's own mark may lie under green). Empty when all hold, else what does not.
std::string Violations(const TSeen& seen) {
    std::string wrong;
    auto check = [&](bool holds, const std::string& what) {
        if (!holds) wrong += what + "; ";
    };
    auto text = [](const vcl::TRect& r) {
        return std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" +
               std::to_string(r.Right) + "," + std::to_string(r.Bottom);
    };
    check(!(seen.GreenMarked && seen.RedMarked), "both squares marked");
    const vcl::TRect marked = seen.GreenMarked ? seen.Green : seen.Red;
    const std::string thumbs =
        std::to_string(seen.TopThumb) + ", " + std::to_string(seen.RightThumb);
    if (seen.GreenMarked || seen.RedMarked) {
        check(marked.Left - 9 == seen.TopThumb && marked.Top - 33 == seen.RightThumb,
              "the thumbs at " + thumbs + ", the marked square at " + text(marked));
    } else {  // red partly covered: its visible part lies where the thumbs put it
        const vcl::TRect predicted =
            vcl::Bounds(8 + seen.TopThumb + 1, 32 + seen.RightThumb + 1, 18, 18);
        check(seen.Red.Union(predicted) == predicted,
              "red seen at " + text(seen.Red) + ", the thumbs put it at " + text(predicted));
    }
    for (int v : {seen.TopThumb, seen.RightThumb})
        check(v >= 0 && v <= 180, "the thumbs at " + thumbs);
    return wrong;
}

TEST(Soak, AStormOfRealAndForgedEventsBreaksNothing) {
    TXServer server;
    Display* dpy = server.Connection();
    Display* forger = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(forger, nullptr);
    TProcess program({Binary()}, EnvironmentWith(server.Name()));
    Window window = FindWindow(dpy, program.Pid(), 10s);
    ASSERT_NE(window, 0u) << program.Stderr();
    ASSERT_TRUE(WaitFor([&] { return Read(Capture(dpy, window)).TopThumb >= 0; }, 10s));
    const long residentBefore = ResidentKiB(program.Pid());

    std::mt19937 rng(20261218);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    const Atom protocols = XInternAtom(forger, "WM_PROTOCOLS", False);
    long sent = 0;
    int width = 246, height = 248;
    auto send = [&](auto&& request) {
        request();
        if (++sent % 256 == 0) XSync(dpy, False);  // keep in step with the server
    };
    auto moveTo = [&](int x, int y) { send([&] { MoveTo(dpy, window, x, y); }); };
    auto button = [&](unsigned b, bool down) {
        send([&] { XTestFakeButtonEvent(dpy, b, down, CurrentTime); });
    };

    const auto started = std::chrono::steady_clock::now();
    const int sizes[][2] = {{246, 248}, {1, 1},       {120, 90},  {600, 400},   {1500, 1200},
                            {246, 248}, {3000, 2500}, {200, 260}, {4000, 3000}, {17, 300}};
    for (int phase = 0; sent < 100'000; ++phase) {
        width = sizes[phase % 10][0];
        height = sizes[phase % 10][1];
        send([&] { XResizeWindow(dpy, window, unsigned(width), unsigned(height)); });
        for (int step = 0; step < 400; ++step) {
            int x = pick(-3, std::min(width, 300) + 3), y = pick(-3, std::min(height, 300) + 3);
            switch (pick(0, 9)) {
                case 0:
                case 1: moveTo(x, y); break;
                case 2:
                case 3:  // a press and release of any button, wheel and extra ones too
                    moveTo(x, y);
                    for (bool down : {true, false}) button(unsigned(pick(1, 9)), down);
                    break;
                case 4:  // a double click
                    moveTo(x, y);
                    for (int i = 0; i < 4; ++i) button(1, i % 2 == 0);
                    break;
                case 5: {  // a held button dragged about
                    unsigned b = unsigned(pick(1, 3));
                    moveTo(x, y);
                    button(b, true);
                    for (int i = 0; i < 5; ++i) moveTo(x + pick(-40, 40), y + pick(-40, 40));
                    button(b, false);
                    break;
                }
                case 6:  // a chord
                    moveTo(x, y);
                    button(1, true), button(3, true), button(1, false), button(3, false);
                    break;
                case 7: {  // forged events of every kind from another client
                    XEvent e{};
                    switch (pick(0, 3)) {
                        case 0:
                            e.xconfigure.type = ConfigureNotify;
                            e.xconfigure.event = e.xconfigure.window = window;
                            e.xconfigure.width = pick(1, 65535);
                            e.xconfigure.height = pick(1, 65535);
                            break;
                        case 1:
                            e.xbutton.type = pick(0, 1) ? ButtonPress : ButtonRelease;
                            e.xbutton.window = window;
                            e.xbutton.button = unsigned(pick(0, 255));
                            e.xbutton.x = pick(-100000, 100000);
                            e.xbutton.y = pick(-100000, 100000);
                            e.xbutton.time = Time(pick(0, 1 << 30));
                            break;
                        case 2:
                            e.xexpose.type = Expose;
                            e.xexpose.window = window;
                            e.xexpose.x = pick(-70000, 70000);
                            e.xexpose.y = pick(-70000, 70000);
                            e.xexpose.width = pick(0, 65535);
                            e.xexpose.height = pick(0, 65535);
                            break;
                        default:
                            e.xclient.type = ClientMessage;
                            e.xclient.window = window;
                            e.xclient.message_type = pick(0, 1) ? protocols : Atom(pick(1, 500));
                            e.xclient.format = 32;
                            e.xclient.data.l[0] = pick(1, 500);  // never WM_DELETE_WINDOW...
                            if (Atom(e.xclient.data.l[0]) ==
                                XInternAtom(forger, "WM_DELETE_WINDOW", True))
                                e.xclient.data.l[0] = 1;  // ...which would rightly close it
                            break;
                    }
                    send([&] { XSendEvent(forger, window, False, 0xffffff, &e); });
                    break;
                }
                default:  // the wheel, in every direction
                    moveTo(x, y);
                    button(unsigned(pick(4, 7)), true);
                    button(unsigned(pick(4, 7)), false);
                    break;
            }
        }
        XSync(forger, False);
        XSync(dpy, False);
    }
    for (unsigned b = 1; b <= 9; ++b) button(b, false);
    XResizeWindow(dpy, window, 246, 248);
    XSync(dpy, False);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // It still answers: a press at an end of the top bar takes the thumb there.
    ASSERT_TRUE(program.Running()) << program.Stderr();
    TSeen before = Read(Capture(dpy, window));
    int end = before.TopThumb == 0 ? 200 : 0;
    Click(dpy, window, 8 + end, 8 + 8);
    TSeen seen;
    // The storm's last resize may still be being answered, and a capture may fall between two
    // presents of one repaint (the bar's thumb moved, the field's square not yet): the window is
    // waited for until it shows the press, whole.
    EXPECT_TRUE(WaitFor(
        [&] {
            seen = Read(Capture(dpy, window));
            return seen.TopThumb == (end == 0 ? 0 : 180) && Violations(seen).empty();
        },
        10s))
        << "the thumbs stand at " << seen.TopThumb << ", " << seen.RightThumb << "; "
        << Violations(seen);
    const long residentAfter = ResidentKiB(program.Pid());
    if (!programSanitized) {
        EXPECT_LT(residentAfter, residentBefore + 8 * 1024);
    }
    std::printf("soak: %ld events in %.1f s; resident %ld KiB before, %ld KiB after\n", sent,
                seconds, residentBefore, residentAfter);
    EXPECT_EQ(program.Stderr(), "");
    XCloseDisplay(forger);
}

// The same storm on Wayland, where the compositor says what size the window is to take: the
// program draws its own frame there (the tests' compositor offers no decorations) around the
// client area, at the surface's preferred scale.
TEST(WaylandSoak, AStormOfPointerEventsConfiguresAndScalesBreaksNothing) {
    TCompositorOptions options;
    options.PreferredScale = 120;
    options.KeptCommits = 1;  // a commit's copy may be a gigabyte
    TTestCompositor compositor(options);
    TProcess program({Binary()}, compositor.Environment());
    auto last = [&] {
        auto all = compositor.Commits();
        return all.empty() ? std::optional<TCommit>() : std::optional<TCommit>(all.back());
    };
    ASSERT_TRUE(e2e::WaitFor([&] { return last().has_value() || !program.Running(); }, 10s));
    ASSERT_TRUE(last()) << program.Stderr();
    const long residentBefore = ResidentKiB(program.Pid());

    std::mt19937 rng(20261219);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    long sent = 0;
    std::uint32_t time = 1000, serial = 0;
    // Every few hundred events the program is to have answered the newest configure.
    auto settle = [&] {
        ASSERT_TRUE(
            e2e::WaitFor([&] { return compositor.Acked() >= serial || !program.Running(); }, 60s))
            << "configure " << serial << " unanswered after " << sent << " events";
        ASSERT_TRUE(program.Running()) << program.Stderr();
    };
    int width = 254, height = 275;  // the surface, as far as the storm aims at it
    auto configure = [&](int w, int h) {
        serial = compositor.Configure(w, h, pick(0, 7) == 0);
        ++sent;
        if (w > 0 && h > 0) width = std::min(w, 2000), height = std::min(h, 2000);
        if (w <= 0 || h <= 0) width = 254, height = 275;
    };
    // Presses anywhere on the surface but on the caption, whose buttons (wherever a configure has
    // put them) would close the window.
    auto pointAt = [&](int x, int y) {
        if (y < 24) y = pick(24, std::max(24, height));
        compositor.PointerAt(x + pick(0, 255) / 256.0, y + pick(0, 255) / 256.0);
        ++sent;
    };
    auto button = [&](std::uint32_t code, bool down) {
        compositor.Button(code, down, time += std::uint32_t(pick(1, 400)));
        ++sent;
    };

    const int sizes[][2] = {{0, 0},          {1, 1},      {120, 90},    {600, 400},
                            {1500, 1200},    {0, 0},      {3000, 2500}, {200, 260},
                            {100000, 80000}, {17, 300},   {5, 5},       {INT_MAX, INT_MAX},
                            {0, 700},        {16385, 40}, {-5, -1},     {40000, 1}};
    const int scales[] = {120, 180, 240, 132, 120, 300};
    constexpr int phases = sizeof sizes / sizeof sizes[0];
    for (int phase = 0; sent < 100'000; ++phase) {
        if (phase % 5 == 4) compositor.SetPreferredScale(scales[(phase / 5) % 6]);
        configure(sizes[phase % phases][0], sizes[phase % phases][1]);
        for (int step = 0; step < 400; ++step) {
            const int x = pick(-3, std::min(width, 400) + 3),
                      y = pick(-3, std::min(height, 400) + 3);
            switch (pick(0, 9)) {
                case 0:
                case 1: pointAt(x, y); break;
                case 2:
                case 3:  // a press and release of any button, also of codes no mouse has
                    pointAt(x, y);
                    for (bool down : {true, false})
                        button(pick(0, 3) ? 0x110 + std::uint32_t(pick(0, 7))
                                          : std::uint32_t(pick(0, 0x2ff)),
                               down);
                    break;
                case 4:  // a double click
                    pointAt(x, y);
                    for (int i = 0; i < 4; ++i) button(0x110, i % 2 == 0);
                    break;
                case 5: {  // a held button dragged about, out of the surface too
                    const std::uint32_t b = 0x110 + std::uint32_t(pick(0, 2));
                    pointAt(x, y);
                    button(b, true);
                    for (int i = 0; i < 5; ++i) {
                        compositor.PointerAt(x + pick(-400, 400), y + pick(-400, 400));
                        ++sent;
                    }
                    button(b, false);
                    break;
                }
                case 6:  // the pointer leaves, a button held or not, and comes back
                    pointAt(x, y);
                    if (pick(0, 1)) button(0x110, true);
                    compositor.Leave();
                    ++sent;
                    break;
                case 7:  // a configure amid the input
                    configure(pick(-10, 3000), pick(-10, 3000));
                    break;
                default:  // the wheel, on both axes and beyond them, notched or smooth
                    pointAt(x, y);
                    compositor.Axis(std::uint32_t(pick(0, 3)), pick(-3000, 3000) / 10.0,
                                    pick(0, 1) ? pick(-5, 5) : 0, time += 10);
                    ++sent;
                    break;
            }
            if (step % 100 == 99) settle();
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    for (std::uint32_t b = 0x110; b < 0x118; ++b) button(b, false);
    compositor.SetPreferredScale(120);
    configure(0, 0);
    settle();
    if (testing::Test::HasFatalFailure()) return;

    // Back at its own size it still answers: a press at an end of the top bar takes the thumb
    // there.
    std::optional<TCommit> now;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            now = last();
            return now && now->Acked >= serial && now->Width == 254 && now->Height == 275;
        },
        10s))
        << "the last commit is " << (now ? now->Width : 0) << " x " << (now ? now->Height : 0);
    TSeen before = Read(ClientOf(*now, 120));
    const int end = before.TopThumb == 0 ? 200 : 0;
    compositor.PointerAt(4 + 8 + end + 0.5, 23 + 8 + 8 + 0.5);
    compositor.Button(0x110, true, time += 1000);
    compositor.Button(0x110, false, time += 10);
    TSeen seen;
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            now = last();
            seen = Read(ClientOf(*now, 120));
            return seen.TopThumb == (end == 0 ? 0 : 180);
        },
        10s))
        << "the thumb stands at " << seen.TopThumb;
    EXPECT_EQ(Violations(seen), "");
    const long residentAfter = ResidentKiB(program.Pid());
    if (!programSanitized) {
        EXPECT_LT(residentAfter, residentBefore + 8 * 1024);
    }
    EXPECT_EQ(compositor.UndamagedCommits(), 0) << "commits whose damage missed a change";
    EXPECT_EQ(compositor.Violations(), std::vector<std::string>());
    std::printf("wayland soak: %ld events; resident %ld KiB before, %ld KiB after\n", sent,
                residentBefore, residentAfter);
    EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
