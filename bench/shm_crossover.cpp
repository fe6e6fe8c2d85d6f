// Where MIT-SHM starts to pay: the time to put an image of each size on a private Xvfb through the
// socket (XPutImage) and through a shared segment (the pixels copied in, XShmPutImage), each
// followed by a round trip, so that the server's work is counted in full. Medians of many puts;
// the smallest area from which the shared segment is faster is the crossover the X11 backend
// uses.
//     bench_shm_crossover [PUTS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "X11Harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its samples by value, so sorting leaves the caller's vector alone. It needs at least one
// sample; for an even count it returns the upper of the two middle values, so 200 samples give
// index 100, the 101st smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int puts = argc > 1 ? std::atoi(argv[1]) : 200;
    e2e::TXServer server("2048x2048x24");
    Display* dpy = XOpenDisplay(server.Name().c_str());
    if (!dpy || !XShmQueryExtension(dpy)) {
        std::fprintf(stderr, "%s: no display with MIT-SHM\n", argv[0]);
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    // At 2000x2000 the window holds the largest image tested and still fits the 2048x2048 screen,
    // so no put is clipped to a smaller area.
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 2000, 2000, 0, 0, 0);
    XMapWindow(dpy, w);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    XSync(dpy, False);
    std::vector<std::uint32_t> pixels(2000 * 2000);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 2654435761u);

    std::printf("%-12s %10s %12s %12s %8s\n", "area", "pixels", "socket us", "shm us", "ratio");
    // Areas rise from row to row, so the crossover is the first printed row whose ratio drops
    // below 1.
    const int sides[][2] = {{16, 16},   {32, 32},   {48, 48},   {64, 64},    {96, 96},
                            {128, 128}, {192, 192}, {246, 248}, {384, 384},  {512, 512},
                            {984, 992}, {1400, 1400}, {2000, 2000}};
    for (const auto& s : sides) {
        const int width = s[0], height = s[1];
        // Borrows the front of the pixel buffer as tightly packed rows: the final 0 has Xlib work
        // out the stride, 64 bytes for a width of 16.
        XImage* plain = XCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels.data()), unsigned(width),
                                     unsigned(height), 32, 0);
        XShmSegmentInfo info{};
        XImage* shared = XShmCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, nullptr,
                                         &info, unsigned(width), unsigned(height));
        // The segment is sized from the stride Xlib chose, hence the image made first with null
        // data: 16x16 at 64 bytes a row takes 1024 bytes.
        info.shmid = shmget(IPC_PRIVATE, std::size_t(shared->bytes_per_line) * height,
                            IPC_CREAT | 0600);
        info.shmaddr = shared->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        info.readOnly = True;
        XShmAttach(dpy, &info);
        // The server must have attached before the segment is marked for removal; after that it
        // lives only until the last detach, even if the program dies midway.
        XSync(dpy, False);
        shmctl(info.shmid, IPC_RMID, nullptr);
        std::vector<double> socket, shm;
        for (int i = 0; i < puts; ++i) {
            auto t0 = Clock::now();
            XPutImage(dpy, w, gc, plain, 0, 0, 0, 0, unsigned(width), unsigned(height));
            XSync(dpy, False);
            auto t1 = Clock::now();
            // Copied row by row because the two strides are separate values; the copy falls
            // between t1 and t2, so it counts towards the shared time.
            for (int y = 0; y < height; ++y)
                std::memcpy(shared->data + std::size_t(y) * shared->bytes_per_line,
                            pixels.data() + std::size_t(y) * width, std::size_t(width) * 4);
            XShmPutImage(dpy, w, gc, shared, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
            // No completion event was requested, so this round trip also ensures the server has
            // finished reading before the next pass overwrites the segment.
            XSync(dpy, False);
            auto t2 = Clock::now();
            socket.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            shm.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
        const double a = Median(socket), b = Median(shm);
        std::printf("%5dx%-6d %10d %12.1f %12.1f %7.2fx\n", width, height, width * height, a, b,
                    b / a);
        XShmDetach(dpy, &info);
        XSync(dpy, False);
        shmdt(info.shmaddr);
        shared->data = nullptr;
        XDestroyImage(shared);
        // XDestroyImage would free the data pointer too, but these pixels belong to the vector and
        // serve the next size.
        plain->data = nullptr;
        XDestroyImage(plain);
    }
    XCloseDisplay(dpy);
    return 0;
}
