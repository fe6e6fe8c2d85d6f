/*
 * Splits the ABOUT text into its parts and turns the arguments into a single answer for the caller
 * to act on: nothing here prints or exits. ParseAbout's result supplies the text for help and
 * version. AnswerCommandLine walks the arguments once, keeping a provisional answer that a later
 * usage error replaces.
 */
#include "vcl/CommandLine.h"

namespace vcl {

namespace {

std::string_view TakeLine(std::string_view& text) {
    // Without a newline, end is npos: substr takes the rest and text becomes empty. Non-empty text
    // shrinks on each call, which ends ParseAbout's loop.
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string Usage(const std::string& program, const TAbout& about) {
    std::string text = "Usage: " + program + " [--help | --version]\n";
    if (!about.Summary.empty()) text += about.Summary + "\n";
    text +=
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the program's name and version and exit\n";
    if (!about.Notes.empty()) text += "\n" + about.Notes;
    return text;
}

TCommandLineAnswer Wrong(const std::string& program, const std::string& what) {
    return {false, 2, true, program + ": " + what + " (see '" + program + " --help')\n"};
}

}  // namespace

TAbout ParseAbout(std::string_view text) {
    TAbout about;
    about.NameAndVersion = TakeLine(text);
    about.Summary = TakeLine(text);
    while (!text.empty()) {
        about.Notes += TakeLine(text);
        about.Notes += '\n';
    }
    while (about.Notes.ends_with("\n\n")) about.Notes.pop_back();
    // Notes of blank lines alone have shrunk to one newline, which the loop above leaves.
    if (about.Notes == "\n") about.Notes.clear();
    return about;
}

TCommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args,
                                     const std::string& program, const TAbout& about) {
    TCommandLineAnswer answer;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // An empty argument and a lone '-' also land here.
            return Wrong(program, "unexpected argument '" + arg + "'");
        } else if (arg == "--help" || arg == "-h") {
            // Run turns false with the first answer, so '--version --help' keeps the version.
            if (answer.Run) answer = {false, 0, false, Usage(program, about)};
        } else if (arg == "--version") {
            if (answer.Run) answer = {false, 0, false, about.NameAndVersion + "\n"};
        } else {
            return Wrong(program, "unknown option '" + arg + "'");
        }
    }
    return answer;
}

}  // namespace vcl
