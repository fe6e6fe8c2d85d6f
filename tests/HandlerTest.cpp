// The bar handlers called directly, with states that no press could produce: the thumb rule's
// strict comparison at its boundary, and the selection test that reads the red square's caption
// alone, compared whole and case-sensitively.
#include <gtest/gtest.h>

#include "Support.h"

namespace {

using namespace vcl;
using test::TGlidebox;

struct TCase {
    const char* Name;
    const char* RedCaption;
    const char* GreenCaption;
    int At;             // X given to the top bar's handler, Y to the right bar's
    int ThumbExpected;  // the thumb's coordinate afterwards
    bool RedMoves;      // which square takes it
};

// Thumbs at 40; green at 11,19 and red at 19,51, their stored places.
const TCase cases[] = {
    {"at the thumb's own coordinate: not past it", "", "X", 40, 40, false},
    {"one past the thumb's coordinate", "", "X", 41, 21, false},
    {"one before", "", "X", 39, 39, false},
    {"red marked", "X", "", 100, 80, true},
    {"both marked: red's caption decides", "X", "X", 100, 80, true},
    {"neither marked: green", "", "", 100, 80, false},
    {"lower-case mark is no mark", "x", "", 100, 80, false},
    {"the mark with a space is no mark", "X ", "", 100, 80, false},
    {"negative coordinates pass through", "", "X", -5, -5, false},
};

TEST(BarHandlers, StateInStateOut) {
    for (bool topBar : {true, false})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (topBar ? " (top bar)" : " (right bar)"));
            TGlidebox g(42, false);
            TForm1& f = *g.form;
            f.pnlGreen->SetBounds(11, 19, 20, 20);
            f.pnlRed->SetBounds(19, 51, 20, 20);
            f.pnlTop->SetLeft(40);
            f.pnlRight->SetTop(40);
            f.pnlRed->SetCaption(c.RedCaption);
            f.pnlGreen->SetCaption(c.GreenCaption);
            if (topBar)
                f.pnlTopBarMouseDown(f.pnlTopBar, mbLeft, TShiftState(), c.At, 7);
            else
                f.pnlRightBarMouseDown(f.pnlRightBar, mbLeft, TShiftState(), 7, c.At);

            TPanel* moved = c.RedMoves ? f.pnlRed : f.pnlGreen;
            TPanel* kept = c.RedMoves ? f.pnlGreen : f.pnlRed;
            TPoint keptAt = c.RedMoves ? TPoint{11, 19} : TPoint{19, 51};
            TPoint movedFrom = c.RedMoves ? TPoint{19, 51} : TPoint{11, 19};
            if (topBar) {
                EXPECT_EQ(f.pnlTop->Left(), c.ThumbExpected);
                EXPECT_EQ(f.pnlRight->Top(), 40);
                EXPECT_EQ(TPoint(moved->Left(), moved->Top()),
                          TPoint(c.ThumbExpected, movedFrom.Y));
            } else {
                EXPECT_EQ(f.pnlRight->Top(), c.ThumbExpected);
                EXPECT_EQ(f.pnlTop->Left(), 40);
                EXPECT_EQ(TPoint(moved->Left(), moved->Top()),
                          TPoint(movedFrom.X, c.ThumbExpected));
            }
            EXPECT_EQ(TPoint(kept->Left(), kept->Top()), keptAt);
            EXPECT_EQ(f.pnlRed->Caption(), c.RedCaption);  // the handlers never write captions
            EXPECT_EQ(f.pnlGreen->Caption(), c.GreenCaption);
        }
}

}  // namespace
