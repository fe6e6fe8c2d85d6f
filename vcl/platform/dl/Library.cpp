/*
 * Wraps the dynamic linker so that a failed load or lookup returns null and leaves one readable
 * line in `error`.
 */
#include "vcl/platform/dl/Library.h"

#include <dlfcn.h>

namespace vcl::platform::dl {

void* Open(const char* file, TBinding binding, std::string& error) {
    void* library = dlopen(file, (binding == TBinding::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    if (!library) {
        // The linker's reason mostly begins with the name already.
        std::string why = dlerror();
        const std::string prefix = std::string(file) + ": ";
        // For `libX11.so.6` a reason such as `libX11.so.6: cannot open shared object file` loses
        // its first 13 characters, so the message names the library once.
        if (why.starts_with(prefix)) why.erase(0, prefix.size());
        error = std::string("cannot load ") + file + ": " + why;
    }
    return library;
}

void* Symbol(void* library, const char* file, const char* name, std::string& error) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address) error = std::string(file) + " has no " + name;
    return address;
}

void Close(void* library) { dlclose(library); }

std::string FileOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

}  // namespace vcl::platform::dl
