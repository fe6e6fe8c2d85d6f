// The display drivers of the end-to-end scenarios: Xvfb with XTest, headless sway with its
// virtual pointer, the tests' own compositor, the Windows program under Wine on Xvfb, and the web
// page in a headless Chromium (web/ChromiumDisplay.cpp).
#include "Display.h"
#include "TestCompositor.h"
#include "WineFixture.h"
#include "web/ChromiumDisplay.h"
// Xlib's macros come after the layer's headers.
#include "AtspiReader.h"
#include "WaylandHarness.h"

#include <thread>

namespace e2e {

namespace {

using namespace std::chrono_literals;
using vcl::platform::ScaledLength;
using vcl::platform::ScaleOne;

// Linux's code of a button (the Wayland displays').
unsigned LinuxCode(TMouse b) {
    return b == TMouse::Left ? BtnLeft : b == TMouse::Right ? BtnRight : BtnMiddle;
}
// X11's number of a button.
unsigned XButton(TMouse b) { return b == TMouse::Left ? 1 : b == TMouse::Right ? 3 : 2; }

// The X11 pixels per inch of a scale.
int PpiOf(int scale) { return scale * 96 / ScaleOne; }

// Input whose timestamps are the system's: a pause is time that really passes, taken only when
// the next input event comes sooner.
class TRealClock {
public:
    void Pause(int ms) {
        notBefore_ =
            std::max(notBefore_, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    }
    void Input() { std::this_thread::sleep_until(notBefore_); }

private:
    std::chrono::steady_clock::time_point notBefore_{};
};

// The AT-SPI tree of the program, the window and the panels: the reader's application node left
// out, depths from the window, the platform's role names mapped, extents moved by `origin` into
// the client area.
std::vector<TReadNode> AtspiTree(vcl::TPoint origin) {
    std::vector<TReadNode> tree;
    if (!TAccessibilityBus::Get()) return tree;
    const std::vector<TAtspiNode> nodes =
        AtspiDumpWhen([](const auto& n) { return n.size() >= 9; });
    for (const TAtspiNode& n : nodes) {
        if (n.Depth == 0) continue;  // the application
        TReadNode r;
        r.Depth = n.Depth - 1;
        r.Role = n.Role == "frame" ? "window" : n.Role;
        r.Name = n.Name;
        r.Text = n.Text;
        r.Bounds = n.Extents.Offset(-origin.X, -origin.Y);
        r.Showing = n.States.find("showing") != std::string::npos;
        tree.push_back(r);
    }
    return tree;
}

std::string NoAtspiBus() {
    std::string why;
    TAccessibilityBus::Get(&why);
    return why;
}

// What every driver here shares: the program is a child process of the test's.
class TProcessDisplay : public IDisplay {
public:
    std::optional<int> Exit(std::chrono::milliseconds timeout) override {
        return program_->Wait(timeout);
    }
    std::string Complaints() override { return program_->Stderr(); }
    std::string Output() override { return program_ ? program_->Stderr() : ""; }

protected:
    std::unique_ptr<TProcess> program_;
};

// --- A window on an X server, driven through XTest ---------------------------------------------

// What the Xvfb and the Wine displays share: the program's window on an X server, its pixels
// read with XGetImage, real input through XTest on the system's clock, a size set as another
// client may set it.
class TX11Window : public TProcessDisplay {
public:
    TShot Shot() override { return Capture(dpy(), window_); }
    void MoveTo(int x, int y) override {
        clock_.Input();
        e2e::MoveTo(dpy(), window_, x, y);
    }
    void Press(TMouse b) override {
        clock_.Input();
        Button(dpy(), XButton(b), true);
    }
    void Release(TMouse b) override {
        clock_.Input();
        Button(dpy(), XButton(b), false);
    }
    void Pause(int ms) override { clock_.Pause(ms); }
    std::pair<int, int> Resize(int width, int height) override {
        XResizeWindow(dpy(), window_, unsigned(width), unsigned(height));
        XSync(dpy(), False);
        XWindowAttributes a{};
        WaitFor(
            [&] {
                return XGetWindowAttributes(dpy(), window_, &a) && a.width == width &&
                       a.height == height;
            },
            5s);
        return {a.width, a.height};
    }

protected:
    virtual Display* dpy() = 0;
    // The window's place on the screen.
    vcl::TPoint Origin() {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy(), window_, DefaultRootWindow(dpy()), 0, 0, &x, &y, &child);
        return {x, y};
    }
    Window window_ = 0;
    TRealClock clock_;
};

// --- Xvfb with XTest ---------------------------------------------------------------------------

// One X server for every display of the process; each display starts the program on it. The
// density is the server's Xft.dpi, set before each start.
class TXvfbDisplay : public TX11Window {
public:
    std::string Name() const override { return "Xvfb"; }
    std::string Cannot(TAbility what, int) const override {
        if (what == TAbility::AccessibleTree) return NoAtspiBus();
        return "";
    }
    bool Start(int scale) override {
        program_.reset();
        SetDensity(Server(), PpiOf(scale));
        program_ = std::make_unique<TProcess>(std::vector<std::string>{Binary()},
                                              EnvironmentWith(Server().Name()));
        window_ = FindWindow(dpy(), program_->Pid(), 10s);
        return window_ != 0;
    }
    void SetScale(int scale) override { SetDensity(Server(), PpiOf(scale)); }
    void Close() override { SendDeleteWindow(dpy(), window_); }
    std::vector<TReadNode> AccessibleTree() override { return AtspiTree(Origin()); }

private:
    static TXServer& Server() {
        static TXServer* server = new TXServer("1280x1024x24");  // lives as long as the process
        return *server;
    }
    Display* dpy() override { return Server().Connection(); }
};

// --- Headless sway with its virtual pointer ----------------------------------------------------

// One sway for the process, started when first needed, its output's scale set for each start;
// input through the virtual pointer, whose events carry the test's own clock; pixels through grim.
class TSwayDisplay : public TProcessDisplay {
public:
    std::string Name() const override { return "Sway"; }
    std::string Cannot(TAbility what, int scale) const override {
        if (what == TAbility::Density && scale % ScaleOne != 0)
            return "sway draws a fractional output scale at the next integer one and scales the "
                   "result down: the screen's pixels are not the program's";
        if (what == TAbility::DensityChange)
            return "after its output's scale changes at run time, sway 1.7's headless output "
                   "shows only the part of the window's new buffer that the old one covered, "
                   "though the program commits all of it at the new scale: the screen's pixels "
                   "are not the program's";
        if (what == TAbility::AccessibleTree) return NoAtspiBus();
        return "";
    }
    bool Start(int scale) override {
        program_.reset();
        scale_ = scale / ScaleOne;
        if (Sway().Scale() != scale_) Sway().SetScale(scale_);
        program_ =
            std::make_unique<TProcess>(std::vector<std::string>{Binary()}, Sway().Environment());
        area_ = Sway().WindowOf(program_->Pid(), 10s);
        lastWidth_ = area_.Width;
        lastHeight_ = area_.Height;
        return area_.Width > 0;
    }
    TShot Shot() override {
        // sway may tell the place before it has made room for the title bar.
        area_ = Sway().WindowOf(program_->Pid(), 1s);
        return Sway().Capture(area_);
    }
    void MoveTo(int x, int y) override {
        Sway().MoveTo(area_.X + (x + 0.5) / scale_, area_.Y + (y + 0.5) / scale_);
    }
    void Press(TMouse b) override { Sway().Button(LinuxCode(b), true, 10); }
    // sway draws the pointer into the screen's pixels: it is parked out of the window's way.
    void Release(TMouse b) override {
        Sway().Button(LinuxCode(b), false, 10);
        Sway().Park();
    }
    void Pause(int ms) override { Sway().Wait(unsigned(ms)); }
    // sway sets the size of the window's container, its title bar and borders included: asked
    // again with what they took added.
    std::pair<int, int> Resize(int width, int height) override {
        const auto got = ResizeContainer(width / scale_, height / scale_);
        if (got == std::make_pair(width / scale_, height / scale_)) return {width, height};
        const auto again =
            ResizeContainer(2 * (width / scale_) - got.first, 2 * (height / scale_) - got.second);
        return {again.first * scale_, again.second * scale_};
    }
    void SetScale(int scale) override { Sway().SetScale(scale_ = scale / ScaleOne); }
    void Close() override { Sway().Command(Criteria() + " kill"); }
    // The Wayland program reports extents in its window: they are the client area's already.
    std::vector<TReadNode> AccessibleTree() override { return AtspiTree({0, 0}); }

private:
    // The window's size once sway has resized its container to `width` x `height` (logical).
    std::pair<int, int> ResizeContainer(int width, int height) {
        Sway().Command(Criteria() + " resize set width " + std::to_string(width) + " px height " +
                       std::to_string(height) + " px");
        WaitFor(
            [&] {
                area_ = Sway().WindowOf(program_->Pid(), 1s);
                return area_.Width != lastWidth_ || area_.Height != lastHeight_;
            },
            5s);
        // The size settles once the program has answered the configure.
        TArea settled;
        WaitFor(
            [&] {
                settled = area_;
                std::this_thread::sleep_for(200ms);
                area_ = Sway().WindowOf(program_->Pid(), 1s);
                return settled.Width == area_.Width && settled.Height == area_.Height;
            },
            5s);
        lastWidth_ = area_.Width;
        lastHeight_ = area_.Height;
        return {area_.Width, area_.Height};
    }
    static TSway& Sway() {
        static TSway* sway = new TSway();  // lives as long as the process
        return *sway;
    }
    std::string Criteria() { return "'[pid=" + std::to_string(program_->Pid()) + "]'"; }
    int scale_ = 1;
    TArea area_;
    int lastWidth_ = 0, lastHeight_ = 0;
};

// --- The tests' own compositor -------------------------------------------------------------------

// A compositor of its own for each start, at the preferred scale of the start. It draws no
// frame: the program draws its own, a classic one of 4-pixel borders and a 19-pixel title at
// 100 %, its lengths scaled as the layer scales them; the client area is what lies inside.
class TCompositorDisplay : public TProcessDisplay {
public:
    ~TCompositorDisplay() override { program_.reset(); }  // before its compositor
    std::string Name() const override { return "Compositor"; }
    std::string Cannot(TAbility what, int) const override {
        if (what == TAbility::AccessibleTree) return NoAtspiBus();
        return "";
    }
    bool Start(int scale) override {
        program_.reset();
        compositor_.reset();
        scale_ = scale;
        compositor_ = std::make_unique<TTestCompositor>(TCompositorOptions{scale});
        program_ = std::make_unique<TProcess>(std::vector<std::string>{Binary()},
                                              compositor_->Environment());
        WaitFor([&] { return !compositor_->Commits().empty() || !program_->Running(); }, 10s);
        return !compositor_->Commits().empty();
    }
    TShot Shot() override {
        const std::vector<TCommit> all = compositor_->Commits();
        TShot s;
        if (all.empty()) return s;
        const TCommit& c = all.back();
        const int border = Border(), caption = Caption();
        s.Width = c.Width - 2 * border;
        s.Height = c.Height - 2 * border - caption;
        if (s.Width <= 0 || s.Height <= 0) return {};
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x)
                s.Pixels.push_back(c.At(x + border, y + border + caption));
        return s;
    }
    void MoveTo(int x, int y) override {
        compositor_->PointerAt((x + Border() + 0.5) * ScaleOne / scale_,
                               (y + Border() + Caption() + 0.5) * ScaleOne / scale_);
    }
    void Press(TMouse b) override { compositor_->Button(LinuxCode(b), true, timeMs_ += 10); }
    void Release(TMouse b) override { compositor_->Button(LinuxCode(b), false, timeMs_ += 10); }
    void Pause(int ms) override { timeMs_ += std::uint32_t(ms); }
    // The configure tells the window's size in logical pixels, the frame's included.
    std::pair<int, int> Resize(int width, int height) override {
        const std::uint32_t serial = compositor_->Configure(
            width * ScaleOne / scale_ + 2 * 4, height * ScaleOne / scale_ + 2 * 4 + 19);
        WaitFor(
            [&] {
                const std::vector<TCommit> all = compositor_->Commits();
                return !all.empty() && all.back().Acked >= serial;
            },
            5s);
        const TShot s = Shot();
        return {s.Width, s.Height};
    }
    void SetScale(int scale) override {
        scale_ = scale;
        compositor_->SetPreferredScale(scale);
    }
    void Close() override { compositor_->Close(); }
    std::vector<TReadNode> AccessibleTree() override { return AtspiTree({0, 0}); }

private:
    int Border() const { return ScaledLength(4, scale_); }
    int Caption() const { return ScaledLength(19, scale_); }
    std::unique_ptr<TTestCompositor> compositor_;
    int scale_ = ScaleOne;
    std::uint32_t timeMs_ = 1000;
};

// --- The Windows program under Wine ------------------------------------------------------------

// One X server and one fresh prefix for the process. The density is the prefix's LogPixels, as
// the desktop's settings set it, written before a start at another one.
class TWineDisplay : public TX11Window {
public:
    ~TWineDisplay() override { End(); }
    std::string Name() const override { return "Wine"; }
    std::string Cannot(TAbility what, int scale) const override {
        if (what == TAbility::DensityChange)
            return "Wine 8 tells a running program of no new density: the registry's takes "
                   "effect at the next start";
        if (what == TAbility::StoredSize && scale != ScaleOne)
            return "Wine's frame at a density of its own is not the classic one: the client "
                   "area is what it leaves of the stored outer size";
        return "";
    }
    bool SystemText() const override { return true; }
    bool Start(int scale) override {
        End();
        Shared& s = Get();
        if (s.Ppi != PpiOf(scale)) {
            s.Prefix.Run({"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                          "/t", "REG_DWORD", "/d", std::to_string(PpiOf(scale)), "/f"});
            s.Ppi = PpiOf(scale);
        }
        program_ = std::make_unique<TProcess>(std::vector<std::string>{"wine", WindowsProgram()},
                                              s.Prefix.Environment());
        window_ = FindWindowNamed(dpy(), "Glidebox", 60s);
        return window_ != 0;
    }
    void SetScale(int) override {}
    // Alt+F4, as a user closes a window there.
    void Close() override {
        clock_.Input();
        AltF4(dpy(), window_);
    }
    std::string Complaints() override { return CrashReport(program_->Stderr()); }
    // MSAA, read by win32_reader.exe in the same prefix: the client area and its panels.
    std::vector<TReadNode> AccessibleTree() override {
        std::vector<TReadNode> tree;
        TProcess reader({"wine", WindowsTool("win32_reader.exe"), "Glidebox", "msaa"},
                        Get().Prefix.Environment());
        if (reader.Wait(60s) != std::optional<int>(0)) return tree;
        const vcl::TPoint at = Origin();
        for (const TMsaaNode& n : ParseMsaa(reader.Stderr()))
            tree.push_back({n.Depth,
                            n.Role == RoleClient ? "window"
                            : n.Role == RolePane ? "panel"
                                                 : std::to_string(n.Role),
                            n.Name, n.Value, n.Location.Offset(-at.X, -at.Y),
                            (n.State & (StateInvisible | StateOffscreen)) == 0});
        return tree;
    }

private:
    struct Shared {
        Shared() {
            std::printf(
                "wine: prefix made in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        TXServer Server;
        TWinePrefix Prefix{Server.Name()};
        int Ppi = 96;
    };
    static Shared& Get() {
        static Shared* shared = new Shared();  // lives as long as the process
        return *shared;
    }
    Display* dpy() override { return Get().Server.Connection(); }
    // Ends the program started last: closed as a user does, killed if it stays.
    void End() {
        if (!program_) return;
        if (program_->Running()) {
            AltF4(dpy(), window_);
            program_->Wait(10s);
        }
        program_.reset();
    }
};

}  // namespace

const std::vector<TDisplayMaker>& Displays() {
    static const std::vector<TDisplayMaker> makers = [] {
        std::vector<TDisplayMaker> m{
            {"Xvfb", [] { return std::unique_ptr<IDisplay>(new TXvfbDisplay()); }},
            {"Sway", [] { return std::unique_ptr<IDisplay>(new TSwayDisplay()); }},
            {"Compositor", [] { return std::unique_ptr<IDisplay>(new TCompositorDisplay()); }}};
        if (*GLIDEBOX_WINDOWS_EXE)
            m.push_back({"Wine", [] { return std::unique_ptr<IDisplay>(new TWineDisplay()); }});
        if (*GLIDEBOX_WEB_SITE)
            m.push_back({"Chromium", [] { return MakeChromiumDisplay(GLIDEBOX_WEB_SITE); }});
        return m;
    }();
    return makers;
}

}  // namespace e2e
