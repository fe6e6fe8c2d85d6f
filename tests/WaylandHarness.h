// Driving the real program on a private headless sway: start it under an unprivileged user with a
// runtime folder of its own, send real pointer input through the virtual pointer protocol, read
// the window's place from sway's tree and its pixels with grim.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "X11Harness.h"

struct wl_display;
struct wl_output;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace e2e {

// A window's content on the screen, in logical pixels of the layout.
struct TArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

class TSway {
public:
    // With one headless output of 1024 x 768 pixels at an integer `scale`.
    explicit TSway(int scale = 1);
    ~TSway();
    // Kills the compositor, as if it had crashed.
    void Kill();
    // The output's integer scale changes, as when the user sets another one.
    void SetScale(int scale);
    int Scale() const { return scale_; }

    // The environment for a client of this compositor: its socket, no X display.
    std::vector<std::string> Environment() const;
    const std::string& Socket() const { return socket_; }
    // Runs a sway command (swaymsg) and returns what it printed.
    std::string Command(const std::string& command) const;
    // The content area of the window of process `pid`, once it is mapped; Width 0 if none.
    TArea WindowOf(pid_t pid, std::chrono::milliseconds timeout) const;
    // The window's name and app_id as sway shows them.
    std::string Property(pid_t pid, const std::string& key) const;
    // The pixels of `area` at the output's scale, through grim.
    TShot Capture(const TArea& area) const;
    // The same from the output's next frame, copied into this process through wlr-screencopy:
    // cheap enough to poll the screen with. Width 0 when the copy failed.
    TShot Copy(const TArea& area);

    // Real pointer input at logical layout coordinates; the clock is the events' own and moves
    // on by `gapMs` after each. sway draws the pointer into the screen's pixels: a click ends
    // with the pointer parked in the screen's bottom-right corner, out of the windows' way.
    void MoveTo(double x, double y);
    void Button(unsigned code, bool press, unsigned gapMs = 20);
    void Click(double x, double y, unsigned code, unsigned gapMs = 700);
    // Moves the events' clock on by `ms`.
    void Wait(unsigned ms) { timeMs_ += ms; }
    void Park();

private:
    void Flush();
    std::string dir_, socket_, ipc_;
    std::unique_ptr<TProcess> sway_;
    int scale_ = 1;
    wl_display* client_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    unsigned timeMs_ = 1000;
    wl_shm* shm_ = nullptr;
    wl_output* output_ = nullptr;
    wl_proxy* screencopy_ = nullptr;
    // The buffer the screen is copied into, kept for copies of the same size.
    struct TCopyBuffer;
    std::unique_ptr<TCopyBuffer> copyBuffer_;
};

// Linux's codes of the mouse buttons.
constexpr unsigned BtnLeft = 0x110, BtnRight = 0x111, BtnMiddle = 0x112;

}  // namespace e2e
