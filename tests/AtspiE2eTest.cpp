// End to end on a private accessibility bus, what the AT-SPI bridge alone does (the tree itself
// is a scenario of ScenarioTest.cpp): the test runs under dbus-run-session and reads the real
// program with pyatspi, as a screen reader does. The reader sees the application and panels that
// take no focus; a listener hears a change within 100 ms; the program joins the bus only once
// accessibility is enabled, loads no D-Bus at all without a session bus, is held up by no silent
// or dying bus, and survives a storm of malformed calls.
#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

#include "E2eFixture.h"
// Xlib's macros come after the layer's headers.
#include "AtspiReader.h"

namespace {

using namespace e2e;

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
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        TAccessibilityBus* bus = TAccessibilityBus::Get();
        ASSERT_TRUE(bus->Running()) << bus->Output();
        TAccessibilityBus::SetEnabled(true);
    }
    // Starts the program on `server` and waits until the reader sees its whole tree.
    void StartAndRead() {
        started = Start(server, server.Connection(), *geometry.form);
        ASSERT_TRUE(started.Layout);
        ASSERT_EQ(AtspiDumpWhen(HasNine).size(), 9u);
    }
    // A real click on red: whether the window comes to show it marked within 5 s.
    bool ClickRedAndSeeIt() {
        auto [rx, ry] = PointOf(started.Shot, vcl::clRed, geometry.form->pnlBig->BoundsRect());
        Click(server.Connection(), started.Id, rx, ry);
        TLayout marked = *started.Layout;
        marked.RedSelected = true;
        const TShot want = Expected(marked);
        return WaitFor(
            [&] { return Capture(server.Connection(), started.Id).Pixels == want.Pixels; }, 5s);
    }
    static bool HasNine(const std::vector<TAtspiNode>& nodes) { return nodes.size() >= 9; }

    TXServer server;
    test::TGlidebox geometry{42, false};
    TStarted started;
};

// Each real click moves the mark; the listener hears the text change. The median of the delays
// from the click's release to the event's arrival is within 100 ms.
TEST_F(AtspiE2e, AListenerHearsTheChangeWithin100Ms) {
    ASSERT_NO_FATAL_FAILURE(StartAndRead());
    TProcess listener(AtspiReaderCommand({"listen", "glidebox", "60"}), EnvironmentWith(""));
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
    TAccessibilityBus::SetEnabled(false);
    started = Start(server, server.Connection(), *geometry.form);
    ASSERT_TRUE(started.Layout);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(AtspiOnDesktop());
    TAccessibilityBus::SetEnabled(true);
    EXPECT_TRUE(WaitFor([] { return AtspiOnDesktop(); }, 10s));
    // The reader's application node, and panels that take no focus (nothing of them does).
    const std::vector<TAtspiNode> nodes = AtspiDumpWhen(HasNine);
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(nodes[0].Role, "application");
    EXPECT_EQ(nodes[0].Name, "glidebox");
    for (std::size_t i = 2; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].Role, "panel");
        EXPECT_EQ(nodes[i].States.find("focusable"), std::string::npos) << nodes[i].Name;
    }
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

        started = Start(server, server.Connection(), *geometry.form, env);
        ASSERT_TRUE(started.Layout);
        if (!silent) close(accept(listener, nullptr, nullptr));
        EXPECT_TRUE(ClickRedAndSeeIt());
        const auto closing = std::chrono::steady_clock::now();
        SendDeleteWindow(server.Connection(), started.Id);
        EXPECT_EQ(started.Program->Wait(10s), std::optional<int>(0));
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
        EXPECT_EQ(started.Program->Stderr(), "");
        close(listener);
        unlink(path.c_str());
    }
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
    ASSERT_NO_FATAL_FAILURE(StartAndRead());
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
            EXPECT_TRUE(ClickRedAndSeeIt()) << "the window did not repaint during the storm";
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
