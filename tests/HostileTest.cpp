// End to end, as a hostile neighbour: other clients destroying the window or forging events, a
// server that dies or never answers, huge windows, displays of every true-colour depth, and a
// program started with its standard error closed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "E2eFixture.h"
#include "vcl/platform/x11/X11Pixels.h"

namespace {

using namespace e2e;

class Hostile : public Glidebox {
protected:
    // Waits until the program shows its layout again after something was done to it.
    bool StillAnswers() {
        XResizeWindow(dpy(), window_, 246, 248);
        XSync(dpy(), False);
        // A press at an end of the top bar moves the thumb and the green square to that end;
        // to the other end than where it stands, so that the press must be seen to be handled.
        int at = layout_.GreenLeft == 0 ? 200 : 0;
        e2e::Click(dpy(), window_, 8 + at, 8 + 8);
        TLayout moved = layout_;
        moved.GreenLeft = at == 0 ? 0 : 180;
        // After a huge window, a busy machine may take a while to paint and send its last frame.
        bool ok = Shows(moved, 30s);
        layout_ = moved;
        return ok;
    }
};

TEST_F(Hostile, AnotherClientDestroyingTheWindowEndsTheProgramWithZero) {
    Start();
    XDestroyWindow(dpy(), window_);
    XSync(dpy(), False);
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
    // A request that was on its way when the window went may fail: that is one line, no more.
    std::string err = program_->Stderr();
    for (std::size_t at = 0; at < err.size(); at = err.find('\n', at) + 1)
        EXPECT_EQ(err.compare(at, 30, "glidebox: ignored an X error: "), 0) << err;
}

TEST_F(Hostile, AForgedDestroyNotifyDoesNotEndTheProgram) {
    Start();
    XEvent e{};
    e.xdestroywindow.type = DestroyNotify;
    e.xdestroywindow.event = e.xdestroywindow.window = window_;
    XSendEvent(dpy(), window_, False, StructureNotifyMask, &e);
    XSync(dpy(), False);
    EXPECT_TRUE(StillAnswers());
    EXPECT_TRUE(program_->Running());
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Hostile, AForgedHugeResizeIsNotBelieved) {
    Start();
    long before = ResidentKiB(program_->Pid());
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = e.xconfigure.window = window_;
    e.xconfigure.width = e.xconfigure.height = 65535;
    XSendEvent(dpy(), window_, False, StructureNotifyMask, &e);
    XSync(dpy(), False);
    EXPECT_TRUE(StillAnswers());
    if (!programSanitized) {
        EXPECT_LT(ResidentKiB(program_->Pid()), before + 4096);
    }
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Hostile, AForgedPressLeavesNoControlHoldingTheMouse) {
    Start();
    XEvent e{};  // a press on the field that no release will follow
    e.xbutton.type = ButtonPress;
    e.xbutton.window = window_;
    e.xbutton.button = Button1;
    e.xbutton.x = 8 + 100;
    e.xbutton.y = 32 + 100;
    e.xbutton.same_screen = True;
    XSendEvent(dpy(), window_, False, ButtonPressMask, &e);
    XSync(dpy(), False);
    EXPECT_TRUE(StillAnswers());  // a real press on the top bar is not dropped
}

TEST_F(Hostile, HugeWindowsWorkAndGiveTheirMemoryBack) {
    Start();
    long start = ResidentKiB(program_->Pid());
    // 23200 x 23200 is a framebuffer of 2 GiB, beyond what one image of Xlib can address.
    for (auto [w, h] : {std::pair{4000, 3000}, std::pair{23200, 23200}}) {
        XResizeWindow(dpy(), window_, unsigned(w), unsigned(h));
        XSync(dpy(), False);
        long expected = long(w) * h * 4 / 1024;
        EXPECT_TRUE(WaitFor([&] { return ResidentKiB(program_->Pid()) > expected; }, 60s)) << w;
        EXPECT_TRUE(StillAnswers()) << w << "x" << h << ": " << program_->Stderr();
        if (!programSanitized) {
            EXPECT_LT(ResidentKiB(program_->Pid()), start + 4096) << "after " << w << "x" << h;
        }
    }
    EXPECT_TRUE(program_->Running());
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Hostile, PingsFromTheWindowManagerAreAnswered) {
    Start();
    Window root = DefaultRootWindow(dpy());
    XSelectInput(dpy(), root, SubstructureNotifyMask);
    Atom protocols = XInternAtom(dpy(), "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(dpy(), "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping);
    e.xclient.data.l[1] = 4242;
    e.xclient.data.l[2] = long(window_);
    XSendEvent(dpy(), window_, False, NoEventMask, &e);
    XSync(dpy(), False);
    bool answered = WaitFor(
        [&] {
            XEvent reply;
            while (XCheckTypedWindowEvent(dpy(), root, ClientMessage, &reply))
                if (reply.xclient.message_type == protocols &&
                    Atom(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == 4242 &&
                    Window(reply.xclient.data.l[2]) == window_)
                    return true;
            return false;
        },
        5s);
    XSelectInput(dpy(), root, NoEventMask);
    EXPECT_TRUE(answered);
}

TEST_F(Hostile, WithStandardErrorClosedNoConnectionTakesItsPlace) {
    Start(nullptr, {"/bin/sh", "-c", "exec \"$0\" 2>&-", Binary()});
    std::string fd2 = "/proc/" + std::to_string(program_->Pid()) + "/fd/2";
    EXPECT_EQ(std::filesystem::read_symlink(fd2), "/dev/null");
    EXPECT_TRUE(StillAnswers());
}

TEST(HostileDisplay, AServerThatGoesAwayEndsTheProgramWithOneLine) {
    TXServer server;
    TProcess program({Binary()}, EnvironmentWith(server.Name()));
    ASSERT_NE(FindWindow(server.Connection(), program.Pid(), 10s), 0u) << program.Stderr();
    server.Stop();
    EXPECT_EQ(program.Wait(10s), std::optional<int>(1));
    EXPECT_EQ(program.Stderr(),
              "glidebox: lost the connection to display \"" + server.Name() + "\"\n");
}

TEST(HostileDisplay, AServerThatNeverAnswersEndsTheProgramWithOneLine) {
    // A socket where a display would listen: connections are taken and never answered.
    int display = 0;
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::filesystem::create_directories("/tmp/.X11-unix");
    for (display = 400; display < 500; ++display) {
        std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        if (std::filesystem::exists(path)) continue;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    ASSERT_EQ(listen(listener, 4), 0);
    std::string name = ":" + std::to_string(display);
    // Also from a parent that ignores and blocks the alarm signal, which a program inherits.
    for (bool alarmBlocked : {false, true}) {
        SCOPED_TRACE(alarmBlocked ? "alarm blocked and ignored" : "plain");
        sigset_t alarm, mask;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        if (alarmBlocked) {
            pthread_sigmask(SIG_BLOCK, &alarm, &mask);
            sigaction(SIGALRM, &ignore, &previous);
        }
        auto started = std::chrono::steady_clock::now();
        TProcess program({Binary()}, EnvironmentWith(name));
        if (alarmBlocked) {
            sigaction(SIGALRM, &previous, nullptr);
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        }
        std::optional<int> status = program.Wait(20s);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(status, std::optional<int>(1));
        EXPECT_LT(took, 15s);
        EXPECT_EQ(program.Stderr(),
                  "glidebox: display \"" + name + "\" did not answer within 5 seconds\n");
    }
    close(listener);
    unlink(address.sun_path);
}

// A pixel of a true-colour visual as 0x00RRGGBB, each channel widened to 8 bits: for looking at.
std::uint32_t ToRgb(unsigned long pixel, const Visual& v) {
    std::uint32_t rgb = 0;
    for (unsigned long mask : {v.red_mask, v.green_mask, v.blue_mask}) {
        int shift = 0;
        while (mask && !(mask >> shift & 1)) ++shift;
        const unsigned long top = mask >> shift;
        rgb = rgb << 8 | std::uint32_t(top ? ((pixel & mask) >> shift) * 255 / top : 0);
    }
    return rgb;
}

// On a display of each true-colour depth the window shows the layout in that display's format,
// at first and after a click on red and a press on a bar.
TEST(HostileDisplay, EveryTrueColourDepthShowsTheLayout) {
    for (int depth : {8, 15, 16, 24, 30}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        TXServer server("640x480x" + std::to_string(depth));
        Display* dpy = server.Connection();
        std::unique_ptr<TProcess> program;
        Window window = 0;
        XWindowAttributes a{};
        int bits = 0;
        std::optional<TLayout> layout;
        TShot shot, rgb;
        vcl::platform::x11::TPixelFormat format;
        auto raw = [&] {
            TShot s{a.width, a.height, {}};
            XImage* image = XGetImage(dpy, window, 0, 0, unsigned(a.width), unsigned(a.height),
                                      AllPlanes, ZPixmap);
            if (!image) return s;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    s.Pixels.push_back(std::uint32_t(XGetPixel(image, x, y)));
            XDestroyImage(image);
            return s;
        };
        // Whether the whole window is the layer's drawing of `l` converted to the format.
        auto shows = [&](const TLayout& l) {
            TShot want = Expected(l);
            for (auto& p : want.Pixels) p = format.Convert(p);
            return WaitFor(
                [&] {
                    shot = raw();
                    return want.Pixels == shot.Pixels;
                },
                5s);
        };
        // A start whose red square hides under the green one cannot be read: start again.
        for (int attempt = 0; attempt < 6 && !layout; ++attempt) {
            program = std::make_unique<TProcess>(std::vector<std::string>{Binary()},
                                                 EnvironmentWith(server.Name()));
            window = FindWindow(dpy, program->Pid(), 10s);
            ASSERT_NE(window, 0u) << program->Stderr();
            ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
            int count = 0;
            XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
            for (int i = 0; i < count; ++i)
                if (formats[i].depth == a.depth) bits = formats[i].bits_per_pixel;
            XFree(formats);
            format = vcl::platform::x11::TPixelFormat(a.visual->red_mask, a.visual->green_mask,
                                                      a.visual->blue_mask, bits);
            // Reads the layout from the pixels in the display's own format.
            WaitFor(
                [&] {
                    shot = raw();
                    if (shot.Pixels.size() != std::size_t(246) * 248) return false;
                    rgb = shot;
                    for (auto& p : rgb.Pixels)
                        p = p == format.Convert(vcl::clLime)  ? vcl::clLime
                            : p == format.Convert(vcl::clRed) ? vcl::clRed
                                                              : 0;
                    return bool(layout = ReadLayout(rgb));
                },
                3s);
        }
        ASSERT_TRUE(layout) << "visual depth " << a.depth << ", " << bits << " bits a pixel";
        TLayout l = *layout;
        EXPECT_TRUE(shows(l)) << "the first frame";

        auto [redX, redY] = PointOf(rgb, vcl::clRed);
        Click(dpy, window, redX, redY);
        l.RedSelected = true;
        EXPECT_TRUE(shows(l)) << "after a click on red";
        Click(dpy, window, 8 + 200, 8 + 8);  // the top bar's far end
        l.RedLeft = 180;
        EXPECT_TRUE(shows(l)) << "after a press on the top bar";
        test::TImage look{shot.Width, shot.Height, {}};
        for (std::uint32_t p : shot.Pixels) look.Pixels.push_back(ToRgb(p, *a.visual));
        test::WritePpm(look, test::ShotPath("depth-" + std::to_string(depth) + "-after-press"));
        EXPECT_EQ(program->Stderr(), "");
    }
}

}  // namespace
