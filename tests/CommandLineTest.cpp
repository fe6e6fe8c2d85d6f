// The command line's answers, as tables: which arguments run the program, which are answered and
// how (exit code, stream, text), and the program's own resource ABOUT read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/CommandLine.h"
#include "vcl/Resources.h"

namespace vcl {
namespace {

// The help rows below depend on the shape of these values: the summary carries no newline, yet
// help is expected to end it with one, and the notes bring their own newline and follow a blank
// line.
const TAbout About{"glidebox 9.8.7", "Drives squares", "Opens on a display.\n"};

// One command line and its expected answer. Where Run is true the last three fields are only
// fillers, because the loop moves on before comparing them.
struct TRow {
    std::vector<std::string> Args;
    bool Run;
    int ExitCode;
    bool ToError;
    std::string Fragment;  // a part of the text; for an error, its whole line
};

TEST(CommandLine, ArgumentsAreAnsweredAsUnixProgramsDo) {
    // A std::string rather than a literal, so that the rows can append it with +; two literals
    // cannot be added.
    const std::string hint = " (see 'gb --help')\n";
    const TRow rows[] = {
        {{}, true, 0, false, ""},
        {{"--"}, true, 0, false, ""},
        {{"--version"}, false, 0, false, "glidebox 9.8.7\n"},
        {{"--help"}, false, 0, false, "Usage: gb [--help | --version]\nDrives squares\n"},
        {{"-h"}, false, 0, false, "--version  show the program's name and version"},
        {{"--help"}, false, 0, false, "\n\nOpens on a display.\n"},
        // The first of the two asked for is answered.
        {{"--version", "--help"}, false, 0, false, "glidebox 9.8.7\n"},
        {{"--help", "--version"}, false, 0, false, "Usage: gb"},
        // A wrong argument wins, wherever it stands.
        {{"--verbose"}, false, 2, true, "gb: unknown option '--verbose'" + hint},
        {{"--help", "-x"}, false, 2, true, "gb: unknown option '-x'" + hint},
        {{"--help=all"}, false, 2, true, "gb: unknown option '--help=all'" + hint},
        {{"--Version"}, false, 2, true, "gb: unknown option '--Version'" + hint},
        {{"file.txt", "--version"}, false, 2, true, "gb: unexpected argument 'file.txt'" + hint},
        {{"-"}, false, 2, true, "gb: unexpected argument '-'" + hint},
        {{""}, false, 2, true, "gb: unexpected argument ''" + hint},
        {{"--", "--help"}, false, 2, true, "gb: unexpected argument '--help'" + hint},
        {{"--", "--"}, false, 2, true, "gb: unexpected argument '--'" + hint},
    };
    for (const TRow& row : rows) {
        std::string args;
        // Brackets keep an empty argument visible in a failure message: {""} is traced as " []",
        // while no arguments at all add nothing.
        for (const std::string& a : row.Args) args += " [" + a + "]";
        SCOPED_TRACE("arguments:" + args);
        TCommandLineAnswer answer = AnswerCommandLine(row.Args, "gb", About);
        EXPECT_EQ(answer.Run, row.Run);
        if (row.Run) continue;
        EXPECT_EQ(answer.ExitCode, row.ExitCode);
        EXPECT_EQ(answer.ToError, row.ToError);
        // An error must match exactly, so an extra line or a missing hint fails. Help is matched
        // by part, which lets several rows each check a different piece of the same text.
        if (row.ToError)
            EXPECT_EQ(answer.Text, row.Fragment);  // one line
        else
            EXPECT_NE(answer.Text.find(row.Fragment), std::string::npos) << answer.Text;
        // This matters for rows whose fragment stops inside a line, such as "Usage: gb"; the error
        // rows already end in the hint's newline.
        EXPECT_TRUE(answer.Text.ends_with("\n"));
    }
}

// The whole text is compared, because a search for a part would not notice a stray blank line. An
// empty summary must add no line of its own, and with empty notes the text ends right after the
// last option.
TEST(CommandLine, HelpWithoutSummaryOrNotesHasNoEmptyParts) {
    TCommandLineAnswer answer = AnswerCommandLine({"--help"}, "gb", TAbout{"gb 1", "", ""});
    EXPECT_EQ(answer.Text,
              "Usage: gb [--help | --version]\n\n"
              "  -h, --help     show this help and exit\n"
              "      --version  show the program's name and version and exit\n");
}

TEST(CommandLine, AboutIsReadLineByLine) {
    // Line one is the name, line two the summary, the rest the notes. CRLF is read as LF, blank
    // lines at the end are dropped ("Note\n\n" gives "Note\n"), and lines that are absent leave
    // their fields empty.
    struct TCase {
        std::string Text;
        TAbout Expected;
    } cases[] = {
        {"gb 1.2.3\nA thing.\nNote one\nNote two\n",
         {"gb 1.2.3", "A thing.", "Note one\nNote two\n"}},
        {"gb 1.2.3\r\nA thing.\r\nNote\r\n", {"gb 1.2.3", "A thing.", "Note\n"}},
        {"gb 1.2.3\nA thing.\n\n\n", {"gb 1.2.3", "A thing.", ""}},
        {"gb 1.2.3\nA thing.\nNote\n\n", {"gb 1.2.3", "A thing.", "Note\n"}},
        {"gb 1.2.3", {"gb 1.2.3", "", ""}},
        {"", {"", "", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TAbout about = ParseAbout(c.Text);
        EXPECT_EQ(about.NameAndVersion, c.Expected.NameAndVersion);
        EXPECT_EQ(about.Summary, c.Expected.Summary);
        EXPECT_EQ(about.Notes, c.Expected.Notes);
    }
}

// The program's own: "glidebox" and the project's version, and its summary.
TEST(CommandLine, TheProgramSaysWhoItIs) {
    const TResource* r = FindProgramResource("ABOUT");
    // ASSERT rather than EXPECT, since r is dereferenced next.
    ASSERT_NE(r, nullptr);
    TAbout about = ParseAbout(r->Text());
    // The macro has to expand to a quoted string, as it is joined to the literal before it.
    EXPECT_EQ(about.NameAndVersion, "glidebox " GLIDEBOX_PROJECT_VERSION);
    // This repeats the second line of the ABOUT resource, so the two must be changed together.
    EXPECT_EQ(about.Summary, "Select a square and drive it from two bars.");
}

}  // namespace
}  // namespace vcl
