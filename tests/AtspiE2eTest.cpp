// End to end on a private accessibility bus: the test runs under dbus-run-session, starts the
// desktop's bus launcher and reads the real program with pyatspi, as a screen reader does. The
// reader finds the application, the window and its seven panels with their names and roles, the
// "X" on the green square and, after a real click, on the red one, and extents within a pixel of
// the panels as drawn, at 100 % and 200 %; a listener hears a change within 100 ms; the program
// joins the bus only once accessibility is enabled, loads no D-Bus at all without a session bus,
// and survives a storm of malformed calls.
#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

#include "E2eFixture.h"
#include "TestCompositor.h"
#include "vcl/platform/wayland/WaylandEvents.h"

namespace {

using namespace e2e;

constexpr const char* Python = "/usr/bin/python3";
const std::string Reader = std::string(GLIDEBOX_SOURCE_DIR) + "/tests/atspi_reader.py";

// One node of the reader's dump.
struct TNode {
    int Depth = 0;
    std::string Role, Name, Text, States;
    vcl::TRect Extents;  // screen coordinates
};

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) out.push_back(part);
    if (!s.empty() && s.back() == by) out.emplace_back();
    return out;
}

// The dump's node lines; whatever else the reader printed (warnings) is left out.
std::vector<TNode> ParseDump(const std::string& out) {
    std::vector<TNode> nodes;
    for (const std::string& line : Split(out, '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 9 || f[0].empty() || !std::isdigit(static_cast<unsigned char>(f[0][0])))
            continue;
        TNode n;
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

// A session-bus call through dbus-send; its output.
std::string DBusSend(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply"};
    argv.insert(argv.end(), args.begin(), args.end());
    TProcess p(argv, EnvironmentWith(""));
    p.Wait(10s);
    return p.Stderr();
}

// The environment without any way to reach a session bus.
std::vector<std::string> WithoutDBus() {
    std::vector<std::string> env;
    for (const std::string& e : EnvironmentWith(""))
        if (e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 && e.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            env.push_back(e);
    return env;
}

bool MapsDBus(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libdbus-1") != std::string::npos) return true;
    return false;
}

std::int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

class AtspiE2e : public ::testing::Test {
protected:
    // The desktop's accessibility bus: the launcher, its settings in memory.
    static void SetUpTestSuite() {
        std::vector<std::string> env = EnvironmentWith("");
        env.push_back("GSETTINGS_BACKEND=memory");
        launcher_ = new TProcess({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env);
        WaitFor(
            [] {
                return DBusSend({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"})
                           .find("boolean true") != std::string::npos;
            },
            10s);
    }
    static void TearDownTestSuite() {
        delete launcher_;
        launcher_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        ASSERT_TRUE(launcher_->Running()) << launcher_->Stderr();
        SetEnabled(true);
    }

    // What a screen reader sets when it starts (and unsets when it ends).
    static void SetEnabled(bool on) {
        DBusSend({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                  "string:org.a11y.Status", "string:IsEnabled",
                  std::string("variant:boolean:") + (on ? "true" : "false")});
    }

    // The reader's dump of the program's tree; empty when it is not on the desktop.
    static std::vector<TNode> Dump() {
        TProcess reader({Python, Reader, "dump", "glidebox"}, EnvironmentWith(""));
        if (!reader.Wait(30s)) return {};
        return ParseDump(reader.Stderr());
    }
    static std::vector<TNode> DumpWhen(const std::function<bool(const std::vector<TNode>&)>& done) {
        std::vector<TNode> nodes;
        // Each try starts the reader, which a loaded machine may take seconds to do.
        WaitFor([&] { return done(nodes = Dump()); }, 30s);
        return nodes;
    }
    static bool OnDesktop() {
        TProcess reader({Python, Reader, "apps"}, EnvironmentWith(""));
        reader.Wait(30s);
        return reader.Stderr().find("glidebox\n") != std::string::npos;
    }

    static inline TProcess* launcher_ = nullptr;
};

const char* const panelNames[] = {"Field",     "Red square", "Green square", "Top bar",
                                  "Top thumb", "Right bar",  "Right thumb"};

// The seven panels of a dump in its order, found by name.
const TNode* Named(const std::vector<TNode>& nodes, const std::string& name) {
    for (const TNode& n : nodes)
        if (n.Name == name && n.Role == "panel") return &n;
    return nullptr;
}

TEST_F(AtspiE2e, TheReaderFindsTheWindowItsPanelsAndTheMarkAt100And200Percent) {
    for (int ppi : {96, 192}) {
        SCOPED_TRACE("at " + std::to_string(ppi) + " pixels per inch");
        TXServer server("1280x1024x24");
        if (ppi != 96) SetDensity(server, ppi);
        test::TGlidebox geometry(42, false, ScaleOf(ppi));
        TStarted started = Start(server, server.Connection(), *geometry.form);
        ASSERT_TRUE(started.Layout) << "no readable first frame";

        std::vector<TNode> nodes = DumpWhen([](const auto& n) { return n.size() >= 9; });
        ASSERT_EQ(nodes.size(), 9u) << started.Program->Stderr();
        EXPECT_EQ(nodes[0].Role, "application");
        EXPECT_EQ(nodes[0].Name, "glidebox");
        EXPECT_EQ(nodes[1].Role, "frame");
        EXPECT_EQ(nodes[1].Name, "Glidebox");
        EXPECT_EQ(nodes[1].Depth, 1);
        const int depths[] = {2, 3, 3, 2, 3, 2, 3};
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(nodes[2 + i].Role, "panel");
            EXPECT_EQ(nodes[2 + i].Name, panelNames[i]);
            EXPECT_EQ(nodes[2 + i].Depth, depths[i]);
            EXPECT_NE(nodes[2 + i].States.find("showing"), std::string::npos);
            EXPECT_EQ(nodes[2 + i].States.find("focusable"), std::string::npos);
        }
        EXPECT_EQ(Named(nodes, "Green square")->Text, "X");
        EXPECT_EQ(Named(nodes, "Red square")->Text, "");

        // Extents: the window's place on the screen plus each panel's, as drawn (a thumb as far
        // as its bar shows it).
        Display* dpy = server.Connection();
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy, started.Id, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        auto local = [&](const TNode* n) { return n->Extents.Offset(-x, -y); };
        EXPECT_EQ(local(&nodes[1]),
                  vcl::Bounds(0, 0, geometry.form->ClientWidth(), geometry.form->ClientHeight()));
        // The whole first frame (the one read may have been caught while it was still arriving).
        const TShot want = Expected(*started.Layout, geometry.form->ClientWidth(),
                                    geometry.form->ClientHeight(), {}, ScaleOf(ppi));
        TShot shot;
        ASSERT_TRUE(
            WaitFor([&] { return (shot = Capture(dpy, started.Id)).Pixels == want.Pixels; }, 5s));
        ExpectExtentsAsDrawn(shot, [&](const std::string& name) { return local(Named(nodes, name)); });

        // A real click on the red square moves the mark.
        auto [redX, redY] = PointOf(shot, vcl::clRed, geometry.form->pnlBig->BoundsRect());
        Click(dpy, started.Id, redX, redY);
        nodes = DumpWhen([](const auto& n) {
            return Named(n, "Red square") && Named(n, "Red square")->Text == "X";
        });
        ASSERT_NE(Named(nodes, "Red square"), nullptr);
        EXPECT_EQ(Named(nodes, "Red square")->Text, "X");
        EXPECT_EQ(Named(nodes, "Green square")->Text, "");
        EXPECT_EQ(local(Named(nodes, "Top thumb")).Left, local(Named(nodes, "Red square")).Left);
        SendDeleteWindow(dpy, started.Id);
        EXPECT_EQ(started.Program->Wait(10s), std::optional<int>(0));
        EXPECT_EQ(started.Program->Stderr(), "");
    }
}

// Each real click moves the mark; the listener hears the text change. The median of the delays
// from the click's release to the event's arrival is within 100 ms.
TEST_F(AtspiE2e, AListenerHearsTheChangeWithin100Ms) {
    TXServer server;
    test::TGlidebox geometry(42, false);
    TStarted started = Start(server, server.Connection(), *geometry.form);
    ASSERT_TRUE(started.Layout);
    ASSERT_EQ(DumpWhen([](const auto& n) { return n.size() >= 9; }).size(), 9u);
    TProcess listener({Python, Reader, "listen", "glidebox", "60"}, EnvironmentWith(""));
    ASSERT_TRUE(
        WaitFor([&] { return listener.Stderr().find("ready\n") != std::string::npos; }, 20s))
        << listener.Stderr();

    Display* dpy = server.Connection();
    std::vector<double> delays;
    for (int i = 0; i < 6; ++i) {
        const bool red = i % 2 == 0;
        const TShot shot = Capture(dpy, started.Id);
        auto [px, py] =
            PointOf(shot, red ? vcl::clRed : vcl::clLime, geometry.form->pnlBig->BoundsRect());
        ASSERT_GE(px, 0);
        const std::size_t seen = listener.Stderr().size();
        Click(dpy, started.Id, px, py);
        const std::int64_t clicked = MonotonicNs();
        const std::string wanted = std::string("object:text-changed:insert\t") +
                                   (red ? "Red square" : "Green square") + "\tX\t";
        std::string heard;
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string out = listener.Stderr();
                const std::size_t at = out.find(wanted, seen);
                if (at == std::string::npos || out.find('\n', at) == std::string::npos)
                    return false;
                heard = out.substr(at + wanted.size(), out.find('\n', at) - at - wanted.size());
                return true;
            },
            10s))
            << listener.Stderr();
        delays.push_back(double(std::stoll(heard) - clicked) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    const double median = (delays[2] + delays[3]) / 2;
    RecordProperty("median_delay_ms", std::to_string(median));
    std::printf("delays from click to event, ms:");
    for (double d : delays) std::printf(" %.1f", d);
    std::printf("\n");
    EXPECT_LT(median, 100.0);
}

// With accessibility off the program stays off the accessibility bus, and joins it when a
// screen reader turns it on; with no session bus it loads no D-Bus at all and says nothing.
TEST_F(AtspiE2e, JoinsOnlyWhenEnabledAndNeedsNoDBus) {
    TXServer server;
    test::TGlidebox geometry(42, false);
    SetEnabled(false);
    TStarted started = Start(server, server.Connection(), *geometry.form);
    ASSERT_TRUE(started.Layout);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(OnDesktop());
    SetEnabled(true);
    EXPECT_TRUE(WaitFor([] { return OnDesktop(); }, 10s));
    EXPECT_EQ(DumpWhen([](const auto& n) { return n.size() >= 9; }).size(), 9u);
    SendDeleteWindow(server.Connection(), started.Id);
    EXPECT_EQ(started.Program->Wait(10s), std::optional<int>(0));
    EXPECT_EQ(started.Program->Stderr(), "");

    TStarted alone = Start(server, server.Connection(), *geometry.form, WithoutDBus());
    ASSERT_TRUE(alone.Layout);
    EXPECT_FALSE(MapsDBus(alone.Program->Pid()));
    SendDeleteWindow(server.Connection(), alone.Id);
    EXPECT_EQ(alone.Program->Wait(10s), std::optional<int>(0));
    EXPECT_EQ(alone.Program->Stderr(), "");
}

// A session bus that never answers (it takes the connection and reads nothing), and one that
// hangs up at once: the window shows, takes a click and closes as quickly as ever, silently.
TEST_F(AtspiE2e, ASilentOrDyingSessionBusHoldsNothingUp) {
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "a silent bus" : "a bus that hangs up");
        const std::string path = "/tmp/glidebox-bus-" + std::to_string(getpid());
        unlink(path.c_str());
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 8), 0);
        std::vector<std::string> env = WithoutDBus();
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + path);

        TXServer server;
        test::TGlidebox geometry(42, false);
        TStarted started = Start(server, server.Connection(), *geometry.form, env);
        ASSERT_TRUE(started.Layout);
        if (!silent) close(accept(listener, nullptr, nullptr));
        auto [rx, ry] = PointOf(started.Shot, vcl::clRed, geometry.form->pnlBig->BoundsRect());
        Click(server.Connection(), started.Id, rx, ry);
        TLayout marked = *started.Layout;
        marked.RedSelected = true;
        const TShot want = Expected(marked);
        EXPECT_TRUE(WaitFor(
            [&] { return Capture(server.Connection(), started.Id).Pixels == want.Pixels; }, 5s));
        const auto closing = std::chrono::steady_clock::now();
        SendDeleteWindow(server.Connection(), started.Id);
        EXPECT_EQ(started.Program->Wait(10s), std::optional<int>(0));
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
        EXPECT_EQ(started.Program->Stderr(), "");
        close(listener);
        unlink(path.c_str());
    }
}

// On Wayland the same tree, with extents relative to the window (the compositor keeps the
// window's place to itself): the panels where the committed buffer draws them inside the own
// frame, and the mark moved by a click.
TEST_F(AtspiE2e, OnWaylandTheSameTreeWithExtentsInTheWindow) {
    TTestCompositor compositor;
    TProcess program({Binary()}, compositor.Environment());
    ASSERT_TRUE(WaitFor([&] { return !compositor.Commits().empty(); }, 10s)) << program.Stderr();
    std::vector<TNode> nodes = DumpWhen([](const auto& n) { return n.size() >= 9; });
    ASSERT_EQ(nodes.size(), 9u) << program.Stderr();
    EXPECT_EQ(nodes[1].Role, "frame");
    EXPECT_EQ(nodes[1].Extents, vcl::Bounds(0, 0, 246, 248));
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(nodes[2 + i].Name, panelNames[i]);
    EXPECT_EQ(Named(nodes, "Green square")->Text, "X");
    const TShot client = ClientOf(compositor.Commits().back(), 120);
    const struct {
        const char* Name;
        vcl::TColor Colour;
    } drawn[] = {
        {"Field", vcl::clWhite}, {"Red square", vcl::clRed}, {"Green square", vcl::clLime}};
    const vcl::TRect field = Named(nodes, "Field")->Extents;
    const vcl::TRect search = {field.Left - 2, field.Top - 2, field.Right + 2, field.Bottom + 2};
    for (const auto& d : drawn) {
        SCOPED_TRACE(d.Name);
        const vcl::TRect reported = Named(nodes, d.Name)->Extents;
        const vcl::TRect visible = Drawn(client, search, d.Colour);
        if (d.Colour == vcl::clRed && visible.Area() < reported.Area()) continue;  // under green
        EXPECT_TRUE(Near(reported, visible));
    }

    // A click on a point of red that green does not cover, in the surface's coordinates.
    const vcl::TRect red = Named(nodes, "Red square")->Extents;
    const vcl::TRect green = Named(nodes, "Green square")->Extents;
    const vcl::TPoint frame = vcl::platform::wayland::TFrame::At(120, true).ClientOrigin();
    vcl::TPoint at{-1, -1};
    for (int y = red.Top + 1; y < red.Bottom - 1 && at.X < 0; ++y)
        for (int x = red.Left + 1; x < red.Right - 1 && at.X < 0; ++x)
            if (!green.Contains(x, y)) at = {x, y};
    if (at.X < 0) GTEST_SKIP() << "green covers red";
    compositor.PointerAt(at.X + frame.X + 0.5, at.Y + frame.Y + 0.5);
    compositor.Button(0x110, true, 1000);
    compositor.Button(0x110, false, 1010);
    nodes = DumpWhen([](const auto& n) {
        return Named(n, "Red square") && Named(n, "Red square")->Text == "X";
    });
    ASSERT_NE(Named(nodes, "Red square"), nullptr);
    EXPECT_EQ(Named(nodes, "Red square")->Text, "X");
    EXPECT_EQ(Named(nodes, "Green square")->Text, "");
    compositor.Close();
    EXPECT_EQ(program.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

// --- A storm of malformed calls ---------------------------------------------------------------

// A private connection to the accessibility bus.
DBusConnection* A11yBus() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!session) return nullptr;
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, call, 5000, nullptr);
    dbus_message_unref(call);
    const char* address = nullptr;
    DBusConnection* bus = nullptr;
    if (reply &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) {
        dbus_error_init(&error);
        bus = dbus_connection_open_private(address, &error);
        dbus_error_free(&error);
        if (bus && !dbus_bus_register(bus, nullptr)) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
            bus = nullptr;
        }
    }
    if (reply) dbus_message_unref(reply);
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return bus;
}

// The reply to a call on `bus`, or null.
DBusMessage* CallOn(DBusConnection* bus, const std::string& to, const char* path, const char* iface,
                    const char* member, int timeoutMs = 5000) {
    DBusMessage* call = dbus_message_new_method_call(to.c_str(), path, iface, member);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, nullptr);
    dbus_message_unref(call);
    return reply;
}

// The bus name of the application the registry lists under `name`.
std::string AppNamed(DBusConnection* bus, const std::string& name) {
    DBusMessage* children =
        CallOn(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
               "org.a11y.atspi.Accessible", "GetChildren");
    std::string found;
    DBusMessageIter it, array, ref;
    if (!children || !dbus_message_iter_init(children, &it)) return found;
    for (dbus_message_iter_recurse(&it, &array);
         found.empty() && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&array)) {
        const char* app = nullptr;
        dbus_message_iter_recurse(&array, &ref);
        dbus_message_iter_get_basic(&ref, &app);
        DBusMessage* call = dbus_message_new_method_call(app, "/org/a11y/atspi/accessible/root",
                                                         "org.freedesktop.DBus.Properties", "Get");
        const char* iface = "org.a11y.atspi.Accessible";
        const char* prop = "Name";
        dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                                 DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, nullptr);
        dbus_message_unref(call);
        DBusMessageIter r, v;
        if (reply && dbus_message_iter_init(reply, &r) &&
            dbus_message_iter_get_arg_type(&r) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&r, &v);
            const char* s = nullptr;
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&v, &s);
                if (name == s) found = app;
            }
        }
        if (reply) dbus_message_unref(reply);
    }
    dbus_message_unref(children);
    return found;
}

// A call that is wrong in one way or another: paths near and far from the real ones,
// interfaces and members real and made up, arguments of random kinds and numbers, large strings.
DBusMessage* MalformedCall(std::mt19937& rng, const std::string& to, std::uint32_t firstId) {
    auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
    const std::string paths[] = {
        "/org/a11y/atspi/accessible/root",
        "/org/a11y/atspi/accessible/" + std::to_string(firstId + rng() % 12),
        "/org/a11y/atspi/accessible/" + std::to_string(rng()),
        "/org/a11y/atspi/accessible/0",
        "/org/a11y/atspi/cache",
        "/org/a11y/atspi/null",
        "/",
        "/org/a11y/atspi/accessible/4294967296"};
    const char* ifaces[] = {
        "org.a11y.atspi.Accessible",  "org.a11y.atspi.Component", "org.a11y.atspi.Text",
        "org.a11y.atspi.Application", "org.a11y.atspi.Cache",     "org.freedesktop.DBus.Properties",
        "org.a11y.atspi.Action",      "org.example.Nonsense",     nullptr};
    const char* members[] = {"GetChildAtIndex",
                             "GetChildren",
                             "GetExtents",
                             "GetText",
                             "GetAccessibleAtPoint",
                             "Get",
                             "GetAll",
                             "Set",
                             "GetItems",
                             "GetStringAtOffset",
                             "GetState",
                             "Contains",
                             "DoAction",
                             "Frobnicate",
                             "GetCharacterAtOffset",
                             "SetExtents",
                             "GrabFocus"};
    DBusMessage* m =
        dbus_message_new_method_call(to.c_str(), pick(paths).c_str(), pick(ifaces), pick(members));
    if (rng() % 2) dbus_message_set_no_reply(m, TRUE);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    const std::string big(rng() % 32 == 0 ? 65536 : 3, 'x');
    for (int n = int(rng() % 5); n-- > 0;) {
        switch (rng() % 6) {
            case 0: {
                dbus_int32_t v = dbus_int32_t(rng());
                dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v);
                break;
            }
            case 1: {
                dbus_uint32_t v = rng() % 4 ? rng() % 4 : rng();
                dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v);
                break;
            }
            case 2: {
                const char* iface = pick(ifaces);
                const char* s = iface ? iface : big.c_str();
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
                break;
            }
            case 3: {
                DBusMessageIter var;
                dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &var);
                const char* s = big.c_str();
                dbus_message_iter_append_basic(&var, DBUS_TYPE_STRING, &s);
                dbus_message_iter_close_container(&it, &var);
                break;
            }
            case 4: {
                DBusMessageIter array;
                dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "i", &array);
                for (int k = int(rng() % 100); k-- > 0;) {
                    dbus_int32_t v = k;
                    dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &v);
                }
                dbus_message_iter_close_container(&it, &array);
                break;
            }
            default: {
                double v = -1e300;
                dbus_message_iter_append_basic(&it, DBUS_TYPE_DOUBLE, &v);
                break;
            }
        }
    }
    return m;
}

// 10,000 malformed calls sent without waiting: the program stays up, answers every call that
// asked for an answer (errors, mostly), repaints a click made during the storm at once, answers
// a well-formed call afterwards, and ends cleanly (under the sanitizers: without a leak).
TEST_F(AtspiE2e, AStormOfMalformedCallsIsSurvived) {
    TXServer server;
    test::TGlidebox geometry(42, false);
    TStarted started = Start(server, server.Connection(), *geometry.form);
    ASSERT_TRUE(started.Layout);
    ASSERT_EQ(DumpWhen([](const auto& n) { return n.size() >= 9; }).size(), 9u);
    DBusConnection* bus = A11yBus();
    ASSERT_NE(bus, nullptr);
    std::string app;
    WaitFor([&] { return !(app = AppNamed(bus, "glidebox")).empty(); }, 10s);
    ASSERT_FALSE(app.empty());
    // The program numbers its nodes from 1 (the form) on: the calls aim at them and past them.
    std::mt19937 rng(17);
    std::size_t answersWanted = 0;
    for (int i = 0; i < 10000; ++i) {
        DBusMessage* m = MalformedCall(rng, app, 1);
        if (!dbus_message_get_no_reply(m)) ++answersWanted;
        dbus_connection_send(bus, m, nullptr);
        dbus_message_unref(m);
        if (i == 5000) {
            // Halfway, a real click: the window answers it while the calls pour in.
            auto [rx, ry] = PointOf(started.Shot, vcl::clRed, geometry.form->pnlBig->BoundsRect());
            Click(server.Connection(), started.Id, rx, ry);
            TLayout marked = *started.Layout;
            marked.RedSelected = true;
            const TShot want = Expected(marked);
            EXPECT_TRUE(WaitFor(
                [&] { return Capture(server.Connection(), started.Id).Pixels == want.Pixels; }, 5s))
                << "the window did not repaint during the storm";
        }
        if (i % 100 == 0) dbus_connection_read_write(bus, 0);
    }
    dbus_connection_flush(bus);
    std::size_t answers = 0, errors = 0;
    WaitFor(
        [&] {
            dbus_connection_read_write(bus, 10);
            while (DBusMessage* m = dbus_connection_pop_message(bus)) {
                const int type = dbus_message_get_type(m);
                answers +=
                    type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR;
                errors += type == DBUS_MESSAGE_TYPE_ERROR;
                dbus_message_unref(m);
            }
            return answers >= answersWanted;
        },
        60s);
    EXPECT_EQ(answers, answersWanted);
    std::printf("%zu of 10000 calls asked for an answer: %zu errors, %zu returns\n", answersWanted,
                errors, answers - errors);
    EXPECT_TRUE(started.Program->Running());
    DBusMessage* fine = CallOn(bus, app, "/org/a11y/atspi/accessible/root",
                               "org.a11y.atspi.Accessible", "GetChildren");
    ASSERT_NE(fine, nullptr);
    EXPECT_STREQ(dbus_message_get_signature(fine), "a(so)");
    dbus_message_unref(fine);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    SendDeleteWindow(server.Connection(), started.Id);
    EXPECT_EQ(started.Program->Wait(30s), std::optional<int>(0)) << started.Program->Stderr();
    EXPECT_EQ(started.Program->Stderr(), "");
}

}  // namespace
