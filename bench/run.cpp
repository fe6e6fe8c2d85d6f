// Measures Glidebox against a lean core-Xlib baseline and the same window in Tk, on a private Xvfb
// with no window manager, alternating the programs over repeated runs:
//   first frame   exec to the first complete frame on screen, seen from outside by polling the
//                 window's pixels for the whole layout with its caption;
//   peak RSS      the program's VmHWM after its first frame and the clicks;
//   CPU           the program's own on-CPU time (schedstat) for N real clicks on the top bar, each
//                 moving the thumb and the square.
// Prints the median of each figure and its ratio to the baseline's median. With --density N it
// measures Glidebox at 96 pixels per inch against itself at N instead (Xft.dpi set with xrdb on
// a second server), the 96 run being the baseline.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "X11Harness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int winX = 382, winY = 132;

struct TProgram {
    std::string Name;
    std::vector<std::string> Argv;
    int Density = 96;  // of the desktop it runs on
};

// Design pixels at a density, rounded half up as the program scales its positions.
int At(int designPixels, int density) { return (designPixels * density + 48) / 96; }

struct TFigures {
    double FirstFrameMs = 0, PeakRssMb = 0, CpuMs = 0;
    bool Ok = false;
};

// The complete layout is on screen: the field, both thumbs, the green square and its caption.
bool FrameComplete(Display* dpy, int density) {
    const int winW = At(246, density), winH = At(248, density);
    XImage* img =
        XGetImage(dpy, DefaultRootWindow(dpy), winX, winY, winW, winH, AllPlanes, ZPixmap);
    if (!img) return false;
    int white = 0, lime = 0, grey = 0;
    int minX = winW, minY = winH, maxX = -1, maxY = -1;
    // Read the 32-bit pixels directly: XGetPixel per pixel would make each poll slow enough to
    // blur the figure being measured.
    auto px = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(img->data + y * img->bytes_per_line)[x] &
               0xffffff;
    };
    for (int y = 0; y < winH; ++y)
        for (int x = 0; x < winW; ++x) {
            std::uint32_t p = px(x, y);
            if (p == 0xffffff) ++white;
            if (p == 0x808080) ++grey;
            if (p == 0x00ff00) {
                ++lime;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    bool caption = false;
    for (int y = minY; y <= maxY && !caption; ++y)
        for (int x = minX; x <= maxX && !caption; ++x) {
            std::uint32_t p = px(x, y);
            caption = (p >> 16 & 0xff) < 100 && (p >> 8 & 0xff) < 100 && (p & 0xff) < 100;
        }
    XDestroyImage(img);
    return white > 30000 && lime > 150 && grey > 300 && caption;
}

long ReadStatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// The process's time on a CPU, in nanoseconds.
long long CpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

void ClickTopBar(Display* dpy, int barX, int density) {
    XTestFakeMotionEvent(dpy, -1, winX + At(8, density) + At(barX, density),
                         winY + At(8, density) + At(8, density), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
}

bool ThumbAt(Display* dpy, int left, int density) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), winX + At(8, density) + left + 2,
                            winY + At(8, density) + 4, 16, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    bool grey = true;
    for (int x = 0; x < 16; ++x)
        grey &= (std::uint32_t(XGetPixel(img, x, 0)) & 0xffffff) == 0x808080;
    XDestroyImage(img);
    return grey;
}

TFigures Measure(e2e::TXServer& server, const TProgram& program, int clicks) {
    const int d = program.Density;
    Display* dpy = server.Connection();
    TFigures f;
    auto start = Clock::now();
    e2e::TProcess p(program.Argv, e2e::EnvironmentWith(server.Name()));
    bool shown = e2e::WaitFor([&] { return FrameComplete(dpy, d); }, 20s);
    f.FirstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown) {
        std::fprintf(stderr, "%s: no complete frame; stderr: %s\n", program.Name.c_str(),
                     p.Stderr().c_str());
        return {};
    }
    std::this_thread::sleep_for(50ms);  // let start-up work settle before counting CPU

    long long before = CpuNs(p.Pid());
    for (int i = 0; i < clicks; ++i) ClickTopBar(dpy, i % 2 ? 10 : 150, d);  // each click moves
    XSync(dpy, False);
    const int square = 20 * d / 96;
    e2e::WaitFor([&] { return ThumbAt(dpy, clicks % 2 ? At(150, d) - square : At(10, d), d); },
                 30s);
    long long last = -1, now = CpuNs(p.Pid());
    while (now != last) {  // until the program has gone idle
        std::this_thread::sleep_for(30ms);
        last = now;
        now = CpuNs(p.Pid());
    }
    f.CpuMs = double(now - before) / 1e6;
    f.PeakRssMb = double(ReadStatusKb(p.Pid(), "VmHWM:")) / 1024.0;
    f.Ok = true;
    p.Kill();
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15, clicks = 1000, density = 0;
    std::string glidebox = GLIDEBOX_BINARY, baseline = BASELINE_BINARY, tcl = TK_SCRIPT;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--runs")
            runs = std::stoi(argv[i + 1]);
        else if (a == "--clicks")
            clicks = std::stoi(argv[i + 1]);
        else if (a == "--glidebox")
            glidebox = argv[i + 1];
        else if (a == "--density")
            density = std::stoi(argv[i + 1]);
    }
    std::vector<TProgram> programs = {{"baseline (core Xlib)", {baseline}},
                                      {"glidebox", {glidebox}},
                                      {"tk (wish)", {"wish", tcl}}};
    if (density)
        programs = {{"glidebox at 96 dpi", {glidebox}, 96},
                    {"glidebox at " + std::to_string(density) + " dpi", {glidebox}, density}};

    e2e::TXServer plain("1600x1200x24"), dense("1600x1200x24");
    if (density) {  // the desktop's density, set the way a desktop sets it
        std::string path = "/tmp/glidebox-bench-xrdb-" + std::to_string(getpid());
        std::ofstream(path) << "Xft.dpi: " << density << "\n";
        e2e::TProcess xrdb({"xrdb", "-merge", path}, e2e::EnvironmentWith(dense.Name()));
        xrdb.Wait(10s);
        std::remove(path.c_str());
    }
    std::map<std::string, std::vector<TFigures>> results;
    bool failed = false;
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const TProgram& p = programs[(k + std::size_t(r)) % programs.size()];  // alternate
            TFigures f = Measure(p.Density == 96 ? plain : dense, p, clicks);
            if (f.Ok)
                results[p.Name].push_back(f);
            else
                failed = true;
        }

    std::printf("%u cores; %d runs, %d clicks a run; medians, ratio to the baseline's median\n",
                std::thread::hardware_concurrency(), runs, clicks);
    std::printf("%-22s %18s %18s %22s\n", "program", "first frame ms", "peak RSS MB",
                ("CPU ms / " + std::to_string(clicks) + " clicks").c_str());
    auto median = [&](const std::string& name, double TFigures::*field) {
        std::vector<double> v;
        for (const TFigures& f : results[name]) v.push_back(f.*field);
        return Median(v);
    };
    const std::string base = programs[0].Name;
    for (const TProgram& p : programs) {
        double ff = median(p.Name, &TFigures::FirstFrameMs),
               rss = median(p.Name, &TFigures::PeakRssMb), cpu = median(p.Name, &TFigures::CpuMs);
        std::printf("%-22s %9.2f (%5.2fx) %9.2f (%5.2fx) %12.1f (%5.2fx)\n", p.Name.c_str(), ff,
                    ff / median(base, &TFigures::FirstFrameMs), rss,
                    rss / median(base, &TFigures::PeakRssMb), cpu,
                    cpu / median(base, &TFigures::CpuMs));
    }
    return failed ? 1 : 0;
}
