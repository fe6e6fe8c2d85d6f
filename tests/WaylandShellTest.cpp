// The Wayland backend's shell against the tests' own compositor: how configures are answered
// (at once, whatever the frame callbacks do; with the own frame drawn again for a new state at
// the same size), on the very buffers the program commits; touch as the left button; a scale
// and a configure in one batch; a compositor that holds every buffer; the pen's cursor.
#include "E2eFixture.h"
#include "TestCompositor.h"
#include "vcl/platform/wayland/WaylandEvents.h"
#include "vcl/platform/wayland/WaylandFrame.h"

namespace {

using namespace e2e;
using vcl::platform::wayland::TFrame;
using vcl::platform::wayland::TZone;

struct TRun {
    explicit TRun(const TCompositorOptions& options = {})
        : compositor(options), program({Binary()}, compositor.Environment()) {}
    // The first commit that acknowledges `serial` (or a later one), when one comes in time.
    std::optional<TCommit> AnswerTo(std::uint32_t serial, std::chrono::milliseconds timeout = 5s) {
        std::optional<TCommit> got;
        e2e::WaitFor(
            [&] {
                for (const TCommit& c : compositor.Commits())
                    if (c.Acked >= serial) {
                        got = c;
                        return true;
                    }
                return !program.Running();
            },
            timeout);
        return got;
    }
    TTestCompositor compositor;
    TProcess program;
};

// The program started until the layout of its first commit can be read at 100 % (the random
// start may hide part of the red square under the green one).
std::unique_ptr<TRun> StartReadable(const TCompositorOptions& options, TLayout* layout = nullptr) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto run = std::make_unique<TRun>(options);
        const std::optional<TCommit> first = run->AnswerTo(1);
        if (!first) return nullptr;
        if (const std::optional<TLayout> read = ReadLayout(ClientOf(*first, 120))) {
            if (layout) *layout = *read;
            return run;
        }
    }
    return nullptr;
}

// The newest commit once the program has answered `serial` and then gone quiet.
std::optional<TCommit> Settled(TRun& run, std::uint32_t serial) {
    if (!run.AnswerTo(serial)) return std::nullopt;
    std::size_t seen = 0;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(300ms);
        const std::size_t now = run.compositor.Commits().size();
        if (now == seen) break;
        seen = now;
    }
    return run.compositor.Commits().back();
}

// The pixels of one of the caption's buttons.
std::vector<std::uint32_t> ButtonOf(const TCommit& c, TZone which) {
    const vcl::TRect r = TFrame::At(120, true).Button(which, c.Width);
    std::vector<std::uint32_t> px;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) px.push_back(c.At(x, y));
    return px;
}

TEST(WaylandShell, AConfigureIsAnsweredAtOnceWhileNoFrameCallbackComes) {
    // A window the compositor does not show gets no frame callbacks; it still answers resizes.
    TCompositorOptions options;
    options.FrameCallbacks = false;
    TRun run(options);
    ASSERT_TRUE(run.AnswerTo(1)) << run.program.Stderr();
    for (auto [w, h] : {std::pair{400, 300}, {300, 280}, {500, 200}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::uint32_t serial = run.compositor.Configure(w, h);
        std::optional<TCommit> c = run.AnswerTo(serial);
        ASSERT_TRUE(c) << "no commit answered the configure";
        EXPECT_EQ(c->Acked, serial);
        EXPECT_EQ(c->Width, w);
        EXPECT_EQ(c->Height, h);
    }
    // A storm: the newest is answered, by a commit of its size.
    std::uint32_t last = 0;
    for (int i = 0; i < 50; ++i) last = run.compositor.Configure(200 + i, 150 + i);
    std::optional<TCommit> c = run.AnswerTo(last);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Width, 249);
    EXPECT_EQ(c->Height, 199);
    run.compositor.Close();
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0));
}

TEST(WaylandShell, AMaximizeAtTheSameSizeRedrawsTheOwnFrame) {
    TRun run;
    std::optional<TCommit> first = run.AnswerTo(1);
    ASSERT_TRUE(first) << run.program.Stderr();
    struct {
        const char* Name;
        int Width, Height;  // 0: the window's own choice
        bool Maximized;
    } cases[] = {{"maximized at 0 x 0", 0, 0, true},
                 {"restored", 0, 0, false},
                 {"maximized at the size it has", first->Width, first->Height, true},
                 {"restored at the size it has", first->Width, first->Height, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::uint32_t serial = run.compositor.Configure(c.Width, c.Height, c.Maximized);
        std::optional<TCommit> answer = run.AnswerTo(serial);
        ASSERT_TRUE(answer) << "no buffer answered the configure";
        EXPECT_EQ(answer->Width, first->Width);
        EXPECT_EQ(answer->Height, first->Height);
        EXPECT_EQ(
            ButtonOf(*answer, TZone::MaximizeButton) == ButtonOf(*first, TZone::MaximizeButton),
            !c.Maximized)
            << "the maximise button shows the state";
        EXPECT_TRUE(ButtonOf(*answer, TZone::CloseButton) == ButtonOf(*first, TZone::CloseButton));
    }
    EXPECT_TRUE(run.program.Running());
}

// Touch as the left button, on the own frame too: a finger on the caption moves the window, a
// cancelled touch on the close button closes nothing, a tap on it closes while a second finger
// elsewhere changes nothing.
TEST(WaylandShell, TouchActsAsTheLeftButton) {
    TCompositorOptions options;
    options.Seat = SeatPointer | SeatTouch;
    TRun run(options);
    ASSERT_TRUE(run.AnswerTo(1)) << run.program.Stderr();
    ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.TouchesBound() == 1; }, 5s));
    run.compositor.TouchDown(1, 100, 10, 1000);
    ASSERT_TRUE(e2e::WaitFor([&] { return !run.compositor.Requests().empty(); }, 5s));
    EXPECT_EQ(run.compositor.Requests().back().Name, "move");
    run.compositor.TouchDown(2, 240, 12, 2000);
    run.compositor.TouchCancel();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(run.program.Running()) << "a cancelled touch is no click";
    run.compositor.TouchDown(3, 240, 12, 3000);
    run.compositor.TouchDown(4, 100, 100, 3005);
    run.compositor.TouchUp(4, 3008);
    run.compositor.TouchUp(3, 3010);
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0)) << run.program.Stderr();
}

// Moved to an output of another scale, the window gets the new scale and a configure of the size
// that holds the form there in one batch: the size of 100 % told by that configure before the
// scale takes effect is superseded by the form's at the new scale, whose buffer is the form's
// own (no logical size has it at 112.5 %: 310 rows lie between 275's and 276's).
TEST(WaylandShell, AScaleAndAConfigureTogetherEndAtTheFormsSizeThere) {
    const struct {
        int Scale;
        int Width, Height;              // logical: the configure's, the viewport's
        int BufferWidth, BufferHeight;  // the form and the own frame at the scale
    } cases[] = {{144, 254, 276, 305, 331}, {135, 255, 276, 287, 310}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        const std::unique_ptr<TRun> run = StartReadable({.PreferredScale = 120});
        ASSERT_TRUE(run);
        const std::uint32_t serial = run->compositor.ScaleAndConfigure(c.Scale, c.Width, c.Height);
        const std::optional<TCommit> last = Settled(*run, serial);
        ASSERT_TRUE(last) << run->program.Stderr();
        EXPECT_EQ(last->Width, c.BufferWidth);
        EXPECT_EQ(last->Height, c.BufferHeight);
        EXPECT_EQ(last->ViewWidth, c.Width);
        EXPECT_EQ(last->ViewHeight, c.Height);
        const TShot client = ClientOf(*last, c.Scale);
        const test::TGlidebox geometry(42, false, c.Scale);
        const std::optional<TLayout> layout = ReadLayout(client, geometry.form);
        ASSERT_TRUE(layout) << "the squares at " << c.Scale;
        EXPECT_TRUE(Expected(*layout, client.Width, client.Height, {}, c.Scale).Pixels ==
                    client.Pixels)
            << "the client area is the form's at the new scale";
        EXPECT_EQ(run->compositor.Violations(), std::vector<std::string>());
    }
}

// A compositor that lets go of no buffer gets no picture, and stalls nothing else: the program
// goes on drawing in its own memory while every buffer is held, commits the newest picture once
// one comes back, and a close request is delivered while all are held.
TEST(WaylandShell, ACompositorHoldingEveryBufferStallsNothing) {
    TLayout layout;
    const std::unique_ptr<TRun> run = StartReadable({.Release = TRelease::Held}, &layout);
    ASSERT_TRUE(run);
    TTestCompositor& compositor = run->compositor;
    // Presses on the bars' ends, each moving the selected square: one picture after another.
    const test::TGlidebox geometry(42, false);
    const vcl::TRect top = geometry.form->pnlTopBar->BoundsRect(),
                     right = geometry.form->pnlRightBar->BoundsRect();
    const vcl::TPoint presses[] = {
        {top.Left + 10, top.Top + 5},  {right.Left + 5, right.Top + 10},
        {top.Right - 10, top.Top + 5}, {right.Left + 5, right.Bottom - 10},
        {top.Left + 60, top.Top + 5},  {right.Left + 5, right.Top + 60},
        {top.Left + 100, top.Top + 5}, {right.Left + 5, right.Top + 100}};
    const TFrame f = TFrame::At(120, true);
    std::uint32_t timeMs = 1000;
    auto press = [&](vcl::TPoint p) {
        compositor.PointerAt(f.ClientOrigin().X + p.X + 0.5, f.ClientOrigin().Y + p.Y + 0.5);
        compositor.Button(vcl::platform::wayland::BtnLeft, true, timeMs += 700);
        compositor.Button(vcl::platform::wayland::BtnLeft, false, timeMs += 10);
    };
    // Two pings answered: the program has dispatched a press and come back for more events.
    auto answersPings = [&] {
        for (int i = 0; i < 2; ++i) {
            const std::uint32_t ping = compositor.Ping();
            if (!e2e::WaitFor([&] { return compositor.Ponged() >= ping; }, 5s)) return false;
        }
        return true;
    };
    for (const vcl::TPoint& p : presses) {
        press(p);
        ASSERT_TRUE(answersPings());
    }
    const std::size_t held = compositor.Commits().size();
    EXPECT_LT(held, std::size(presses)) << "the buffers held hold back pictures";

    compositor.ReleaseHeld(false);
    const TShot want = Expected(layout, 246, 248, [&](test::TScriptedWindow& w) {
        for (const vcl::TPoint& p : presses) w.Click(p.X, p.Y);
    });
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const std::vector<TCommit> all = compositor.Commits();
            return all.size() > held && ClientOf(all.back(), 120).Pixels == want.Pixels;
        },
        5s))
        << "once a buffer comes back, the newest picture is committed";

    for (const vcl::TPoint& p : presses) {  // held again, every buffer
        press(p);
        ASSERT_TRUE(answersPings());
    }
    compositor.Close();
    EXPECT_EQ(run->program.Wait(10s), std::optional<int>(0)) << "the close request was delivered";
    EXPECT_EQ(compositor.Violations(), std::vector<std::string>());
    EXPECT_EQ(compositor.UndamagedCommits(), 0);
}

// The program's buffers in shared memory: its mappings of them.
int BuffersMapped(int pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("glidebox-buffer") != std::string::npos;
    return n;
}

// A compositor that keeps every buffer and asks for one new size after another cannot make the
// window's memory grow: buffers of old sizes it holds are let go of beyond the newest few.
TEST(WaylandShell, BuffersOfOldSizesHeldForeverAreBounded) {
    TRun run({.Release = TRelease::Held});
    ASSERT_TRUE(run.AnswerTo(1)) << run.program.Stderr();
    int most = 0;
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t serial = run.compositor.Configure(300 + 7 * i, 300 + 5 * i);
        ASSERT_TRUE(run.AnswerTo(serial)) << "configure " << i << ": " << run.program.Stderr();
        most = std::max(most, BuffersMapped(run.program.Pid()));
    }
    EXPECT_LE(most, 8) << "buffers mapped at the most";
    EXPECT_GT(most, 0) << "the buffers are seen in the program's mappings";
    run.compositor.ReleaseHeld(false);
    run.compositor.Close();
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0)) << run.program.Stderr();
    EXPECT_EQ(run.compositor.Violations(), std::vector<std::string>());
}

// The pen shows the pointer's cursor where the pointer would: the arrow over the client area, a
// resize arrow on the own frame's border, at each scale.
TEST(WaylandShell, ThePensCursorIsThePointers) {
    const auto same = [](const TCursor& a, const TCursor& b) {
        return a.HotspotX == b.HotspotX && a.HotspotY == b.HotspotY && a.Scale == b.Scale &&
               a.Width == b.Width && a.Height == b.Height && a.TipX == b.TipX && a.TipY == b.TipY;
    };
    for (int outputScale : {1, 2}) {
        SCOPED_TRACE(outputScale);
        TRun run({.OutputScale = outputScale, .Tablet = true});
        ASSERT_TRUE(run.AnswerTo(1)) << run.program.Stderr();
        ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.HasPen(); }, 5s));
        std::uint32_t timeMs = 1000;
        const struct {
            const char* Where;
            double X, Y;
        } places[] = {
            {"client area", 100, 100}, {"left border", 1, 100}, {"client area", 100, 120}};
        for (const auto& p : places) {
            SCOPED_TRACE(p.Where);
            run.compositor.PointerAt(p.X, p.Y);
            ASSERT_TRUE(e2e::WaitFor([&] { return !run.compositor.Cursors().empty(); }, 5s));
            const std::size_t before = run.compositor.PenCursors().size();
            run.compositor.PenAt(p.X, p.Y, timeMs += 10);
            ASSERT_TRUE(
                e2e::WaitFor([&] { return run.compositor.PenCursors().size() > before; }, 5s))
                << "the pen's cursor is set where the shape changes";
            const TCursor pointer = run.compositor.Cursors().back();
            const TCursor pen = run.compositor.PenCursors().back();
            EXPECT_GT(pen.Width, 0);
            EXPECT_TRUE(same(pen, pointer))
                << "pen: hotspot " << pen.HotspotX << "," << pen.HotspotY << " image " << pen.Width
                << "x" << pen.Height << "; pointer: hotspot " << pointer.HotspotX << ","
                << pointer.HotspotY << " image " << pointer.Width << "x" << pointer.Height;
            run.compositor.PenOut(timeMs += 10);
        }
        EXPECT_EQ(run.compositor.Violations(), std::vector<std::string>());
    }
}

}  // namespace
