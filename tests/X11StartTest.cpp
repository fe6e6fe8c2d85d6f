// What the program maps to start on X11: fontconfig (and its XML parser) and FreeType (and what it
// brings) on the first start only, when the font source has no record of its choice and no glyphs
// drawn yet; on the next start the record and the glyph cache answer. libwayland-client (and
// libffi with it) never.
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

TEST(X11Start, FontconfigAndFreeTypeAreLoadedOnlyWhenTheFontSourceHasNoRecordOrGlyphs) {
    TXServer server;
    char name[] = "/tmp/glidebox-start-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string cache = name;
    std::vector<std::string> env = EnvironmentWith(server.Name());
    for (std::string& e : env)
        if (e.starts_with("XDG_CACHE_HOME=")) e = "XDG_CACHE_HOME=" + cache;
    struct {
        const char* Start;
        bool FontLibraries;
    } starts[] = {{"without a record", true}, {"with the record the first wrote", false}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.Start);
        TProcess program({Binary()}, env);
        const Window window = FindWindow(server.Connection(), program.Pid(), 10s);
        ASSERT_NE(window, 0u) << program.Stderr();
        // Its first frame drawn, caption and all: nothing of the start is still to be loaded.
        ASSERT_TRUE(WaitFor(
            [&] {
                TShot shot = Capture(server.Connection(), window);
                return shot.Width == 246 && shot.At(0, 0) == vcl::clBtnFace &&
                       FindInField(shot, vcl::clLime).Area() > 0;
            },
            10s));
        const std::string mapped = MappedLibraries(program.Pid());
        for (const char* library : {"libfontconfig.so", "libexpat.so", "libfreetype.so",
                                    "libpng16.so", "libbrotlidec.so"})
            EXPECT_EQ(mapped.find(library) != std::string::npos, s.FontLibraries)
                << library << " in " << mapped;
        EXPECT_NE(mapped.find("libX11.so"), std::string::npos) << mapped;
        for (const char* library : {"libwayland-client.so", "libffi.so"})  // Wayland's only
            EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in " << mapped;
        for (const char* file : {"/glidebox/font", "/glidebox/glyphs"})
            EXPECT_TRUE(fs::exists(cache + file)) << file;
        program.Kill();
    }
    fs::remove_all(cache);
}

}  // namespace
