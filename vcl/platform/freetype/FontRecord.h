// The font source's memory of what it chose: the file and face index of each family and style it
// was asked for, and what the choice was made under: the environment fontconfig reads, every font
// folder it looked in (and the configuration files, when its whole configuration was used), each
// with its inode and modification time, and the chosen file's inode, size and time. A start whose
// record still holds opens the file at once and never loads fontconfig; a record that no longer
// holds, or cannot be read or trusted, is answered by fontconfig and written again.
//
// A folder's time changes when a file or folder is added to it, removed or renamed: a font
// installed or removed, a configuration file added. A file rewritten in place changes its own
// time. That is what fontconfig itself checks its caches by. Its cache folders are not watched:
// they change whenever any program meets a font folder not cached yet, and a cache tells nothing
// the font folders do not.
//
// The record is text, one line per item, written whole to a temporary file that is renamed over
// the old one, so that a reader sees the old record or the new one, never part of either:
//
//     glidebox-font 1 <stamps> <faces>
//     env <the environment, as one line>
//     stamp <present> <inode> <size> <seconds> <nanoseconds> <absolute path>
//     face <style> <index> <inode> <size> <seconds> <nanoseconds> <absolute path of the file>
//     name <family asked for>
//     end
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::platform::fonts {

// A path as stat finds it: absent, or its inode, size and modification time.
struct TStamp {
    std::string Path;
    bool Present = false;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0, Seconds = 0, Nanoseconds = 0;
    bool Regular = false;  // not stored: a face's file must be a regular file
    bool operator==(const TStamp& o) const {
        return Path == o.Path && Present == o.Present && Inode == o.Inode && Size == o.Size &&
               Seconds == o.Seconds && Nanoseconds == o.Nanoseconds;
    }
};
TStamp StampOf(const std::string& path);

struct TRecordedFace {
    std::string Name;  // the family asked for
    unsigned Style = 0;
    int Index = 0;
    TStamp File;
};

struct TRecord {
    std::string Environment;
    std::vector<TStamp> Stamps;  // folders and files the choice depends on, sorted by path
    std::vector<TRecordedFace> Faces;
};

// Bounds of a record that Parse accepts and Format writes.
constexpr std::size_t MaxRecordBytes = 1 << 20, MaxStamps = 4096, MaxFaces = 32, MaxNameBytes = 256,
                      MaxPathBytes = 4096;
constexpr unsigned MaxStyle = 15;  // every TFontStyle bit

// The record in `text`, or nothing when it is not one in every detail (a line too long, a number
// out of range, a count that does not match, a relative path, a control character, a missing end).
std::optional<TRecord> ParseRecord(std::string_view text);
// The text of `record`; nothing when it cannot be written within the bounds (a path with a line
// break, say): such a choice is then not remembered.
std::optional<std::string> FormatRecord(const TRecord& record);

// The environment fontconfig's folders depend on, as the record keeps it.
std::string FontEnvironment();
// Where the record lives: $XDG_CACHE_HOME/glidebox/font, else ~/.cache/glidebox/font; empty when
// neither can be named.
std::string RecordPath();

// A file chosen by fontconfig, and the folders and files it was chosen under.
struct TFontChoice {
    std::string File;  // empty when none was found
    int Index = 0;
    std::vector<std::string> Watched;
};
using TAskFontconfig = std::function<TFontChoice(const std::string& name, unsigned style)>;

// The file for the family and style: from the record at `recordPath` when it holds (its
// environment is `environment`, every stamp is as recorded and the face's file is the same
// regular file, and none of them had changed shortly before the record was written), otherwise
// from `ask`, whose answer is then recorded (a record that holds keeps
// its other faces). Faults of the record are never reported: they are answered by `ask`. An
// empty `recordPath` always asks, and so does `trustRecord` false (the recorded file could not be
// opened after all). `fromRecord`, when given, tells where the answer came from.
TFontChoice ChooseFontFile(const std::string& name, unsigned style, const std::string& recordPath,
                           const std::string& environment, const TAskFontconfig& ask,
                           bool trustRecord = true, bool* fromRecord = nullptr);

// What the record at `recordPath` answers for the family and style, as ChooseFontFile would take
// it; nothing when it does not hold or has no such face. Never asks, never writes.
std::optional<TFontChoice> RecordedFontFile(const std::string& name, unsigned style,
                                            const std::string& recordPath,
                                            const std::string& environment);

// The font source's lookup, which a record stands in for: fontconfig loaded (once) and asked.
TFontChoice AskFontconfig(const std::string& name, unsigned style);

}  // namespace vcl::platform::fonts
