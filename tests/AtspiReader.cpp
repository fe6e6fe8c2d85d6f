/*
 * Runs command-line tools as child processes and turns what they print into values a test can
 * check. A private accessibility bus comes first: Get() starts its launcher once per process,
 * waits for its bus name and switches accessibility on through dbus-send. After that the dump
 * helpers run the Python reader, cut its tab-separated lines into nodes, and either return one
 * dump or repeat until a condition holds. Output is taken from the child's Stderr(), after a wait
 * with a time limit.
 */
#include "AtspiReader.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace e2e {

using namespace std::chrono_literals;

namespace {
constexpr const char* Python = "/usr/bin/python3";

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) out.push_back(part);
    // std::getline gives no last part after a trailing separator, so it is added here: a line
    // ending in a tab keeps its empty last field, and a node without states still has nine.
    if (!s.empty() && s.back() == by) out.emplace_back();
    return out;
}
}  // namespace

std::vector<TAtspiNode> ParseAtspiDump(const std::string& out) {
    std::vector<TAtspiNode> nodes;
    for (const std::string& line : Split(out, '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        // The cast matters because std::isdigit is undefined for a negative char, which a byte of
        // UTF-8 text may be.
        if (f.size() != 9 || f[0].empty() || !std::isdigit(static_cast<unsigned char>(f[0][0])))
            continue;
        TAtspiNode n;
        n.Depth = std::stoi(f[0]);
        n.Role = f[1];
        n.Name = f[2];
        n.Text = f[3];
        n.Extents = vcl::Bounds(std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7]));
        n.States = f[8];
        nodes.push_back(n);
    }
    return nodes;
}

std::string DBusSend(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply"};
    argv.insert(argv.end(), args.begin(), args.end());
    TProcess p(argv, EnvironmentWith(""));
    p.Wait(10s);
    return p.Stderr();
}

TAccessibilityBus::TAccessibilityBus() {
    // The launcher puts the bus's socket in the runtime folder: one of its own, so that the buses
    // of tests run side by side, each in a session of its own, stay apart.
    char tmpl[] = "/tmp/glidebox-a11y-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    runtime_ = tmpl;
    std::vector<std::string> env = EnvironmentWith("");
    env.push_back("GSETTINGS_BACKEND=memory");
    env.push_back("XDG_RUNTIME_DIR=" + runtime_);
    launcher_ = std::make_unique<TProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env);
    // SetEnabled below calls org.a11y.Bus, so that name needs an owner first. A timeout throws
    // nothing: after 10 s construction goes on.
    WaitFor(
        [] {
            return DBusSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"})
                       .find("boolean true") != std::string::npos;
        },
        10s);
    SetEnabled(true);
}

TAccessibilityBus* TAccessibilityBus::Get(std::string* why) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        if (why) *why = "no session bus to read the tree on: run the tests under dbus-run-session";
        return nullptr;
    }
    // It lives as long as the process; its runtime folder goes when the process ends.
    static TAccessibilityBus* bus = [] {
        auto* b = new TAccessibilityBus();
        static std::string folder = b->runtime_;
        // std::atexit takes a plain function, so the lambda captures nothing and reaches the path
        // through a static copy. That copy is built before the handler is registered, so it is
        // destroyed only after the handler has run.
        std::atexit([] { std::filesystem::remove_all(folder); });
        return b;
    }();
    return bus;
}

void TAccessibilityBus::SetEnabled(bool on) {
    DBusSend({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
              "string:org.a11y.Status", "string:IsEnabled",
              std::string("variant:boolean:") + (on ? "true" : "false")});
}

std::vector<std::string> AtspiReaderCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Python,
                                  std::string(GLIDEBOX_SOURCE_DIR) + "/tests/atspi_reader.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<TAtspiNode> AtspiDump(const std::string& name) {
    TProcess reader(AtspiReaderCommand({"dump", name}), EnvironmentWith(""));
    if (!reader.Wait(30s)) return {};
    return ParseAtspiDump(reader.Stderr());
}

std::vector<TAtspiNode> AtspiDumpWhen(
    const std::function<bool(const std::vector<TAtspiNode>&)>& done) {
    // Assigned inside the condition, so it holds the latest dump even when time runs out.
    std::vector<TAtspiNode> nodes;
    // Each try starts the reader, which a loaded machine may take seconds to do.
    WaitFor([&] { return done(nodes = AtspiDump()); }, 30s);
    return nodes;
}

bool AtspiOnDesktop(const std::string& name) {
    TProcess reader(AtspiReaderCommand({"apps"}), EnvironmentWith(""));
    reader.Wait(30s);
    return reader.Stderr().find(name + "\n") != std::string::npos;
}

}  // namespace e2e
