// Start-up: the squares scattered by a seeded generator, the thumbs on green, and the window
// shown only once that is done.
#include <gtest/gtest.h>

#include <set>

#include "Support.h"

namespace {

using namespace vcl;
using test::TGlidebox;

// Building the form draws from the shared generator, so setting RandSeed to the same seed
// afterwards replays its four numbers. The draws must come in the order green left, green top, red
// left, red top; any other order or an extra draw shifts the values and fails here.
TEST(Start, DrawsGreenLeftGreenTopRedLeftRedTopAndAlignsTheThumbsToGreen) {
    for (std::uint64_t seed : {1ull, 42ull, 1766052000123456789ull}) {
        TGlidebox g(seed, false);
        RandSeed = seed;
        int draws[4];
        for (int& d : draws) d = Random(180);
        EXPECT_EQ(g.form->pnlGreen->Left(), draws[0]);
        EXPECT_EQ(g.form->pnlGreen->Top(), draws[1]);
        EXPECT_EQ(g.form->pnlRed->Left(), draws[2]);
        EXPECT_EQ(g.form->pnlRed->Top(), draws[3]);
        EXPECT_EQ(g.form->pnlTop->Left(), g.form->pnlGreen->Left());
        EXPECT_EQ(g.form->pnlRight->Top(), g.form->pnlGreen->Top());
        // Each thumb follows green along its own bar only; its other coordinate stays 0.
        EXPECT_EQ(g.form->pnlTop->Top(), 0);
        EXPECT_EQ(g.form->pnlRight->Left(), 0);
        EXPECT_EQ(g.form->pnlGreen->Caption(), "X");
        EXPECT_EQ(g.form->pnlRed->Caption(), "");
    }
}

TEST(Start, EveryCoordinateLiesFrom0To179) {
    std::set<int> seen;
    // 2000 forms give 8000 coordinates, about 44 for each of the 180 values, and the fixed seeds
    // make the outcome the same on each run.
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        TGlidebox g(seed, false);
        for (TPanel* p : {g.form->pnlGreen, g.form->pnlRed})
            for (int v : {p->Left(), p->Top()}) {
                ASSERT_GE(v, 0);
                ASSERT_LE(v, 179);
                seen.insert(v);
            }
    }
    EXPECT_EQ(seen.size(), 180u) << "every value from 0 to 179 turns up";
}

// The range is nine times the panel's size on each axis: width 3 gives 0 to 3 * 9 - 1 = 26, height
// 7 gives 0 to 62, and a 20 pixel square gives 0 to 179.
TEST(Start, PlaceAtRandomScalesWithThePanelsOwnSize) {
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 3, 7);
    int maxLeft = 0, maxTop = 0;
    RandSeed = 7;
    for (int i = 0; i < 3000; ++i) {
        PlaceAtRandom(&panel);
        maxLeft = std::max(maxLeft, panel.Left());
        maxTop = std::max(maxTop, panel.Top());
    }
    EXPECT_EQ(maxLeft, 26);
    EXPECT_EQ(maxTop, 62);
}

// Both the count of reads and the time handed out: the first creation is seeded with 1, the second
// with 2. It stands outside the test so that the clock lambda can reach it without a capture.
std::uint64_t clockReads = 0;

TEST(Start, SeedsOnceFromTheClockPerCreation) {
    clockReads = 0;
    TSeedClock saved = SetSeedClock([] { return ++clockReads; });
    TApplication app(headless::CreatePlatform());
    TForm1* first = nullptr;
    TForm1* second = nullptr;
    app.CreateForm(first);
    EXPECT_EQ(clockReads, 1u);
    // Creations one nanosecond apart lay the squares out differently.
    app.CreateForm(second);
    EXPECT_EQ(clockReads, 2u);
    EXPECT_NE(
        std::tuple(first->pnlGreen->Left(), first->pnlGreen->Top(), first->pnlRed->Left()),
        std::tuple(second->pnlGreen->Left(), second->pnlGreen->Top(), second->pnlRed->Left()));
    // The clock is shared by the whole process, so the counting one must not outlast this test.
    SetSeedClock(saved);
}

TEST(Start, TheSystemClockSeedsDifferentlyFromOneCallToTheNext) {
    SetSeedClock(nullptr);
    Randomize();
    std::uint64_t first = RandSeed;
    Randomize();
    EXPECT_NE(RandSeed, first);
}

TEST(Start, TheWindowIsCreatedAndShownOnlyAfterFormCreate) {
    TGlidebox g(99, false);
    // Taken before Show, so that a different pointer afterwards proves that Show opened a new
    // window.
    const headless::TScriptedWindow* before = headless::LastWindow();
    EXPECT_FALSE(g.form->Showing());

    g.form->Show();
    headless::TScriptedWindow* s = headless::LastWindow();
    ASSERT_NE(s, before);
    EXPECT_TRUE(s->Shown);
    EXPECT_EQ(s->Options.Title, "Glidebox");
    EXPECT_EQ(s->Options.Left, 382);
    EXPECT_EQ(s->Options.Top, 132);
    EXPECT_EQ(s->Options.ClientWidth, 246);
    EXPECT_EQ(s->Options.ClientHeight, 248);
    EXPECT_TRUE(s->Presents.empty()) << "nothing is painted before the loop runs";

    g.app.ProcessMessages();
    ASSERT_EQ(s->Presents.size(), 1u);
    EXPECT_EQ(s->Presents[0], (TRect{0, 0, 246, 248}));
    // The first frame already shows the scattered layout.
    const int gx = 8 + g.form->pnlGreen->Left(), gy = 32 + g.form->pnlGreen->Top();
    EXPECT_EQ(s->Pixel(gx + 2, gy + 2), clLime);
    EXPECT_EQ(s->Pixel(8 + g.form->pnlTop->Left() + 2, 8 + 2), clGray);
    EXPECT_EQ(s->Pixel(216 + 2, 32 + g.form->pnlRight->Top() + 2), clGray);
}

TEST(Start, RunEndsWhenTheWindowIsClosed) {
    TGlidebox g(5, false);
    g.app.Run();  // the headless script is empty: the window is closed at once
    EXPECT_TRUE(g.app.Terminated());
    // The form was built unshown, so it is Run that has to show it.
    EXPECT_TRUE(headless::LastWindow()->Shown);
}

}  // namespace
