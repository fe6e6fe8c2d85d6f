/*
 * Starts and watches child processes, sets up a Wine prefix, a virtual X server and a window
 * manager for them, then finds, reads and drives their windows over Xlib. The servers, tools and
 * programs run as TProcess children with output kept in temporary files, so startup errors can
 * quote it. Control goes from an Xvfb reporting its display number, through that display's name in
 * a child's environment, to window lookups that poll the tree until a match is viewable. Input
 * helpers then inject events through XTest, and Capture reads back the pixels. The window
 * functions need an open connection, which TXServer holds until it stops or is destroyed.
 */
#include "X11Harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// Forks and runs argv[0] with exactly `env` as its environment. Success here means only that the
// fork worked: a program that cannot be executed shows up later as exit code 127.
TProcess::TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    char tmpl[] = "/tmp/glidebox-e2e-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    stderrPath_ = tmpl;
    // These arrays point into the caller's strings without copying them, which is enough because
    // exec reads them before the constructor returns. Each must end with a null pointer.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int devNull = open("/dev/null", O_RDONLY);
    // Taken before the fork, so that the child can tell whether its parent is still the same one.
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The child dies with the test, however the test ends, so that no X server or program is
        // left holding the test runner's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would send no death signal. The child has
        // then been handed to another parent, so the ids differ and it leaves by itself.
        if (getppid() != parent) _exit(127);
        dup2(devNull, 0);
        dup2(fd, 1);  // the output too: helpers a program starts (Wine's) may keep it open
        dup2(fd, 2);
        // Returns only on failure. _exit then ends the child without running the test process's
        // exit handlers or flushing its copied buffers.
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The child has its own copies of both descriptors. The output is read back later through its
    // path.
    close(devNull);
    close(fd);
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
}

// The process is stopped before its output file goes, so Stderr() works for the whole life of the
// object.
TProcess::~TProcess() {
    Kill();
    unlink(stderrPath_.c_str());
}

// Running() collects the exit status as it is polled. The result is empty if the process outlives
// the timeout, so comparing it with 0 fails for a timeout as well as for a bad exit.
std::optional<int> TProcess::Wait(std::chrono::milliseconds timeout) {
    WaitFor([&] { return !Running(); }, timeout);
    return status_;
}

// Asks without blocking, and reaps the process when it has ended. A pid can be reaped only once,
// so the status is kept and later calls answer from it.
bool TProcess::Running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // A death by signal is reported as a shell does: SIGKILL, 9, gives 137, and SIGTERM, 15, gives
    // 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

// Gives the process two seconds to end on SIGTERM before forcing it. The wait after SIGKILL also
// reaps it, so no zombie stays behind.
void TProcess::Kill() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!Wait(2000ms)) {
        kill(pid_, SIGKILL);
        Wait(2000ms);
    }
}

// Reads the file afresh on each call, so a running process gives what it has written so far,
// standard output included.
std::string TProcess::Stderr() const {
    std::ifstream in(stderrPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
// A cache folder of this test process's own, removed when it ends: what one program started by a
// test keeps there (the font source's record) is never another test's, nor the user's.
const std::string& PrivateCache() {
    // Made on the first call and destroyed at normal process exit. The removal takes an error
    // code, so a failure there cannot throw out of the destructor.
    static const struct TCache {
        std::string Path;
        TCache() {
            char tmpl[] = "/tmp/glidebox-cache-XXXXXX";
            if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
            Path = tmpl;
        }
        ~TCache() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } cache;
    return cache.Path;
}
}  // namespace

// Copies this process's environment without the variables that would lead to the user's own
// session, then adds the test's values. An empty `display` leaves DISPLAY out, as StartXvfb needs
// for the server itself.
std::vector<std::string> EnvironmentWith(const std::string& display) {
    std::vector<std::string> env;
    // The program tries a Wayland compositor first: none is to be found from an X server's test.
    auto dropped = [](const char* e) {
        // The equals sign is part of each prefix, so only the variable of exactly that name is
        // dropped, not one whose name merely begins the same way.
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=",
                                 "XDG_RUNTIME_DIR=", "XDG_CACHE_HOME="})
            if (std::strncmp(e, name, std::strlen(name)) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!dropped(*e)) env.emplace_back(*e);
    env.push_back("XDG_CACHE_HOME=" + PrivateCache());
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

// The display and the path must both be set before Run, which builds the script's environment from
// them.
TWinePrefix::TWinePrefix(const std::string& display) : display_(display) {
    char tmpl[] = "/tmp/glidebox-wine-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    try {
        Run({"bash", GLIDEBOX_WINE_PREFIX_SCRIPT, path_});
    } catch (...) {
        // A constructor that throws gets no destructor call, so the folder has to be removed here.
        std::filesystem::remove_all(path_);
        throw;
    }
}

TWinePrefix::~TWinePrefix() {
    // The server saves the prefix's registry as it ends: the folder goes once it has.
    for (const char* option : {"-k", "-w"}) {
        // The first pass tells the prefix's wineserver to end, the second waits until it has.
        TProcess server({"wineserver", option}, Environment());
        server.Wait(60s);
    }
    std::filesystem::remove_all(path_);
}

std::vector<std::string> TWinePrefix::Environment() const {
    std::vector<std::string> env = EnvironmentWith(display_);
    // Only the exception channel stays on, which is where CrashReport finds its "err:seh" lines.
    // The empty override disables mscoree and mshtml, so Wine does not stop to offer their
    // installation.
    env.insert(env.end(), {"WINEPREFIX=" + path_, "WINEARCH=win32", "WINEDEBUG=-all,err+seh",
                           "WINEDLLOVERRIDES=mscoree,mshtml="});
    return env;
}

// A command still running after 120 s gives an empty result, which differs from 0 and throws like
// a failed one. Unwinding then destroys `p`, which kills it.
void TWinePrefix::Run(const std::vector<std::string>& argv) const {
    TProcess p(argv, Environment());
    if (p.Wait(120s) != std::optional<int>(0))
        throw std::runtime_error(argv[0] + " failed in the Wine prefix: " + p.Stderr());
}

namespace {
// Windows come and go while the tests look at the tree; a request on one that has just gone is
// no failure of the program.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

TXvfb StartXvfb(const std::vector<std::string>& argv, const std::vector<std::string>& options) {
    TXvfb server;
    int fds[2];
    if (pipe(fds) != 0) return server;
    // -displayfd makes Xvfb pick a free display and write its number once it accepts clients.
    std::vector<std::string> command = argv;
    command.push_back("-displayfd");
    command.push_back(std::to_string(fds[1]));
    command.insert(command.end(), options.begin(), options.end());
    // The pipe's write end is inherited across fork and exec under the same number, which is why
    // that number can be passed on the command line.
    server.Process = std::make_unique<TProcess>(command, EnvironmentWith(""));
    // With this copy closed, the server holds the last write end, so its death ends the read at
    // once instead of leaving poll to time out.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the newline, with up to 10 s for each
    // piece. "99\n" becomes 99, since stoi stops at the newline.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    if (!number.empty()) server.Number = std::stoi(number);
    return server;
}

TXServer::TXServer(const std::string& screen) {
    // Xlib's default handler ends the process on a protocol error. The replacement applies to
    // every connection in this process, not just this one.
    XSetErrorHandler(IgnoreXErrors);
    TXvfb started = StartXvfb({"Xvfb"}, {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    // Moved into the member before the check, so that the error message can still read the
    // server's output.
    xvfb_ = std::move(started.Process);
    if (started.Number < 0) throw std::runtime_error("Xvfb did not start: " + xvfb_->Stderr());
    name_ = std::string(":") + std::to_string(started.Number);
    dpy_ = XOpenDisplay(name_.c_str());
    if (!dpy_) throw std::runtime_error("cannot connect to " + name_);
}

// The connection closes while the server is still alive, because Xlib ends the process when it
// finds a connection broken. The server itself goes afterwards, with the xvfb_ member.
TXServer::~TXServer() {
    wm_.reset();
    if (dpy_) XCloseDisplay(dpy_);
}

// Ends the server early, in the same order as the destructor. Clearing dpy_ keeps the destructor
// from closing the connection twice.
void TXServer::Stop() {
    wm_.reset();
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    xvfb_->Kill();
}

// Scans the status file word by word: "VmRSS: 12345 kB" gives 12345. The result is 0 when the
// process is gone or has no such entry.
long ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key)
        if (key == "VmRSS:" && in >> value) return value;
    return 0;
}

void TXServer::StartWindowManager() {
    wm_ = std::make_unique<TProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                     EnvironmentWith(name_));
    // A window manager following the EWMH convention sets this property on the root window, so one
    // item there means openbox has announced itself.
    Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    bool ok = WaitFor(
        [&] {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &n, &after, &data);
            if (data) XFree(data);
            return n == 1;
        },
        10000ms);
    if (!ok) throw std::runtime_error("openbox did not start: " + wm_->Stderr());
    // The check window appears before openbox manages new windows reliably: wait until it has
    // managed a probe window (given WM_STATE), mapping the probe again if a map went unseen.
    Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    ok = false;
    // At most 50 tries of 200 ms, so about 10 s before giving up.
    for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
        // Mapping a window that is already mapped asks for nothing new, so it is unmapped first to
        // make each try a fresh request.
        XUnmapWindow(dpy_, probe);
        XMapWindow(dpy_, probe);
        XSync(dpy_, False);
        ok = WaitFor([&] { return !StringProperty(dpy_, probe, "WM_STATE").empty(); }, 200ms);
    }
    XDestroyWindow(dpy_, probe);
    XSync(dpy_, False);
    if (!ok) throw std::runtime_error("openbox manages no window: " + wm_->Stderr());
}

namespace {
// Reads up to 1 << 20 units of four bytes, 4 MiB, and copies them so that Xlib's buffer can be
// freed here. An absent property or a failed request gives no bytes.
std::vector<unsigned char> RawProperty(Display* dpy, Window w, const char* name, Atom type,
                                       int& format, unsigned long& count) {
    Atom actual;
    unsigned long after;
    unsigned char* data = nullptr;
    count = 0;
    format = 0;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1 << 20, False, type, &actual,
                           &format, &count, &after, &data) != Success ||
        !data)
        return {};
    // Xlib stores each 32-bit item in a long: where long has 8 bytes, two items take 16 bytes, not
    // 8. Items of format 8 take one byte each.
    std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
    std::vector<unsigned char> bytes(data, data + count * unit);
    XFree(data);
    return bytes;
}

// Appends all descendants depth first, each window before its own children and `parent` not at
// all. A window that vanished meanwhile adds nothing.
void Windows(Display* dpy, Window parent, std::vector<Window>& out) {
    Window root, up, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(children[i]);
        Windows(dpy, children[i], out);
    }
    if (children) XFree(children);
}
}  // namespace

// Takes a property of any type as raw bytes. StartWindowManager relies on this for WM_STATE, which
// is not text: there only its presence counts.
std::string StringProperty(Display* dpy, Window w, const char* name) {
    int format;
    unsigned long count;
    auto bytes = RawProperty(dpy, w, name, AnyPropertyType, format, count);
    return std::string(bytes.begin(), bytes.end());
}

namespace {
// A property of 32-bit items, which Xlib hands over in longs.
template <class T>
std::vector<T> ItemProperty(Display* dpy, Window w, const char* name, Atom type) {
    // The bytes are copied straight into T, so T must have the size of the longs that Xlib
    // delivers.
    static_assert(sizeof(T) == sizeof(long));
    int format;
    unsigned long count;
    auto bytes = RawProperty(dpy, w, name, type, format, count);
    // Any other format gives an empty result, as its bytes are not laid out in longs.
    std::vector<T> out(format == 32 ? count : 0);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}
}  // namespace

std::vector<long> CardinalProperty(Display* dpy, Window w, const char* name) {
    return ItemProperty<long>(dpy, w, name, XA_CARDINAL);
}

std::vector<Atom> AtomProperty(Display* dpy, Window w, const char* name) {
    return ItemProperty<Atom>(dpy, w, name, XA_ATOM);
}

namespace {
// The first viewable window that `wanted` accepts, waiting up to `timeout` for one.
template <class F>
Window FindViewable(Display* dpy, F wanted, std::chrono::milliseconds timeout) {
    Window found = 0;
    WaitFor(
        [&] {
            // The tree is read again on every poll, because the wanted window may be created, or
            // mapped, only after the wait began.
            std::vector<Window> all;
            Windows(dpy, DefaultRootWindow(dpy), all);
            for (Window w : all) {
                XWindowAttributes a;
                // IsViewable requires every ancestor to be mapped too, so a mapped window inside a
                // hidden one is passed over.
                if (wanted(w) && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}
}  // namespace

// Relies on the program setting _NET_WM_PID on its window. Returns 0 when none turns up in time,
// after listing the windows that do carry a pid.
Window FindWindow(Display* dpy, pid_t pid, std::chrono::milliseconds timeout) {
    Window found = FindViewable(
        dpy,
        [&](Window w) {
            auto pids = CardinalProperty(dpy, w, "_NET_WM_PID");
            return pids.size() == 1 && pids[0] == pid;
        },
        timeout);
    if (!found) {  // say what there is, for the failure's message
        std::vector<Window> all;
        Windows(dpy, DefaultRootWindow(dpy), all);
        for (Window w : all) {
            auto pids = CardinalProperty(dpy, w, "_NET_WM_PID");
            // Zeroed, so a window that vanishes before the next call prints map state 0.
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, w, &a);
            if (!pids.empty())
                std::fprintf(stderr, "window 0x%lx pid %ld map state %d\n", w, pids[0],
                             a.map_state);
        }
    }
    return found;
}

// The title must match in full: "Glidebox" does not find "Glidebox 2". Returns 0 on timeout.
Window FindWindowNamed(Display* dpy, const std::string& name, std::chrono::milliseconds timeout) {
    return FindViewable(
        dpy, [&](Window w) { return StringProperty(dpy, w, "WM_NAME") == name; }, timeout);
}

// Press and release are separate calls so that a modifier can be held around another key, as AltF4
// does. XSync returns once the server has processed the event, not once the program has reacted.
void Key(Display* dpy, KeySym key, bool press) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, key), press, CurrentTime);
    XSync(dpy, False);
}

TShot Capture(Display* dpy, Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    TShot shot;
    XImage* image =
        XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    // With no image to be had, the caller gets a default TShot rather than an error, so polling
    // callers can simply try again.
    if (!image) return shot;
    shot.Width = a.width;
    shot.Height = a.height;
    shot.Pixels.resize(std::size_t(a.width) * a.height);
    // Pixels are stored row by row: at width 246, x 3 and y 2 land at index 495. The mask keeps
    // the low 24 bits, so unused high bits cannot upset a comparison.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            shot.Pixels[std::size_t(y) * a.width + x] =
                std::uint32_t(XGetPixel(image, x, y)) & 0xffffff;
    XDestroyImage(image);
    return shot;
}

// XTest wants root coordinates, so the point is translated first: with the window at 100, 50, the
// point 3, 3 becomes 103, 53. The -1 means the screen the pointer is on.
void MoveTo(Display* dpy, Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
    XSync(dpy, False);
}

void Button(Display* dpy, unsigned button, bool press) {
    XTestFakeButtonEvent(dpy, button, press, CurrentTime);
    XSync(dpy, False);
}

// Button events happen wherever the pointer is, so the move has to come first.
void Click(Display* dpy, Window w, int x, int y, unsigned button) {
    MoveTo(dpy, w, x, y);
    Button(dpy, button, true);
    Button(dpy, button, false);
}

// Asks the program to close through the window manager protocol, so it can run its own closing
// code. An empty event mask delivers the message to the client that created the window.
void SendDeleteWindow(Display* dpy, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

}  // namespace e2e
