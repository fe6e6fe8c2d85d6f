// What the program maps to start on X11: fontconfig (and its XML parser) on the first start only,
// when the font source has no record of its choice yet; on the next start the record answers.
// libwayland-client (and libffi with it) never.
// Nothing of Wayland's.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "E2eFixture.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The shared libraries a process has mapped, by file name.
std::string MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream names;
    for (std::string line; std::getline(maps, line);)
        if (std::size_t slash = line.rfind('/'); slash != std::string::npos)
            names << line.substr(slash + 1) << ' ';
    return names.str();
}

TEST(X11Start, FontconfigIsLoadedOnlyWhenTheFontSourceHasNoRecord) {
    TXServer server;
    char name[] = "/tmp/glidebox-start-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string cache = name;
    std::vector<std::string> env = EnvironmentWith(server.Name());
    for (std::string& e : env)
        if (e.starts_with("XDG_CACHE_HOME=")) e = "XDG_CACHE_HOME=" + cache;
    struct {
        const char* Start;
        bool Fontconfig;
    } starts[] = {{"without a record", true}, {"with the record the first wrote", false}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.Start);
        TProcess program({Binary()}, env);
        ASSERT_NE(FindWindow(server.Connection(), program.Pid(), 10s), 0u) << program.Stderr();
        const std::string mapped = MappedLibraries(program.Pid());
        for (const char* library : {"libfontconfig.so", "libexpat.so"})
            EXPECT_EQ(mapped.find(library) != std::string::npos, s.Fontconfig)
                << library << " in " << mapped;
        EXPECT_NE(mapped.find("libX11.so"), std::string::npos) << mapped;
        for (const char* library : {"libwayland-client.so", "libffi.so"})  // Wayland's only
            EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in " << mapped;
        // The Wayland backend's libraries come with it, not with the program.
        for (const char* library : {"libwayland-client.so", "libffi.so"})
            EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in " << mapped;
        EXPECT_TRUE(WaitFor([&] { return fs::exists(cache + "/glidebox/font"); }, 5s));
        program.Kill();
    }
    fs::remove_all(cache);
}

}  // namespace
