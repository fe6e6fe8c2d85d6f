/*
 * Keeps two squares and two bar thumbs in step. FormCreate scatters the squares, a click on a
 * square moves both thumbs to it, and a press on a bar moves that bar's thumb and then the
 * selected square. No separate variable holds the selection: the handlers read it from the red
 * square's caption, and anything but "X" there means green.
 */
#include "UnitGlidebox.h"

#include "vcl/System.h"

TForm1* Form1 = nullptr;

namespace {
using vcl::PublishField;
using vcl::PublishMethod;

// Each string must match the name used in the form description, since binding goes by name.
constexpr vcl::TPublishedField fields[] = {
    PublishField<&TForm1::pnlBig>("pnlBig"),
    PublishField<&TForm1::pnlTopBar>("pnlTopBar"),
    PublishField<&TForm1::pnlRightBar>("pnlRightBar"),
    PublishField<&TForm1::pnlRed>("pnlRed"),
    PublishField<&TForm1::pnlGreen>("pnlGreen"),
    PublishField<&TForm1::pnlTop>("pnlTop"),
    PublishField<&TForm1::pnlRight>("pnlRight"),
};
constexpr vcl::TPublishedMethod methods[] = {
    PublishMethod<&TForm1::FormCreate>("FormCreate"),
    PublishMethod<&TForm1::pnlRedClick>("pnlRedClick"),
    PublishMethod<&TForm1::pnlGreenClick>("pnlGreenClick"),
    PublishMethod<&TForm1::pnlRightBarMouseDown>("pnlRightBarMouseDown"),
    PublishMethod<&TForm1::pnlTopBarMouseDown>("pnlTopBarMouseDown"),
};
constexpr vcl::TPublished published{fields, methods};
}  // namespace

const vcl::TPublished& TForm1::Published() const { return published; }

// The factor 9 suits a parent ten times the panel's size: a 20-pixel panel gets 0 to 179, so its
// far edge stays within 200.
void PlaceAtRandom(TPanel* Panel) {
    int n = 9 * Panel->Width();
    Panel->SetLeft(vcl::Random(n));
    int m = 9 * Panel->Height();
    Panel->SetTop(vcl::Random(m));
}

void TForm1::FormCreate(TObject*) {
    vcl::Randomize();
    PlaceAtRandom(pnlGreen);
    PlaceAtRandom(pnlRed);
    // The thumbs start at green, matching the handlers' default when red's caption is not "X".
    pnlRight->SetTop(pnlGreen->Top());
    pnlTop->SetLeft(pnlGreen->Left());
}

void TForm1::pnlRedClick(TObject*) {
    pnlRed->SetCaption("X");
    pnlGreen->SetCaption("");
    pnlTop->SetLeft(pnlRed->Left());
    pnlRight->SetTop(pnlRed->Top());
}

void TForm1::pnlGreenClick(TObject*) {
    pnlRed->SetCaption("");
    pnlGreen->SetCaption("X");
    pnlTop->SetLeft(pnlGreen->Left());
    pnlRight->SetTop(pnlGreen->Top());
}

// A press past the thumb puts its right edge at X, otherwise its left edge. With a 20-pixel thumb
// at 40, X = 150 gives 130; X = 10 then gives 10.
void TForm1::pnlTopBarMouseDown(TObject*, TMouseButton, TShiftState, int X, int) {
    if (X > pnlTop->Left())
        pnlTop->SetLeft(X - pnlTop->Width());
    else
        pnlTop->SetLeft(X);
    // Runs after the thumb has moved, because the square copies the thumb's new Left.
    if (pnlRed->Caption() == "X")
        pnlRed->SetLeft(pnlTop->Left());
    else
        pnlGreen->SetLeft(pnlTop->Left());
}

// Same rule as the top bar, applied to Top and Height.
void TForm1::pnlRightBarMouseDown(TObject*, TMouseButton, TShiftState, int, int Y) {
    if (Y > pnlRight->Top())
        pnlRight->SetTop(Y - pnlRight->Height());
    else
        pnlRight->SetTop(Y);
    if (pnlRed->Caption() == "X")
        pnlRed->SetTop(pnlRight->Top());
    else
        pnlGreen->SetTop(pnlRight->Top());
}
