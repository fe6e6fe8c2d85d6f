// What the program answers on its command line before it connects to a display. It takes no
// arguments of its own: --help and --version are answered and end the process, anything else is
// a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// Who the program is, from its resource ABOUT: the first line its name and version ("glidebox
// 1.0.0"), the second what it is, in a sentence; any further lines are notes for its help (how it
// chooses its display, say).
struct TAbout {
    std::string NameAndVersion;
    std::string Summary;
    std::string Notes;  // "" or lines, each ending in a newline
};
TAbout ParseAbout(std::string_view text);

// What to do with the arguments (after the program's own name). Run: go on and open the window.
// Otherwise show Text (lines, each ending in a newline) on standard output, or on standard error
// when ToError, and exit with ExitCode: 0 for --help and --version, 2 for a usage error.
struct TCommandLineAnswer {
    bool Run = true;
    int ExitCode = 0;
    bool ToError = false;
    std::string Text;
};

// A usage error (an unknown option, any argument that is not an option, also after "--") wins
// over --help and --version, of which the first given is answered. `program` names the program
// in the usage and in messages.
TCommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args,
                                     const std::string& program, const TAbout& about);

}  // namespace vcl
