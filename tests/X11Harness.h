// Driving the real program on a private X server: start Xvfb (and optionally a window manager),
// start glidebox, find its window, read its pixels and properties, and send it real input.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A child process with its standard output and error collected in a file.
class TProcess {
public:
    TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~TProcess();
    pid_t Pid() const { return pid_; }
    // Waits for the exit status for up to `timeout`; nullopt if it is still running.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Kill();
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string stderrPath_;
};

// A private X server on a free display number, with one screen of `screen` (WxHxDepth).
// Xvfb started with `argv` (the command and its options before -displayfd, e.g. a wrapper and
// "Xvfb", then `options` after it), once it accepts clients; Number is its display's number, -1
// when it did not start (Process's standard error says why).
struct TXvfb {
    std::unique_ptr<TProcess> Process;
    int Number = -1;
};
TXvfb StartXvfb(const std::vector<std::string>& argv, const std::vector<std::string>& options);

class TXServer {
public:
    explicit TXServer(const std::string& screen = "1024x768x24");
    ~TXServer();
    // Ends the server, as if it had died.
    void Stop();
    const std::string& Name() const { return name_; }  // ":N"
    Display* Connection() const { return dpy_; }
    // Starts openbox on this display and waits until it manages windows.
    void StartWindowManager();

private:
    std::unique_ptr<TProcess> xvfb_, wm_;
    std::string name_;
    Display* dpy_ = nullptr;
};

// The environment of this process with DISPLAY set to `display` (or removed when empty), no
// Wayland compositor to be found in it (WAYLAND_DISPLAY, WAYLAND_SOCKET and XDG_RUNTIME_DIR
// removed), and XDG_CACHE_HOME a folder of this test process's own (a test that wants another
// replaces that entry: of two, a program sees the first).
std::vector<std::string> EnvironmentWith(const std::string& display);

// A Wine prefix of 32-bit Windows made by scripts/wine-prefix.sh in a new folder, for programs
// shown on the X server `display`; removed with its Wine server when this ends. Wine reports its
// errors of exception handling (err+seh: "Unhandled page fault ...") and nothing else.
class TWinePrefix {
public:
    explicit TWinePrefix(const std::string& display);
    ~TWinePrefix();
    TWinePrefix(const TWinePrefix&) = delete;
    TWinePrefix& operator=(const TWinePrefix&) = delete;
    const std::string& Path() const { return path_; }
    std::vector<std::string> Environment() const;
    // Runs a command in the prefix to its end; throws with its output unless it exits with 0. The
    // output goes to a file, never to a pipe that Wine's helper processes would keep open.
    void Run(const std::vector<std::string>& argv) const;

private:
    std::string display_, path_;
};

// The top-level window whose _NET_WM_PID is `pid`, waiting up to `timeout` for it to be mapped.
Window FindWindow(Display* dpy, pid_t pid, std::chrono::milliseconds timeout);

// The viewable window whose WM_NAME is `name`, waiting up to `timeout` for one.
Window FindWindowNamed(Display* dpy, const std::string& name, std::chrono::milliseconds timeout);

std::string StringProperty(Display* dpy, Window w, const char* name);
std::vector<long> CardinalProperty(Display* dpy, Window w, const char* name);
std::vector<Atom> AtomProperty(Display* dpy, Window w, const char* name);

struct TShot {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB
    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};
TShot Capture(Display* dpy, Window w);

// Real input through XTest, at window-relative coordinates.
void MoveTo(Display* dpy, Window w, int x, int y);
void Button(Display* dpy, unsigned button, bool press);
void Click(Display* dpy, Window w, int x, int y, unsigned button = 1);
void Key(Display* dpy, KeySym key, bool press);

// The resident memory of a process in KiB (VmRSS), 0 if it cannot be read.
long ResidentKiB(pid_t pid);

// Asks the window to close, as a window manager's close button does.
void SendDeleteWindow(Display* dpy, Window w);

// Polls `done` until it holds or `timeout` passes; returns its last value.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        struct timespec ts {
            0, 5'000'000
        };
        nanosleep(&ts, nullptr);
    }
}

}  // namespace e2e
