// The font source's record of the files it chose: its text read strictly, a choice taken from it
// only while everything it was made under holds, and fontconfig asked (and the record written
// again) whenever it does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "vcl/Fonts.h"
#include "vcl/platform/freetype/FontRecord.h"
#include "vcl/platform/freetype/GlyphCache.h"

namespace {

using namespace vcl::platform::fonts;
namespace fs = std::filesystem;

// The font source of this test process keeps its record in a folder of the process's own, so that
// no test here sees what another process wrote (nor the user's record) and none writes the user's.
class TPrivateCache : public ::testing::Environment {
public:
    void SetUp() override {
        char name[] = "/tmp/glidebox-unit-cache-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir_ = name;
        setenv("XDG_CACHE_HOME", name, 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

private:
    std::string dir_;
};
[[maybe_unused]] ::testing::Environment* const privateCache =
    ::testing::AddGlobalTestEnvironment(new TPrivateCache);

const char* const validRecord =
    "glidebox-font 1 2 2\n"
    "env HOME=5:/root XDG_DATA_HOME=-\n"
    "stamp 0 0 0 0 0 /root/.fonts\n"
    "stamp 1 1234 0 1700000000 999999999 /usr/share/fonts\n"
    "face 0 0 77 757076 1600000000 5 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n"
    "name MS Sans Serif\n"
    "face 3 1 78 10 -5 0 /usr/share/fonts/a b.ttc\n"
    "name \n"
    "end\n";

TEST(FontRecord, ReadsWhatItWritesAndNothingElse) {
    std::optional<TRecord> r = ParseRecord(validRecord);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Environment, "HOME=5:/root XDG_DATA_HOME=-");
    ASSERT_EQ(r->Stamps.size(), 2u);
    EXPECT_FALSE(r->Stamps[0].Present);
    EXPECT_EQ(r->Stamps[1].Inode, 1234u);
    EXPECT_EQ(r->Stamps[1].Nanoseconds, 999999999);
    ASSERT_EQ(r->Faces.size(), 2u);
    EXPECT_EQ(r->Faces[0].Name, "MS Sans Serif");
    EXPECT_EQ(r->Faces[0].File.Size, 757076);
    EXPECT_EQ(r->Faces[1].File.Path, "/usr/share/fonts/a b.ttc");
    EXPECT_EQ(r->Faces[1].Style, 3u);
    EXPECT_EQ(r->Faces[1].Index, 1);
    EXPECT_EQ(r->Faces[1].File.Seconds, -5);
    EXPECT_EQ(r->Faces[1].Name, "");
    EXPECT_EQ(FormatRecord(*r), std::string(validRecord));

    // Every record cut short is refused, at any byte.
    const std::string whole = validRecord;
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(ParseRecord(whole.substr(0, n))) << "cut at " << n;

    // One change at a time to the valid record.
    struct {
        const char *From, *To;
    } broken[] = {
        {"glidebox-font 1 2 2", "glidebox-font 2 2 2"},   // another version
        {"glidebox-font 1 2 2", "glidebox-font 1 3 2"},   // counts that do not match
        {"glidebox-font 1 2 2", "glidebox-font 1 2 0"},   // no face
        {"glidebox-font 1 2 2", "glidebox-font 1 2 02"},  // not the form written
        {"glidebox-font 1 2 2", "glidebox-font 1 99999999999999999999999 2"},
        {"glidebox-font 1 2 2", "glidebox-font 1 2  2"},
        {"env HOME", "env\tHOME"},
        {"env HOME", "vne HOME"},
        {"stamp 0 0 0 0 0 /root", "stamp 0 0 1 0 0 /root"},  // an absent path with a size
        {"stamp 0 0 0 0 0 /root", "stamp 2 0 0 0 0 /root"},
        {"stamp 0 0 0 0 0 /root/.fonts", "stamp 0 0 0 0 0 root/.fonts"},  // relative
        {"stamp 0 0 0 0 0 /root/.fonts", "stamp 0 0 0 0 0 /z"},           // out of order
        {"999999999 /usr", "1000000000 /usr"},                            // past a second
        {"1234 0 1700000000", "-1234 0 1700000000"},
        {"1234 0 1700000000", "+1234 0 1700000000"},
        {"1234 0 1700000000", "1234 0 17000x0000"},
        {"face 0 0 77 757076", "face 16 0 77 757076"},  // a style of no known bit
        {"face 0 0 77 757076", "face 0 -1 77 757076"},
        {"face 0 0 77 757076", "face 0 0 77 -757076"},
        {"face 3 1 78 10 -5 0 /usr/share/fonts/a b.ttc\nname \n",  // a face twice
         "face 0 1 78 10 -5 0 /usr/share/fonts/a b.ttc\nname MS Sans Serif\n"},
        {"name MS Sans Serif", "name MS Sans\x01Serif"},
        {"name MS Sans Serif", "nom MS Sans Serif"},
        {"end\n", "end \n"},
        {"end\n", "end\nend\n"},
        {"end\n", "end"},
    };
    for (const auto& b : broken) {
        std::string text = whole;
        text.replace(text.find(b.From), std::strlen(b.From), b.To);
        EXPECT_FALSE(ParseRecord(text)) << text;
    }
    std::string nul = whole;
    nul.insert(nul.find(".ttf"), 1, '\0');
    EXPECT_FALSE(ParseRecord(nul));
    std::string longName = whole;
    longName.replace(longName.find("MS Sans Serif"), 13, std::string(MaxNameBytes + 1, 'a'));
    EXPECT_FALSE(ParseRecord(longName));

    // What cannot be read back is not written.
    TRecord unwritable = *r;
    unwritable.Faces[0].File.Path = "/usr/share/fonts/new\nline.ttf";
    EXPECT_FALSE(FormatRecord(unwritable));
    unwritable = *r;
    std::swap(unwritable.Stamps[0], unwritable.Stamps[1]);
    EXPECT_FALSE(FormatRecord(unwritable));
}

// A folder of the test's own, with times set back: what it holds counts as settled long ago.
class FontRecordChoice : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/glidebox-font-record-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir_ = name;
        fs::create_directories(dir_ + "/fonts");
        for (const char* font : {"/fonts/a.ttf", "/fonts/b.ttf"})
            std::ofstream(dir_ + font) << font;
        Backdate(dir_ + "/fonts/a.ttf");
        Backdate(dir_ + "/fonts/b.ttf");
        Backdate(dir_ + "/fonts");
        record_ = dir_ + "/cache/glidebox/font";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void Backdate(const std::string& path) {
        timespec times[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // fontconfig as the tests play it: the family's file (a.ttf, or b.ttf for "B"), counted.
    TFontChoice Choose(const std::string& family = "A", bool* fromRecord = nullptr,
                       const std::string& environment = "E=1") {
        return ChooseFontFile(
            family, 0, record_, environment,
            [&](const std::string& name, unsigned) {
                ++asked_;
                return TFontChoice{dir_ + (name == "B" ? "/fonts/b.ttf" : "/fonts/a.ttf"),
                                   0,
                                   {dir_ + "/fonts", dir_ + "/absent"}};
            },
            true, fromRecord);
    }
    // What the record alone answers, as the font source asks before it starts a thread.
    std::optional<std::string> Recorded(const std::string& family = "A",
                                        const std::string& environment = "E=1") {
        std::optional<TFontChoice> choice = RecordedFontFile(family, 0, record_, environment);
        if (choice) return choice->File;
        return std::nullopt;
    }
    // A record that holds, written now of what changed long ago.
    void Settle() {
        ASSERT_EQ(Choose().File, dir_ + "/fonts/a.ttf");
        bool fromRecord = false;
        Choose("A", &fromRecord);
        ASSERT_TRUE(fromRecord);
    }

    std::string dir_, record_;
    int asked_ = 0;
};

TEST_F(FontRecordChoice, AValidRecordAnswersWithoutAsking) {
    EXPECT_EQ(Recorded(), std::nullopt) << "no record yet";
    bool fromRecord = true;
    EXPECT_EQ(Choose("A", &fromRecord).File, dir_ + "/fonts/a.ttf");
    EXPECT_FALSE(fromRecord);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Recorded("B"), std::nullopt) << "a face the record does not hold";
    EXPECT_EQ(Choose("B").File, dir_ + "/fonts/b.ttf");  // a second face joins the record
    EXPECT_EQ(asked_, 2);
    for (const char* family : {"A", "B"}) {
        const std::string file = dir_ + "/fonts/" + char(std::tolower(*family)) + ".ttf";
        EXPECT_EQ(Choose(family, &fromRecord).File, file);
        EXPECT_TRUE(fromRecord);
        EXPECT_EQ(Recorded(family), file);
    }
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(Recorded("A", "E=2"), std::nullopt) << "another environment";
    // Told not to trust it, it asks.
    ChooseFontFile(
        "A", 0, record_, "E=1",
        [&](const std::string&, unsigned) {
            ++asked_;
            return TFontChoice{dir_ + "/fonts/b.ttf", 0, {dir_ + "/fonts"}};
        },
        false);
    EXPECT_EQ(asked_, 3);
    EXPECT_EQ(Choose().File, dir_ + "/fonts/b.ttf") << "the new answer recorded";
    EXPECT_EQ(asked_, 3);
}

// Whatever is wrong with the record or the world it was made in, fontconfig is asked once and
// the record holds again afterwards (where its folder can be written).
TEST_F(FontRecordChoice, AnythingAmissAsksAgainAndRewritesTheRecord) {
    struct {
        const char* What;
        std::function<void(const std::string& dir, const std::string& record)> Spoil;
        bool Rewritten = true;
    } cases[] = {
        {"missing", [](auto&, auto& record) { fs::remove(record); }},
        {"truncated",
         [](auto&, auto& record) { fs::resize_file(record, fs::file_size(record) / 2); }},
        {"empty", [](auto&, auto& record) { std::ofstream(record, std::ios::trunc); }},
        {"garbage",
         [](auto&, auto& record) {
             std::ofstream(record) << "\x7f"
                                      "ELF\x02\x01";
         }},
        {"too large", [](auto&, auto& record) { fs::resize_file(record, MaxRecordBytes + 1); }},
        {"a pipe",
         [](auto&, auto& record) {
             fs::remove(record);
             mkfifo(record.c_str(), 0600);
         }},
        {"a folder",
         [](auto&, auto& record) {
             fs::remove(record);
             fs::create_directory(record);
         },
         false},
        {"naming a device",
         [](auto&, auto& record) {
             std::ifstream in(record);
             std::string text((std::istreambuf_iterator<char>(in)), {});
             in.close();
             struct stat st {};
             stat("/dev/null", &st);
             std::size_t face = text.find("face ");
             std::string line = "face 0 0 " + std::to_string(st.st_ino) + " 0 " +
                                std::to_string(st.st_mtim.tv_sec) + ' ' +
                                std::to_string(st.st_mtim.tv_nsec) + " /dev/null";
             text.replace(face, text.find('\n', face) - face, line);
             std::ofstream(record) << text;
         }},
        {"the font gone", [](auto& dir, auto&) { fs::remove(dir + "/fonts/a.ttf"); }},
        {"the font rewritten",
         [](auto& dir, auto&) { std::ofstream(dir + "/fonts/a.ttf") << "new"; }},
        {"a font added", [](auto& dir, auto&) { std::ofstream(dir + "/fonts/c.ttf") << "c"; }},
        {"a watched folder made", [](auto& dir, auto&) { fs::create_directory(dir + "/absent"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Settle();
        asked_ = 0;
        c.Spoil(dir_, record_);
        EXPECT_EQ(Recorded(), std::nullopt);
        if (!fs::exists(dir_ + "/fonts/a.ttf")) {
            std::ofstream(dir_ + "/fonts/a.ttf") << "back";
            Backdate(dir_ + "/fonts/a.ttf");
        }
        bool fromRecord = true;
        EXPECT_EQ(Choose("A", &fromRecord).File, dir_ + "/fonts/a.ttf");
        EXPECT_FALSE(fromRecord);
        EXPECT_EQ(asked_, 1);
        // Rewritten, it holds once it is no longer new itself.
        fs::remove_all(dir_ + "/absent");
        for (const char* path : {"/fonts", "/fonts/a.ttf"}) Backdate(dir_ + path);
        if (c.Rewritten) {
            EXPECT_EQ(Choose().File, dir_ + "/fonts/a.ttf");  // writes the record as it is now
            Choose("A", &fromRecord);
            EXPECT_TRUE(fromRecord);
        } else {
            Choose("A", &fromRecord);
            EXPECT_FALSE(fromRecord);
            fs::remove_all(record_);
        }
    }
    // Another environment is another world.
    Settle();
    asked_ = 0;
    bool fromRecord = true;
    Choose("A", &fromRecord, "E=2");
    EXPECT_FALSE(fromRecord);
    EXPECT_EQ(asked_, 1);
}

// Programs starting at once each write the record whole and rename it into place: a reader finds
// the old record or a new one, never part of one, and a writer whose record is replaced at once
// by another's loses only its own new face, which the next start asks for again.
TEST_F(FontRecordChoice, WritersAtOnceLeaveAWholeRecord) {
    Settle();
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string family = "W" + std::to_string(w);
            for (int i = 0; i < 300; ++i)
                ChooseFontFile(
                    family, 0, record_, "E=1",
                    [&](const std::string&, unsigned) {
                        return TFontChoice{dir_ + "/fonts/b.ttf", 0, {dir_ + "/fonts"}};
                    },
                    false);
            _exit(0);
        }
        writers.push_back(pid);
    }
    int reads = 0, whole = 0;
    auto running = [&] {
        for (pid_t pid : writers)
            if (waitpid(pid, nullptr, WNOHANG) == 0) return true;
        return false;
    };
    for (bool more = true; more;) {
        more = running();
        std::ifstream in(record_);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        ++reads;
        std::optional<TRecord> r = ParseRecord(text);
        if (r) ++whole;
        ASSERT_TRUE(r) << "read " << reads << ": " << text;
        EXPECT_TRUE(std::any_of(r->Faces.begin(), r->Faces.end(),
                                [](const TRecordedFace& f) { return f.Name == "A"; }))
            << "a face the writers did not ask for is kept: " << text;
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(whole, reads);
    EXPECT_GT(reads, 1);
    bool fromRecord = false;
    Choose("A", &fromRecord);
    EXPECT_TRUE(fromRecord);
    EXPECT_EQ(asked_, 1) << "by Settle only";
    for (const auto& entry : fs::directory_iterator(fs::path(record_).parent_path()))
        EXPECT_EQ(entry.path(), record_) << "a temporary file left behind";
}

// A record written right after a folder changed is not trusted: the file system may not have
// moved the folder's time for a second change in the same step.
TEST_F(FontRecordChoice, ARecordOfAFreshChangeIsCheckedAgain) {
    std::ofstream(dir_ + "/fonts/c.ttf") << "c";  // the folder's time is now
    Choose();
    bool fromRecord = true;
    Choose("A", &fromRecord);
    EXPECT_FALSE(fromRecord);
    EXPECT_EQ(asked_, 2);
}

// With the real fontconfig: a family installed in the user's font folder after the record was
// written is found, and once removed, the substitute is back.
TEST(FontRecordFontconfig, AFontInstalledOrRemovedLaterIsPickedUp) {
    const std::string tahoma = "/usr/share/wine/fonts/tahoma.ttf";  // a family the system lacks
    if (!fs::exists(tahoma)) GTEST_SKIP() << tahoma << " is not installed (Wine's fonts)";
    char name[] = "/tmp/glidebox-fontconfig-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string dir = name, record = dir + "/record";
    // fontconfig's caches of the new folder go to the test's folder too.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(variable);
        saved[variable] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    auto choose = [&](bool& fromRecord) {
        std::string file =
            ChooseFontFile("Tahoma", 0, record, FontEnvironment(), AskFontconfig, true, &fromRecord)
                .File;
        return file.substr(file.rfind('/') + 1);
    };
    bool fromRecord = true;
    EXPECT_EQ(choose(fromRecord), "DejaVuSans.ttf");
    EXPECT_FALSE(fromRecord);
    EXPECT_EQ(choose(fromRecord), "DejaVuSans.ttf");
    EXPECT_TRUE(fromRecord);

    fs::create_directories(dir + "/data/fonts");
    fs::copy_file(tahoma, dir + "/data/fonts/tahoma.ttf");
    EXPECT_EQ(choose(fromRecord), "tahoma.ttf");
    EXPECT_FALSE(fromRecord);

    fs::remove(dir + "/data/fonts/tahoma.ttf");
    EXPECT_EQ(choose(fromRecord), "DejaVuSans.ttf");
    EXPECT_FALSE(fromRecord);

    for (const auto& [variable, value] : saved)
        if (value)
            setenv(variable.c_str(), value->c_str(), 1);
        else
            unsetenv(variable.c_str());
    fs::remove_all(dir);
}

// The font source itself: a record naming a file that is no font is answered by fontconfig. The
// source and the layer keep each face they found for the life of the process, so each run asks
// for a family no run asked for before.
TEST(FontRecordFontconfig, ARecordNamingNoFontFallsBack) {
    static int run = 0;
    const std::string family = "Glidebox No Font " + std::to_string(++run);
    char name[] = "/tmp/glidebox-font-source-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string dir = name;
    fs::create_directories(dir + "/glidebox");
    std::ofstream(dir + "/notafont") << "not a font";
    timespec old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    utimensat(AT_FDCWD, (dir + "/notafont").c_str(), old, 0);
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = saved ? saved : "";
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    TRecord hostile;
    hostile.Environment = FontEnvironment();
    hostile.Faces.push_back({family, 0, 0, StampOf(dir + "/notafont")});
    std::ofstream(dir + "/glidebox/font") << FormatRecord(hostile).value();
    utimensat(AT_FDCWD, (dir + "/glidebox/font").c_str(), nullptr, 0);

    const vcl::TFontFace& face = vcl::TFontFace::For({family, -11});
    EXPECT_EQ(face.Origin().substr(face.Origin().rfind('/') + 1), "DejaVuSans.ttf");
    std::ifstream in(dir + "/glidebox/font");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("notafont"), std::string::npos) << "rewritten: " << text;

    if (saved)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    fs::remove_all(dir);
}

}  // namespace

// --- The glyph cache ---------------------------------------------------------------------------

namespace {

using vcl::platform::TFontRequest;
using vcl::platform::TGlyphMask;

const char* const validCache =
    "glidebox-glyphs 2 2\n"
    "set 0 77 757076 1600000000 5 11 1 11 3 2 /usr/share/fonts/DejaVuSans.ttf\n"
    "drawn 1 90 800000 1700000000 7 /usr/lib/libfreetype.so.6\n"
    "glyph 32 0 0 0 0 3 -\n"
    "glyph 65 2 3 -1 8 7 00ff7f8010a0\n"
    "set 1 78 10 -5 0 22 1 21 5 0 /usr/share/fonts/a b.ttc\n"
    "drawn 0 0 0 0 0 /opt/lib/libfreetype.so.6\n"
    "end\n";

bool Same(const TGlyphMask& a, const TGlyphMask& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Left == b.Left && a.Top == b.Top &&
           a.Advance == b.Advance && a.Coverage == b.Coverage;
}

TEST(GlyphCache, ReadsWhatItWritesAndNothingElse) {
    std::optional<std::vector<TGlyphSet>> sets = ParseGlyphCache(validCache);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 2u);
    const TGlyphSet& s = (*sets)[0];
    EXPECT_EQ(s.Key.File.Path, "/usr/share/fonts/DejaVuSans.ttf");
    EXPECT_EQ(s.Key.File.Size, 757076);
    EXPECT_EQ(s.Key.EmPixels, 11);
    EXPECT_EQ(s.Ascent, 11);
    EXPECT_EQ(s.Descent, 3);
    ASSERT_EQ(s.Glyphs.size(), 2u);
    EXPECT_TRUE(Same(s.Glyphs.at(U'A'), {2, 3, -1, 8, 7, {0x00, 0xff, 0x7f, 0x80, 0x10, 0xa0}}));
    EXPECT_TRUE(s.Glyphs.at(U' ').Coverage.empty());
    EXPECT_EQ((*sets)[1].Key.File.Seconds, -5);
    EXPECT_EQ((*sets)[1].Key.Index, 1);
    EXPECT_EQ(s.Rasteriser.Path, "/usr/lib/libfreetype.so.6");
    EXPECT_EQ(s.Rasteriser.Inode, 90u);
    EXPECT_TRUE(s.Rasteriser.Present);
    EXPECT_FALSE((*sets)[1].Rasteriser.Present);
    EXPECT_EQ(FormatGlyphCache(*sets), std::string(validCache));

    const std::string whole = validCache;
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(ParseGlyphCache(whole.substr(0, n))) << "cut at " << n;

    struct {
        const char *From, *To;
    } broken[] = {
        {"glidebox-glyphs 2 2", "glidebox-glyphs 1 2"},  // another version
        {"glidebox-glyphs 2 2", "glidebox-glyphs 2 3"},  // a count that does not match
        {"glidebox-glyphs 2 2", "glidebox-glyphs 2 1"},
        {"glidebox-glyphs 2 2", "glidebox-glyphs 2 0"},
        {"glidebox-glyphs 2 2", "glidebox-glyphs 2 02"},
        {"glidebox-glyphs 2 2", "glidebox-glyphs 2 99999999999999999999"},
        {"drawn 1 90", "drew 1 90"},  // the rasteriser's line
        {"drawn 1 90", "drawn 2 90"},
        {"drawn 0 0 0", "drawn 0 1 0"},                       // absent, yet stamped
        {" /usr/lib/libfreetype", " usr/lib/libfreetype"},    // relative
        {"drawn 0 0 0 0 0 /opt/lib/libfreetype.so.6\n", ""},  // none
        {"11 1 11 3 2 /usr", "11 1 11 3 3 /usr"},             // more glyphs than there are
        {"11 1 11 3 2 /usr", "11 1 11 3 1 /usr"},
        {"11 1 11 3 2 /usr", "0 1 11 3 2 /usr"},     // no em
        {"11 1 11 3 2 /usr", "5000 1 11 3 2 /usr"},  // an em out of bounds
        {"11 1 11 3 2 /usr", "11 256 11 3 2 /usr"},  // a mode out of bounds
        {"11 1 11 3 2 /usr", "11 1 99999 3 2 /usr"},
        {"set 0 77", "set -1 77"},
        {"set 0 77", "sat 0 77"},
        {"/usr/share/fonts/DejaVuSans.ttf", "usr/share/fonts/DejaVuSans.ttf"},  // relative
        {"1600000000 5 11", "1600000000 1000000000 11"},
        {"glyph 32 0 0 0 0 3 -", "glyph 32 0 0 0 0 3 "},        // no coverage said
        {"glyph 32 0 0 0 0 3 -", "glyph 32 0 0 0 0 3 00"},      // coverage of an empty mask
        {"glyph 32 0 0 0 0 3 -", "glyph 65 0 0 0 0 3 -"},       // codes not rising
        {"glyph 32 0 0 0 0 3 -", "glyph 1114112 0 0 0 0 3 -"},  // past the last code point
        {"glyph 65 2 3", "glyph 65 3 3"},                       // coverage of another size
        {"00ff7f8010a0", "00ff7f8010a"},
        {"00ff7f8010a0", "00FF7F8010A0"},  // not the form written
        {"00ff7f8010a0", "00ff7f8010ag"},
        {"00ff7f8010a0", "00ff7f8010a0 "},
        {"glyph 65 2 3", "glyph 65 2000 3"},
        {"glyph 65 2 3 -1", "glyph 65 2 3 +1"},
        {"set 1 78 10 -5 0 22 1 21 5 0 /usr/share/fonts/a b.ttc",  // a key twice
         "set 0 77 757076 1600000000 5 11 1 21 5 0 /usr/share/fonts/DejaVuSans.ttf"},
        {"end\n", "end \n"},
        {"end\n", "end\nend\n"},
    };
    for (const auto& b : broken) {
        std::string text = whole;
        text.replace(text.find(b.From), std::strlen(b.From), b.To);
        EXPECT_FALSE(ParseGlyphCache(text)) << text;
    }

    // What cannot be read back is not written.
    std::vector<TGlyphSet> unwritable = *sets;
    unwritable[0].Glyphs[U'A'].Coverage.pop_back();
    EXPECT_FALSE(FormatGlyphCache(unwritable));
    unwritable = *sets;
    unwritable[1].Key = unwritable[0].Key;
    EXPECT_FALSE(FormatGlyphCache(unwritable));
    EXPECT_FALSE(FormatGlyphCache({}));
}

// The font source starts a thread only for a lookup that needs fontconfig: a face it chose
// before, in this process or in its record, it finds quicker than a thread would start.
TEST(FontSource, LooksUpInTheBackgroundOnlyWhatItDoesNotRemember) {
    vcl::platform::IFontSource& source = vcl::platform::FontSource();
    const TFontRequest request{"No Such Family " + std::to_string(getpid()), 11, 0};
    bool ran = false;
    std::function<void()> join = source.InBackground(request, [&] { ran = true; });
    ASSERT_TRUE(join) << "a family never asked for is looked up in the background";
    join();
    EXPECT_TRUE(ran);
    const std::string chosen = source.OpenFace(request)->Origin();  // fontconfig's substitute
    ran = false;
    EXPECT_FALSE(source.InBackground(request, [&] { ran = true; }));
    EXPECT_FALSE(ran) << "nothing is run when nothing is started";
    // A face another process chose, found in the record, counts as remembered too.
    const TFontRequest other{"Recorded Family " + std::to_string(getpid()), 11, 0};
    ChooseFontFile(other.Name, other.Style, RecordPath(), FontEnvironment(),
                   [&](const std::string&, unsigned) {
                       return TFontChoice{chosen, 0, {fs::path(chosen).parent_path()}};
                   });
    ASSERT_TRUE(RecordedFontFile(other.Name, other.Style, RecordPath(), FontEnvironment()));
    EXPECT_FALSE(source.InBackground(other, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(source.OpenFace(other)->Origin(), chosen);
}

// The glyph cache as the font source keeps it, in this test process's own cache folder.
class GlyphCacheSource : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = GlyphCachePath();
        ASSERT_FALSE(path_.empty());
        fs::remove(path_);
    }
    void TearDown() override { fs::remove(path_); }

    static TFontRequest Request(int em) { return {"MS Sans Serif", em, 0}; }
    // The glyphs of `text` from a face of the source, with its metrics first.
    static std::vector<TGlyphMask> Draw(const TFontRequest& request, const std::u32string& text,
                                        std::string* origin = nullptr) {
        std::unique_ptr<vcl::platform::IFontFace> face =
            vcl::platform::FontSource().OpenFace(request);
        if (origin) *origin = face->Origin();
        std::vector<TGlyphMask> drawn{{face->Ascent(), face->Descent(), 0, 0, 0, {}}};
        for (char32_t ch : text) drawn.push_back(face->Glyph(ch));
        return drawn;
    }
    std::optional<std::vector<TGlyphSet>> Cache() const {
        std::ifstream in(path_);
        return ParseGlyphCache(std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    void Write(const std::string& text) const { std::ofstream(path_, std::ios::trunc) << text; }

    static bool SameGlyphs(const std::vector<TGlyphMask>& a, const std::vector<TGlyphMask>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Same);
    }

    const std::u32string text_ = U"Glidebox AaWgj09.\u00e9";
    std::string path_;
};

// At the caption's em at 96, 144 and 192 dpi and a few others: what the cache serves is what
// FreeType drew, metrics and every glyph, bit for bit.
TEST_F(GlyphCacheSource, GlyphsFromTheCacheAreFreeTypesOwn) {
    for (int em : {11, 16, 17, 22, 6, 40}) {
        SCOPED_TRACE("em " + std::to_string(em));
        fs::remove(path_);
        std::string origin;
        const std::vector<TGlyphMask> drawn = Draw(Request(em), text_, &origin);
        std::optional<std::vector<TGlyphSet>> sets = Cache();
        ASSERT_TRUE(sets);
        ASSERT_EQ(sets->size(), 1u);
        const TGlyphSet& s = sets->front();
        EXPECT_EQ(s.Key.File, StampOf(origin));
        EXPECT_EQ(s.Key.EmPixels, em);
        EXPECT_TRUE(s.Rasteriser.Present);
        EXPECT_NE(s.Rasteriser.Path.find("libfreetype.so"), std::string::npos) << s.Rasteriser.Path;
        EXPECT_EQ(s.Ascent, drawn[0].Width);
        EXPECT_EQ(s.Descent, drawn[0].Height);
        for (std::size_t i = 0; i < text_.size(); ++i) {
            ASSERT_TRUE(s.Glyphs.count(text_[i]));
            EXPECT_TRUE(Same(s.Glyphs.at(text_[i]), drawn[i + 1])) << "glyph " << i;
        }
        EXPECT_TRUE(SameGlyphs(Draw(Request(em), text_), drawn));
        // The first glyph of some other size still drawn, the rest is not thrown away.
        Draw(Request(em + 50), U"x");
        sets = Cache();
        ASSERT_TRUE(sets);
        EXPECT_EQ(sets->size(), 2u);
    }
}

// A cache that does not hold for the face, or cannot be read, is passed over for FreeType and
// written again; one that holds is what the source serves.
TEST_F(GlyphCacheSource, AStaleOrHostileCacheFallsBackAndIsRewritten) {
    const std::vector<TGlyphMask> drawn = Draw(Request(11), text_);
    const std::optional<std::vector<TGlyphSet>> good = Cache();
    ASSERT_TRUE(good);
    // The set altered so that what is served shows where it came from: every mask inverted.
    TGlyphSet marked = good->front();
    for (auto& [code, g] : marked.Glyphs)
        for (std::uint8_t& v : g.Coverage) v = std::uint8_t(255 - v);
    auto with = [&](std::function<void(TGlyphSetKey&)> change) {
        TGlyphSet s = marked;
        change(s.Key);
        return FormatGlyphCache({s}).value();
    };
    auto drawnBy = [&](std::function<void(TStamp&)> change) {
        TGlyphSet s = marked;
        change(s.Rasteriser);
        return FormatGlyphCache({s}).value();
    };
    const std::string markedText = with([](TGlyphSetKey&) {});
    struct {
        const char* What;
        std::string Text;
        bool Served = false;
    } cases[] = {
        {"holding", markedText, true},
        {"another inode", with([](TGlyphSetKey& k) { ++k.File.Inode; })},
        {"another size", with([](TGlyphSetKey& k) { ++k.File.Size; })},
        {"another time", with([](TGlyphSetKey& k) { ++k.File.Nanoseconds; })},
        {"another face index", with([](TGlyphSetKey& k) { ++k.Index; })},
        {"another mode", with([](TGlyphSetKey& k) { ++k.Mode; })},
        {"drawn by another FreeType", drawnBy([](TStamp& r) { ++r.Inode; })},
        {"drawn by a FreeType now gone", drawnBy([](TStamp& r) { r.Path += ".gone"; })},
        {"truncated", markedText.substr(0, markedText.size() / 2)},
        {"empty", ""},
        {"garbage",
         "\x7f"
         "ELF\x02\x01\n"},
        {"too large", markedText + std::string(MaxGlyphCacheBytes, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Write(c.Text);
        std::vector<TGlyphMask> served = Draw(Request(11), text_);
        if (c.Served) {
            EXPECT_FALSE(SameGlyphs(served, drawn));
            EXPECT_EQ(served[1].Coverage, marked.Glyphs.at(text_[0]).Coverage);
            continue;
        }
        EXPECT_TRUE(SameGlyphs(served, drawn));
        std::optional<std::vector<TGlyphSet>> rewritten = Cache();
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->front().Key, good->front().Key);
        EXPECT_EQ(rewritten->front().Rasteriser, good->front().Rasteriser);
        EXPECT_EQ(rewritten->front().Glyphs.size(), text_.size());
    }
    // A folder in its place: drawn all the same.
    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_TRUE(SameGlyphs(Draw(Request(11), text_), drawn));
    fs::remove(path_);
}

}  // namespace
