// End to end: the real binary on a private Xvfb, observed and driven through X11 itself.
#include "Support.h"
// Xlib's macros come after the layer's headers.
#include "X11Harness.h"

#include <X11/Xatom.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using e2e::TShot;

// Where the squares stand, read back from a window's pixels.
struct TLayout {
    int GreenLeft, GreenTop, RedLeft, RedTop;
    bool RedSelected = false;
};

// The bounding box of the pixels of `colour` inside the field.
vcl::TRect FindInField(const TShot& s, vcl::TColor colour) {
    vcl::TRect box;
    for (int y = 32; y < 232; ++y)
        for (int x = 8; x < 208; ++x)
            if (s.At(x, y) == colour) box = box.Union(vcl::Bounds(x, y, 1, 1));
    return box;
}

// The squares' positions, from their 18 x 18 inner areas. Null when the red square is partly
// hidden under the green one, so that its position cannot be read.
std::optional<TLayout> ReadLayout(const TShot& s) {
    vcl::TRect green = FindInField(s, vcl::clLime), red = FindInField(s, vcl::clRed);
    if (green.Width() != 18 || green.Height() != 18 || red.Width() != 18 || red.Height() != 18)
        return std::nullopt;
    return TLayout{green.Left - 9, green.Top - 33, red.Left - 9, red.Top - 33};
}

// What the window must show for `layout`, drawn by the layer on the headless backend.
TShot Expected(const TLayout& layout) {
    test::TGlidebox g;
    g.Place(layout.GreenLeft, layout.GreenTop, layout.RedLeft, layout.RedTop, layout.RedSelected);
    return {g.screen->Width, g.screen->Height, g.screen->Pixels};
}

class Glidebox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new e2e::TXServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    Display* dpy() { return server_->Connection(); }

    // Starts the program and waits for its window and its first complete frame; retries a few
    // times when the random start hides part of the red square.
    void Start() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            program_ = std::make_unique<e2e::TProcess>(std::vector<std::string>{GLIDEBOX_BINARY},
                                                       e2e::EnvironmentWith(server_->Name()));
            window_ = e2e::FindWindow(dpy(), program_->Pid(), 10s);
            ASSERT_NE(window_, 0u) << "no window; stderr: " << program_->Stderr();
            std::optional<TLayout> layout;
            ASSERT_TRUE(e2e::WaitFor(
                [&] {
                    shot_ = e2e::Capture(dpy(), window_);
                    return shot_.Width == 246 && shot_.At(0, 0) == vcl::clBtnFace &&
                           shot_.At(100, 235) == vcl::clBtnFace && FindInField(shot_, vcl::clLime).Area() > 0;
                },
                10s))
                << "the window never showed its frame";
            if ((layout = ReadLayout(shot_))) {
                layout_ = *layout;
                return;
            }
            program_.reset();
        }
        FAIL() << "the red square was hidden in every attempt";
    }

    // Waits until the window shows exactly `expected`; false on a timeout.
    bool Shows(const TLayout& expected) {
        TShot want = Expected(expected);
        return e2e::WaitFor(
            [&] {
                shot_ = e2e::Capture(dpy(), window_);
                return shot_.Pixels == want.Pixels;
            },
            5s);
    }

    static e2e::TXServer* server_;
    std::unique_ptr<e2e::TProcess> program_;
    Window window_ = 0;
    TShot shot_;
    TLayout layout_{};
};

e2e::TXServer* Glidebox::server_ = nullptr;

TEST_F(Glidebox, WindowAppearsWithItsTitleSizeAndDesktopMetadata) {
    Start();
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "WM_NAME"), "Glidebox");
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "_NET_WM_NAME"), "Glidebox");
    EXPECT_EQ(e2e::StringProperty(dpy(), window_, "WM_CLASS"), std::string("glidebox\0Glidebox\0", 18));
    EXPECT_EQ(e2e::CardinalProperty(dpy(), window_, "_NET_WM_PID"),
              std::vector<long>{program_->Pid()});
    auto protocols = e2e::AtomProperty(dpy(), window_, "WM_PROTOCOLS");
    EXPECT_EQ(protocols, std::vector<Atom>{XInternAtom(dpy(), "WM_DELETE_WINDOW", False)});

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), window_, &a));
    EXPECT_EQ(a.x, 382);
    EXPECT_EQ(a.y, 132);
    EXPECT_EQ(a.width, 246);
    EXPECT_EQ(a.height, 248);
}

TEST_F(Glidebox, FirstFrameShowsTheScatteredLayoutPixelForPixel) {
    Start();
    EXPECT_TRUE(Shows(layout_)) << "green at " << layout_.GreenLeft << "," << layout_.GreenTop
                                << ", red at " << layout_.RedLeft << "," << layout_.RedTop;
    for (int v : {layout_.GreenLeft, layout_.GreenTop, layout_.RedLeft, layout_.RedTop}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 179);
    }
}

TEST_F(Glidebox, ExposedAreasArePaintedAgain) {
    Start();
    // Cover the window with another and take it away: the server discards what was covered.
    Window cover = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 382, 132, 246, 248, 0, 0,
                                       0x123456);
    XMapRaised(dpy(), cover);
    XSync(dpy(), False);
    XDestroyWindow(dpy(), cover);
    XSync(dpy(), False);
    EXPECT_TRUE(Shows(layout_));
}

TEST_F(Glidebox, CloseRequestEndsTheProgramWithZero) {
    Start();
    e2e::SendDeleteWindow(dpy(), window_);
    EXPECT_EQ(program_->Wait(10s), std::optional<int>(0));
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Glidebox, TwoCopiesRunIndependently) {
    Start();
    auto first = std::move(program_);
    Window firstWindow = window_;
    Start();
    EXPECT_NE(window_, firstWindow);
    e2e::SendDeleteWindow(dpy(), firstWindow);
    EXPECT_EQ(first->Wait(10s), std::optional<int>(0));
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(Shows(layout_));
}

// A point where `colour` shows in the field, in window coordinates.
std::pair<int, int> PointOf(const TShot& s, vcl::TColor colour) {
    vcl::TRect box = FindInField(s, colour);
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            if (s.At(x, y) == colour) return {x, y};
    return {-1, -1};
}

// Where a press at `at` along a bar puts a thumb that stands at `thumb`.
int ThumbAfterPress(int thumb, int at) {
    if (at >= thumb && at < thumb + 20) return thumb;  // on the thumb itself
    return at > thumb ? at - 20 : at;
}

TEST_F(Glidebox, RealClicksAndPressesDriveTheSquares) {
    Start();
    TLayout l = layout_;

    auto [redX, redY] = PointOf(shot_, vcl::clRed);
    e2e::Click(dpy(), window_, redX, redY);
    l.RedSelected = true;
    ASSERT_TRUE(Shows(l)) << "clicking red selects it and brings both thumbs";

    e2e::Click(dpy(), window_, 8 + 200, 8 + 8, 3);  // right button at the top bar's far end
    l.RedLeft = 180;
    ASSERT_TRUE(Shows(l)) << "the top bar moves red to 180";

    int topY = l.RedTop > 0 ? 0 : 199;
    e2e::Click(dpy(), window_, 216 + 10, 32 + topY, 2);  // middle button on the right bar
    l.RedTop = ThumbAfterPress(l.RedTop, topY);
    ASSERT_TRUE(Shows(l)) << "the right bar moves red to " << l.RedTop;

    e2e::Click(dpy(), window_, 8 + 185, 8 + 4);  // on the top thumb: nothing happens
    ASSERT_TRUE(Shows(l));

    auto [greenX, greenY] = PointOf(shot_, vcl::clLime);
    e2e::Click(dpy(), window_, greenX, greenY);
    l.RedSelected = false;
    ASSERT_TRUE(Shows(l)) << "clicking green selects it again";

    e2e::Click(dpy(), window_, 8 + 1, 8 + 8);  // green follows the top bar now
    l.GreenLeft = ThumbAfterPress(l.GreenLeft, 1);
    EXPECT_TRUE(Shows(l));
}

TEST(GlideboxDisplay, UnreachableDisplayGivesOneLineAndExitCode1) {
    struct {
        std::string Display, Message;
    } cases[] = {
        {":4711", "glidebox: cannot open display \":4711\"\n"},
        {"", "glidebox: cannot open display: DISPLAY is not set\n"},
    };
    for (const auto& c : cases) {
        e2e::TProcess p({GLIDEBOX_BINARY}, e2e::EnvironmentWith(c.Display));
        EXPECT_EQ(p.Wait(10s), std::optional<int>(1)) << c.Display;
        EXPECT_EQ(p.Stderr(), c.Message);
    }
}

}  // namespace
