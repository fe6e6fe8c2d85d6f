#include "vcl/platform/headless/Headless.h"

#include <errno.h>

#include <memory>

namespace vcl::headless {

using platform::TEvent;
using platform::TEventKind;

namespace {
std::shared_ptr<TScreen>& Last() {
    static std::shared_ptr<TScreen> last;
    return last;
}

class THeadlessWindow : public platform::IWindow {
public:
    explicit THeadlessWindow(std::shared_ptr<TScreen> screen) : screen_(std::move(screen)) {}

    void Show() override { screen_->Shown = true; }

    void Present(const platform::TPixels& px, const TRect& area) override {
        TScreen& s = *screen_;
        if (s.Width != px.Width || s.Height != px.Height) {
            s.Width = px.Width;
            s.Height = px.Height;
            s.Pixels.assign(std::size_t(s.Width) * s.Height, 0);
        }
        TRect r = area.Intersect({0, 0, px.Width, px.Height});
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                s.Pixels[std::size_t(y) * s.Width + x] = px.Data[std::size_t(y) * px.Stride + x];
        s.Presents.push_back(r);
        s.PresentedBytes += std::uint64_t(r.Area()) * 4;
    }

    bool NextEvent(TEvent& e, int timeoutMs) override {
        auto& q = screen_->Queue;
        if (q.empty()) {
            if (timeoutMs >= 0) {
                screen_->ClockMs += std::uint32_t(timeoutMs);
                return false;
            }
            e = TEvent{};
            e.Kind = TEventKind::Close;
            return true;
        }
        e = q.front();
        q.pop_front();
        return true;
    }

private:
    std::shared_ptr<TScreen> screen_;
};

class THeadlessPlatform : public platform::IPlatform {
public:
    std::unique_ptr<platform::IWindow> CreateWindow(
        const platform::TWindowOptions& options) override {
        auto screen = std::make_shared<TScreen>();
        screen->Options = options;
        Last() = screen;
        return std::make_unique<THeadlessWindow>(screen);
    }
    std::uint64_t NowMs() override { return Last() ? Last()->ClockMs : 0; }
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

void TScreen::Push(TEvent e, std::uint32_t gapMs) {
    e.TimeMs = ClockMs;
    ClockMs += gapMs;
    Queue.push_back(e);
}

void TScreen::Press(int x, int y, platform::TButton b, unsigned mods) {
    Push(Button(TEventKind::ButtonDown, x, y, b, mods), 10);
}

void TScreen::Release(int x, int y, platform::TButton b, unsigned mods) {
    Push(Button(TEventKind::ButtonUp, x, y, b, mods), 700);
}

void TScreen::Move(int x, int y) {
    TEvent e;
    e.Kind = TEventKind::Motion;
    e.X = x;
    e.Y = y;
    Push(e, 10);
}

void TScreen::Click(int x, int y, platform::TButton b, unsigned mods) {
    Press(x, y, b, mods);
    Release(x, y, b, mods);
}

void TScreen::Resize(int clientWidth, int clientHeight) {
    TEvent e;
    e.Kind = TEventKind::Resize;
    e.Width = clientWidth;
    e.Height = clientHeight;
    Push(e);
}

void TScreen::Close() {
    TEvent e;
    e.Kind = TEventKind::Close;
    Push(e);
}

TScreen* LastScreen() { return Last().get(); }

std::unique_ptr<platform::IPlatform> CreatePlatform() {
    return std::make_unique<THeadlessPlatform>();
}

}  // namespace vcl::headless

namespace vcl::platform {
std::string ProgramName() { return program_invocation_short_name; }
std::unique_ptr<IPlatform> OpenPlatform() { return headless::CreatePlatform(); }
}  // namespace vcl::platform
