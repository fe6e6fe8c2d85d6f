#include "vcl/platform/atspi/AtspiBridge.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "vcl/platform/atspi/AtspiObjects.h"
#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

namespace {

constexpr int CallTimeoutMs = 1500;
// How long after the first frame the bridge waits before it joins the bus.
constexpr int StartDelayMs = 100;
// A reader that falls this far behind misses the oldest updates' events, never the newest tree.
constexpr std::size_t MaxPendingUpdates = 256;
// What a connection reads ahead of the calls it has answered; a flood waits in the bus.
constexpr long MaxReadAhead = 1L << 22;

// Adds one to the eventfd's counter, which makes it readable. The result can be ignored: a write
// refused because the counter is full leaves the descriptor readable, and that is all a wake
// needs.
void Signal(int fd) {
    const std::uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof one);
    (void)ignored;
}

// Reading an eventfd returns its counter and sets it back to zero, so wakes merge: after three
// Signal calls the first Drain reads 3 and returns true, and the next finds nothing and returns
// false. The descriptors are non-blocking, so an empty one does not stall the caller.
bool Drain(int fd) {
    std::uint64_t count = 0;
    return read(fd, &count, sizeof count) == ssize_t(sizeof count) && count > 0;
}

// libdbus's global data is freed when the last bridge ends.
std::mutex libraryLock;
// Guarded by libraryLock. Run counts itself in before it makes a connection and out after its
// connections are closed.
int bridgesRunning = 0;

}  // namespace

struct TBridge::TState {
    std::string Address;
    int ThreadWake = -1;
    std::atomic<bool> Reading{false};

    // Shared with the window, under Lock.
    std::mutex Lock;
    // Oldest first, since each entry's changes are relative to the tree of the one before it.
    std::deque<TAccessibleUpdate> Pending;
    bool Stop = false;
    bool OriginKnown = false;
    TPoint Origin;
    // The destructor shuts these down from the window's thread, so a descriptor has to leave the
    // list before it is closed.
    std::vector<int> Sockets;  // the connections' sockets while they are open

    std::thread Thread;
};

namespace {

// The thread's side: the connections and what it answers from.
class TServer {
public:
    TServer(const TDBus& dbus, TBridge::TState& state, int windowWake)
        : d_(dbus), s_(state), windowWake_(windowWake) {
        view_.AppName = ProgramName();
    }

    void Run() {
        session_ = Connect(s_.Address);
        if (!session_) return;
        // The matches and the filter are in place before the first query, so a change that happens
        // while QueryEnabled waits is queued and not missed. With a null error argument libdbus
        // does not wait for the bus to confirm a match.
        d_.dbus_bus_add_match(
            session_,
            "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
            "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
            nullptr);
        d_.dbus_bus_add_match(session_,
                              "type='signal',sender='org.freedesktop.DBus',"
                              "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                              "arg0='org.a11y.Bus'",
                              nullptr);
        d_.dbus_connection_add_filter(session_, &TServer::SessionFilter, this, nullptr);
        enabled_ = QueryEnabled();
        Loop();
        Disconnect(a11y_);
        Disconnect(session_);
    }

private:
    // --- Connections ---

    DBusConnection* Connect(const std::string& address) {
        DBusError error;
        d_.dbus_error_init(&error);
        DBusConnection* c = d_.dbus_connection_open_private(address.c_str(), &error);
        d_.dbus_error_free(&error);
        if (!c) return nullptr;
        // Losing the bus must not end the program. With this off, a disconnect only shows up as
        // false from Serve.
        d_.dbus_connection_set_exit_on_disconnect(c, FALSE);
        d_.dbus_connection_set_max_received_size(c, MaxReadAhead);
        int fd = -1;
        if (d_.dbus_connection_get_socket(c, &fd)) {
            std::lock_guard guard(s_.Lock);
            // Stop and Sockets are handled under one lock, so there is no gap: either the
            // destructor finds this socket in the list, or Stop is already set here and the socket
            // is shut down at once, which makes the registration below fail instead of waiting.
            if (s_.Stop) shutdown(fd, SHUT_RDWR);
            s_.Sockets.push_back(fd);
        }
        d_.dbus_error_init(&error);
        const bool registered = d_.dbus_bus_register(c, &error);
        d_.dbus_error_free(&error);
        if (!registered) {
            Disconnect(c);
            return nullptr;
        }
        return c;
    }

    void Disconnect(DBusConnection*& c) {
        if (!c) return;
        int fd = -1;
        if (d_.dbus_connection_get_socket(c, &fd)) {
            std::lock_guard guard(s_.Lock);
            // Taken off the list before the close: the system may reuse the number, and the
            // destructor would then shut down some other descriptor.
            std::erase(s_.Sockets, fd);
        }
        // A private connection has to be closed explicitly before its last reference is dropped.
        d_.dbus_connection_close(c);
        d_.dbus_connection_unref(c);
        c = nullptr;
    }

    // Sends `call` and waits for its reply, up to CallTimeoutMs; null on any error.
    DBusMessage* Call(DBusConnection* c, DBusMessage* call) {
        // Takes over the caller's reference to `call` on every path, and accepts null so that a
        // failed message construction can be passed straight in. The caller releases the reply.
        if (!call) return nullptr;
        DBusError error;
        d_.dbus_error_init(&error);
        DBusMessage* reply =
            d_.dbus_connection_send_with_reply_and_block(c, call, CallTimeoutMs, &error);
        d_.dbus_error_free(&error);
        d_.dbus_message_unref(call);
        return reply;
    }

    DBusMessage* A11yBusCall(const char* iface, const char* member) {
        DBusMessage* m =
            d_.dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", iface, member);
        if (m) d_.dbus_message_set_auto_start(m, FALSE);  // no launcher is started for us
        return m;
    }

    // --- Whether accessibility is enabled ---

    // Reads the booleans IsEnabled and ScreenReaderEnabled of the a{sv} that `args` reads next:
    // true when either is there and true; `seen` tells whether either was there at all.
    static bool EnabledIn(TReader& args, bool& seen) {
        bool enabled = false;
        TReader entries = args.Enter(DBUS_TYPE_ARRAY);
        while (entries.Type() == DBUS_TYPE_DICT_ENTRY) {
            TReader entry = entries.Enter(DBUS_TYPE_DICT_ENTRY);
            const char* key = entry.NextString();
            TReader value = entry.Variant();
            if (!key || value.Type() != DBUS_TYPE_BOOLEAN ||
                (std::strcmp(key, "IsEnabled") != 0 &&
                 std::strcmp(key, "ScreenReaderEnabled") != 0))
                continue;
            seen = true;
            enabled = value.NextBool() || enabled;
        }
        return enabled;
    }

    bool QueryEnabled() {
        DBusMessage* call = A11yBusCall("org.freedesktop.DBus.Properties", "GetAll");
        if (!call) return false;
        TWriter args(d_, call);
        args.Str("org.a11y.Status");
        if (!args.Ok()) {
            d_.dbus_message_unref(call);
            return false;
        }
        DBusMessage* reply = Call(session_, call);
        if (!reply) return false;
        bool seen = false;
        TReader r(d_, reply);
        const bool enabled = EnabledIn(r, seen);
        d_.dbus_message_unref(reply);
        return enabled;
    }

    static DBusHandlerResult SessionFilter(DBusConnection*, DBusMessage* m, void* self) {
        static_cast<TServer*>(self)->OnSession(m);
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    void OnSession(DBusMessage* m) {
        if (d_.dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
            TReader r(d_, m);
            const char* iface = r.NextString();
            if (!iface || std::strcmp(iface, "org.a11y.Status") != 0) return;
            bool seen = false;
            const bool enabled = EnabledIn(r, seen);
            // What changed says only what changed: the other flag may still be set.
            if (seen) enabled_ = enabled || QueryEnabled();
        } else if (d_.dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
            recheck_ = true;  // the launcher came or went
        }
    }

    // --- The accessibility bus ---

    void ConnectA11y() {
        DBusMessage* reply = Call(session_, A11yBusCall("org.a11y.Bus", "GetAddress"));
        if (!reply) {
            enabled_ = false;
            return;
        }
        const char* address = TReader(d_, reply).NextString();
        if (address && *address) a11y_ = Connect(address);
        d_.dbus_message_unref(reply);
        if (!a11y_) {
            enabled_ = false;  // tried again when the launcher or its status changes
            return;
        }
        view_.BusName = d_.dbus_bus_get_unique_name(a11y_);
        d_.dbus_connection_add_filter(a11y_, &TServer::A11yFilter, this, nullptr);
        embedded_ = false;
        s_.Reading = true;
        Signal(windowWake_);  // the window gives its tree; it is embedded once it has
    }

    // enabled_ is left as it is, so if it is still true the loop connects again on its next turn.
    // Dropping the tree makes the new connection wait for a fresh one before it embeds.
    void DropA11y() {
        Disconnect(a11y_);
        s_.Reading = false;
        embedded_ = false;
        view_.Tree.reset();
    }

    void Embed() {
        DBusMessage* call = d_.dbus_message_new_method_call(RegistryName, RootPath,
                                                            "org.a11y.atspi.Socket", "Embed");
        if (!call) return;
        TWriter args(d_, call);
        args.Ref({view_.BusName, RootPath});
        if (!args.Ok()) {
            d_.dbus_message_unref(call);
            return;
        }
        embedded_ = true;
        DBusMessage* reply = Call(a11y_, call);
        if (!reply) return;
        TReader desktop = TReader(d_, reply).Enter(DBUS_TYPE_STRUCT);
        const char* bus = desktop.NextString();
        const char* object = desktop.NextPath();
        if (bus && object) view_.Desktop = {bus, object};
        d_.dbus_message_unref(reply);
    }

    static DBusHandlerResult A11yFilter(DBusConnection*, DBusMessage* m, void* self) {
        return static_cast<TServer*>(self)->OnA11y(m);
    }

    DBusHandlerResult OnA11y(DBusMessage* call) {
        if (d_.dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        if (d_.dbus_message_get_no_reply(call)) return DBUS_HANDLER_RESULT_HANDLED;
        // AppId is passed by reference because the registry assigns it through a property Set, and
        // later answers have to return the assigned number.
        DBusMessage* reply = Answer(d_, view_, call, view_.AppId);
        if (reply) {
            d_.dbus_connection_send(a11y_, reply, nullptr);
            d_.dbus_message_unref(reply);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    // --- The window's updates ---

    void TakeUpdates() {
        // The queue is swapped out under the lock and worked through after it, so the window never
        // waits for messages to be built. Each update is announced against the tree before it with
        // the origin held still; the origin's own change follows once, against the last tree.
        std::deque<TAccessibleUpdate> updates;
        TView moved = view_;
        {
            std::lock_guard guard(s_.Lock);
            updates.swap(s_.Pending);
            stop_ = s_.Stop;
            moved.OriginKnown = s_.OriginKnown;
            moved.Origin = s_.Origin;
        }
        // Without an accessibility connection the updates are discarded. The origin stays in the
        // shared state and is picked up by the first call after a connection is made.
        if (!a11y_) return;
        for (TAccessibleUpdate& u : updates) {
            TView next = view_;
            next.Tree = std::move(u.Tree);
            if (embedded_) Send(Signals(d_, view_, next, u.Changes));
            view_.Tree = next.Tree;
        }
        if (embedded_) {
            moved.Tree = view_.Tree;
            Send(Signals(d_, view_, moved, {}));
        }
        view_.OriginKnown = moved.OriginKnown;
        view_.Origin = moved.Origin;
        // Embedding waits for the first tree, and the view is complete by then, so the calls that
        // follow can be answered.
        if (!embedded_ && view_.Tree) Embed();
    }

    void Send(const std::vector<DBusMessage*>& signals) {
        for (DBusMessage* m : signals) {
            d_.dbus_connection_send(a11y_, m, nullptr);
            d_.dbus_message_unref(m);
        }
    }

    // --- The loop ---

    // Reads, writes and dispatches what `c` has, a bounded batch at a time; false when it has
    // been disconnected. `more` is set when messages remain for the next round.
    bool Serve(DBusConnection* c, short revents, bool& more) {
        if (revents) d_.dbus_connection_read_write(c, 0);
        // Dispatching happens even without socket events, because a blocking call may already have
        // read messages into the queue. The limit of 256 lets the loop look at Stop and the other
        // connection during a flood.
        for (int i = 0; i < 256; ++i)
            if (d_.dbus_connection_dispatch(c) != DBUS_DISPATCH_DATA_REMAINS) break;
        more = more || d_.dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS;
        return d_.dbus_connection_get_is_connected(c);
    }

    pollfd PollOf(DBusConnection* c) {
        int fd = -1;
        d_.dbus_connection_get_socket(c, &fd);
        short events = POLLIN;
        // Asked for only while output is queued: a socket is writable nearly all the time, and
        // poll would return at once on every turn.
        if (d_.dbus_connection_has_messages_to_send(c)) events |= POLLOUT;
        return {fd, events, 0};
    }

    void Loop() {
        bool more = false;
        while (!stop_) {
            if (recheck_) {
                recheck_ = false;
                enabled_ = QueryEnabled();
            }
            if (enabled_ && !a11y_) ConnectA11y();
            // poll ignores negative descriptors, so the third slot stays idle until there is an
            // accessibility connection.
            pollfd fds[3] = {{s_.ThreadWake, POLLIN, 0}, PollOf(session_), {-1, 0, 0}};
            if (a11y_) fds[2] = PollOf(a11y_);
            if (poll(fds, 3, more ? 0 : -1) < 0 && errno != EINTR) return;
            more = false;
            // Drained before the updates are taken. An update published in between raises the
            // counter again and costs one extra turn; in the opposite order its wake could be
            // swallowed and the update left lying.
            if (fds[0].revents) Drain(s_.ThreadWake);
            TakeUpdates();
            // The session connection is needed to follow the status, so losing it ends the loop;
            // losing the accessibility bus only drops that connection.
            if (!Serve(session_, fds[1].revents, more)) return;
            if (a11y_ && !Serve(a11y_, fds[2].revents, more)) DropA11y();
        }
    }

    const TDBus& d_;
    TBridge::TState& s_;
    int windowWake_;
    DBusConnection* session_ = nullptr;
    DBusConnection* a11y_ = nullptr;
    TView view_;
    bool enabled_ = false, recheck_ = false, embedded_ = false, stop_ = false;
};

}  // namespace

std::unique_ptr<TBridge> TBridge::Open(std::string sessionBus) {
    std::unique_ptr<TBridge> bridge(new TBridge(std::move(sessionBus)));
    // Returning null destroys the half-made bridge, whose destructor copes with a descriptor of -1
    // and a thread that never started.
    if (bridge->windowWake_ < 0 || bridge->state_->ThreadWake < 0) return nullptr;
    TBridge* b = bridge.get();
    try {
        // The thread may hold the bare pointer because the destructor joins it before the object
        // goes away.
        b->state_->Thread = std::thread([b] { b->Run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return bridge;
}

TBridge::TBridge(std::string address) : state_(std::make_unique<TState>()) {
    state_->Address = std::move(address);
    windowWake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    state_->ThreadWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// A call in progress on the thread ends at once when its socket is shut down.
TBridge::~TBridge() {
    {
        std::lock_guard guard(state_->Lock);
        state_->Stop = true;
        for (int fd : state_->Sockets) shutdown(fd, SHUT_RDWR);
    }
    // Wakes a thread that sits in poll, either in the start delay or in the loop; the shutdown
    // above covers one blocked in a call. Both descriptors stay open until the join, since the
    // thread still uses them.
    if (state_->ThreadWake >= 0) Signal(state_->ThreadWake);
    if (state_->Thread.joinable()) state_->Thread.join();
    if (windowWake_ >= 0) close(windowWake_);
    if (state_->ThreadWake >= 0) close(state_->ThreadWake);
}

void TBridge::Run() {
    // The window has just presented its first frame: the display server and the desktop are busy
    // showing it. Joining the bus (loading libdbus, connecting, asking whether a reader is there)
    // waits a moment, so that it does not compete with that; an end or a change cuts it short.
    pollfd wake{state_->ThreadWake, POLLIN, 0};
    // The wake is not drained here, so the loop's first poll returns at once and takes what was
    // left during the delay.
    poll(&wake, 1, StartDelayMs);
    {
        std::lock_guard guard(state_->Lock);
        if (state_->Stop) return;
    }
    const TDBus* dbus = LoadDBus();
    if (!dbus) return;
    {
        std::lock_guard guard(libraryLock);
        ++bridgesRunning;
    }
    TServer(*dbus, *state_, windowWake_).Run();
    state_->Reading = false;
    // Held across the shutdown, so another bridge cannot count itself in while the library's
    // global data is being freed.
    std::lock_guard guard(libraryLock);
    if (--bridgesRunning == 0) dbus->dbus_shutdown();
}

bool TBridge::Wanted() { return Drain(windowWake_); }

bool TBridge::Reading() const { return state_->Reading; }

void TBridge::Publish(TAccessibleUpdate update) {
    {
        std::lock_guard guard(state_->Lock);
        // The front is the oldest entry. Each entry carries a whole tree, so dropping one loses
        // its events but not the current state.
        if (state_->Pending.size() >= MaxPendingUpdates) state_->Pending.pop_front();
        state_->Pending.push_back(std::move(update));
    }
    Signal(state_->ThreadWake);
}

void TBridge::SetOrigin(TPoint origin) {
    {
        std::lock_guard guard(state_->Lock);
        // A repeated origin returns without waking the thread, so the window may report it as
        // often as it likes.
        if (state_->OriginKnown && state_->Origin == origin) return;
        state_->OriginKnown = true;
        state_->Origin = origin;
    }
    Signal(state_->ThreadWake);
}

}  // namespace vcl::platform::atspi
