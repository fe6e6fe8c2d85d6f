/*
 * Converts between UTF-8 bytes and code points. DecodeUtf8 walks the string through NextCodePoint,
 * which moves on by at least one byte even on malformed input, so the loop ends. AppendUtf8 goes
 * the other way.
 */
#include "vcl/platform/Utf8.h"

namespace vcl {

// `i` must be below s.size(), since the lead byte is read unchecked.
std::size_t NextCodePoint(std::string_view s, std::size_t i, char32_t& cp) {
    const unsigned char c = s[i];
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
    // A sequence cut off by the end of the string fails here, before its missing bytes are read.
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
        const unsigned char cc = s[i + k];
        ok = (cc >> 6) == 2;
        cp = cp << 6 | (cc & 0x3f);
    }
    if (ok) return i + std::size_t(extra) + 1;
    cp = U'\uFFFD';
    // Only the lead byte is skipped, so C3 41 gives U+FFFD, then 'A'.
    return i + 1;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    char32_t cp;
    for (std::size_t i = 0; i < s.size(); out.push_back(cp)) i = NextCodePoint(s, i, cp);
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9.
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace vcl
