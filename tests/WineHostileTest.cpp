// What another process on the desktop may send the Windows program, as a hostile neighbour would:
// each row starts the program under Wine, has the neighbour (win32_neighbour.exe, in the same
// prefix) send or post its messages, and then checks that the program lived through them, still
// shows what it showed, takes a real click, holds no more memory than before and ends with 0 on a
// real close; a posted WM_QUIT ends it, with its code.
#include "WineFixture.h"

namespace {

using namespace e2e;

struct TRow {
    const char* Name;
    std::vector<std::string> Args;  // the neighbour's row and its arguments
    bool AtSelected = false;        // the row's arguments end with the selected square's point
    std::optional<int> Ends;        // the exit code the row itself ends the program with
};

void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

const TRow rows[] = {
    {"DpiChangedPostedWithABadPointer", {"dpi-bad-pointer"}, false, {}},
    {"DpiChangedSentWithABadPointer", {"dpi-sent-bad-pointer"}, false, {}},
    {"DpiChangedTo65535", {"dpi-65535"}, false, {}},
    {"DpiChangedTo1AndBack", {"dpi-1"}, false, {}},
    {"DpiChangedTo24", {"dpi-24"}, false, {}},
    {"DpiChangedTo960", {"dpi-960"}, false, {}},
    {"DestroySentAndPosted", {"destroy"}, false, {}},
    {"DestroySentAndPostedThenClosePosted", {"destroy-close"}, false, 0},
    {"Size0x0", {"size-0"}, false, {}},
    {"Size10000x10000", {"size-10000"}, false, {}},
    {"Size65535x65535", {"size-65535"}, false, {}},
    {"PressWithoutRelease", {"press-no-release"}, true, {}},
    {"SettingChangeFlood", {"settings-flood"}, false, {}},
    {"DisplayChangeFlood", {"display-flood"}, false, {}},
    {"PaintFlood", {"paint-flood"}, false, {}},
    {"QuitPosted", {"quit", "7"}, false, 7},
    {"QuitPostedToTheThread", {"quit-thread", "9"}, false, 9},
};

// The resident memory a row may leave behind: pages Wine touches the first time a message of a
// kind is handled, never a framebuffer (one of the window's is 240 KiB; a forged size or density
// is many MB).
constexpr long slackKiB = 4 * 1024;

class WineHostile : public TWineSuite<::testing::TestWithParam<TRow>> {
protected:
};

TEST_P(WineHostile, LivesThroughIt) {
    const TRow& row = GetParam();
    Display* dpy = server_->Connection();
    TWineStart start = StartUnderWine(dpy, *prefix_);
    ASSERT_TRUE(start.Layout);
    TProcess& program = *start.Program;
    const Window window = start.Id;
    TShot shot = start.Shot;
    auto shows = [&](const TLayout& want) {
        const TExpectedUnderWine expected(want);
        return WaitFor(
            [&] {
                shot = Capture(dpy, window);
                return bool(expected.ShownBy(shot));
            },
            10s);
    };
    // Clicks the square that is not selected, which selects it.
    TLayout now = *start.Layout;
    auto clickOther = [&] {
        auto [x, y] = PointOf(shot, now.RedSelected ? vcl::clLime : vcl::clRed);
        Click(dpy, window, x, y);
        now.RedSelected = !now.RedSelected;
    };
    clickOther();  // a first click: what clicks need is in memory before it is measured
    ASSERT_TRUE(shows(now)) << "a click before the row";
    const long before = ResidentKiB(program.Pid());

    std::vector<std::string> argv{"wine", WindowsTool("win32_neighbour.exe"), "Glidebox"};
    argv.insert(argv.end(), row.Args.begin(), row.Args.end());
    if (row.AtSelected) {
        auto [x, y] = PointOf(shot, now.RedSelected ? vcl::clRed : vcl::clLime);
        argv.insert(argv.end(), {std::to_string(x), std::to_string(y)});
    }
    TProcess neighbour(argv, prefix_->Environment());
    ASSERT_EQ(neighbour.Wait(60s), std::optional<int>(0)) << neighbour.Stderr();

    if (row.Ends) {
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(program.Wait(20s), row.Ends) << program.Stderr();
        std::printf("%s: ended %lld ms after the neighbour\n", row.Name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - sent)
                                               .count()));
        EXPECT_EQ(CrashReport(program.Stderr()), "");
        return;
    }
    // It still shows what it showed; a real click after the row (whose input comes after every
    // message the neighbour posted) works.
    EXPECT_TRUE(shows(now)) << "after the row";
    clickOther();
    EXPECT_TRUE(shows(now)) << "a real click after the row";
    test::WritePpm({shot.Width, shot.Height, shot.Pixels},
                   test::ShotPath(std::string("windows-hostile-") + row.Name));
    const long after = ResidentKiB(program.Pid());
    std::printf("%s: resident %ld KiB before, %ld KiB after (%+ld)\n", row.Name, before, after,
                after - before);
    EXPECT_LE(after - before, slackKiB);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(CrashReport(program.Stderr()), "");

    ExpectAltF4Ends(dpy, window, program);
}

INSTANTIATE_TEST_SUITE_P(Rows, WineHostile, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<TRow>& row) {
                             return std::string(row.param.Name);
                         });

}  // namespace
