// The program against the tests' own compositor: fractional and integer scales of outputs entered
// and left or changed live, the own frame (look, requests and hit zones) or the compositor's, the
// cursor, the damage of each commit, withheld frame callbacks and buffers, storms of configures,
// pings, a seat that goes and comes back, a keymap and a wheel at their protocol's extremes, and
// faults, checked on the very pixels of the buffers the program commits.
// The backend's own pure code draws what the frame must look like; Xlib's macros come after it.
#include "E2eFixture.h"
#include "TestCompositor.h"
#include "vcl/platform/wayland/WaylandEvents.h"
#include "vcl/platform/wayland/WaylandPixels.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace e2e;
using namespace vcl::platform;
using wayland::TFrame;

// The program on a test compositor, its first commit awaited.
struct TRun {
    explicit TRun(const TCompositorOptions& options = {})
        : compositor(options), program({Binary()}, compositor.Environment()) {}
    // Whatever a test checks, every commit's damage covers what it changed.
    ~TRun() {
        EXPECT_EQ(compositor.UndamagedCommits(), 0) << "commits with undamaged changes";
        EXPECT_EQ(compositor.Violations(), std::vector<std::string>());
    }
    // Waits for a commit after the `after` first ones; null when none came in time.
    std::optional<TCommit> NextCommit(std::size_t after, std::chrono::milliseconds timeout = 10s) {
        std::optional<TCommit> got;
        e2e::WaitFor(
            [&] {
                auto all = compositor.Commits();
                if (all.size() > after) got = all.back();
                return got.has_value() || !program.Running();
            },
            timeout);
        return got;
    }
    // Waits for a commit after the `after` first ones for which `holds` is true.
    template <class F>
    std::optional<TCommit> CommitWhere(std::size_t after, F holds,
                                       std::chrono::milliseconds timeout = 10s) {
        std::optional<TCommit> got;
        e2e::WaitFor(
            [&] {
                auto all = compositor.Commits();
                for (std::size_t i = after; i < all.size() && !got; ++i)
                    if (holds(all[i])) got = all[i];
                return got.has_value() || !program.Running();
            },
            timeout);
        return got;
    }
    // Waits until no commit has come for a fifth of a second.
    void Settle() {
        std::size_t seen = compositor.Commits().size();
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(200ms);
            const std::size_t now = compositor.Commits().size();
            if (now == seen) return;
            seen = now;
        }
    }
    // A press and release of the left button at surface position (x, y), logical.
    void Click(double x, double y) {
        compositor.PointerAt(x, y);
        compositor.Button(wayland::BtnLeft, true, time += 700);
        compositor.Button(wayland::BtnLeft, false, time += 10);
    }
    TTestCompositor compositor;
    TProcess program;
    std::uint32_t time = 1000;
};

// The surface position (logical) of a point of the client area given in pixels at 100 %, at
// `scale` with the own frame or without.
std::pair<double, double> SurfaceAt(double x, double y, int scale, bool ownFrame = true) {
    const TFrame f = TFrame::At(scale, ownFrame);
    const double k = double(scale) / ScaleOne;
    return {(f.ClientOrigin().X + x * k + 0.5) / k, (f.ClientOrigin().Y + y * k + 0.5) / k};
}

// The pixels of the own frame in `c` that differ from the own frame's golden image at `scale`
// (tests/golden/wayland-frame-<percent>, drawn once and looked at, not by the code under test). A
// frame pixel is compared with the golden's at the same distance from the nearer edge: the frame
// is anchored at its edges (the title at the left, the buttons at the right), so a buffer a pixel
// larger than the golden's, as a fractional scale's rounding may make it, is compared too.
int FrameDifference(const TCommit& c, int scale) {
    const std::string name = "wayland-frame-" + std::to_string(scale * 100 / ScaleOne);
    test::TImage golden;
    if (!test::ReadPpm(test::GoldenPath(name), golden)) {
        ADD_FAILURE() << "no golden image " << name;
        return -1;
    }
    const TFrame f = TFrame::At(scale, true);
    const vcl::TRect inside =
        vcl::Bounds(f.Border, f.Border + f.Caption, c.Width - f.Width(), c.Height - f.Height());
    auto from = [](int v, int size, int goldenSize) {
        return v < size / 2 ? v : v - (size - goldenSize);
    };
    int differing = 0;
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            if (inside.Contains(x, y)) continue;
            const int gx = from(x, c.Width, golden.Width), gy = from(y, c.Height, golden.Height);
            if (gx < 0 || gy < 0 || gx >= golden.Width || gy >= golden.Height ||
                (c.Pixels[std::size_t(y) * c.Width + x] & 0xFFFFFF) !=
                    golden.Pixels[std::size_t(gy) * golden.Width + gx])
                ++differing;
        }
    return differing;
}

void Save(const TCommit& c, const std::string& name) {
    test::TImage image{c.Width, c.Height, {}};
    // The top byte is dropped because the image holds plain 24-bit colours; ExpectExact checks
    // that byte on the commit itself.
    for (std::uint32_t p : c.Pixels) image.Pixels.push_back(p & 0xFFFFFF);
    test::WritePpm(image, test::ShotPath(name));
}

// The commit's pixels: its frame as the backend draws it, its client area the layout at `scale`.
void ExpectExact(const TCommit& c, int scale, const std::string& name) {
    Save(c, name);
    const TShot client = ClientOf(c, scale);
    test::TGlidebox geometry(42, false, scale);
    std::optional<TLayout> layout = ReadLayout(client, geometry.form);
    ASSERT_TRUE(layout) << "no layout in " << name;
    EXPECT_TRUE(Expected(*layout, client.Width, client.Height, {}, scale).Pixels == client.Pixels)
        << name << ": the client area is the layout";
    EXPECT_EQ(FrameDifference(c, scale), 0) << name << ": the frame's pixels";
    for (std::uint32_t p : c.Pixels) ASSERT_EQ(p >> 24, 0xFFu) << "the unused byte is 0xFF";
}

// The program started until its layout can be read at `scale` (the random start may hide part of
// the red square under the green one); `layout` and `client` what its first commit shows.
std::unique_ptr<TRun> StartReadable(const TCompositorOptions& options, TLayout& layout,
                                    TShot& client, int scale = ScaleOne) {
    test::TGlidebox geometry(42, false, scale);
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto run = std::make_unique<TRun>(options);
        const auto c = run->NextCommit(0);
        if (!c) {
            ADD_FAILURE() << run->program.Stderr();
            return nullptr;
        }
        client = ClientOf(*c, scale);
        if (auto read = ReadLayout(client, geometry.form)) {
            layout = *read;
            return run;
        }
    }
    ADD_FAILURE() << "the red square stayed hidden";
    return nullptr;
}

TEST(WaylandCompositor, AtFractionalScalesTheBufferIsExactAndTheViewportLogical) {
    for (int scale : {120, 180, 132}) {
        SCOPED_TRACE(scale);
        // The random start may hide part of the red square under the green one: started again
        // until the layout can be read.
        test::TGlidebox geometry(42, false, scale);
        std::unique_ptr<TRun> started;
        std::optional<TCommit> first;
        for (int attempt = 0; attempt < 8; ++attempt) {
            started = std::make_unique<TRun>(TCompositorOptions{scale});
            first = started->NextCommit(0);
            ASSERT_TRUE(first) << started->program.Stderr();
            if (ReadLayout(ClientOf(*first, scale), geometry.form)) break;
        }
        TRun& run = *started;
        EXPECT_EQ(run.compositor.Title(), "Glidebox");
        EXPECT_EQ(run.compositor.AppId(), "glidebox");
        EXPECT_GT(first->ViewWidth, 0);
        EXPECT_EQ(first->Width, geometry.form->ClientWidth() + TFrame::At(scale, true).Width());
        EXPECT_EQ(first->Height, geometry.form->ClientHeight() + TFrame::At(scale, true).Height());
        EXPECT_EQ(first->Acked, 1u) << "the first configure is acknowledged by the first commit";
        ExpectExact(*first, scale, "own-frame-" + std::to_string(scale * 100 / 120));
    }
}

TEST(WaylandCompositor, ScaleChangesRescaleInPlace) {
    TLayout layout;
    TShot first;
    const std::unique_ptr<TRun> started = StartReadable({120}, layout, first);
    ASSERT_TRUE(started);
    TRun& run = *started;
    std::size_t seen = run.compositor.Commits().size();
    for (int scale : {180, 240}) {
        SCOPED_TRACE(scale);
        run.compositor.SetPreferredScale(scale);
        std::optional<TCommit> c;
        ASSERT_TRUE(e2e::WaitFor(
            [&] {
                auto all = run.compositor.Commits();
                for (std::size_t i = seen; i < all.size(); ++i)
                    if (all[i].Width == ScaledLength(all[i].ViewWidth, scale) && all[i].Width > 300)
                        c = all[i];
                return c.has_value() && c->Width == ScaledLength(c->ViewWidth, scale);
            },
            10s));
        seen = run.compositor.Commits().size();
        ExpectExact(*c, scale, "own-frame-rescaled-" + std::to_string(scale * 100 / 120));
    }
}

TEST(WaylandCompositor, TheOwnFrameAsksTheCompositorAndItsCloseButtonCloses) {
    TRun run;
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    struct {
        double X, Y;
        std::uint32_t Code;
        const char* Request;
        // The edges are bits: top 1, bottom 2, left 4, right 8. A corner is the sum of two, so
        // bottom right is 10 and top left is 5.
        std::uint32_t Edges;
    } cases[] = {
        {100, 10, 0x110, "move", 0},          {100, 10, 0x111, "window_menu", 0},
        {1, 100, 0x110, "resize", 4},         {252.5, 100, 0x110, "resize", 8},
        {100, 274, 0x110, "resize", 2},       {100, 0.5, 0x110, "resize", 1},
        {253, 274, 0x110, "resize", 10},      {0.5, 0.5, 0x110, "resize", 5},
        {220, 12, 0x110, "set_maximized", 0}, {205, 12, 0x110, "set_minimized", 0},
    };
    // The tests invent the event time. Steps of 1000 ms between presses keep two cases from being
    // taken for a double click.
    std::uint32_t time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        // Counted before the input is sent; a count taken afterwards could already include the
        // request that is waited for.
        const std::size_t before = run.compositor.Requests().size();
        run.compositor.PointerAt(c.X, c.Y);
        run.compositor.Button(c.Code, true, time += 1000);
        // The release is needed too: the caption's buttons act on release, while moving, resizing
        // and the menu start on the press.
        run.compositor.Button(c.Code, false, time += 10);
        ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.Requests().size() > before; }, 5s));
        const TRequest r = run.compositor.Requests().back();
        EXPECT_EQ(r.Name, c.Request);
        EXPECT_EQ(r.Edges, c.Edges);
        if (r.Name == "window_menu") {
            EXPECT_EQ(r.X, 100);
        }
    }
    // A double click on the title bar maximises.
    const std::size_t before = run.compositor.Requests().size();
    run.compositor.PointerAt(120, 10);
    // The two presses are 110 ms apart. The first asks for a move and the second for maximising,
    // hence the wait for two more requests.
    for (int i = 0; i < 2; ++i) {
        run.compositor.Button(0x110, true, time += 100);
        run.compositor.Button(0x110, false, time += 10);
    }
    ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.Requests().size() >= before + 2; }, 5s));
    EXPECT_EQ(run.compositor.Requests().back().Name, "set_maximized");
    run.compositor.PointerAt(240, 12);
    run.compositor.Button(0x110, true, time += 1000);
    run.compositor.Button(0x110, false, time += 10);
    // Compared as an optional, so a program that is still running after the wait, with no exit
    // code, also fails here.
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(run.program.Stderr(), "");
}

// The CPU time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so counting starts after the last ')'. The first field read there is number 3.
    // The process must still have a readable stat file.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        // Field 14 is the time spent in user mode, field 15 the time spent in the kernel.
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST(WaylandCompositor, WithFrameCallbacksWithheldItWaitsIdleAndStillCloses) {
    TCompositorOptions options;
    options.FrameCallbacks = false;
    TRun run(options);
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    // Clicks that change the picture: no commit follows while the frame is pending.
    std::uint32_t time = 1000;
    // Taken after the first commit, so the cost of starting up does not count.
    const long ticks = CpuTicks(run.program.Pid());
    for (int i = 0; i < 20; ++i) {
        // Frame 4 and 23, then the top bar's own offset of 8, then a point in the bar: the presses
        // walk from 10 to 105 along it, so the thumb has to move.
        run.compositor.PointerAt(4 + 8 + 10 + i * 5, 23 + 8 + 8);
        run.compositor.Button(0x110, true, time += 700);
        run.compositor.Button(0x110, false, time += 10);
    }
    // That nothing happens can't be waited for, so the program gets a full second in which it
    // could commit or spin.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(run.compositor.Commits().size(), 1u) << "no commit while a frame callback is pending";
    EXPECT_LT(CpuTicks(run.program.Pid()) - ticks, 20) << "no busy loop (ticks of 10 ms)";
    // The close request has to get through although the frame callback is still outstanding.
    run.compositor.Close();
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0));
}

TEST(WaylandCompositor, AStormOfConfiguresIsAnsweredByCommitsOfTheAckedSizes) {
    TRun run;
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    std::vector<std::pair<int, int>> sizes;  // by serial, from 2
    std::uint32_t last = 0;
    for (int i = 0; i < 300; ++i) {
        const int w = 40 + (i * 37) % 700, h = 50 + (i * 53) % 500;
        last = run.compositor.Configure(w, h);
        sizes.emplace_back(w, h);
    }
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            auto all = run.compositor.Commits();
            return !all.empty() && all.back().Acked == last;
        },
        20s))
        << run.program.Stderr();
    for (const TCommit& c : run.compositor.Commits()) {
        if (c.Acked < 2) continue;
        const auto [w, h] = sizes[c.Acked - 2];
        ASSERT_EQ(c.Width, w) << "serial " << c.Acked;
        ASSERT_EQ(c.Height, h) << "serial " << c.Acked;
    }
    const TCommit final = run.compositor.Commits().back();
    const TFrame f = TFrame::At(120, true);
    test::TGlidebox geometry(42, false);
    std::optional<TLayout> layout = ReadLayout(ClientOf(final, 120), geometry.form);
    if (layout) {  // the last size may hide the field: then only its size is checked
        EXPECT_TRUE(Expected(*layout, final.Width - f.Width(), final.Height - f.Height()).Pixels ==
                    ClientOf(final, 120).Pixels);
    }
    // Each acknowledgement is followed by a commit of the size it acknowledged, whether that
    // commit brings a buffer or keeps the one shown.
    const std::vector<TAckedCommit> acked = run.compositor.AckedCommits();
    ASSERT_FALSE(acked.empty());
    for (const TAckedCommit& a : acked) {
        if (a.Serial < 2) continue;
        ASSERT_EQ(a.Width, a.ConfiguredWidth) << "serial " << a.Serial;
        ASSERT_EQ(a.Height, a.ConfiguredHeight) << "serial " << a.Serial;
    }
    EXPECT_TRUE(run.program.Running());
}

TEST(WaylandCompositor, AProtocolErrorEndsTheProgramWithOneLine) {
    TRun run;
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    run.compositor.ProtocolError(3);
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(1));
    EXPECT_EQ(run.program.Stderr(), "glidebox: Wayland display \"" + run.compositor.Socket() +
                                        "\" reported protocol error 3 on xdg_surface\n");
}

TEST(WaylandCompositor, ACompositorThatNeverAnswersEndsTheProgramWithinFiveSeconds) {
    // An array and not a literal, because mkdtemp writes the name it chose over the X's.
    char tmpl[] = "/tmp/glidebox-silent-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl, name = "glidebox-test-" + std::to_string(getpid()) + "-silent";
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", dir.c_str(), name.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing ever accepts. The kernel still completes the connection through the backlog, so the
    // program gets connected and then waits for an answer that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    std::vector<std::string> env = EnvironmentWith("");
    // The display's name is looked up relative to this directory, so both variables together lead
    // to the listener above.
    env.push_back("XDG_RUNTIME_DIR=" + dir);
    env.push_back("WAYLAND_DISPLAY=" + name);
    const auto started = std::chrono::steady_clock::now();
    TProcess program({Binary()}, env);
    EXPECT_EQ(program.Wait(20s), std::optional<int>(1));
    // Five seconds are the program's own limit; the rest is room for a slow start. The wait above
    // is longer, so a late exit is told apart from none.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    EXPECT_EQ(program.Stderr(),
              "glidebox: Wayland display \"" + name + "\" did not answer within 5 seconds\n");
    close(listener);
    // The socket's file goes first, since rmdir removes only an empty directory.
    unlink(address.sun_path);
    rmdir(dir.c_str());
}

// --- What a strict compositor sees -------------------------------------------------------------

// Presses near either end of the top bar and of the right bar, in turn: each moves a thumb and a
// square, but for a press that lands on a thumb (only a bar's first press can).
void ClickTheBars(TRun& run, int scale, bool ownFrame,
                  const std::function<void(int)>& afterEach = {}) {
    test::TGlidebox geometry(42, false);
    const vcl::TRect top = geometry.form->pnlTopBar->BoundsRect(),
                     right = geometry.form->pnlRightBar->BoundsRect();
    const double points[][2] = {
        {top.Left + 10.0, top.Top + top.Height() / 2.0},
        {right.Left + right.Width() / 2.0, right.Top + 10.0},
        {top.Right - 10.0, top.Top + top.Height() / 2.0},
        {right.Left + right.Width() / 2.0, right.Bottom - 10.0},
    };
    for (int i = 0; i < 8; ++i) {
        const auto [x, y] = SurfaceAt(points[i % 4][0], points[i % 4][1], scale, ownFrame);
        run.Click(x, y);
        run.Settle();
        if (afterEach) afterEach(i);
    }
}

// Every commit's damage covers what changed since the buffer before it: where damage is short a
// compositor that repaints by damage leaves stale strips on the screen.
void ExpectDamageCovers(const std::vector<TCommit>& commits) {
    int compared = 0;
    for (std::size_t i = 1; i < commits.size(); ++i) {
        EXPECT_EQ(commits[i].Undamaged, 0)
            << "commit " << i << " (" << commits[i].Width << " x " << commits[i].Height
            << ") left its first undamaged change at " << commits[i].MissX << ","
            << commits[i].MissY;
        if (commits[i].Width == commits[i - 1].Width && commits[i].Pixels != commits[i - 1].Pixels)
            ++compared;
    }
    EXPECT_GT(compared, 0) << "no commit changed pixels of a buffer of the same size";
}

TEST(WaylandCompositor, EachCommitsDamageCoversEveryPixelThatChanged) {
    struct {
        const char* Name;
        TCompositorOptions Options;
        int Scale;
        bool OwnFrame;
    } cases[] = {
        {"own frame at 100 %", {}, 120, true},
        {"own frame on a 2x output", {.OutputScale = 2}, 240, true},
        {"own frame at 150 % with a viewport", {.PreferredScale = 180}, 180, true},
        {"the compositor's frame", {.Decoration = TDecoration::ServerSide}, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRun run(c.Options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        ClickTheBars(run, c.Scale, c.OwnFrame);
        ExpectDamageCovers(run.compositor.Commits());
    }
}

TEST(WaylandCompositor, BuffersReleasedInAnyOrderOrHeldKeepEveryCommitWhole) {
    struct {
        const char* Name;
        TRelease Release;
        bool NewestFirst;
    } cases[] = {
        {"released when replaced", TRelease::WhenReplaced, false},
        {"released at once", TRelease::AtOnce, false},
        {"held, then released newest first", TRelease::Held, true},
        {"held, then released oldest first", TRelease::Held, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCompositorOptions options;
        options.Release = c.Release;
        TRun run(options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        // Two buffers are held at a time: the program has to draw into a third, then wait.
        ClickTheBars(run, 120, true, [&](int i) {
            if (c.Release == TRelease::Held && i % 2 == 1)
                run.compositor.ReleaseHeld(c.NewestFirst);
        });
        run.compositor.ReleaseHeld(c.NewestFirst);
        run.Settle();
        ExpectDamageCovers(run.compositor.Commits());
        EXPECT_TRUE(run.program.Running());
    }
}

// A window at 100 %, at 200 % from its output's scale and at 150 % from a fractional one.
const struct {
    TCompositorOptions Options;
    int Scale;
} threeScales[] = {{{}, 120}, {{.OutputScale = 2}, 240}, {{.PreferredScale = 180}, 180}};

TEST(WaylandCompositor, TheCaptionEndsWhereTheClientAreaBegins) {
    for (const auto& c : threeScales) {
        SCOPED_TRACE(c.Scale);
        TRun run(c.Options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        const TFrame f = TFrame::At(c.Scale, true);
        const double k = double(c.Scale) / ScaleOne;
        const int firstClientRow = f.Border + f.Caption;
        // A press on the client area's first row is the client's; one on the caption's last row
        // moves the window: of the two, only the second asks the compositor for anything.
        run.Click(100, (firstClientRow + 0.5) / k);
        run.Click(100, (firstClientRow - 0.5) / k);
        ASSERT_TRUE(e2e::WaitFor([&] { return !run.compositor.Requests().empty(); }, 5s));
        run.Settle();
        const std::vector<TRequest> requests = run.compositor.Requests();
        ASSERT_EQ(requests.size(), 1u) << "first " << requests[0].Name;
        EXPECT_EQ(requests[0].Name, "move");
    }
}

TEST(WaylandCompositor, TheCursorsHotspotIsTheTipOfItsArrowAtEveryScale) {
    for (const auto& c : threeScales) {
        SCOPED_TRACE(c.Scale);
        TRun run(c.Options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        const auto [x, y] = SurfaceAt(100, 100, c.Scale);
        run.compositor.PointerAt(x, y);
        ASSERT_TRUE(e2e::WaitFor([&] { return !run.compositor.Cursors().empty(); }, 5s));
        run.Settle();
        const TCursor cursor = run.compositor.Cursors().back();
        ASSERT_GE(cursor.TipX, 0) << "the cursor has an image";
        EXPECT_EQ(cursor.Scale, (c.Scale + ScaleOne - 1) / ScaleOne);
        // The hotspot is in the surface's logical pixels. At the image's scale it lies within two
        // logical pixels of the arrow's tip (a theme puts it just inside the arrow's outline).
        const int dx = cursor.HotspotX * cursor.Scale - cursor.TipX,
                  dy = cursor.HotspotY * cursor.Scale - cursor.TipY;
        EXPECT_LE(std::abs(dx), 2 * cursor.Scale) << "hotspot " << cursor.HotspotX << " x";
        EXPECT_LE(std::abs(dy), 2 * cursor.Scale) << "hotspot " << cursor.HotspotY << " y";
    }
}

// Without fractional scale the surface takes the largest scale of the outputs it is on, and of
// all outputs while it is on none: entering, leaving and unplugging each changes the buffers'
// scale.
TEST(WaylandCompositor, OutputsEnteredLeftAndUnpluggedSetTheBufferScale) {
    TCompositorOptions options;
    options.OutputScales = {2, 1};
    TLayout layout;
    TShot first;
    const std::unique_ptr<TRun> started = StartReadable(options, layout, first, 240);
    ASSERT_TRUE(started);
    TRun& run = *started;
    EXPECT_EQ(run.compositor.Commits()[0].BufferScale, 2) << "on no output yet: the largest";
    enum TDo { Enter, Leave, Unplug };
    struct {
        const char* Step;
        TDo Do;
        int Output;
        int Scale;
    } steps[] = {
        {"enters the 1x output only", Enter, 1, 1},   {"enters the 2x one too", Enter, 0, 2},
        {"leaves the 2x output", Leave, 0, 1},        {"enters the 2x one again", Enter, 0, 2},
        {"leaves the 1x output", Leave, 1, 2},        {"leaves the 2x one: on none", Leave, 0, 2},
        {"enters the 1x output", Enter, 1, 1},        {"enters the 2x one", Enter, 0, 2},
        {"the 2x output is unplugged", Unplug, 0, 1},
    };
    int scale = 2;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Step);
        const std::size_t before = run.compositor.Commits().size();
        switch (s.Do) {
            case Enter: run.compositor.EnterOutput(s.Output); break;
            case Leave: run.compositor.LeaveOutput(s.Output); break;
            case Unplug: run.compositor.RemoveOutput(s.Output); break;
        }
        if (s.Scale == scale) continue;
        scale = s.Scale;
        const auto c = run.CommitWhere(before, [&](const TCommit& x) {
            return x.BufferScale == s.Scale && x.Width % s.Scale == 0;
        });
        ASSERT_TRUE(c) << "no commit at scale " << s.Scale;
        ExpectExact(*c, s.Scale * ScaleOne, std::string("outputs-") + std::to_string(s.Scale));
    }
}

// One step of input and the square it leaves selected.
struct TSelectStep {
    const char* Name;
    std::function<void()> Act;
    bool RedSelected;
};

void ExpectSelections(TRun& run, const TLayout& layout, const std::vector<TSelectStep>& steps) {
    for (const TSelectStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        run.Settle();
        TLayout want = layout;
        want.RedSelected = step.RedSelected;
        const TShot now = ClientOf(run.compositor.Commits().back(), 120);
        EXPECT_TRUE(Expected(want).Pixels == now.Pixels)
            << (step.RedSelected ? "red" : "green") << " is to be selected";
    }
    EXPECT_TRUE(run.program.Running());
    EXPECT_EQ(run.program.Stderr(), "");
}

// Where each square can be pressed, as surface positions.
std::pair<std::pair<double, double>, std::pair<double, double>> Squares(const TShot& client) {
    test::TGlidebox geometry(42, false);
    const vcl::TRect field = geometry.form->pnlBig->BoundsRect();
    const auto [rx, ry] = PointOf(client, vcl::clRed, field);
    const auto [gx, gy] = PointOf(client, vcl::clLime, field);
    return {SurfaceAt(rx, ry, 120), SurfaceAt(gx, gy, 120)};
}

// The first finger acts as the left button; other fingers are ignored while it is down; a cancel
// ends its press with no click; mouse and touch take turns. A click on a square selects it.
TEST(WaylandCompositor, AFingerActsAsTheLeftButton) {
    TCompositorOptions options;
    options.Seat = SeatPointer | SeatTouch;
    TLayout layout;
    TShot first;
    const std::unique_ptr<TRun> started = StartReadable(options, layout, first);
    ASSERT_TRUE(started);
    TRun& run = *started;
    ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.TouchesBound() == 1; }, 5s));
    const auto [red, green] = Squares(first);
    TTestCompositor& c = run.compositor;
    std::uint32_t& time = run.time;
    ExpectSelections(run, layout,
                     {{"a tap on red",
                       [&] {
                           c.TouchDown(0, red.first, red.second, time += 700);
                           c.TouchUp(0, time += 10);
                       },
                       true},
                      {"a finger on green, cancelled",
                       [&] {
                           c.TouchDown(1, green.first, green.second, time += 700);
                           c.TouchCancel();
                       },
                       true},
                      {"a second finger on red while the first is down on green",
                       [&] {
                           c.TouchDown(2, green.first, green.second, time += 700);
                           c.TouchDown(3, red.first, red.second, time += 10);
                           c.TouchUp(3, time += 10);
                           c.TouchMotion(2, green.first + 0.5, green.second, time += 10);
                           c.TouchUp(2, time += 10);
                       },
                       false},
                      {"the mouse on red", [&] { run.Click(red.first, red.second); }, true},
                      {"a tap on green after the mouse",
                       [&] {
                           c.TouchDown(4, green.first, green.second, time += 700);
                           c.TouchUp(4, time += 10);
                       },
                       false}});
}

// A pen's tip acts as the left button where the compositor offers tablets; hovering is a move.
TEST(WaylandCompositor, APensTipActsAsTheLeftButton) {
    TCompositorOptions options;
    options.Tablet = true;
    TLayout layout;
    TShot first;
    const std::unique_ptr<TRun> started = StartReadable(options, layout, first);
    ASSERT_TRUE(started);
    TRun& run = *started;
    ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.HasPen(); }, 5s));
    const auto [red, green] = Squares(first);
    TTestCompositor& c = run.compositor;
    std::uint32_t& time = run.time;
    ExpectSelections(run, layout,
                     {{"the tip on red",
                       [&] {
                           c.PenAt(red.first, red.second, time += 700);
                           c.PenTip(true, time += 10);
                           c.PenTip(false, time += 10);
                       },
                       true},
                      {"hovering over green, then out of range",
                       [&] {
                           c.PenAt(green.first, green.second, time += 700);
                           c.PenOut(time += 10);
                       },
                       true},
                      {"the tip on green",
                       [&] {
                           c.PenAt(green.first, green.second, time += 700);
                           c.PenTip(true, time += 10);
                           c.PenTip(false, time += 10);
                       },
                       false},
                      {"the mouse on red", [&] { run.Click(red.first, red.second); }, true}});
}

// A window hidden after it was shown (minimised, on another workspace: its frame callbacks stop
// while one is pending and redraws wait) still answers a configure at once; shown again, it
// draws again.
TEST(WaylandCompositor, AWindowHiddenWhileARedrawWaitsAnswersConfiguresAndDrawsWhenShown) {
    TRun run;
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    run.compositor.SetFrameCallbacks(false);
    ClickTheBars(run, 120, true);  // the first redraw is committed; the others wait for a frame
    const std::uint32_t serial = run.compositor.Configure(400, 300);
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            for (const TAckedCommit& a : run.compositor.AckedCommits())
                if (a.Serial == serial && a.WithBuffer && a.Width == 400 && a.Height == 300)
                    return true;
            return false;
        },
        3s))
        << "the configure is not answered while hidden";
    const std::size_t hidden = run.compositor.Commits().size();
    run.compositor.SetFrameCallbacks(true);
    ClickTheBars(run, 120, true);
    EXPECT_GT(run.compositor.Commits().size(), hidden) << "no redraw once shown again";
    EXPECT_EQ(run.compositor.Commits().back().Width, 400);
}

TEST(WaylandCompositor, PingsAreAnsweredEvenWhileFrameCallbacksAreWithheld) {
    for (bool callbacks : {true, false}) {
        SCOPED_TRACE(callbacks ? "frame callbacks answered" : "frame callbacks withheld");
        TCompositorOptions options;
        options.FrameCallbacks = callbacks;
        TRun run(options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t serial = run.compositor.Ping();
            EXPECT_TRUE(e2e::WaitFor([&] { return run.compositor.Ponged() == serial; }, 5s));
        }
    }
}

// The window asks for the compositor's frame; where it is refused or xdg-decoration is missing
// it draws its own.
TEST(WaylandCompositor, TheFrameIsTheCompositorsWhenItDrawsOneElseTheWindowsOwn) {
    struct {
        TDecoration Decoration;
        bool OwnFrame;
    } cases[] = {{TDecoration::NoGlobal, true},
                 {TDecoration::ServerSide, false},
                 {TDecoration::ClientSide, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Decoration));
        TCompositorOptions options;
        options.Decoration = c.Decoration;
        TRun run(options);
        const auto first = run.NextCommit(0);
        ASSERT_TRUE(first) << run.program.Stderr();
        if (c.Decoration != TDecoration::NoGlobal) {
            EXPECT_EQ(run.compositor.DecorationAsked(), 2u) << "it asks for the compositor's";
        }
        const TFrame f = TFrame::At(120, c.OwnFrame);
        EXPECT_EQ(first->Width, 246 + f.Width());
        EXPECT_EQ(first->Height, 248 + f.Height());
        if (c.OwnFrame) {
            EXPECT_EQ(FrameDifference(*first, 120), 0);
        } else {  // the client area from the buffer's first pixel
            test::TGlidebox geometry(42, false);
            TShot shot{first->Width, first->Height, {}};
            for (std::uint32_t p : first->Pixels) shot.Pixels.push_back(p & 0xFFFFFF);
            if (auto layout = ReadLayout(shot, geometry.form)) {
                EXPECT_TRUE(Expected(*layout).Pixels == shot.Pixels);
            }
            EXPECT_EQ(shot.At(0, 0), vcl::clBtnFace) << "no frame of its own";
        }
    }
}

// wl_output.scale of the output the surface is on takes effect at the output's done, with no
// fractional scale to tell it otherwise.
TEST(WaylandCompositor, ALiveChangeOfTheOutputsScaleRescales) {
    struct {
        int From, To;
    } cases[] = {{1, 2}, {2, 1}, {1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
        TCompositorOptions options;
        options.OutputScale = c.From;
        TLayout layout;
        TShot first;
        const std::unique_ptr<TRun> started =
            StartReadable(options, layout, first, c.From * ScaleOne);
        ASSERT_TRUE(started);
        TRun& run = *started;
        run.compositor.EnterOutput(0);
        const std::size_t before = run.compositor.Commits().size();
        run.compositor.SetOutputScale(0, c.To);
        const auto got =
            run.CommitWhere(before, [&](const TCommit& x) { return x.BufferScale == c.To; });
        ASSERT_TRUE(got) << "no commit at scale " << c.To;
        ExpectExact(*got, c.To * ScaleOne, "output-rescaled-" + std::to_string(c.To));
    }
}

TEST(WaylandCompositor, ASeatRemovedAndAnnouncedAgainIsBoundAgain) {
    TRun run;
    ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
    ASSERT_EQ(run.compositor.PointersBound(), 1);
    run.compositor.RemoveSeat();
    run.compositor.AnnounceSeat();
    ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.PointersBound() == 2; }, 5s))
        << "the new seat's pointer is never asked for";
    // The new pointer works: presses on the bars move their thumbs.
    ClickTheBars(run, 120, true);
    EXPECT_TRUE(run.compositor.Commits().back().Pixels != run.compositor.Commits()[0].Pixels);
    EXPECT_TRUE(run.program.Running());
    EXPECT_EQ(run.program.Stderr(), "");
}

// wl_keyboard.keymap's size is the compositor's word: a file shorter than it is read only as far
// as it goes.
TEST(WaylandCompositor, AKeymapLargerThanItsFileIsReadNoFurther) {
    struct {
        std::size_t FileBytes;
        std::uint32_t Announced;
    } cases[] = {{4096, 1u << 30}, {8192, 12288}, {4096, 4097}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.FileBytes) + " bytes announced as " +
                     std::to_string(c.Announced));
        TCompositorOptions options;
        options.Seat = SeatPointer | SeatKeyboard;
        options.KeymapFileBytes = c.FileBytes;
        options.KeymapAnnouncedBytes = c.Announced;
        TRun run(options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        ASSERT_TRUE(e2e::WaitFor([&] { return run.compositor.KeyboardsBound() == 1; }, 5s));
        run.compositor.KeyboardEnter();
        run.compositor.Modifiers(1, 0, 0);  // the keymap is read when a modifier is first held
        // Answering a ping shows it read them and lives on.
        const std::uint32_t serial = run.compositor.Ping();
        EXPECT_TRUE(e2e::WaitFor([&] { return run.compositor.Ponged() == serial; }, 5s));
        run.compositor.Modifiers(0, 0, 0);
        run.compositor.Close();
        EXPECT_EQ(run.program.Wait(10s), std::optional<int>(0)) << run.program.Stderr();
        EXPECT_EQ(run.program.Stderr(), "");
    }
}

// The wheel at the protocol's extremes scrolls as far as the content goes, never backwards.
TEST(WaylandCompositor, TheWheelAtItsExtremesScrollsToTheEnd) {
    using P = TAxisPart;
    constexpr std::int32_t most = INT32_MAX;
    const std::vector<P> manyAxis(10000, P{P::Axis, 0, 1000 * 256});
    struct {
        const char* Name;
        int SeatVersion;
        std::vector<std::vector<P>> Frames;
    } cases[] = {
        {"axis at its largest twice", 5, {{{P::Axis, 0, most}, {P::Axis, 0, most}}}},
        {"axis_discrete at its largest twice",
         5,
         {{{P::Discrete, 0, most},
           {P::Axis, 0, 10 * 256},
           {P::Discrete, 0, most},
           {P::Axis, 0, 10 * 256}}}},
        {"axis_value120 at its largest, in one frame and the next",
         8,
         {{{P::Value120, 0, most}, {P::Axis, 0, 10 * 256}},
          {{P::Value120, 0, most}, {P::Axis, 0, 10 * 256}}}},
        {"ten thousand axis events in one frame", 5, {manyAxis}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCompositorOptions options;
        options.SeatVersion = c.SeatVersion;
        TRun run(options);
        ASSERT_TRUE(run.NextCommit(0)) << run.program.Stderr();
        // Small enough for scroll bars; the pointer over the content.
        const std::uint32_t serial = run.compositor.Configure(150, 150);
        ASSERT_TRUE(run.CommitWhere(0, [&](const TCommit& k) { return k.Acked >= serial; }));
        const auto [x, y] = SurfaceAt(60, 60, 120);
        run.compositor.PointerAt(x, y);
        // Where an ordinary long spin of the wheel takes it, and back to the top.
        auto spin = [&](std::int32_t notches) {
            const std::size_t before = run.compositor.Commits().size();
            run.compositor.AxisParts({{P::Axis, 0, notches * 15 * 256}}, run.time += 10);
            return run.NextCommit(before, 5s);
        };
        const auto bottom = spin(1000);
        ASSERT_TRUE(bottom);
        ASSERT_TRUE(spin(-1000));
        run.Settle();
        const std::size_t before = run.compositor.Commits().size();
        for (const auto& frame : c.Frames) run.compositor.AxisParts(frame, run.time += 10);
        const auto got = run.CommitWhere(
            before, [&](const TCommit& k) { return k.Pixels == bottom->Pixels; }, 5s);
        EXPECT_TRUE(got) << "the view is not at its end";
        run.Settle();
        ASSERT_TRUE(run.program.Running()) << run.program.Stderr();
        EXPECT_TRUE(run.compositor.Commits().back().Pixels == bottom->Pixels)
            << "the view left its end";
        EXPECT_EQ(run.program.Stderr(), "");
    }
}

// At a fractional scale the window's logical size is the smallest whose buffer, rounded as
// fractional-scale rounds (half away from zero), holds the form (at 125 % the form of 308 x 310
// takes 246 x 248), and the buffer is the form's own size, through the viewport where no logical
// size gives it (at 110 % the own frame's 302 rows lie between 274's and 275's).
TEST(WaylandCompositor, AtFractionalScalesTheLogicalSizeIsTheSmallestThatHoldsTheForm) {
    for (TDecoration decoration : {TDecoration::ServerSide, TDecoration::NoGlobal})
        for (int scale : {150, 132, 171, 210}) {
            const bool own = decoration == TDecoration::NoGlobal;
            SCOPED_TRACE(std::to_string(scale) + (own ? " own frame" : " compositor's frame"));
            TCompositorOptions options;
            options.PreferredScale = scale;
            options.Decoration = decoration;
            TRun run(options);
            test::TGlidebox geometry(42, false, scale);
            const TFrame f = TFrame::At(scale, own);
            const int w = geometry.form->ClientWidth() + f.Width(),
                      h = geometry.form->ClientHeight() + f.Height();
            auto holding = [&](int device) {
                int logical = 1;
                while (ScaledLength(logical, scale) < device) ++logical;
                return logical;
            };
            const auto c = run.CommitWhere(0, [&](const TCommit& x) { return x.ViewWidth > 0; });
            ASSERT_TRUE(c) << run.program.Stderr();
            EXPECT_EQ(c->ViewWidth, holding(w));
            EXPECT_EQ(c->ViewHeight, holding(h));
            EXPECT_EQ(c->Width, w);
            EXPECT_EQ(c->Height, h);
            if (scale == 150 && !own) {
                EXPECT_EQ(c->Width, 308);
                EXPECT_EQ(c->Height, 310);
            }
        }
}

TEST(WaylandCompositor, AShmThatRejectsTheFormatIsReportedInOneLine) {
    TCompositorOptions options;
    options.RejectFormat = true;
    TRun run(options);
    EXPECT_EQ(run.program.Wait(10s), std::optional<int>(1));
    const std::string err = run.program.Stderr();
    EXPECT_EQ(err.rfind("glidebox: Wayland display \"" + run.compositor.Socket() + "\"", 0), 0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("unknown"), std::string::npos) << err;
    EXPECT_TRUE(err.find("wl_shm") != std::string::npos || err.find("format") != std::string::npos)
        << err;
}

}  // namespace
