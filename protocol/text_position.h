// Columns as the protocol counts them, in UTF-16 code units; scripts are bytes, so a
// line's bytes are read as UTF-8, and a byte that is no part of a valid UTF-8 sequence
// counts as one unit.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnix::protocol {

// The bytes of the valid UTF-8 sequence that starts at `at` (no overlong form, no
// surrogate, nothing above U+10FFFF): 1 to 4, or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The UTF-16 units of the first `bytes` bytes of `line`.
int utf16_column(std::string_view line, std::size_t bytes);

// The byte offset in `line` of UTF-16 column `units`; the line's end when it lies
// beyond it, and the start of a character when it falls inside one.
std::size_t byte_column(std::string_view line, int units);

}  // namespace tarnix::protocol
