// The bridge's D-Bus wire: the arguments of a message written (marshalled) and a call's read
// (unmarshalled) through the loaded libdbus (DBus.h), in the few shapes AT-SPI2 uses.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vcl/platform/atspi/DBus.h"

namespace vcl::platform::atspi {

// A reference to an accessible object, (so) on the wire: the bus name of its application and its
// path.
struct TRef {
    std::string Bus, Path;
};

// Appends to a message; after the first failure (no memory) it appends nothing and Ok() is false.
class TWriter {
public:
    TWriter(const TDBus& dbus, DBusMessage* m);
    bool Ok() const { return ok_; }

    void Str(std::string_view s);
    void Path(const std::string& s);
    void Int(std::int32_t v) { Basic(DBUS_TYPE_INT32, &v); }
    void UInt(std::uint32_t v) { Basic(DBUS_TYPE_UINT32, &v); }
    void Int16(std::int16_t v) { Basic(DBUS_TYPE_INT16, &v); }
    void Bool(bool v);
    void Double(double v) { Basic(DBUS_TYPE_DOUBLE, &v); }
    void Ref(const TRef& r);
    // A container of `type` (with `signature` for arrays and variants) filled by `fill`; one that
    // `fill` could not complete is abandoned.
    void Open(int type, const char* signature, const std::function<void()>& fill);

private:
    void Basic(int type, const void* v);
    const TDBus& d_;
    DBusMessageIter it_;
    bool ok_ = true;
};

// Reads a message's arguments in order. Each Next reads a basic value of the type it is asked for
// (int32, uint32, a string or an object path as const char*, a boolean) and moves on; where the
// next argument is of another type, or past the end, it reads the type's zero (a null string) and
// stays. Enter gives a reader of the container of `type` (struct, array, dict entry, variant) that
// comes next and moves past it; where there is none, what it gives reads nothing. Type() is the
// next argument's type, DBUS_TYPE_INVALID past the end.
class TReader {
public:
    TReader(const TDBus& dbus, DBusMessage* m);
    template <class T>
    T Next() {
        T v{};
        Read(TypeOf(v), &v);
        return v;
    }
    const char* NextString() { return Next<const char*>(); }
    const char* NextPath();
    bool NextBool();
    TReader Enter(int type);
    TReader Variant() { return Enter(DBUS_TYPE_VARIANT); }
    int Type();

private:
    static int TypeOf(std::int32_t) { return DBUS_TYPE_INT32; }
    static int TypeOf(std::uint32_t) { return DBUS_TYPE_UINT32; }
    static int TypeOf(const char*) { return DBUS_TYPE_STRING; }
    explicit TReader(const TDBus& dbus) : d_(dbus) {}
    void Read(int type, void* v);
    const TDBus& d_;
    DBusMessageIter it_{};
    bool valid_ = false;
};

// The method return to `call` filled by `fill`; null when memory ran out.
DBusMessage* Return(const TDBus& d, DBusMessage* call, const std::function<void(TWriter&)>& fill);
// The error `name` (a D-Bus error name) answering `call`; null when memory ran out.
DBusMessage* Error(const TDBus& d, DBusMessage* call, const char* name, const char* text);

}  // namespace vcl::platform::atspi
