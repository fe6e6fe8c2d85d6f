// The Windows program under Wine on a private Xvfb, in a fresh prefix of its own, seen and driven
// through X11 as a user would: shared by the Windows end-to-end tests.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "E2eFixture.h"

namespace e2e {

// Under Wine a program that crashes may still exit with 0, and an exception in a window
// procedure called for another thread's message is swallowed ("err:seh:... ignoring exception"):
// what tells is Wine's report in the program's output. Empty when there is none.
inline std::string CrashReport(const std::string& output) {
    for (const char* sign : {"err:seh", "Unhandled", "page fault"})
        if (auto at = output.find(sign); at != std::string::npos) {
            auto end = output.find('\n', at);
            auto start = output.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            return output.substr(start, end == std::string::npos ? end : end - start);
        }
    return {};
}

// What the window must show for `layout` at 246 x 248, drawn by the layer on the headless
// backend. Text comes from the system under Wine: the glyph pixels of the captions are the only
// ones that may differ.
class TExpectedUnderWine {
public:
    explicit TExpectedUnderWine(const TLayout& layout) {
        g_.Place(layout.GreenLeft, layout.GreenTop, layout.RedLeft, layout.RedTop,
                 layout.RedSelected);
    }
    ::testing::AssertionResult ShownBy(const TShot& actual) const {
        return test::SameImage({actual.Width, actual.Height, actual.Pixels},
                               test::TImage::Of(*g_.window), *g_.form, true);
    }

private:
    test::TGlidebox g_{42, true};
};

// The Windows program under test: the build's, or another copy named by
// GLIDEBOX_WINDOWS_UNDER_TEST (an older build, to see which rows of a table it fails).
inline std::string WindowsProgram() {
    const char* other = std::getenv("GLIDEBOX_WINDOWS_UNDER_TEST");
    return other && *other ? other : GLIDEBOX_WINDOWS_EXE;
}

// The tools of the Windows tests, built beside the program.
inline std::string WindowsTool(const std::string& name) {
    const std::string exe = GLIDEBOX_WINDOWS_EXE;
    return exe.substr(0, exe.find_last_of('/') + 1) + name;
}

// Closes the window as a user does, with Alt+F4, once a click on the form's background (which
// changes nothing) has made it the active one.
inline void AltF4(Display* dpy, Window window) {
    Click(dpy, window, 3, 3);
    Key(dpy, XK_Alt_L, true), Key(dpy, XK_F4, true), Key(dpy, XK_F4, false);
    Key(dpy, XK_Alt_L, false);
}

// Closes `window` with Alt+F4 and expects `program` to end with 0, and no crash on the way.
inline void ExpectAltF4Ends(Display* dpy, Window window, TProcess& program) {
    AltF4(dpy, window);
    EXPECT_EQ(program.Wait(20s), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(CrashReport(program.Stderr()), "");
}

// The program started in `prefix` with its first frame read: the squares' places, against the
// layer's geometry of `geometry` (the stored one when null). The program starts again while the
// random start hides the red square under the green one.
struct TWineStart {
    std::unique_ptr<TProcess> Program;
    Window Id = 0;
    TShot Shot;
    std::optional<TLayout> Layout;
};
inline TWineStart StartUnderWine(Display* dpy, const TWinePrefix& prefix,
                                 const TForm1* geometry = nullptr) {
    TWineStart s;
    for (int attempt = 0; attempt < 6 && !s.Layout; ++attempt) {
        s.Program = std::make_unique<TProcess>(std::vector<std::string>{"wine", WindowsProgram()},
                                               prefix.Environment());
        s.Id = FindWindowNamed(dpy, "Glidebox", 60s);
        if (!s.Id) {
            ADD_FAILURE() << "no window: " << s.Program->Stderr();
            return s;
        }
        WaitFor(
            [&] {
                s.Shot = Capture(dpy, s.Id);
                return (geometry || s.Shot.Width == 246) &&
                       (s.Layout = ReadLayout(s.Shot, geometry)).has_value();
            },
            10s);
        if (!s.Layout) {
            AltF4(dpy, s.Id);
            s.Program->Wait(10s);
        }
    }
    if (!s.Layout) ADD_FAILURE() << "no readable first frame: " << s.Program->Stderr();
    return s;
}

// A suite of tests of the Windows program: an X server and a fresh prefix of its own, made once
// for the suite.
template <class Base = ::testing::Test>
class TWineSuite : public Base {
protected:
    static void SetUpTestSuite() {
        server_ = new TXServer();
        prefix_ = new TWinePrefix(server_->Name());
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete server_;
        prefix_ = nullptr;
        server_ = nullptr;
    }
    static inline TXServer* server_ = nullptr;
    static inline TWinePrefix* prefix_ = nullptr;
};

// The lines of a win32_reader.exe dump with `fields` fields, split at the tabs.
inline std::vector<std::vector<std::string>> Lines(const std::string& out, std::size_t fields) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows console's line
        std::vector<std::string> f;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '\t')) f.push_back(part);
        if (!line.empty() && line.back() == '\t') f.emplace_back();
        if (f.size() == fields && !f[0].empty() &&
            std::isdigit(static_cast<unsigned char>(f[0][0])))
            lines.push_back(f);
    }
    return lines;
}

// MSAA's roles and states of the program's objects: ROLE_SYSTEM_CLIENT and _PANE, STATE_SYSTEM_*.
constexpr long RoleClient = 10, RolePane = 16;
constexpr unsigned long StateInvisible = 0x8000, StateOffscreen = 0x10000;

// One object of the MSAA dump.
struct TMsaaNode {
    int Depth = 0;
    long Role = 0;
    std::string Name, Value;
    vcl::TRect Location;  // on the screen
    unsigned long State = 0;
};
inline std::vector<TMsaaNode> ParseMsaa(const std::string& out) {
    std::vector<TMsaaNode> nodes;
    for (const auto& f : Lines(out, 9))
        nodes.push_back(
            {std::stoi(f[0]), std::stol(f[1]), f[2], f[3],
             vcl::Bounds(std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7])),
             std::stoul(f[8], nullptr, 16)});
    return nodes;
}

}  // namespace e2e
