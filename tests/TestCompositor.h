// A small compositor of the tests' own, on libwayland-server, for what no packaged compositor
// offers: a fractional preferred scale, no xdg-decoration (the program draws its frame), frame
// callbacks withheld, storms of configures and protocol errors. It keeps every commit of the
// client's one toplevel with a copy of its buffer's pixels, so checks are pixel-exact.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_resource;

namespace e2e {

struct TCompositorOptions {
    int PreferredScale = 0;  // 120ths sent through wp_fractional_scale_v1; 0: no such global
    int OutputScale = 1;
    bool FrameCallbacks = true;   // false: frame callbacks are never answered
    std::size_t KeptCommits = 0;  // only the newest n commits are kept (0: all of them)
};

// A commit of the toplevel's surface that carried a buffer.
struct TCommit {
    int Width = 0, Height = 0;          // the buffer
    int ViewWidth = 0, ViewHeight = 0;  // the viewport's destination (0: none)
    int BufferScale = 1;
    std::uint32_t Acked = 0;            // the last configure serial acknowledged before it
    std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB
    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x] & 0xFFFFFF; }
};

// The client area of a commit with the program's own frame at `scale`.
struct TShot;
TShot ClientOf(const TCommit& c, int scale);

// A request of the toplevel that asks the compositor to act.
struct TRequest {
    std::string Name;  // move, resize, set_maximized, unset_maximized, set_minimized, window_menu
    std::uint32_t Edges = 0;
    int X = 0, Y = 0;
};

class TTestCompositor {
public:
    explicit TTestCompositor(const TCompositorOptions& options = {});
    ~TTestCompositor();

    // The environment for a client: the private runtime folder and the socket's name.
    std::vector<std::string> Environment() const;
    const std::string& Socket() const { return socket_; }

    // What the client did, copied under the compositor's lock.
    std::vector<TCommit> Commits();
    std::vector<TRequest> Requests();
    std::string Title();
    std::string AppId();
    bool HasToplevel();

    // Events to the client. Configure returns the serial it sent.
    std::uint32_t Configure(int width, int height, bool maximized = false);
    void Close();
    void SetPreferredScale(int scale);
    // The pointer at surface position (x, y) (logical), a button pressed or released there.
    void PointerAt(double x, double y);
    void Button(std::uint32_t code, bool pressed, std::uint32_t timeMs);
    // The wheel: `value` along `axis` (wl_fixed units as a double), with `discrete` notches.
    void Axis(std::uint32_t axis, double value, std::int32_t discrete, std::uint32_t timeMs);
    // The pointer leaves the surface (the next PointerAt enters it again).
    void Leave();
    // The newest configure serial the client has acknowledged.
    std::uint32_t Acked();
    // Posts protocol error `code` on the toplevel's xdg_surface.
    void ProtocolError(std::uint32_t code);

    // Waits until `done` holds (called under the lock) or `timeout` passes.
    template <class F>
    bool WaitFor(F done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (done()) return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    struct TState;

private:
    void Loop();
    std::unique_ptr<TState> state_;
    std::mutex mutex_;
    std::thread thread_;
    bool stop_ = false;
    std::string dir_, socket_;
};

}  // namespace e2e
