// The X11 backend's large presents through MIT-SHM where the server can attach a segment of the
// process's, and through the socket wherever it cannot: a display reached over TCP (as a remote
// one is), a server without the extension, and one whose attach fails (a server in another IPC
// namespace cannot see the segment). Each way the window shows exactly what was presented, and
// nothing is reported.

#include <fstream>
#include <sstream>

#include "E2eFixture.h"
#include "vcl/platform/x11/X11Platform.h"
#include "vcl/platform/x11/X11Shm.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Segments of System V shared memory this process has attached.
int SharedSegmentsMapped() {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) n += line.find("/SYSV") != std::string::npos;
    return n;
}

std::vector<std::uint32_t> Pattern(int width, int height, std::uint32_t seed) {
    std::vector<std::uint32_t> p(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[std::size_t(y) * width + x] =
                (std::uint32_t(x) * 7919u + std::uint32_t(y) * 104729u + seed * 2654435761u) &
                0xffffff;
    return p;
}

TEST(X11Shared, LargePresentsShareASegmentWhereTheServerCanAttachIt) {
    struct {
        const char* Display;
        std::vector<std::string> Prefix, Options;
        const char* Host;  // the display's name before the colon
        bool Shared;
    } cases[] = {
        {"a local server", {}, {"-nolisten", "tcp"}, "", true},
        {"a display over TCP", {}, {"-listen", "tcp"}, "127.0.0.1", false},
        {"a server without MIT-SHM", {}, {"-nolisten", "tcp", "-extension", "MIT-SHM"}, "", false},
        {"a server that cannot attach", {"unshare", "--ipc"}, {"-nolisten", "tcp"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Display);
        std::vector<std::string> argv = c.Prefix;
        argv.push_back("Xvfb");
        std::vector<std::string> xvfbOptions = {"-screen", "0", "640x480x24", "-noreset"};
        xvfbOptions.insert(xvfbOptions.end(), c.Options.begin(), c.Options.end());
        const TXvfb server = StartXvfb(argv, xvfbOptions);
        ASSERT_GE(server.Number, 0) << (server.Process ? server.Process->Stderr() : "");
        const std::string name = std::string(c.Host) + ":" + std::to_string(server.Number);
        Display* dpy = XOpenDisplay(name.c_str());
        ASSERT_TRUE(dpy) << name;
        XErrorHandler error = XSetErrorHandler(nullptr);
        XIOErrorHandler io = XSetIOErrorHandler(nullptr);
        const std::string before = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", name.c_str(), 1);
        ::testing::internal::CaptureStderr();
        {
            auto platform = vcl::platform::x11::Open();
            vcl::platform::TWindowOptions options;
            options.Title = "shared presents";
            options.ClientWidth = 400;
            options.ClientHeight = 300;
            auto window = platform->OpenWindow(options);
            window->Show();
            vcl::platform::TEvent e;
            while (window->NextEvent(e, 200)) {
            }
            Window id = FindWindowNamed(dpy, options.Title, 10s);
            ASSERT_NE(id, 0u);
            const int mappedBefore = SharedSegmentsMapped();
            // Frames of the first size go through the socket.
            std::vector<std::uint32_t> pixels = Pattern(400, 300, 1);
            for (int i = 0; i < 2; ++i)
                window->Present({pixels.data(), 400, 300, 400}, {0, 0, 400, 300});
            while (window->NextEvent(e, 10)) {
            }
            EXPECT_EQ(SharedSegmentsMapped(), mappedBefore);
            // Resized, two frames at once, then a small change.
            constexpr int W = 420, H = 320;
            window->SetClientSize(W, H);
            const std::vector<std::uint32_t> second = Pattern(W, H, 2);
            window->Present({const_cast<std::uint32_t*>(second.data()), W, H, W}, {0, 0, W, H});
            pixels = Pattern(W, H, 3);
            window->Present({pixels.data(), W, H, W}, {0, 0, W, H});
            const std::vector<std::uint32_t> small = Pattern(W, H, 4);
            for (int y = 40; y < 60; ++y)
                for (int x = 30; x < 50; ++x)
                    pixels[std::size_t(y) * W + x] = small[std::size_t(y) * W + x];
            window->Present({pixels.data(), W, H, W}, {30, 40, 50, 60});
            while (window->NextEvent(e, 10)) {
            }  // the layer's loop: events until a wait, which sends what is queued
            EXPECT_EQ(SharedSegmentsMapped() - mappedBefore, c.Shared ? 1 : 0);
            TShot shot;
            WaitFor(
                [&] {
                    shot = Capture(dpy, id);
                    return shot.Pixels == pixels;
                },
                5s);
            ASSERT_EQ(shot.Width, W);
            int wrong = 0;
            std::size_t firstWrong = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                if (shot.Pixels[i] != pixels[i] && !wrong++) firstWrong = i;
            EXPECT_EQ(wrong, 0) << "pixels not as presented, the first at " << firstWrong % W << ","
                                << firstWrong / W;
        }
        EXPECT_EQ(SharedSegmentsMapped(), 0) << "the segment is let go with the window";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (before.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", before.c_str(), 1);
        XSetErrorHandler(error);
        XSetIOErrorHandler(io);
        XCloseDisplay(dpy);
    }
}

}  // namespace
