// The form reader: the program's description loads into exactly the intended tree, and broken
// descriptions fail with the line at fault and leave the form untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "Support.h"
#include "vcl/FormReader.h"
#include "vcl/Resources.h"

namespace {

using namespace vcl;

// Returns a copy, so a test can edit the text without touching the resource or another test's
// text.
std::string Description() { return std::string(FindProgramResource("TFORM1")->Text()); }

// One expected panel. Left and Top count from the parent's corner, and TabOrder starts again at 0
// under each parent: pnlBig, pnlTopBar and pnlRightBar have 0, 1, 2 in Form1, while pnlRed and
// pnlGreen have 0, 1 in pnlBig.
struct TPanelRow {
    const char* Name;
    const char* Parent;
    int Left, Top, Width, Height;
    TColor Color;
    const char* Caption;
    int TabOrder;
    // Whether a handler is bound at all; BindsEachEventToItsHandler checks that it is the right
    // one.
    bool Click, MouseDown;
};

// The intended layout, listed in description order.
const TPanelRow layout[] = {
    {"pnlBig", "Form1", 8, 32, 200, 200, clWhite, "", 0, false, false},
    {"pnlRed", "pnlBig", 19, 51, 20, 20, clRed, "", 0, true, false},
    {"pnlGreen", "pnlBig", 11, 19, 20, 20, clLime, "X", 1, true, false},
    {"pnlTopBar", "Form1", 8, 8, 201, 17, clWhite, "", 1, false, true},
    {"pnlTop", "pnlTopBar", 27, 0, 20, 20, clGray, "", 0, false, false},
    {"pnlRightBar", "Form1", 216, 32, 20, 200, clWhite, "", 2, false, true},
    {"pnlRight", "pnlRightBar", 0, 32, 20, 20, clGray, "", 0, false, false},
};

TEST(FormReader, LoadsTheMainWindowAsDesigned) {
    TForm1 form(nullptr);
    ReadForm(form, Description(), "UnitGlidebox.form");

    EXPECT_EQ(form.Name(), "Form1");
    // The outer rectangle, frame included: 254 x 275 around a client area of 246 x 248, so the
    // frame takes 8 across and 27 down.
    EXPECT_EQ(form.BoundsRect(), Bounds(382, 132, 254, 275));
    EXPECT_EQ(form.ClientWidth(), 246);
    EXPECT_EQ(form.ClientHeight(), 248);
    EXPECT_EQ(form.Caption(), "Glidebox");
    EXPECT_EQ(form.Color(), clBtnFace);
    // The charset 1 is what DEFAULT_CHARSET in the description reads as, and the style 0 is the
    // empty set [].
    EXPECT_EQ(form.Font(), (TFont{"MS Sans Serif", -11, clWindowText, 1, 0}));
    EXPECT_FALSE(form.OldCreateOrder);
    EXPECT_TRUE(form.OnCreate);
    EXPECT_EQ(form.PixelsPerInch, 96);
    EXPECT_EQ(form.TextHeight, 13);

    // Fatal on a mismatch, since the loop below indexes the components by the rows of `layout`.
    ASSERT_EQ(form.ComponentCount(), std::size(layout));
    // Must keep the order and length of `layout`: one index runs through both, and a row added
    // there without its field here would read past the end of this array.
    TPanel* fields[] = {form.pnlBig, form.pnlRed,      form.pnlGreen, form.pnlTopBar,
                        form.pnlTop, form.pnlRightBar, form.pnlRight};
    for (std::size_t i = 0; i < std::size(layout); ++i) {
        const TPanelRow& row = layout[i];
        SCOPED_TRACE(row.Name);
        // The cast gives null for a component of another class, and the assertion after it stops
        // the test before the pointer is used.
        auto* panel = dynamic_cast<TPanel*>(form.Components(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Name(), row.Name);
        EXPECT_EQ(fields[i], panel) << "the published field of that name";
        EXPECT_EQ(panel->Parent()->Name(), row.Parent);
        EXPECT_EQ(panel->BoundsRect(), Bounds(row.Left, row.Top, row.Width, row.Height));
        EXPECT_EQ(panel->Color(), row.Color);
        EXPECT_EQ(panel->Caption(), row.Caption);
        EXPECT_EQ(panel->TabOrder(), row.TabOrder);
        EXPECT_EQ(bool(panel->OnClick), row.Click);
        EXPECT_EQ(bool(panel->OnMouseDown), row.MouseDown);
        EXPECT_EQ(panel->BevelOuter(), bvRaised);
        EXPECT_TRUE(panel->ParentFont());
        // Compares addresses, not values: a panel with ParentFont hands out the form's own font
        // object, even pnlTop and pnlRight, which lie two levels down.
        EXPECT_EQ(&panel->Font(), &form.Font());
    }
    // Stacking follows the description: the field, then the bars; red below green.
    ASSERT_EQ(form.Controls().size(), 3u);
    // Controls() holds direct children, 3 here, where ComponentCount() above gave 7 for the panels
    // at every depth.
    EXPECT_EQ(form.Controls()[0], form.pnlBig);
    EXPECT_EQ(form.Controls()[1], form.pnlTopBar);
    EXPECT_EQ(form.Controls()[2], form.pnlRightBar);
    ASSERT_EQ(form.pnlBig->Controls().size(), 2u);
    // Last in the list means on top, which is what lets green cover red where the two overlap.
    EXPECT_EQ(form.pnlBig->Controls()[1], form.pnlGreen);
}

// Calls the events directly, without a window or mouse input, so a failure points at the binding
// or the handler. The order of the calls matters: the description gives the 'X' to green, the
// click on red moves it to red, and the click on green must bring it back and clear red.
TEST(FormReader, BindsEachEventToItsHandler) {
    TForm1 form(nullptr);
    ReadForm(form, Description(), "UnitGlidebox.form");
    form.pnlRed->OnClick(form.pnlRed);
    EXPECT_EQ(form.pnlRed->Caption(), "X");
    form.pnlGreen->OnClick(form.pnlGreen);
    EXPECT_EQ(form.pnlGreen->Caption(), "X");
    EXPECT_EQ(form.pnlRed->Caption(), "");
    // The two bars are pressed on opposite sides of their thumbs. Here x = 150 lies right of the
    // thumb at 27 to 47, and green is expected at 150 - 20 = 130, one panel width less; on the
    // right bar y = 10 lies above the thumb at 32, and green is expected at 10 itself.
    form.pnlTopBar->OnMouseDown(form.pnlTopBar, mbLeft, {}, 150, 3);
    EXPECT_EQ(form.pnlGreen->Left(), 130);
    form.pnlRightBar->OnMouseDown(form.pnlRightBar, mbLeft, {}, 3, 10);
    EXPECT_EQ(form.pnlGreen->Top(), 10);
}

int LineOf(const std::string& text, const std::string& what) {
    auto pos = text.find(what);
    return pos == std::string::npos
               ? -1
               : 1 + int(std::count(text.begin(), text.begin() + long(pos), '\n'));
}

// One fault put into an otherwise good description. Find is replaced at its first match, and
// LineOf looks for the first match too, so the edit and the expected line agree; a Find that also
// occurs earlier in the description would break the wrong place.
struct TBrokenCase {
    const char* Find;     // text of the good description to replace...
    const char* Replace;  // ...with this
    const char* Message;  // expected in the error, after "UnitGlidebox.form:<line of Find>: "
};

// Each Find must begin on the line where the error is to be reported. The one with 'Left = 8'
// spans two lines to single out pnlBig, because pnlTopBar has the same Left but another Top. An
// empty Message selects the error about the unbound field.
const TBrokenCase brokenCases[] = {
    {"object Form1: TForm1", "object Form1: TForm2",
     "the description is of class TForm2, not TForm1"},
    {"object pnlBig: TPanel", "object pnlBig: TPanle",
     "unknown class 'TPanle' (a class of the program's own must be registered with RegisterClass "
     "before the form is created)"},
    {"Caption = 'Glidebox'", "Captoin = 'Glidebox'", "unknown property 'Captoin' of class TForm1"},
    {"    Left = 8\n    Top = 32", "    Lfet = 8\n    Top = 32",
     "unknown property 'Lfet' of class TPanel"},
    {"OnClick = pnlRedClick", "OnClick = pnlRedClik", "unknown handler 'pnlRedClik'"},
    {"OnClick = pnlRedClick", "OnClick = pnlTopBarMouseDown",
     "handler 'pnlTopBarMouseDown' cannot serve 'OnClick', which needs a TNotifyEvent handler"},
    {"OnMouseDown = pnlTopBarMouseDown", "OnMouseDown = FormCreate",
     "handler 'FormCreate' cannot serve 'OnMouseDown', which needs a TMouseEvent handler"},
    {"Color = clLime", "Color = clPink", "unknown value 'clPink' for property 'Color'"},
    {"TabOrder = 2", "TabOrder = two", "property 'TabOrder' needs a number"},
    {"Caption = 'X'", "Caption = X", "property 'Caption' needs a quoted string"},
    {"OldCreateOrder = False", "OldCreateOrder = 0",
     "property 'OldCreateOrder' needs True or False"},
    {"Caption = 'X'", "Caption = 'X", "unterminated string"},
    {"Width = 201", "Width = 99999999999", "number out of range"},
    {"Height = 17", "Height 17", "expected '='"},
    {"Height = 17", "Height = 17x", "malformed number"},
    {"Font.Style = []", "Font.Style = [fsBold,]", "expected a set element"},
    {"object pnlGreen: TPanel", "object pnlRed: TPanel", "duplicate object name 'pnlRed'"},
    {"object Form1: TForm1", "objet Form1: TForm1", "expected 'object', found 'objet'"},
    {"object pnlRight: TPanel", "object pnlRite: TPanel", ""},  // see below: the field is unbound
    // Only colours take numbers; an enumeration takes one of its names.
    {"Color = clRed", "BevelOuter = 20", "property 'BevelOuter' needs an identifier"},
    {"Font.Charset = DEFAULT_CHARSET", "Font.Charset = 1",
     "property 'Font.Charset' needs an identifier"},
    {"Color = clRed", "Color = $1000000", "colour $1000000 out of range ($0 to $FFFFFF)"},
    // Geometry keeps to a range whose sums cannot overflow; sizes are not negative.
    {"Left = 19", "Left = 2147483647", "'Left' of 2147483647 out of range (-32768 to 32767)"},
    {"Top = 51", "Top = -40000", "'Top' of -40000 out of range (-32768 to 32767)"},
    {"Width = 201", "Width = -1", "'Width' of -1 out of range (0 to 32767)"},
    {"Height = 17", "Height = 40000", "'Height' of 40000 out of range (0 to 32767)"},
    {"Font.Height = -11", "Font.Height = -5000",
     "'Font.Height' of -5000 out of range (-1000 to 1000)"},
    // The form is scaled by its design density: none of zero, below zero or absurd.
    {"PixelsPerInch = 96", "PixelsPerInch = 0", "'PixelsPerInch' of 0 out of range (24 to 960)"},
    {"PixelsPerInch = 96", "PixelsPerInch = -96",
     "'PixelsPerInch' of -96 out of range (24 to 960)"},
    {"TextHeight = 13", "TextHeight = -13", "'TextHeight' of -13 out of range (0 to 32767)"},
};

TEST(FormReader, BrokenDescriptionsNameTheLineAndLeaveTheFormUntouched) {
    const std::string good = Description();
    for (const TBrokenCase& c : brokenCases) {
        std::string text = good;
        auto pos = text.find(c.Find);
        // Catches a row gone stale after a change to the description; without it the replace below
        // would throw std::out_of_range.
        ASSERT_NE(pos, std::string::npos) << c.Find;
        text.replace(pos, std::strlen(c.Find), c.Replace);
        std::string expected =
            *c.Message
                ? "UnitGlidebox.form:" + std::to_string(LineOf(good, c.Find)) + ": " + c.Message
                : "UnitGlidebox.form:1: no object named 'pnlRight' for the form's field of that "
                  "name";
        SCOPED_TRACE(c.Replace);

        TForm1 form(nullptr);
        try {
            ReadForm(form, text, "UnitGlidebox.form");
            // Not fatal, so the state of the form is still checked and the remaining cases still
            // run.
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.what(), expected);
        }
        // Holds however late the fault lies: panels described before it must not stay behind in
        // the form, in its list of controls or in its published fields.
        EXPECT_EQ(form.ComponentCount(), 0u);
        EXPECT_TRUE(form.Controls().empty());
        EXPECT_EQ(form.Caption(), "");
        EXPECT_FALSE(form.OnCreate);
        // A field left set after a failed read would point at a panel the form does not have.
        EXPECT_EQ(form.pnlBig, nullptr);
        EXPECT_EQ(form.pnlRed, nullptr);
    }
}

// A description may leave out every size: at any design density and on any display the form and
// its controls then have sizes of zero or more, never below (at 47 dots per inch the form once
// came out -8 x -28 at 100 %).
TEST(FormReader, WithoutSizesNoSizeIsNegativeAtAnyDensity) {
    // 24 and 960 are the ends of the accepted range of PixelsPerInch, and 47 to 49 lie around half
    // of 96. Scales are in 120ths, so 30 is 25 %, 120 is 100 % and 1200 is 1000 %.
    for (int ppi : {24, 47, 48, 49, 72, 96, 960})
        for (int scale : {30, 120, 240, 1200}) {
            SCOPED_TRACE(std::to_string(ppi) + " dots per inch, on a display of " +
                         std::to_string(scale) + "/120");
            vcl::TForm form(nullptr);
            ReadForm(form,
                     "object Form1: TForm\n  PixelsPerInch = " + std::to_string(ppi) +
                         "\n  object a: TPanel\n    Left = 3\n  end\nend\n",
                     "t");
            form.ChangeScale(scale);
            EXPECT_GE(form.Width(), 0);
            EXPECT_GE(form.Height(), 0);
            EXPECT_GE(form.ClientWidth(), 0);
            EXPECT_GE(form.ClientHeight(), 0);
            ASSERT_EQ(form.Controls().size(), 1u);
            EXPECT_GE(form.Controls()[0]->Width(), 0);
            EXPECT_GE(form.Controls()[0]->Height(), 0);
        }
}

// A missing 'end' is charged to the line that opens the object, 1 here, although the text runs out
// further down; a missing value is charged to the line where it was expected.
TEST(FormReader, StructuralErrors) {
    struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"object Form1: TForm1\n  Caption = 'a'\n", "t:1: missing 'end' for object 'Form1'"},
        {"object Form1: TForm1\nend\nend\n", "t:3: unexpected text after the final 'end'"},
        {"", "t:1: expected 'object'"},
        {"object Form1: TForm1\n  object a: TPanel\n  end\n  Caption = 'x'\nend\n",
         "t:4: property 'Caption' after a child object; properties come first"},
        {"object Form1 TForm1\nend\n", "t:1: expected ':'"},
        {"object Form1: TForm1\n  Caption =", "t:2: missing value"},
        {"object Form1: TForm1\n  Font. = 1\nend\n", "t:2: malformed name 'Font.'"},
        {"object Form1: TForm1\n  Left = -", "t:2: malformed number"},
    };
    for (const auto& c : cases) {
        // A plain TForm, though the texts name TForm1: each case expects its error of structure,
        // not a complaint about the class.
        vcl::TForm form(nullptr);
        try {
            ReadForm(form, c.Text, "t");
            ADD_FAILURE() << "read without error: " << c.Text;
        } catch (const EReadError& e) {
            // Both sides are C strings, so EXPECT_EQ would compare pointers instead of text.
            EXPECT_STREQ(e.what(), c.Error) << c.Text;
        }
    }
}

// A text may end anywhere inside a string: in a quoted run, on a doubled quote, after '#' or
// inside a character code. The reader is given views that stop short of a good description, so
// that reading on past a view's end would find the rest and get further, and each text is read
// once more from a heap block of exactly its length, for AddressSanitizer to watch.
TEST(FormReader, ATextEndingInsideAStringIsAnErrorOfItsLine) {
    // Uncut, the caption reads "It's AB!": the doubled quote is one quote, #65 is A and #$42 is B.
    const std::string whole = "object F: TForm\n  Caption = 'It''s '#65#$42'!'\nend\n";
    const std::string missingEnd = "t:1: missing 'end' for object 'F'";
    struct {
        const char* EndsAfter;  // the view of `whole` ends after the first match of this
        std::string Error;
    } cases[] = {
        {"Caption = '", "t:2: unterminated string"},
        {"Caption = 'I", "t:2: unterminated string"},
        {"Caption = 'It'", missingEnd},  // a whole string 'It': no doubled quote is looked for
        {"Caption = 'It''", "t:2: unterminated string"},
        {"'It''s '", missingEnd},
        {"'It''s '#", "t:2: expected a character code after '#'"},
        {"'It''s '#6", missingEnd},
        {"#65#", "t:2: expected a character code after '#'"},
        {"#65#$", "t:2: expected a character code after '#'"},
        {"#65#$4", missingEnd},
        {"#$42'", "t:2: unterminated string"},
        {"#$42'!", "t:2: unterminated string"},
    };
    for (const auto& c : cases) {
        std::size_t at = whole.find(c.EndsAfter);
        ASSERT_NE(at, std::string::npos) << c.EndsAfter;
        // The cut falls just behind the match: "Caption = '" is found at 18 and is 11 long, so
        // that text has 29 characters.
        const std::size_t length = at + std::strlen(c.EndsAfter);
        // A bare array, because a std::string keeps a terminating zero after its text, and a read
        // one past the end would land on that unnoticed.
        auto exact = std::make_unique<char[]>(length);
        std::memcpy(exact.get(), whole.data(), length);
        for (std::string_view text :
             {std::string_view(whole).substr(0, length), std::string_view(exact.get(), length)}) {
            vcl::TForm form(nullptr);
            try {
                ReadForm(form, text, "t");
                ADD_FAILURE() << "read without error: " << text;
            } catch (const EReadError& e) {
                EXPECT_EQ(e.what(), c.Error) << text;
            }
            // Stays empty even where the caption itself was read whole, as in the cases that end
            // in a missing 'end'.
            EXPECT_EQ(form.Caption(), "");
        }
    }
}

TEST(FormReader, BadCharacterCodesAndLineBreaksInStrings) {
    struct {
        // Pasted unquoted after "Caption = ", so it brings its own quotes and line breaks. The
        // signed codes are here because ordinary numbers do take a minus, as in Left = -$10.
        const char* Value;
        const char* Error;
    } cases[] = {
        {"'abc\n  Left = 1", "t:2: unterminated string"},  // a string ends on its line
        {"'abc\r\n", "t:2: unterminated string"},
        {"#", "t:2: expected a character code after '#'"},
        {"#-65", "t:2: expected a character code after '#'"},
        {"#+65", "t:2: expected a character code after '#'"},
        {"#$", "t:2: expected a character code after '#'"},
        {"#$g", "t:2: expected a character code after '#'"},
        {"#x", "t:2: expected a character code after '#'"},
        {"#65x", "t:2: malformed number"},
        {"#1114112", "t:2: character code out of range"},  // one past the last, $10FFFF
        {"#$D800", "t:2: character code out of range"},    // surrogate halves are no characters
        {"#$DFFF", "t:2: character code out of range"},
        {"#99999999999", "t:2: number out of range"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("object F: TForm\n  Caption = ") + c.Value + "\nend\n";
        vcl::TForm form(nullptr);
        try {
            ReadForm(form, text, "t");
            ADD_FAILURE() << "read without error: " << c.Value;
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.Error) << c.Value;
        }
    }
    vcl::TForm form(nullptr);
    // The accepted neighbours of the refused codes: the last before the surrogates, the first
    // after them and the last of all. They become 3, 3 and 4 bytes of UTF-8.
    ReadForm(form, "object F: TForm\n  Caption = #$D7FF#$E000#$10FFFF\nend\n", "t");
    EXPECT_EQ(form.Caption(), "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(FormReader, NestingIsLimitedAndReportedAsAReadError) {
    // Builds `depth` panels, each inside the one before, under a form that is not counted. The
    // second loop runs once more than the first to close the form too: depth 2 gives two panels
    // and three 'end' lines. The numbered names avoid the error for duplicates.
    auto nested = [](int depth) {
        std::string text = "object F: TForm\n";
        for (int i = 0; i < depth; ++i) text += "object p" + std::to_string(i) + ": TPanel\n";
        for (int i = 0; i <= depth; ++i) text += "end\n";
        return text;
    };
    {
        vcl::TForm form(nullptr);
        ReadForm(form, nested(TReadLimits::MaxNesting), "t");  // the deepest allowed
        EXPECT_EQ(form.ComponentCount(), std::size_t(TReadLimits::MaxNesting));
    }
    // The first depth refused, and one so great that a reader recursing all the way down could run
    // out of stack. Both must stop at the same object and so give the same message.
    for (int depth : {TReadLimits::MaxNesting + 1, 50000}) {
        vcl::TForm form(nullptr);
        try {
            ReadForm(form, nested(depth), "t");
            ADD_FAILURE() << "read without error at depth " << depth;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.what(), "t:" + std::to_string(TReadLimits::MaxNesting + 2) +
                                    ": objects nested more than " +
                                    std::to_string(TReadLimits::MaxNesting) + " deep");
        }
        EXPECT_EQ(form.ComponentCount(), 0u);
    }
}

TEST(FormReader, ReadsStringsNumbersAndSets) {
    vcl::TForm form(nullptr);
    ReadForm(form,
             "object F: TForm\n"
             "  Caption = 'It''s '#65#$42' '#233\n"
             "  Left = -$10\n"
             "  Font.Style = [fsBold, fsItalic]\n"
             "  Color = 16711680\n"
             "end\n",
             "t");
    // Quoted runs and codes that touch are joined into one string. Code 233 is one character but
    // two bytes, C3 A9, in the caption's UTF-8.
    EXPECT_EQ(form.Caption(), "It's AB \xC3\xA9");
    // The sign stands before the $ of a hexadecimal number: -$10 is -16.
    EXPECT_EQ(form.Left(), -16);
    EXPECT_EQ(form.Font().Style, unsigned(fsBold | fsItalic));
    // 16711680 is 255 * 65536, or $FF0000: red is the highest of a colour's three bytes.
    EXPECT_EQ(form.Color(), clRed);
}

}  // namespace
