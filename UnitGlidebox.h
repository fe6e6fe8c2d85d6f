// The main window: a white field with a red and a green square, and two bars whose thumbs
// follow and drive the selected square. The square whose caption is "X" is the selected one.
#pragma once

#include "vcl/Forms.h"

using vcl::TComponent;
using vcl::TMouseButton;
using vcl::TObject;
using vcl::TPanel;
using vcl::TShiftState;

class TForm1 : public vcl::TForm {
public:  // published: bound by name from the form description
    TPanel* pnlBig = nullptr;
    TPanel* pnlTopBar = nullptr;
    TPanel* pnlRightBar = nullptr;
    TPanel* pnlRed = nullptr;
    TPanel* pnlGreen = nullptr;
    TPanel* pnlTop = nullptr;
    TPanel* pnlRight = nullptr;
    void FormCreate(TObject* Sender);
    void pnlRedClick(TObject* Sender);
    void pnlGreenClick(TObject* Sender);
    void pnlRightBarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                              int Y);
    void pnlTopBarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

public:
    explicit TForm1(TComponent* Owner) : TForm(Owner) {}
    const char* ClassName() const override { return "TForm1"; }
    const vcl::TPublished& Published() const override;
};

extern TForm1* Form1;

// Puts `Panel` at a random place: Left from 0 to 9 x Width - 1, then Top from 0 to 9 x Height - 1.
void PlaceAtRandom(TPanel* Panel);
