// End to end with Windows' assistive tools: the Windows program under Wine read by another
// Windows process (win32_reader.exe, in the same prefix) through MSAA (AccessibleObjectFromWindow)
// and the UI Automation core API (UiaNodeFromHandle, UiaNavigate, UiaGetPropertyValue,
// UiaGetRuntimeId), as a screen reader or an automation tool does. What MSAA reads of the tree is
// a scenario of ScenarioTest.cpp; here, UI Automation finds the client area and its seven panels
// with their names, control types and automation ids, the same as MSAA's; nothing of either is
// loaded before a client asks; a storm of malformed requests and calls after the window went
// leave the program answering and taking real clicks. A listener's out-of-context WinEvent hook,
// in another process, hears the changes a real click makes.
//
// Wine 8's UI Automation client reads no BoundingRectangle and no pattern property (its
// UiaGetPropertyValue answers E_NOTIMPL for them before asking the provider): the unit tests call
// the provider for those.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "WineFixture.h"

namespace {

using namespace e2e;

// One element of the UI Automation dump: the properties as the reader prints them.
struct TUiaNode {
    int Depth = 0;
    std::string ControlType, Name, AutomationId, Bounds, Offscreen, Value, IsControl, RuntimeId;
};
std::vector<TUiaNode> ParseUia(const std::string& out) {
    std::vector<TUiaNode> nodes;
    for (const auto& f : Lines(out, 9))
        nodes.push_back({std::stoi(f[0]), f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
    return nodes;
}

const char* const panels[][2] = {{"Field", "pnlBig"},          {"Red square", "pnlRed"},
                                 {"Green square", "pnlGreen"}, {"Top bar", "pnlTopBar"},
                                 {"Top thumb", "pnlTop"},      {"Right bar", "pnlRightBar"},
                                 {"Right thumb", "pnlRight"}};
const int depths[] = {1, 2, 2, 1, 2, 1, 2};

constexpr const char* WindowType = "50032";  // UIA_WindowControlTypeId
constexpr const char* PaneType = "50033";    // UIA_PaneControlTypeId
// What Wine's UiaGetPropertyValue answers for the properties it does not read: E_NOTIMPL.
constexpr const char* WineCannotRead = "!80004001";

// One WinEvent as the reader's hook heard it (win32_reader.exe's "events" lines).
struct THeard {
    unsigned long Event = 0, Window = 0;
    long Object = 0, Child = 0;
    long long AtUs = 0;       // when it was heard, on the system clock
    std::string Name, Value;  // of the object it names
};
std::vector<THeard> ParseEvents(const std::string& out) {
    std::vector<THeard> events;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("event\t", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '\t')) f.push_back(part);
        if (line.back() == '\t') f.emplace_back();
        if (f.size() < 7) continue;
        THeard e{std::stoul(f[1], nullptr, 16),
                 std::stoul(f[2], nullptr, 16),
                 std::stol(f[3]),
                 std::stol(f[4]),
                 std::stoll(f[6]),
                 f.size() > 7 ? f[7] : "",
                 f.size() > 8 ? f[8] : ""};
        events.push_back(e);
    }
    return events;
}

// Whether the program has mapped a DLL of that name (Wine maps each PE file as it is loaded).
bool Maps(pid_t pid, const std::string& dll) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() > dll.size() &&
            line.compare(line.size() - dll.size(), dll.size(), dll) == 0)
            return true;
    return false;
}

class WineAccessible : public TWineSuite<> {
protected:
    // The reader's output once it has ended with `status`.
    static std::string Read(const std::vector<std::string>& args, int status = 0,
                            std::chrono::seconds timeout = 60s) {
        std::vector<std::string> argv{"wine", WindowsTool("win32_reader.exe"), "Glidebox"};
        argv.insert(argv.end(), args.begin(), args.end());
        TProcess reader(argv, prefix_->Environment());
        EXPECT_EQ(reader.Wait(timeout), std::optional<int>(status)) << reader.Stderr();
        return reader.Stderr();
    }
};

// What MSAA reads of the tree (names, roles, states, locations as drawn, the mark moved by a real
// click) is a scenario of ScenarioTest.cpp; here, that neither client's DLL is loaded before it
// asks, and that UI Automation reads the same tree.
TEST_F(WineAccessible, EachClientsDllComesWithItAndUiaReadsTheMsaaTree) {
    Display* dpy = server_->Connection();
    TWineStart start = StartUnderWine(dpy, *prefix_);
    ASSERT_TRUE(start.Layout);
    TProcess& program = *start.Program;
    // Nothing of it before a client asks.
    EXPECT_FALSE(Maps(program.Pid(), "oleacc.dll"));
    EXPECT_FALSE(Maps(program.Pid(), "uiautomationcore.dll"));

    std::vector<TMsaaNode> nodes = ParseMsaa(Read({"msaa"}));
    ASSERT_EQ(nodes.size(), 8u) << program.Stderr();
    EXPECT_TRUE(Maps(program.Pid(), "oleacc.dll"));
    EXPECT_FALSE(Maps(program.Pid(), "uiautomationcore.dll"));  // MSAA's client asked, not UIA's
    // UI Automation: the same tree through the core API.
    const std::vector<TUiaNode> elements = ParseUia(Read({"uia"}));
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_TRUE(Maps(program.Pid(), "uiautomationcore.dll"));
    EXPECT_EQ(elements[0].ControlType, WindowType);
    EXPECT_EQ(elements[0].Name, "Glidebox");
    EXPECT_EQ(elements[0].AutomationId, "Form1");
    std::set<std::string> runtimeIds;
    for (std::size_t i = 0; i < 8; ++i) {
        const TUiaNode& e = elements[i];
        SCOPED_TRACE(e.Name);
        if (i > 0) {
            EXPECT_EQ(e.Depth, depths[i - 1]);
            EXPECT_EQ(e.ControlType, PaneType);
            EXPECT_EQ(e.Name, panels[i - 1][0]);
            EXPECT_EQ(e.AutomationId, panels[i - 1][1]);
        }
        EXPECT_EQ(e.Offscreen, "0");
        EXPECT_EQ(e.IsControl, "1");
        EXPECT_EQ(e.RuntimeId.rfind('!', 0), std::string::npos) << e.RuntimeId;
        runtimeIds.insert(e.RuntimeId);
        // What Wine's client cannot read must be that, and nothing else; where it reads them,
        // they are the MSAA dump's.
        const vcl::TRect r = nodes[i].Location;
        if (e.Bounds != WineCannotRead) {
            EXPECT_EQ(e.Bounds, std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                                    std::to_string(r.Width()) + "," + std::to_string(r.Height()));
        }
        if (e.Value != WineCannotRead) {
            EXPECT_EQ(e.Value, i == 0 ? "-" : nodes[i].Value);
        }
    }
    EXPECT_EQ(runtimeIds.size(), 8u);
    std::printf("UI Automation under this Wine: BoundingRectangle %s, Value.Value %s\n",
                elements[1].Bounds == WineCannotRead ? "not read (E_NOTIMPL)" : "read",
                elements[1].Value == WineCannotRead ? "not read (E_NOTIMPL)" : "read");

    ExpectAltF4Ends(dpy, start.Id, program);
}

// The reader's storm: 10,000 requests with child ids of every type and value, bad directions and
// points, unknown properties, spread over objects at every depth and the UI Automation root.
// Then the tree still reads as before, the window takes a real click, holds no more memory than
// a hostile neighbour's messages may leave, and objects called after the window went fail
// without harm on either side.
TEST_F(WineAccessible, AStormOfMalformedRequestsAndCallsAfterTheWindowWent) {
    Display* dpy = server_->Connection();
    TWineStart start = StartUnderWine(dpy, *prefix_);
    ASSERT_TRUE(start.Layout);
    TProcess& program = *start.Program;
    ASSERT_EQ(ParseMsaa(Read({"msaa"})).size(), 8u);  // what answering needs is in memory
    const long before = ResidentKiB(program.Pid());

    const std::string out = Read({"storm", "10000", "42"}, 0, 540s);
    EXPECT_NE(out.find("requests made"), std::string::npos) << out;
    const std::vector<TMsaaNode> after = ParseMsaa(out);
    ASSERT_EQ(after.size(), 8u) << out;
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(after[1 + i].Name, panels[i][0]);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(CrashReport(program.Stderr()), "");

    // A real click still works.
    TLayout now = *start.Layout;
    auto [x, y] = PointOf(start.Shot, now.RedSelected ? vcl::clLime : vcl::clRed);
    Click(dpy, start.Id, x, y);
    now.RedSelected = !now.RedSelected;
    TShot shot;
    const TExpectedUnderWine expected(now);
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = Capture(dpy, start.Id);
            return bool(expected.ShownBy(shot));
        },
        10s))
        << "a real click after the storm";
    const long resident = ResidentKiB(program.Pid());
    std::printf("storm: resident %ld KiB before, %ld KiB after (%+ld)\n", before, resident,
                resident - before);
    EXPECT_LE(resident - before, 4 * 1024);

    // Objects held while the window closes.
    std::vector<std::string> argv{"wine", WindowsTool("win32_reader.exe"), "Glidebox", "hold"};
    TProcess holder(argv, prefix_->Environment());
    ASSERT_TRUE(WaitFor([&] { return holder.Stderr().find("ready") != std::string::npos; }, 60s))
        << holder.Stderr();
    ExpectAltF4Ends(dpy, start.Id, program);
    EXPECT_EQ(holder.Wait(90s), std::optional<int>(0)) << holder.Stderr();
    EXPECT_NE(holder.Stderr().find("after: "), std::string::npos) << holder.Stderr();
    EXPECT_EQ(CrashReport(holder.Stderr()), "");
}

// A screen reader in another process hears the change of a real click: its out-of-context
// WinEvent hook on the program's process gets, for the client area of the program's window, a
// value change of each square (the mark leaves one and comes to the other) and a location change
// of each thumb that moves, in the tree's order, with child ids that name those objects. Rounds of
// clicks on the square that is not marked; the delay from each click to the first event is
// printed, and held to what a loaded machine under Wine still calls prompt.
TEST_F(WineAccessible, AListenerInAnotherProcessHearsTheChangeOfARealClick) {
    Display* dpy = server_->Connection();
    TWineStart start = StartUnderWine(dpy, *prefix_);
    ASSERT_TRUE(start.Layout);
    TProcess& program = *start.Program;
    TProcess listener({"wine", WindowsTool("win32_reader.exe"), "Glidebox", "events", "300"},
                      prefix_->Environment());
    ASSERT_TRUE(
        WaitFor([&] { return listener.Stderr().find("ready\t") != std::string::npos; }, 60s))
        << listener.Stderr();
    unsigned long window = 0;
    {
        const std::string out = listener.Stderr();
        window = std::stoul(out.substr(out.find("ready\t") + 6), nullptr, 16);
    }
    ASSERT_NE(window, 0u);

    constexpr unsigned long ValueChange = 0x800E, LocationChange = 0x800B;  // EVENT_OBJECT_*
    constexpr long ObjidClient = -4;
    const TLayout& layout = *start.Layout;
    std::map<std::string, long> childIds;  // each object's, as the events name it
    std::vector<long long> delaysUs;
    bool redMarked = layout.RedSelected;
    std::size_t seen = 0;  // events of the rounds before
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool toRed = !redMarked;
        std::vector<std::pair<unsigned long, std::string>> expected{{ValueChange, "Red square"},
                                                                    {ValueChange, "Green square"}};
        if (layout.RedLeft != layout.GreenLeft) expected.push_back({LocationChange, "Top thumb"});
        if (layout.RedTop != layout.GreenTop) expected.push_back({LocationChange, "Right thumb"});

        auto [x, y] = PointOf(start.Shot, toRed ? vcl::clRed : vcl::clLime);
        MoveTo(dpy, start.Id, x, y);
        const long long clickUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        Button(dpy, 1, true);
        Button(dpy, 1, false);
        std::vector<THeard> heard;
        auto mine = [&] {  // the client area's events of this round
            std::vector<THeard> all = ParseEvents(listener.Stderr()), out;
            for (std::size_t i = seen; i < all.size(); ++i)
                if (all[i].Window == window && all[i].Object == ObjidClient) out.push_back(all[i]);
            return out;
        };
        WaitFor([&] { return (heard = mine()).size() >= expected.size(); }, 20s);
        std::this_thread::sleep_for(500ms);  // nothing more comes of this click
        heard = mine();
        ASSERT_EQ(heard.size(), expected.size()) << listener.Stderr();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const THeard& e = heard[i];
            SCOPED_TRACE(expected[i].second);
            EXPECT_EQ(e.Event, expected[i].first);
            EXPECT_EQ(e.Name, expected[i].second);
            EXPECT_LT(e.Child, 0);  // a node of the tree, named from the client area
            auto [it, added] = childIds.emplace(e.Name, e.Child);
            EXPECT_EQ(it->second, e.Child) << "the same object under another child id";
            if (e.Event == ValueChange) {  // read after the event: the new tree's
                EXPECT_EQ(e.Value, (e.Name == "Red square") == toRed ? "X" : "");
            }
        }
        delaysUs.push_back(heard[0].AtUs - clickUs);
        seen = ParseEvents(listener.Stderr()).size();
        redMarked = toRed;
    }
    std::set<long> distinct;
    for (const auto& [name, id] : childIds) distinct.insert(id);
    EXPECT_EQ(distinct.size(), childIds.size());

    std::vector<long long> sorted = delaysUs;
    std::sort(sorted.begin(), sorted.end());
    std::string all;
    for (long long d : delaysUs) {
        char ms[32];
        std::snprintf(ms, sizeof ms, " %.1f", double(d) / 1000);
        all += ms;
    }
    std::printf(
        "WinEvents: click to the first event heard in another process: median %.1f ms "
        "(rounds:%s ms)\n",
        double(sorted[sorted.size() / 2]) / 1000, all.c_str());
    // A bound for the whole way, not a measure of speed: the click through the X server and Wine
    // to the program, its handler, the new tree, and the events through the Wine server to the
    // listener's queue.
    for (long long d : delaysUs) {
        EXPECT_GT(d, 0);
        EXPECT_LT(d, 1000 * 1000);
    }

    AltF4(dpy, start.Id);
    EXPECT_EQ(program.Wait(20s), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(listener.Wait(30s), std::optional<int>(0)) << listener.Stderr();
    EXPECT_EQ(CrashReport(program.Stderr()), "");
    EXPECT_EQ(CrashReport(listener.Stderr()), "");
}

}  // namespace
