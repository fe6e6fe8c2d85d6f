// The page's process: the program's name, its resources (built into it), the seed clock, no
// command line, and // errors and texts shown in the page's status line as well as on the browser's
// console, as a message box shows them elsewhere.
#include <emscripten.h>

#include "vcl/platform/Platform.h"

// clang-format off
EM_JS(void, gb_report, (const char* line, int error), {
    var text = UTF8ToString(line);
    if (error) console.error(text); else console.log(text);
    var status = document.getElementById('status');
    if (status) status.textContent = text;
});
EM_JS(double, gb_time_of_day_ms, (), { return Date.now(); });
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

// The time of day and the page's clock (performance.now, which a browser may coarsen to a tenth
// of a millisecond), and a count so that two readings within one of its ticks still differ.
std::uint64_t SeedClock() {
    static std::uint64_t readings = 0;
    return std::uint64_t(gb_time_of_day_ms() * 1e6) + std::uint64_t(emscripten_get_now() * 1e6) +
           ++readings;
}

// A page is opened, not started with arguments.
std::vector<std::string> CommandLine() { return {}; }

}  // namespace vcl::platform
