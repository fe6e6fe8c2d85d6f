// A soak: the real program under a long storm of real input through XTest, resizes from 1 x 1 to
// thousands of pixels and forged events from a second client. Afterwards it must still answer,
// its pixels must keep the program's invariants, and its memory must be back near where it began.
#include <cstdio>
#include <random>

#include "E2eFixture.h"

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
    EXPECT_TRUE(WaitFor(
        [&] {
            seen = Read(Capture(dpy, window));
            return seen.TopThumb == (end == 0 ? 0 : 180);
        },
        10s))
        << "the thumb stands at " << seen.TopThumb;

    // One mark; the thumbs at the marked square; that square inside the field. Red is marked when
    // green is not (red's own mark may lie under green).
    EXPECT_FALSE(seen.GreenMarked && seen.RedMarked);
    vcl::TRect marked = seen.GreenMarked ? seen.Green : seen.Red;
    if (seen.GreenMarked || seen.RedMarked) {
        EXPECT_EQ(marked.Left - 9, seen.TopThumb);
        EXPECT_EQ(marked.Top - 33, seen.RightThumb);
    } else {  // red partly covered: its visible part lies where the thumbs put it
        vcl::TRect predicted = vcl::Bounds(8 + seen.TopThumb + 1, 32 + seen.RightThumb + 1, 18, 18);
        EXPECT_EQ(seen.Red.Union(predicted), predicted);
    }
    for (int v : {seen.TopThumb, seen.RightThumb}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 180);
    }
    const long residentAfter = ResidentKiB(program.Pid());
    if (!programSanitized) {
        EXPECT_LT(residentAfter, residentBefore + 8 * 1024);
    }
    std::printf("soak: %ld events in %.1f s; resident %ld KiB before, %ld KiB after\n", sent,
                seconds, residentBefore, residentAfter);
    EXPECT_EQ(program.Stderr(), "");
    XCloseDisplay(forger);
}

}  // namespace
