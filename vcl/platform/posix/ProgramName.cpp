// The program's name on POSIX systems, for the X11 and headless backends.
#include <errno.h>
#include <stdlib.h>

#include "vcl/platform/Platform.h"

namespace vcl::platform {

std::string ProgramName() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return getprogname();
#endif
}

}  // namespace vcl::platform
