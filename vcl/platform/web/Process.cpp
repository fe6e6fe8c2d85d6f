// The page's process: the program's name, its resources (built into it), no command line, and
// errors and texts shown in the page's status line as well as on the browser's console, as a
// message box shows them elsewhere.
#include <emscripten.h>

#include "vcl/platform/Platform.h"

// clang-format off
EM_JS(void, gb_report, (const char* line, int error), {
    var text = UTF8ToString(line);
    if (error) console.error(text); else console.log(text);
    var status = document.getElementById('status');
    if (status) status.textContent = text;
});
// clang-format on

namespace vcl::platform {

std::string ProgramName() { return "glidebox"; }

TResourceBytes SystemResource(const std::string&) { return {}; }

void ReportError(const std::string& program, const std::string& message) {
    gb_report((program + ": " + message).c_str(), 1);
}

void ShowText(const std::string&, const std::string& text, bool error) {
    gb_report(text.c_str(), error);
}

// A page is opened, not started with arguments.
std::vector<std::string> CommandLine() { return {}; }

}  // namespace vcl::platform
