// Measures Glidebox against a lean baseline drawing the same window, on a private Xvfb with no
// window manager, alternating the programs over repeated runs:
//   first frame   exec to the first complete frame on screen, seen from outside by polling the
//                 window's pixels for the whole layout with its caption, and the program's CPU
//                 time until then (less disturbed by a busy machine than the time on the clock);
//   peak RSS      the program's VmHWM after its first frame and the clicks;
//   CPU           the program's own on-CPU time (schedstat, all its threads) for N real clicks on
//                 the top bar, each moving the thumb and the square.
// Prints the median of each figure, its ratio to the baseline's median and the difference.
//
// By default the programs are the Linux build, a core-Xlib baseline and the same window in Tk.
// With --density N it measures Glidebox at 96 pixels per inch against itself at N instead (Xft.dpi
// set with xrdb on a second server), the 96 run being the baseline. With --wine they are the
// Windows build's glidebox.exe and a plain Win32 GDI baseline, under Wine in one fresh prefix made
// for the run, whose Wine server and system processes stay up from a first unmeasured start of
// each program to the end: each start is that of a program on a running Wine desktop. The figures
// are those of the process running the .exe; the Wine server's CPU time over the same clicks
// (the messages it routes to the program) is shown beside them. --before PATH adds an earlier
// build of Glidebox (for the same system) to the programs.
//
// With --wayland they are Glidebox on a private headless sway (one output refreshed at 1000 Hz,
// no cursor drawn into the copies), a lean raw wl_shm client of the same window, and Glidebox on
// X11 on the private Xvfb, alternating in the same runs, without clicks: first frame, CPU to it and
// peak RSS once it is idle. On sway the screen is polled the same way as on Xvfb, by copying the
// window's area of the output (wlr-screencopy) until it shows the whole layout: a frame is on
// screen once the compositor has composed an output frame showing it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "WaylandHarness.h"
#include "X11Harness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Where the X11 programs' client areas open on a screen with no window manager.
constexpr int winX = 382, winY = 132;

struct TProgram {
    std::string Name;
    std::vector<std::string> Argv;
    int Density = 96;  // of the desktop it runs on
    // A Windows program: the title its window is found by. Wine draws no frame where no window
    // manager does, so the client area is where the program's outer rectangle leaves it.
    std::string Title{};
    bool Wayland = false;  // on the private sway rather than on Xvfb
    std::string Cache{};   // its own cache folder (XDG_CACHE_HOME) for the run
};

// `env` with the program's own cache folder: builds whose caches differ in form, measured in one
// run, would otherwise each find the other's and start as on a first start.
std::vector<std::string> WithCache(std::vector<std::string> env, const TProgram& program) {
    if (program.Cache.empty()) return env;
    std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_CACHE_HOME="); });
    env.push_back("XDG_CACHE_HOME=" + program.Cache);
    return env;
}

struct TOrigin {
    int X = winX, Y = winY;
};

// Design pixels at a density, rounded half up as the program scales its positions.
int At(int designPixels, int density) { return (designPixels * density + 48) / 96; }

struct TFigures {
    double FirstFrameMs = 0, StartCpuMs = 0, PeakRssMb = 0, CpuMs = 0, ServerCpuMs = 0;
    bool Ok = false;
};

// The complete layout is in the pixels `px(x, y)` (0x00RRGGBB) of a window's client area: the
// field, both thumbs, the green square and its caption.
template <class Pixel>
bool LayoutComplete(int winW, int winH, Pixel px) {
    int white = 0, lime = 0, grey = 0;
    int minX = winW, minY = winH, maxX = -1, maxY = -1;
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
    return white > 30000 && lime > 150 && grey > 300 && caption;
}

// The complete layout is on the X screen.
bool FrameComplete(Display* dpy, TOrigin at, int density) {
    const int winW = At(246, density), winH = At(248, density);
    XImage* img =
        XGetImage(dpy, DefaultRootWindow(dpy), at.X, at.Y, winW, winH, AllPlanes, ZPixmap);
    if (!img) return false;
    // Read the 32-bit pixels directly: XGetPixel per pixel would make each poll slow enough to
    // blur the figure being measured.
    const bool complete = LayoutComplete(winW, winH, [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(img->data + y * img->bytes_per_line)[x] &
               0xffffff;
    });
    XDestroyImage(img);
    return complete;
}

// The complete layout is in a copy of the window's area of the Wayland screen.
bool FrameComplete(const e2e::TShot& shot) {
    return shot.Width == 246 && shot.Height == 248 &&
           LayoutComplete(shot.Width, shot.Height, [&](int x, int y) { return shot.At(x, y); });
}

long ReadStatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// The process's time on a CPU, in nanoseconds: every thread it ran, those that have ended too
// (the process's CPU clock, which the kernel keeps for the whole thread group). Where that clock
// cannot be read, the live threads' sum.
long long CpuNs(pid_t pid) {
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
        return (long long)ts.tv_sec * 1'000'000'000 + ts.tv_nsec;
    long long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The processes whose first argument names the file `name` (the last part of a Unix or a Windows
// path, in any case, as Wine shows a Windows program's) and whose environment holds `variable`.
std::vector<pid_t> ProcessesRunning(const std::string& name, const std::string& variable) {
    auto lower = [](std::string v) {
        for (char& c : v) c = char(std::tolower(static_cast<unsigned char>(c)));
        return v;
    };
    const std::string wanted = lower(name);
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string argv0 = ReadFile(entry.path() / "cmdline");
        argv0 = argv0.substr(0, argv0.find('\0'));
        argv0 = argv0.substr(0, argv0.find_last_not_of(' ') + 1);  // Wine pads what it rewrites
        argv0 = argv0.substr(argv0.find_last_of("/\\") + 1);
        if (lower(argv0) != wanted) continue;
        const std::string env = ReadFile(entry.path() / "environ");
        if (std::string('\0' + env).find('\0' + variable + '\0') != std::string::npos)
            found.push_back(pid_t(std::stoi(pid)));
    }
    return found;
}

// The Wine process running the Windows program `exe` in `prefix`: the one started, when the
// loader ran the program in the process it was started as; 0 when there is no single one.
pid_t WindowsProcess(const std::string& exe, const e2e::TWinePrefix& prefix, pid_t started) {
    auto pids =
        ProcessesRunning(std::filesystem::path(exe).filename(), "WINEPREFIX=" + prefix.Path());
    if (std::find(pids.begin(), pids.end(), started) != pids.end()) return started;
    return pids.size() == 1 ? pids[0] : 0;
}

// Waits until the process has used no CPU for 30 ms (for up to 10 s); returns its CPU time then.
long long WaitIdle(pid_t pid) {
    long long last = -1, now = CpuNs(pid);
    for (auto end = Clock::now() + 10s; now != last && Clock::now() < end;) {
        std::this_thread::sleep_for(30ms);
        last = now;
        now = CpuNs(pid);
    }
    return now;
}

void ClickTopBar(Display* dpy, TOrigin at, int barX, int density) {
    XTestFakeMotionEvent(dpy, -1, at.X + At(8, density) + At(barX, density),
                         at.Y + At(8, density) + At(8, density), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
}

bool ThumbAt(Display* dpy, TOrigin at, int left, int density) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), at.X + At(8, density) + left + 2,
                            at.Y + At(8, density) + 4, 16, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    bool grey = true;
    for (int x = 0; x < 16; ++x)
        grey &= (std::uint32_t(XGetPixel(img, x, 0)) & 0xffffff) == 0x808080;
    XDestroyImage(img);
    return grey;
}

// Where the client area of the window titled `title` is on the screen, once it is viewable.
std::optional<TOrigin> ClientOrigin(Display* dpy, const std::string& title) {
    Window w = e2e::FindWindowNamed(dpy, title, 0ms);
    Window child;
    TOrigin at;
    if (!w || !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &at.X, &at.Y, &child))
        return std::nullopt;
    return at;
}

// Measures one run of `program`; a Windows program runs in `prefix`, whose Wine server is
// `server` (0 when unknown).
TFigures Measure(e2e::TXServer& display, const e2e::TWinePrefix* prefix, pid_t server,
                 const TProgram& program, int clicks) {
    const int d = program.Density;
    Display* dpy = display.Connection();
    TFigures f;
    std::optional<TOrigin> at;
    if (program.Title.empty()) at = TOrigin{};
    auto start = Clock::now();
    e2e::TProcess p(
        program.Argv,
        WithCache(prefix ? prefix->Environment() : e2e::EnvironmentWith(display.Name()), program));
    bool shown = e2e::WaitFor(
        [&] {
            if (!at) at = ClientOrigin(dpy, program.Title);
            return at && FrameComplete(dpy, *at, d);
        },
        prefix ? 60s : 20s);
    f.FirstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown) {
        std::fprintf(stderr, "%s: no complete frame; output: %s\n", program.Name.c_str(),
                     p.Stderr().c_str());
        return {};
    }
    const pid_t pid = prefix ? WindowsProcess(program.Argv.back(), *prefix, p.Pid()) : p.Pid();
    if (!pid) {
        std::fprintf(stderr, "%s: no single process runs %s\n", program.Name.c_str(),
                     program.Argv.back().c_str());
        return {};
    }
    f.StartCpuMs = double(CpuNs(pid)) / 1e6;
    WaitIdle(pid);  // start-up work done before counting CPU
    if (clicks == 0) {
        f.PeakRssMb = double(ReadStatusKb(pid, "VmHWM:")) / 1024.0;
        f.Ok = true;
        p.Kill();
        return f;
    }

    long long before = CpuNs(pid), serverBefore = server ? CpuNs(server) : 0;
    for (int i = 0; i < clicks; ++i) ClickTopBar(dpy, *at, i % 2 ? 10 : 150, d);  // each moves
    XSync(dpy, False);
    const int square = 20 * d / 96;
    bool moved = e2e::WaitFor(
        [&] { return ThumbAt(dpy, *at, clicks % 2 ? At(150, d) - square : At(10, d), d); }, 30s);
    const long long now = WaitIdle(pid);
    if (!moved) {
        std::fprintf(stderr, "%s: the thumb is not where the last click put it\n",
                     program.Name.c_str());
        return {};
    }
    f.CpuMs = double(now - before) / 1e6;
    if (server) f.ServerCpuMs = double(CpuNs(server) - serverBefore) / 1e6;
    f.PeakRssMb = double(ReadStatusKb(pid, "VmHWM:")) / 1024.0;
    f.Ok = true;
    p.Kill();
    return f;
}

// Measures one run of `program` on sway, whose window's content comes to lie at `area`. Ends
// once the window has left the screen, so that the next run finds the area empty.
TFigures MeasureWayland(e2e::TSway& sway, const e2e::TArea& area, const TProgram& program) {
    TFigures f;
    auto start = Clock::now();
    e2e::TProcess p(program.Argv, WithCache(sway.Environment(), program));
    bool shown = e2e::WaitFor([&] { return FrameComplete(sway.Copy(area)); }, 20s);
    f.FirstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown) {
        std::fprintf(stderr, "%s: no complete frame at %d,%d; output: %s\n", program.Name.c_str(),
                     area.X, area.Y, p.Stderr().c_str());
    } else {
        f.StartCpuMs = double(CpuNs(p.Pid())) / 1e6;
        WaitIdle(p.Pid());
        f.PeakRssMb = double(ReadStatusKb(p.Pid(), "VmHWM:")) / 1024.0;
        f.Ok = true;
    }
    p.Kill();
    if (!e2e::WaitFor([&] { return !FrameComplete(sway.Copy(area)); }, 10s)) {
        std::fprintf(stderr, "%s: its window stays on the screen\n", program.Name.c_str());
        f.Ok = false;
    }
    return f;
}

// Where the content of `program`'s window comes to lie on sway, from a first unmeasured start.
std::optional<e2e::TArea> PlaceOnSway(e2e::TSway& sway, const TProgram& program) {
    e2e::TProcess p(program.Argv, WithCache(sway.Environment(), program));
    e2e::TArea area = sway.WindowOf(p.Pid(), 10s);
    // sway may tell the place before it has made room for the title bar.
    const bool shown = area.Width > 0 && e2e::WaitFor(
                                             [&] {
                                                 area = sway.WindowOf(p.Pid(), 1s);
                                                 return FrameComplete(sway.Copy(area));
                                             },
                                             10s);
    p.Kill();
    if (!shown) {
        std::fprintf(stderr, "%s: no window on sway showed the layout; output: %s\n",
                     program.Name.c_str(), p.Stderr().c_str());
        return std::nullopt;
    }
    e2e::WaitFor([&] { return !FrameComplete(sway.Copy(area)); }, 10s);
    return area;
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
    bool wine = false, wayland = false;
    std::string glidebox, baseline, before;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--wine")
            wine = true;
        else if (a == "--wayland")
            wayland = true;
        else if (a == "--runs" && hasValue)
            runs = std::stoi(argv[++i]);
        else if (a == "--clicks" && hasValue)
            clicks = std::stoi(argv[++i]);
        else if (a == "--glidebox" && hasValue)
            glidebox = argv[++i];
        else if (a == "--baseline" && hasValue)
            baseline = argv[++i];
        else if (a == "--before" && hasValue)
            before = argv[++i];
        else if (a == "--density" && hasValue)
            density = std::stoi(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--wine | --wayland] [--runs N] [--clicks N] [--density DPI] "
                         "[--glidebox PATH] [--baseline PATH] [--before PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    if ((wine || wayland) && density) {
        std::fprintf(stderr, "%s: --density measures the X11 program only\n", argv[0]);
        return 2;
    }
    if (wine && wayland) {
        std::fprintf(stderr, "%s: --wine and --wayland are runs of their own\n", argv[0]);
        return 2;
    }
    if (wayland) clicks = 0;
    if (glidebox.empty()) glidebox = wine ? WINDOWS_GLIDEBOX : GLIDEBOX_BINARY;
    if (baseline.empty())
        baseline = wine ? WINDOWS_BASELINE : wayland ? WAYLAND_BASELINE : BASELINE_BINARY;
    for (const std::string& file : {glidebox, baseline, before})
        if (!file.empty() && !std::filesystem::exists(file)) {
            std::fprintf(stderr, "%s: no program %s%s\n", argv[0], file.c_str(),
                         wine ? " (build the Windows tree, or name its glidebox.exe with "
                                "-DGLIDEBOX_WINDOWS_EXE)"
                              : "");
            return 2;
        }
    if (wine && glidebox.empty()) {
        std::fprintf(stderr, "%s: no Windows build is named (-DGLIDEBOX_WINDOWS_EXE)\n", argv[0]);
        return 2;
    }
    std::vector<TProgram> programs = {{"baseline (core Xlib)", {baseline}},
                                      {"glidebox", {glidebox}},
                                      {"tk (wish)", {"wish", TK_SCRIPT}}};
    if (density)
        programs = {{"glidebox at 96 dpi", {glidebox}, 96},
                    {"glidebox at " + std::to_string(density) + " dpi", {glidebox}, density}};
    if (wine)
        programs = {{"baseline (Win32 GDI)", {"wine", baseline}, 96, "Glidebox baseline"},
                    {"glidebox.exe", {"wine", glidebox}, 96, "Glidebox"}};
    if (wayland)
        programs = {{"baseline (raw wl_shm)", {baseline}, 96, "", true},
                    {"glidebox on Wayland", {glidebox}, 96, "", true},
                    {"glidebox on X11", {glidebox}}};
    if (!before.empty()) {
        TProgram earlier = programs[1];
        earlier.Name += " before";
        earlier.Argv.back() = before;
        programs.insert(programs.begin() + 1, earlier);
    }
    // The rare start on cold fontconfig caches (a system whose fonts were installed without
    // building them), each run in a mount namespace of its own with an empty system cache and a
    // new home: it needs root.
    const bool cold = !wine && !wayland && !density && geteuid() == 0;
    if (cold) {
        for (const std::string& program : std::vector<std::string>{glidebox, before})
            if (!program.empty())
                programs.push_back({program == before ? "before, cold fc cache" : "cold fc cache",
                                    {COLD_START, program}});
    } else if (!wine && !wayland && !density) {
        std::fprintf(stderr, "%s: not root: no start on cold fontconfig caches\n", argv[0]);
    }

    // Each program's cache folder is its own for the run: what other programs on the machine, or
    // the other builds measured, write there (the font source's record, its glyphs) does not
    // change what is measured.
    const std::string cacheHome = "/tmp/glidebox-bench-cache-" + std::to_string(getpid());
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    for (std::size_t k = 0; k < programs.size(); ++k) {
        programs[k].Cache = cacheHome + "/" + std::to_string(k);
        std::filesystem::create_directories(programs[k].Cache);
    }
    e2e::TXServer plain("1600x1200x24"), dense("1600x1200x24");
    if (density) {  // the desktop's density, set the way a desktop sets it
        std::string path = "/tmp/glidebox-bench-xrdb-" + std::to_string(getpid());
        std::ofstream(path) << "Xft.dpi: " << density << "\n";
        e2e::TProcess xrdb({"xrdb", "-merge", path}, e2e::EnvironmentWith(dense.Name()));
        xrdb.Wait(10s);
        std::remove(path.c_str());
    }
    // Under Wine: one prefix, and one server kept up for it (the set-up's gone first), with the
    // system processes that the first program starts.
    std::unique_ptr<e2e::TWinePrefix> prefix;
    pid_t server = 0;
    if (wine) {
        prefix = std::make_unique<e2e::TWinePrefix>(plain.Name());
        prefix->Run({"wineserver", "-w"});
        prefix->Run({"wineserver", "-p"});
        for (const char* name : {"wineserver", "wineserver32", "wineserver64"})
            if (auto pids = ProcessesRunning(name, "WINEPREFIX=" + prefix->Path());
                pids.size() == 1)
                server = pids[0];
        if (!server) std::fprintf(stderr, "%s: the prefix's Wine server is not found\n", argv[0]);
        for (const TProgram& p : programs)  // unmeasured: the desktop, and each program's files
            Measure(plain, prefix.get(), 0, p, 2);
    }
    // On sway: where each program's window comes to lie, from a start of each before the runs.
    std::unique_ptr<e2e::TSway> sway;
    std::map<std::string, e2e::TArea> areas;
    if (wayland) {
        sway = std::make_unique<e2e::TSway>();
        // The output refreshes at 1000 Hz: a frame reaches the screen within a millisecond of its
        // commit, where at 60 Hz the wait for the next refresh (up to 16.7 ms, alike for every
        // client) would blur the clients' own figures.
        if (std::string answer =
                sway->Command("-- output HEADLESS-1 mode --custom 1024x768@1000Hz");
            answer.find("\"success\": false") != std::string::npos ||
            answer.find("rror") != std::string::npos) {
            std::fprintf(stderr, "%s: sway keeps its refresh rate: %s", argv[0], answer.c_str());
            return 1;
        }
        sway->Command("'for_window [app_id=\"glidebox-baseline\"] floating enable'");
        for (const TProgram& p : programs)
            if (p.Wayland) {
                std::optional<e2e::TArea> area = PlaceOnSway(*sway, p);
                if (!area) return 1;
                areas[p.Name] = *area;
            }
    }
    // One unmeasured start of each program on X11 first: what a program keeps between its starts
    // (the page cache, the font source's record) is there for every measured one.
    if (!wine)
        for (const TProgram& p : programs)
            if (!p.Wayland && p.Argv[0] != COLD_START)
                Measure(p.Density == 96 ? plain : dense, nullptr, 0, p, 0);
    std::map<std::string, std::vector<TFigures>> results;
    bool failed = false;
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const TProgram& p = programs[(k + std::size_t(r)) % programs.size()];  // alternate
            TFigures f = p.Wayland ? MeasureWayland(*sway, areas[p.Name], p)
                                   : Measure(p.Density == 96 ? plain : dense, prefix.get(), server,
                                             p, clicks);
            if (f.Ok)
                results[p.Name].push_back(f);
            else
                failed = true;
        }

    if (wayland)
        std::printf(
            "%u cores; %d runs; medians, their ratio to the baseline's and difference\n"
            "on a headless sway (one output at 1000 Hz, pixman) and on Xvfb, no clicks\n",
            std::thread::hardware_concurrency(), runs);
    else
        std::printf(
            "%u cores; %d runs, %d clicks a run; medians, their ratio to the baseline's and "
            "difference\n",
            std::thread::hardware_concurrency(), runs, clicks);
    if (wine) {
        e2e::TProcess version({"wine", "--version"}, prefix->Environment());
        version.Wait(10s);
        std::string v = version.Stderr();
        std::printf("under %s, its server and desktop kept running\n",
                    v.substr(0, v.find('\n')).c_str());
    }
    const std::string cpu = "CPU ms / " + std::to_string(clicks) + " clicks";
    std::printf("%-24s %27s %27s %27s", "program", "first frame ms", "CPU ms to it", "peak RSS MB");
    if (!wayland) std::printf(" %27s", cpu.c_str());
    if (wine) std::printf(" %27s", "wineserver CPU ms");
    std::printf("\n");
    auto median = [&](const std::string& name, double TFigures::*field) {
        std::vector<double> v;
        for (const TFigures& f : results[name]) v.push_back(f.*field);
        return Median(v);
    };
    const std::string base = programs[0].Name;
    auto column = [&](const std::string& name, double TFigures::*field) {
        const double v = median(name, field), b = median(base, field);
        std::printf(" %9.1f (%5.2fx, %+7.1f)", v, v / b, v - b);
    };
    std::error_code error;
    std::filesystem::remove_all(cacheHome, error);
    if (cold) {  // the new homes the cold starts were given
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", error))
            if (entry.path().filename().string().starts_with("glidebox-cold-home-"))
                std::filesystem::remove_all(entry.path(), error);
    }
    for (const TProgram& p : programs) {
        std::printf("%-24s", p.Name.c_str());
        column(p.Name, &TFigures::FirstFrameMs);
        column(p.Name, &TFigures::StartCpuMs);
        column(p.Name, &TFigures::PeakRssMb);
        if (!wayland) column(p.Name, &TFigures::CpuMs);
        if (wine) column(p.Name, &TFigures::ServerCpuMs);
        std::printf("\n");
    }
    return failed ? 1 : 0;
}
