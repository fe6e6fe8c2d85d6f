// Starts a program as on a system whose fontconfig caches are all cold: in a mount namespace of
// its own, an empty folder lies over the system's cache (/var/cache/fontconfig), and HOME is a new
// empty folder (no user cache, no record of the font source's). Needs root, for the namespace.
//     bench_cold_start PROGRAM [ARGS...]
// The new home is left behind for the caller to remove; its path is HOME in the program's
// environment.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], what, std::strerror(errno));
        return 1;
    };
    if (unshare(CLONE_NEWNS) != 0) return fail("cannot make a mount namespace (run as root)");
    // What is mounted here stays here.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("cannot make the mounts private");
    if (mount("none", "/var/cache/fontconfig", "tmpfs", 0, "size=64m,mode=0755") != 0)
        return fail("cannot mount an empty folder over /var/cache/fontconfig");
    char home[] = "/tmp/glidebox-cold-home-XXXXXX";
    if (!mkdtemp(home)) return fail("cannot make a home folder");
    setenv("HOME", home, 1);
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
    execv(argv[1], argv + 1);
    return fail("cannot start the program");
}
