/*
 * Remembers which font file answered a family and style, and tells whether that answer may be used
 * again without asking fontconfig. ChooseFontFile reads the record, compares its environment and
 * stamps with the present state, and looks for the face; failing that, it calls `ask`, merges the
 * answer with what still holds and writes the record anew. The text helpers are strict in both
 * directions: the formatter refuses what the parser would not take back. Faults in reading or
 * writing come back as an empty optional or are dropped, so the caller still gets the answer of
 * `ask`.
 */
#include "vcl/platform/freetype/FontRecord.h"

#include "vcl/platform/freetype/CacheText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <set>

namespace vcl::platform::fonts {

namespace {

constexpr std::string_view Magic = "glidebox-font 1";

// The length before the value keeps the joined line unambiguous, since a value may itself hold
// spaces or equals signs. HOME set to /home/u gives `HOME=7:/home/u`, set but empty gives
// `HOME=0:`, and unset gives `HOME=-`.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::string(name) + "=-";
    std::string v = value;
    return std::string(name) + "=" + std::to_string(v.size()) + ":" + v;
}

}  // namespace

namespace text {

bool Printable(std::string_view s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, so UTF-8 names and paths would be refused.
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool AbsolutePath(std::string_view s) {
    return !s.empty() && s[0] == '/' && s.size() <= MaxPathBytes && Printable(s);
}

// With a count of 2, `a b c d` gives the tokens `a` and `b` and the rest `c d`, which is how a
// path with spaces survives at the end of a line. Two spaces in a row give an empty token, which
// Number refuses. The tokens are views into the caller's text and must not outlive it.
bool Split(std::string_view line, std::size_t count, std::vector<std::string_view>& tokens,
           std::string_view& rest) {
    tokens.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return false;
        tokens.push_back(line.substr(0, space));
        line.remove_prefix(space + 1);
    }
    rest = line;
    return true;
}

bool StampNumbers(const std::vector<std::string_view>& t, std::size_t at, TStamp& s) {
    // The caller must have split at least `at` + 4 tokens, as the indexes are not checked here.
    // Seconds alone may be negative, for times before 1970.
    return Number<std::uint64_t>(t[at], 0, UINT64_MAX, s.Inode) &&
           Number<std::int64_t>(t[at + 1], 0, INT64_MAX, s.Size) &&
           Number<std::int64_t>(t[at + 2], INT64_MIN, INT64_MAX, s.Seconds) &&
           Number<std::int64_t>(t[at + 3], 0, 999'999'999, s.Nanoseconds);
}

std::string StampNumbersText(const TStamp& s) {
    return std::to_string(s.Inode) + ' ' + std::to_string(s.Size) + ' ' +
           std::to_string(s.Seconds) + ' ' + std::to_string(s.Nanoseconds);
}

bool ParseStampLine(std::string_view line, std::string_view word, TStamp& s) {
    std::vector<std::string_view> t;
    std::string_view rest;
    if (!Split(line, 6, t, rest) || t[0] != word || !AbsolutePath(rest) ||
        (t[1] != "0" && t[1] != "1") || !StampNumbers(t, 2, s))
        return false;
    s.Present = t[1] == "1";
    s.Path = rest;
    // An absent path has a single valid form, all zeros, the same that StampOf gives for it, so
    // the comparison of recorded and present stamps works for absent paths too.
    return s.Present || !(s.Inode || s.Size || s.Seconds || s.Nanoseconds);
}

std::optional<std::string> StampLine(std::string_view word, const TStamp& s) {
    // The same conditions ParseStampLine sets, checked before writing, so that one bad stamp does
    // not produce a record that is refused when read.
    if (!AbsolutePath(s.Path) ||
        (!s.Present && (s.Inode || s.Size || s.Seconds || s.Nanoseconds)) || s.Size < 0 ||
        s.Nanoseconds < 0 || s.Nanoseconds > 999'999'999)
        return std::nullopt;
    return std::string(word) + (s.Present ? " 1 " : " 0 ") + StampNumbersText(s) + ' ' + s.Path +
           '\n';
}

namespace {

std::int64_t NanosecondsOf(std::int64_t seconds, std::int64_t nanoseconds) {
    // Saturating: a time far from now is never within the margin below anyway.
    if (seconds > INT64_MAX / 1'000'000'000 - 1) return INT64_MAX;
    // The bounds stop one second short of the limit to leave room for the nanoseconds: at most
    // 9223372035 seconds are multiplied, and adding 999999999 still fits in 64 bits.
    if (seconds < INT64_MIN / 1'000'000'000 + 1) return INT64_MIN;
    return seconds * 1'000'000'000 + nanoseconds;
}

// A file system keeps times in steps of up to a second or two (and Linux's clock for them moves
// in ticks of some milliseconds): a folder changed again within the step of an earlier change
// keeps its time. A stamp taken that close before the record was written is therefore no proof,
// and the record is not trusted until it is written again later.
constexpr std::int64_t RacyMarginNs = 2'000'000'000;

}  // namespace

bool Settled(const TStamp& s, std::int64_t writtenNs) {
    // For a file written at 100 s, a change at 97.9 s is settled and one at 98 s is not. An absent
    // path has no time to judge, so it counts as settled.
    return !s.Present || NanosecondsOf(s.Seconds, s.Nanoseconds) < writtenNs - RacyMarginNs;
}

std::optional<std::string> ReadWhole(const std::string& path, std::size_t maxBytes,
                                     std::int64_t& writtenNs) {
    // Non-blocking, so that a pipe put in its place is never waited on.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        std::uint64_t(st.st_size) <= maxBytes) {
        // One byte more than the file holds tells a file that grew since.
        text.resize(std::size_t(st.st_size) + 1);
        std::size_t got = 0;
        // The loop ends when the buffer is full or read returns 0 at the end of the file; a short
        // read just goes round again.
        for (ssize_t n; got < text.size() && (n = read(fd, &text[got], text.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                got = text.size();  // unreadable: refused below
                break;
            }
            got += std::size_t(n);
        }
        text.resize(got);
        // This time comes from the open descriptor, so it belongs to the file whose bytes were
        // read even if another was renamed over the path meanwhile.
        writtenNs = NanosecondsOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    close(fd);
    // The text is still empty when fstat failed, the file is not regular or it is too big. For a
    // file of 10 bytes the buffer holds 11: filling it means the file grew, and a read error sets
    // the same length on purpose.
    if (text.empty() || text.size() > std::size_t(st.st_size)) return std::nullopt;
    return text;
}

namespace {

// Makes each missing folder of `path`'s parent, private to the user as caches are.
void MakeParents(const std::string& path) {
    // The search starts after the leading slash, so `/a/b/font` makes `/a` and then `/a/b`.
    // Results are ignored because a folder that exists also makes mkdir fail; if one is really
    // missing, creating the temporary file fails next.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

}  // namespace

void WriteAtomically(const std::string& path, const std::string& text) {
    MakeParents(path);
    std::string temporary = path + ".XXXXXX";
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within a file system. mkostemp puts the name it picked into `temporary`, which the rename
    // and unlink below rely on.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, otherwise the loop could spin without
        // end.
        written = n > 0;
        if (written) done += std::size_t(n);
    }
    fchmod(fd, 0644);
    // Some file systems report a write error only at close, so its result decides too whether the
    // old file may be replaced.
    if (close(fd) != 0) written = false;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

// `a` and `b`, each with its line feed, give two lines; without the last line feed the result is
// nothing. An empty text gives an empty list, so callers must check for that themselves. The lines
// are views into `text`.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace text

using namespace text;

TStamp StampOf(const std::string& path) {
    TStamp s;
    s.Path = path;
    struct stat st {};
    // Any failure of stat, not just a missing path, leaves the absent stamp with its zeros. Links
    // are followed, so the stamp is that of the target.
    if (stat(path.c_str(), &st) != 0) return s;
    s.Present = true;
    s.Inode = std::uint64_t(st.st_ino);
    // A folder's size says nothing its time does not, and varies between file systems.
    s.Size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
    s.Seconds = std::int64_t(st.st_mtim.tv_sec);
    s.Nanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    // The comparison of stamps leaves this field out, so whoever needs a regular file has to test
    // it separately.
    s.Regular = S_ISREG(st.st_mode);
    return s;
}

std::optional<TRecord> ParseRecord(std::string_view text) {
    if (text.size() > MaxRecordBytes) return std::nullopt;
    std::optional<std::vector<std::string_view>> split = Lines(text);
    if (!split) return std::nullopt;
    const std::vector<std::string_view>& lines = *split;
    std::vector<std::string_view> t;
    std::string_view rest;
    // The header: the magic, then the counts.
    std::size_t stamps = 0, faces = 0;
    if (lines.empty() || !lines[0].starts_with(Magic)) return std::nullopt;
    std::string_view counts = lines[0].substr(Magic.size());
    // The required space after the magic keeps `glidebox-font 12` from passing as version 1. The
    // line count must fit exactly: 3 stamps and 2 faces need 3 + 3 + 2 * 2 = 10 lines, the 3 being
    // header, environment and end. That check is what makes each later `lines[at++]` stay in
    // range.
    if (!counts.starts_with(' ') || !Split(counts.substr(1), 1, t, rest) ||
        !Number<std::size_t>(t[0], 0, MaxStamps, stamps) ||
        !Number<std::size_t>(rest, 1, MaxFaces, faces) || lines.size() != 3 + stamps + 2 * faces)
        return std::nullopt;
    TRecord r;
    std::size_t at = 1;
    if (!lines[at].starts_with("env ")) return std::nullopt;
    r.Environment = lines[at++].substr(4);
    if (!Printable(r.Environment)) return std::nullopt;
    for (std::size_t i = 0; i < stamps; ++i) {
        TStamp s;
        if (!ParseStampLine(lines[at++], "stamp", s)) return std::nullopt;
        // The order is strict, so a path listed twice is refused as well.
        if (!r.Stamps.empty() && r.Stamps.back().Path >= s.Path) return std::nullopt;  // sorted
        r.Stamps.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < faces; ++i) {
        TRecordedFace f;
        // Seven tokens come before the path: the word, style and index, then the four stamp
        // numbers from token 3 on.
        if (!Split(lines[at++], 7, t, rest) || t[0] != "face" || !AbsolutePath(rest) ||
            !Number<unsigned>(t[1], 0, MaxStyle, f.Style) ||
            !Number<int>(t[2], 0, INT_MAX, f.Index) || !StampNumbers(t, 3, f.File))
            return std::nullopt;
        f.File.Path = rest;
        // A face line has no presence field; it is set here because the comparison with a fresh
        // stamp includes it.
        f.File.Present = true;
        std::string_view name = lines[at++];
        if (!name.starts_with("name ")) return std::nullopt;
        f.Name = name.substr(5);
        if (f.Name.size() > MaxNameBytes || !Printable(f.Name)) return std::nullopt;
        for (const TRecordedFace& other : r.Faces)
            if (other.Name == f.Name && other.Style == f.Style) return std::nullopt;
        // Family and style are unique among the faces by now, which lets FaceOf stop at the first
        // match.
        r.Faces.push_back(std::move(f));
    }
    if (lines[at] != "end") return std::nullopt;
    return r;
}

std::optional<std::string> FormatRecord(const TRecord& r) {
    // A record without faces is refused, as the parser requires at least one.
    if (r.Stamps.size() > MaxStamps || r.Faces.empty() || r.Faces.size() > MaxFaces ||
        !Printable(r.Environment))
        return std::nullopt;
    std::string text = std::string(Magic) + ' ' + std::to_string(r.Stamps.size()) + ' ' +
                       std::to_string(r.Faces.size()) + "\nenv " + r.Environment + '\n';
    for (std::size_t i = 0; i < r.Stamps.size(); ++i) {
        const TStamp& s = r.Stamps[i];
        std::optional<std::string> line = StampLine("stamp", s);
        if (!line || (i > 0 && r.Stamps[i - 1].Path >= s.Path)) return std::nullopt;
        text += *line;
    }
    for (std::size_t i = 0; i < r.Faces.size(); ++i) {
        const TRecordedFace& f = r.Faces[i];
        if (!AbsolutePath(f.File.Path) || !f.File.Present || f.File.Size < 0 ||
            f.File.Nanoseconds < 0 || f.File.Nanoseconds > 999'999'999 || f.Style > MaxStyle ||
            f.Index < 0 || f.Name.size() > MaxNameBytes || !Printable(f.Name))
            return std::nullopt;
        for (std::size_t j = 0; j < i; ++j)
            if (r.Faces[j].Name == f.Name && r.Faces[j].Style == f.Style) return std::nullopt;
        text += "face " + std::to_string(f.Style) + ' ' + std::to_string(f.Index) + ' ' +
                StampNumbersText(f.File) + ' ' + f.File.Path + "\nname " + f.Name + '\n';
    }
    text += "end\n";
    if (text.size() > MaxRecordBytes) return std::nullopt;
    return text;
}

std::string FontEnvironment() {
    // The record's environment is compared as one whole string, so changing the order or set of
    // these names makes existing records fail to hold, and fontconfig is asked again.
    std::string env;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                             "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        if (!env.empty()) env += ' ';
        env += Variable(name);
    }
    return env;
}

std::string RecordPath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative or empty value is passed over and the home folder tried instead.
    if (cache && cache[0] == '/') return std::string(cache) + "/glidebox/font";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/glidebox/font";
    return "";
}

namespace {

// The record at `recordPath`, and whether it holds: its environment is `environment`, and every
// stamp is as recorded and had not changed shortly before the record was written.
struct TReadRecord {
    std::optional<TRecord> Record;
    std::int64_t WrittenNs = 0;
    bool Holds = false;
};
TReadRecord ReadRecord(const std::string& recordPath, const std::string& environment) {
    TReadRecord r;
    if (!recordPath.empty())
        if (std::optional<std::string> text = ReadWhole(recordPath, MaxRecordBytes, r.WrittenNs))
            r.Record = ParseRecord(*text);
    // The environment is compared first and Settled runs before StampOf, so a record that fails
    // early costs no stat calls. A record without stamps passes on its environment alone.
    r.Holds = r.Record && r.Record->Environment == environment &&
              std::all_of(r.Record->Stamps.begin(), r.Record->Stamps.end(), [&](const TStamp& s) {
                  return Settled(s, r.WrittenNs) && StampOf(s.Path) == s;
              });
    return r;
}

// The record's face for the family and style, when the record holds and the face's file is the
// same regular file, settled, as when it was recorded.
std::optional<TFontChoice> FaceOf(const TReadRecord& r, const std::string& name, unsigned style) {
    if (!r.Holds) return std::nullopt;
    for (const TRecordedFace& f : r.Record->Faces) {
        if (f.Name != name || f.Style != style) continue;
        TStamp now = StampOf(f.File.Path);
        // A changed font file spoils only its own face: the record itself still holds, and its
        // other faces can still be answered.
        if (now != f.File || !now.Regular || !Settled(now, r.WrittenNs)) return std::nullopt;
        TFontChoice choice{f.File.Path, f.Index, {}};
        for (const TStamp& s : r.Record->Stamps) choice.Watched.push_back(s.Path);
        return choice;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TFontChoice> RecordedFontFile(const std::string& name, unsigned style,
                                            const std::string& recordPath,
                                            const std::string& environment) {
    return FaceOf(ReadRecord(recordPath, environment), name, style);
}

TFontChoice ChooseFontFile(const std::string& name, unsigned style, const std::string& recordPath,
                           const std::string& environment, const TAskFontconfig& ask,
                           bool trustRecord, bool* fromRecord) {
    if (fromRecord) *fromRecord = false;
    // The record is read even when it is not to be trusted for this face, since its other faces
    // are carried over below.
    const TReadRecord read = ReadRecord(recordPath, environment);
    const std::optional<TRecord>& record = read.Record;
    const bool holds = read.Holds;
    if (trustRecord)
        if (std::optional<TFontChoice> recorded = FaceOf(read, name, style)) {
            if (fromRecord) *fromRecord = true;
            return *recorded;
        }

    TFontChoice choice = ask(name, style);
    // An answer without a file is not remembered, so the next request asks again.
    if (recordPath.empty() || choice.File.empty()) return choice;
    // What the record still holds stays: its stamps are as they are now, and its other faces were
    // chosen under them.
    std::set<std::string> watched(choice.Watched.begin(), choice.Watched.end());
    TRecord next;
    next.Environment = environment;
    if (holds) {
        for (const TStamp& s : record->Stamps) watched.insert(s.Path);
        for (const TRecordedFace& f : record->Faces)
            if (f.Name != name || f.Style != style) next.Faces.push_back(f);
        // New faces go to the end, so the oldest are dropped first. With 32 others kept, one is
        // erased, leaving 31 and room for the new one within MaxFaces.
        if (next.Faces.size() >= MaxFaces)
            next.Faces.erase(next.Faces.begin(), next.Faces.end() - (MaxFaces - 1));
    }
    // The set yields its paths sorted and without duplicates, as FormatRecord demands. The stamps
    // are taken after the asking, but a folder changed less than two seconds before the write is
    // not settled, so such a record will not hold.
    for (const std::string& path : watched)
        if (AbsolutePath(path)) next.Stamps.push_back(StampOf(path));
    TRecordedFace face{name, style, choice.Index, StampOf(choice.File)};
    if (!face.File.Regular) return choice;
    next.Faces.push_back(std::move(face));
    if (std::optional<std::string> text = FormatRecord(next)) WriteAtomically(recordPath, *text);
    return choice;
}

}  // namespace vcl::platform::fonts
