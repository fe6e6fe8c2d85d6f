// What the X11 and headless backends share on POSIX systems: the program's name and arguments,
// its resources (built into it, none kept by the system), and the state of the process set up
// before main runs.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "vcl/platform/Platform.h"

namespace vcl::platform {

std::string ProgramName() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return getprogname();
#endif
}

namespace {
std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
}  // namespace

std::vector<std::string> CommandLine() { return Arguments(); }

// Resources are built into the program itself (see vcl/Resources.h); the system keeps none.
TResourceBytes SystemResource(const std::string&) { return {}; }

namespace {

// A program started with standard input, output or error closed would hand that descriptor to the
// first file or connection it opens, and its messages would then be written into it (the X
// connection, say). Each closed one of the three is opened on /dev/null instead.
void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {  // a lower one was closed too and took it: move on
                dup2(opened, fd);
                close(opened);
            }
        }
}

// Framebuffers are large allocations that come and go with the window's size. glibc raises its
// mmap threshold each time such a block is freed, so that the next one of that size comes from
// the heap and is never handed back; a fixed threshold keeps every large block mapped, and freeing
// it returns it to the system at once.
void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

#if defined(__GLIBC__)
// glibc calls each initialiser of the program with its arguments and environment.
void KeepArguments(int argc, char** argv, char**) {
    for (int i = 1; i < argc; ++i) Arguments().emplace_back(argv[i]);
}
[[gnu::used, gnu::section(".init_array")]] void (*keepArguments)(int, char**,
                                                                 char**) = KeepArguments;
#endif

[[maybe_unused]] const bool prepared =
    (OpenClosedStandardDescriptors(), ReturnLargeBlocksWhenFreed(), true);

}  // namespace

}  // namespace vcl::platform
