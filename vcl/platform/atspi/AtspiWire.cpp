/*
 * Writes and reads message arguments through libdbus iterators, keeping failure as state so that
 * callers need not test each step: a writer whose ok_ has turned false appends nothing more, and a
 * reader whose valid_ is false yields zeros. Return builds on this, filling a whole reply before
 * it looks at Ok().
 */
#include "vcl/platform/atspi/AtspiWire.h"

namespace vcl::platform::atspi {

TWriter::TWriter(const TDBus& dbus, DBusMessage* m) : d_(dbus) {
    d_.dbus_message_iter_init_append(m, &it_);
}

// The copy supplies the terminating null that libdbus needs and a string_view may lack.
void TWriter::Str(std::string_view s) {
    const std::string z(s);
    const char* p = z.c_str();
    Basic(DBUS_TYPE_STRING, &p);
}

void TWriter::Path(const std::string& s) {
    const char* p = s.c_str();
    Basic(DBUS_TYPE_OBJECT_PATH, &p);
}

void TWriter::Bool(bool v) {
    // libdbus reads a dbus_bool_t through the pointer, which is wider than a C++ bool.
    const dbus_bool_t b = v;
    Basic(DBUS_TYPE_BOOLEAN, &b);
}

void TWriter::Ref(const TRef& r) {
    Open(DBUS_TYPE_STRUCT, nullptr, [&] {
        Str(r.Bus);
        Path(r.Path);
    });
}

void TWriter::Open(int type, const char* signature, const std::function<void()>& fill) {
    if (!ok_) return;
    // While `fill` runs, it_ is the container's own iterator, so the same Str or Int calls land
    // inside it. The parent waits in this local, which lets containers nest.
    DBusMessageIter outer = it_;
    if (!d_.dbus_message_iter_open_container(&outer, type, signature, &it_)) {
        it_ = outer;
        ok_ = false;
        return;
    }
    fill();
    DBusMessageIter inner = it_;
    it_ = outer;
    if (!ok_) {
        d_.dbus_message_iter_abandon_container_if_open(&it_, &inner);
        return;
    }
    if (!d_.dbus_message_iter_close_container(&it_, &inner)) ok_ = false;
}

void TWriter::Basic(int type, const void* v) {
    if (ok_ && !d_.dbus_message_iter_append_basic(&it_, type, v)) ok_ = false;
}

TReader::TReader(const TDBus& dbus, DBusMessage* m) : d_(dbus) {
    valid_ = d_.dbus_message_iter_init(m, &it_);
}

void TReader::Read(int type, void* v) {
    // A mismatch leaves both `v` and the position untouched, so the caller's initial zero or null
    // is the result.
    if (Type() != type) return;
    d_.dbus_message_iter_get_basic(&it_, v);
    d_.dbus_message_iter_next(&it_);
}

const char* TReader::NextPath() {
    const char* path = nullptr;
    Read(DBUS_TYPE_OBJECT_PATH, &path);
    return path;
}

bool TReader::NextBool() {
    dbus_bool_t b = FALSE;
    Read(DBUS_TYPE_BOOLEAN, &b);
    return b;
}

TReader TReader::Enter(int type) {
    TReader inner(d_);
    inner.valid_ = Type() == type;
    if (inner.valid_) {
        d_.dbus_message_iter_recurse(&it_, &inner.it_);
        d_.dbus_message_iter_next(&it_);
    }
    return inner;
}

int TReader::Type() { return valid_ ? d_.dbus_message_iter_get_arg_type(&it_) : DBUS_TYPE_INVALID; }

DBusMessage* Return(const TDBus& d, DBusMessage* call, const std::function<void(TWriter&)>& fill) {
    DBusMessage* reply = d.dbus_message_new_method_return(call);
    if (!reply) return nullptr;
    TWriter w(d, reply);
    fill(w);
    if (w.Ok()) return reply;
    d.dbus_message_unref(reply);
    return nullptr;
}

DBusMessage* Error(const TDBus& d, DBusMessage* call, const char* name, const char* text) {
    return d.dbus_message_new_error(call, name, text);
}

}  // namespace vcl::platform::atspi
