// Libraries loaded at run time. A backend names the functions it calls once, in a list macro, and
// gets a struct of pointers typed from the library's own header; the library is opened with the
// binding chosen for it, the functions are looked up by name, and what is missing is told in one
// line naming the library and the function:
//
//     #define GLIDEBOX_XLIB_FUNCTIONS(F) F(XOpenDisplay) F(XCloseDisplay)
//     GLIDEBOX_DL_TABLE(TXlib, GLIDEBOX_XLIB_FUNCTIONS)
//     static const dl::TLoaded<TXlib> xlib("libX11.so.6", dl::TBinding::Lazy);
//     if (!xlib) throw Exception(xlib.Error);
//     xlib->XOpenDisplay(nullptr);
//
// Nothing here is of the layer: it serves every backend and the font source alike.
#pragma once

#include <string>
#include <type_traits>

namespace vcl::platform::dl {

// When a loaded library's own calls into other libraries are bound. Lazy binds each on its first
// call (what a library needs of which a program calls a few dozen of a thousand functions); Now
// binds them all while it loads, so that a library that cannot be completed fails to load rather
// than later in a call. Either way the library's symbols stay out of the global scope: two
// libraries loaded apart never take each other's functions.
enum class TBinding { Lazy, Now };

// The library `file` (a soname, looked up as the dynamic linker does); null, with `error` naming
// it and saying why, when it cannot be loaded.
void* Open(const char* file, TBinding binding, std::string& error);
// The address of `name` in `library` (opened from `file`); null, with `error` naming both, when it
// has none.
void* Symbol(void* library, const char* file, const char* name, std::string& error);
void Close(void* library);
// The file of the loaded library that holds `address` (one of its functions), as the dynamic
// linker found it; empty when none does.
std::string FileOf(const void* address);

// Fills each pointer of `table` (a GLIDEBOX_DL_TABLE) from `file`. True when every one was found;
// otherwise false, `table` all null, the library closed again and `error` naming the library and,
// where one is missing, the first missing function.
template <class TTable>
bool Load(const char* file, TBinding binding, TTable& table, std::string& error) {
    void* library = Open(file, binding, error);
    if (!library) return false;
    bool complete = true;
    table.ForEach([&](const char* name, auto& pointer) {
        if (!complete) return;
        void* address = Symbol(library, file, name, error);
        complete = address != nullptr;
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(address);
    });
    if (!complete) {
        table = TTable{};
        Close(library);
    }
    return complete;
}

// A table loaded once, when it is made (a function's static, so from any thread), and kept for the
// life of the process. It converts to false when the library or a function is missing, and Error
// then says which.
template <class TTable>
class TLoaded {
public:
    TLoaded(const char* file, TBinding binding) : ok_(Load(file, binding, table_, Error)) {}
    explicit operator bool() const { return ok_; }
    const TTable* operator->() const { return &table_; }
    const TTable* Get() const { return ok_ ? &table_ : nullptr; }
    std::string Error;  // empty when loaded

private:
    TTable table_;
    bool ok_;
};

}  // namespace vcl::platform::dl

// Declares the struct `Table` with one pointer for each function the list macro `LIST` names,
// typed as the function its header declares (null until loaded), and the ForEach that Load uses.
#define GLIDEBOX_DL_POINTER(name) decltype(&::name) name = nullptr;
#define GLIDEBOX_DL_VISIT(name) visit(#name, name);
#define GLIDEBOX_DL_TABLE(Table, LIST) \
    struct Table {                     \
        LIST(GLIDEBOX_DL_POINTER)      \
        template <class TVisit>        \
        void ForEach(TVisit&& visit) { \
            LIST(GLIDEBOX_DL_VISIT)    \
        }                              \
    }
