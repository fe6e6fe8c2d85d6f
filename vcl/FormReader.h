// The reader of form descriptions in the text form syntax:
//
//   object Form1: TForm1            an object: its name, its class
//     Caption = 'Glidebox'          a property: Integer, 'string' (with '' for a quote and #nn for
//     Font.Height = -11             a character code), identifier, or [set, of, identifiers]
//     OnCreate = FormCreate         an event: the name of a published method of the form
//     object pnlBig: TPanel         a child control, listed after its parent's properties
//     end
//   end
//
// Names are case-sensitive. Child objects are created from the class registry, owned by the form
// and stacked in the order they are listed; published fields of the form are bound to the objects
// of the same name.
#pragma once

#include <string_view>

#include "vcl/Forms.h"

namespace vcl {

// "<source>:<line>: <what is wrong>".
class EReadError : public Exception {
public:
    using Exception::Exception;
};

struct TReadLimits {
    // How deep objects may nest in one another (the form counts as 0); deeper is a read error.
    static constexpr int MaxNesting = 64;
};

// Reads `text` into `form`, whose class must be the root object's. Either the whole description
// is applied, or EReadError is thrown and the form is left as it was: no child added, no field
// bound, no property changed.
void ReadForm(TForm& form, std::string_view text, std::string_view source);

}  // namespace vcl
