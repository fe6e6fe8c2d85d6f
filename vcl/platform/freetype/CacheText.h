// What the font source's cache files (the record, the glyphs) share: their text read strictly,
// token by token, and each file read whole and written whole, so that a reader finds an old file or
// a new one, never part of either.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/platform/freetype/FontRecord.h"

namespace vcl::platform::fonts::text {

// No control character, no DEL.
bool Printable(std::string_view s);
// Begins with a slash, at most MaxPathBytes, printable.
bool AbsolutePath(std::string_view s);

// One decimal number filling `token`, in [low, high], in the form the caches write (no sign but a
// leading minus, no leading zero).
template <typename T>
bool Number(std::string_view token, T low, T high, T& value) {
    if (token.empty() || token.size() > 20) return false;
    std::string_view digits = token[0] == '-' ? token.substr(1) : token;
    if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || token[0] == '-')))
        return false;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size() && value >= low &&
           value <= high;
}

// Splits `line` into `count` space-separated tokens and the rest (which may hold spaces).
bool Split(std::string_view line, std::size_t count, std::vector<std::string_view>& tokens,
           std::string_view& rest);

// The lines of `text`, each ended by a line feed; nothing when the last is not ended (cut short).
std::optional<std::vector<std::string_view>> Lines(std::string_view text);

// The numbers of a stamp (inode, size, seconds, nanoseconds) from tokens[at..at + 3], and their
// text.
bool StampNumbers(const std::vector<std::string_view>& tokens, std::size_t at, TStamp& s);
std::string StampNumbersText(const TStamp& s);

// A line `<word> <present> <inode> <size> <seconds> <nanoseconds> <absolute path>`: a stamp,
// present or absent (an absent one all zero), and its text.
bool ParseStampLine(std::string_view line, std::string_view word, TStamp& s);
std::optional<std::string> StampLine(std::string_view word, const TStamp& s);

// A stamp that can be trusted in a file written at `writtenNs` (nanoseconds since the epoch): one
// taken shortly after its path last changed is no proof that it has not changed again since.
bool Settled(const TStamp& s, std::int64_t writtenNs);

// The file at `path`, if it is a regular file of at most `maxBytes`, not empty, and read whole;
// `writtenNs` is then its modification time.
std::optional<std::string> ReadWhole(const std::string& path, std::size_t maxBytes,
                                     std::int64_t& writtenNs);
// Writes `text` to a new file beside `path` (making the folders, private to the user) and renames
// it over `path`; quietly does nothing when it cannot.
void WriteAtomically(const std::string& path, const std::string& text);

}  // namespace vcl::platform::fonts::text
