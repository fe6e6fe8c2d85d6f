/*
 * Plays a window system in memory: events come from a scripted queue, time is a counter, and
 * presented pixels are copied into a buffer. OpenWindow creates a TScriptedWindow that is shared
 * between the window it returns and the slot behind LastWindow, so a script can push input and
 * inspect results while the layer works through IWindow. NextEvent hands out the queue in order
 * and moves the clock when it is empty. Present and NextEvent also check rules of the seam and
 * abort the process when one is broken. Nothing here is locked, so script and layer must not run
 * at the same time.
 */
#include "vcl/platform/headless/Headless.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vcl::headless {

using platform::TEvent;
using platform::TEventKind;

namespace {
// Shared ownership keeps the last window's pixels and records readable after the layer has
// destroyed its window, until another is opened.
std::shared_ptr<TScriptedWindow>& Newest() {
    static std::shared_ptr<TScriptedWindow> newest;
    return newest;
}

[[noreturn]] void Violated(const char* rule) {
    std::fprintf(stderr, "headless: the layer broke a rule of the seam: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

// How many empty 0 ms waits in a row mean that the layer spins: a due timer costs two or three
// (one per pass of the loop) before it runs and is set again.
constexpr int spinningWaits = 1000;

class THeadlessWindow : public platform::IWindow {
public:
    explicit THeadlessWindow(std::shared_ptr<TScriptedWindow> window) : window_(std::move(window)) {
        // Notes the opening size, so that asking for that same size later queues no Resize.
        size_.Changes(window_->Options.ClientWidth, window_->Options.ClientHeight);
    }

    void Show() override { window_->Shown = true; }

    void Present(const platform::TPixels& px, const TRect& area) override {
        TScriptedWindow& s = *window_;
        // A buffer of a new size starts again as zeros; what lies outside `area` stays zero until
        // a later present covers it.
        if (s.Width != px.Width || s.Height != px.Height) {
            s.Width = px.Width;
            s.Height = px.Height;
            s.Pixels.assign(std::size_t(s.Width) * s.Height, 0);
        }
        // Must come before the copy, which indexes untested: in a buffer 100 wide, an area from 90
        // to 110 is cut to 100, differs and aborts.
        if (area.Intersect({0, 0, px.Width, px.Height}) != area)
            Violated("Present's area lies inside the buffer");
        const TRect& r = area;
        // Source rows are Stride apart, the copy's rows Width apart: with a width of 100 and a
        // stride of 128, pixel (3, 2) goes from index 259 to 203.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if ((s.Pixels[std::size_t(y) * s.Width + x] =
                         px.Data[std::size_t(y) * px.Stride + x]) == platform::UnpaintedPixel)
                    Violated("every presented pixel has been painted");
        s.Presents.push_back(r);
        s.PresentedBytes += std::uint64_t(r.Area()) * 4;
    }

    void SetIcon(const std::function<platform::TIconImage()>& image) override {
        window_->Icon = image();
        window_->PresentsBeforeIcon = int(window_->Presents.size());
    }

    // The window takes the size asked for, as a window without a window manager does.
    void SetClientSize(int width, int height) override {
        window_->RequestedSizes.push_back({width, height});
        // Only queues the event; the pixel buffer keeps its old size until the layer presents one
        // of the new size.
        if (size_.Changes(width, height)) window_->Resize(width, height);
    }

    void AccessibleChanged(platform::IAccessibleSource& source) override {
        // Any offer meets the duty, even when no reader is on and the tree is not taken.
        wantedPending_ = false;
        if (window_->Reading) window_->Accessible.push_back(source.Take());
    }

    bool NextEvent(TEvent& e, int timeoutMs) override {
        auto& q = window_->Queue;
        // Polling with 0 ms is still allowed while the tree is owed; a timed or endless wait is
        // not.
        if (wantedPending_ && timeoutMs != 0)
            Violated("the tree is offered after AccessibleWanted before the layer waits again");
        // A queued event or any other timeout starts the count over, so only an unbroken run
        // reaches the limit.
        emptyZeroWaits_ = q.empty() && timeoutMs == 0 ? emptyZeroWaits_ + 1 : 0;
        if (emptyZeroWaits_ >= spinningWaits)
            Violated("no endless 0 ms waits with nothing queued (a timer stays due)");
        if (q.empty()) {
            if (timeoutMs >= 0) {
                // No real time passes: a wait of 500 ms adds 500 to the clock and returns at once,
                // which is how timers come due.
                window_->ClockMs += std::uint32_t(timeoutMs);
                return false;
            }
            // A negative timeout waits without end, and with nothing queued nothing could end it,
            // so the layer is told to close instead.
            e = TEvent{};
            e.Kind = TEventKind::Close;
            return true;
        }
        e = q.front();
        q.pop_front();
        // Set on delivery, not when queued: the layer owes the tree once it has seen the event.
        if (e.Kind == TEventKind::AccessibleWanted) wantedPending_ = true;
        return true;
    }

private:
    std::shared_ptr<TScriptedWindow> window_;
    platform::TClientSize size_;
    int emptyZeroWaits_ = 0;
    bool wantedPending_ = false;
};

class THeadlessPlatform : public platform::IPlatform {
public:
    explicit THeadlessPlatform(int scale) : scale_(scale) {}
    int Scale() override { return scale_; }
    std::unique_ptr<platform::IWindow> OpenWindow(
        const platform::TWindowOptions& options) override {
        auto window = std::make_shared<TScriptedWindow>();
        window->Options = options;
        // From here on NowMs and LastWindow follow this window, and an earlier one lives on only
        // through its own THeadlessWindow.
        Newest() = window;
        return std::make_unique<THeadlessWindow>(window);
    }
    std::uint64_t NowMs() override { return Newest() ? Newest()->ClockMs : 0; }

private:
    int scale_;
};

TEvent Button(TEventKind kind, int x, int y, platform::TButton b, unsigned mods) {
    TEvent e;
    e.Kind = kind;
    e.X = x;
    e.Y = y;
    e.Button = b;
    e.Modifiers = mods;
    return e;
}
}  // namespace

// The event carries the time before the gap, and the clock moves on as it is queued, not as it is
// delivered. By the time the layer reads a queued click, NowMs is already past it.
void TScriptedWindow::Push(TEvent e, std::uint32_t gapMs) {
    e.TimeMs = ClockMs;
    ClockMs += gapMs;
    Queue.push_back(e);
}

void TScriptedWindow::Press(int x, int y, platform::TButton b, unsigned mods) {
    Push(Button(TEventKind::ButtonDown, x, y, b, mods), 10);
}

void TScriptedWindow::Release(int x, int y, platform::TButton b, unsigned mods) {
    // With the press's gap of 10, two clicks pushed from time 0 have presses at 0 and 710 and
    // releases at 10 and 720.
    Push(Button(TEventKind::ButtonUp, x, y, b, mods), 700);
}

void TScriptedWindow::Move(int x, int y) {
    TEvent e;
    e.Kind = TEventKind::Motion;
    e.X = x;
    e.Y = y;
    Push(e, 10);
}

void TScriptedWindow::Click(int x, int y, platform::TButton b, unsigned mods) {
    Press(x, y, b, mods);
    Release(x, y, b, mods);
}

void TScriptedWindow::Resize(int clientWidth, int clientHeight) {
    TEvent e;
    e.Kind = TEventKind::Resize;
    e.Width = clientWidth;
    e.Height = clientHeight;
    Push(e);
}

void TScriptedWindow::Close() {
    TEvent e;
    e.Kind = TEventKind::Close;
    Push(e);
}

// Null before the first window is opened; the caller does not own the result.
TScriptedWindow* LastWindow() { return Newest().get(); }

void TScriptedWindow::ChangeScale(int scale) {
    TEvent e;
    e.Kind = TEventKind::DensityChanged;
    e.Scale = scale;
    Push(e);
}

void TScriptedWindow::StartReader() {
    // Set before the event is queued, so that the tree offered in answer is recorded.
    Reading = true;
    TEvent e;
    e.Kind = TEventKind::AccessibleWanted;
    Push(e, 0);
}

std::unique_ptr<platform::IPlatform> CreatePlatform(int scale) {
    return std::make_unique<THeadlessPlatform>(scale);
}

}  // namespace vcl::headless

namespace vcl::platform {
std::unique_ptr<IPlatform> OpenPlatform() { return headless::CreatePlatform(); }
}  // namespace vcl::platform
