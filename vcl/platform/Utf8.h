// UTF-8, decoded one way for the whole program: the layer's text, the accessible tree's offsets
// and the backends' titles. A malformed sequence (a stray continuation byte, a lead byte without
// all its continuations) gives U+FFFD for its first byte and decoding goes on at the next one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

// Decodes the code point that begins at byte `at` of `utf8` (at < utf8.size()) into `cp` and
// returns the offset of the byte after it.
std::size_t NextCodePoint(std::string_view utf8, std::size_t at, char32_t& cp);
std::u32string DecodeUtf8(std::string_view utf8);
// Appends `cp` (at most U+10FFFF) to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vcl
