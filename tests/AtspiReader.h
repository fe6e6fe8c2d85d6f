// Reading a program's accessible tree on Linux as a screen reader does: pyatspi (atspi_reader.py)
// on the desktop's accessibility bus, which the test's own D-Bus session (dbus-run-session)
// carries once the bus launcher runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "X11Harness.h"
#include "vcl/Types.h"

namespace e2e {

// One node of the reader's dump.
struct TAtspiNode {
    int Depth = 0;
    std::string Role, Name, Text, States;
    vcl::TRect Extents;  // as the program reports them (screen coordinates on X11)
};

// The dump's node lines; whatever else the reader printed (warnings) is left out.
std::vector<TAtspiNode> ParseAtspiDump(const std::string& out);

// A session-bus call through dbus-send; its output.
std::string DBusSend(const std::vector<std::string>& args);

// The desktop's accessibility bus in the test's D-Bus session: the launcher, its settings in
// memory, accessibility enabled as a screen reader enables it. One per process, started when
// first asked for.
class TAccessibilityBus {
public:
    // The bus, or null with `why` set when there is no session bus to start it on.
    static TAccessibilityBus* Get(std::string* why = nullptr);
    bool Running() { return launcher_->Running(); }
    std::string Output() const { return launcher_->Stderr(); }
    // What a screen reader sets when it starts (and unsets when it ends).
    static void SetEnabled(bool on);

private:
    TAccessibilityBus();
    std::string runtime_;
    std::unique_ptr<TProcess> launcher_;
};

// The reader's dump of the tree of the application `name`; empty when it is not on the desktop.
std::vector<TAtspiNode> AtspiDump(const std::string& name = "glidebox");
// Dumps again until `done` holds for a dump or 30 s pass; the last dump.
std::vector<TAtspiNode> AtspiDumpWhen(
    const std::function<bool(const std::vector<TAtspiNode>&)>& done);
// Whether the application `name` is on the desktop.
bool AtspiOnDesktop(const std::string& name = "glidebox");

// The reader's command line, for tests that run it in other modes (listen).
std::vector<std::string> AtspiReaderCommand(const std::vector<std::string>& args);

}  // namespace e2e
