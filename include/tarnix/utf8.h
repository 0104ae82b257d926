// A script's bytes read as UTF-8 the way browsers' decoders read them (the WHATWG
// Encoding Standard's decoder): a valid sequence is one character, and each maximal
// invalid subsequence (a byte that starts nothing, or a start that the next byte breaks
// off or the text's end cuts short) is one U+FFFD. Every column a tool counts comes
// from here, so that the checker, the editor server, the debugger and the page agree on
// every byte, and an editor that decodes the same bytes shows the same columns.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnix {

inline constexpr char32_t replacement_character = U'\uFFFD';

enum class utf8_form {
    valid,       // a whole sequence: one character
    invalid,     // a maximal invalid subsequence: one U+FFFD
    unfinished,  // a start that the text's end cuts short: one U+FFFD where no more comes
};

struct utf8_character {
    std::size_t bytes = 1;  // 1 to 4
    char32_t code_point = replacement_character;
    utf8_form form = utf8_form::invalid;

    // Two for a character above U+FFFF (a surrogate pair), else one.
    std::size_t utf16_units() const { return code_point > 0xFFFF ? 2 : 1; }
};

// The character that starts at byte `at` of `text` (`at` < text.size()).
utf8_character utf8_character_at(std::string_view text, std::size_t at);

// How far the characters before byte `offset` of `text` reach, counted in UTF-16 units
// (an editor's columns) or in code points (SARIF's columns). An offset inside a
// character counts up to that character's start; one past the end counts the whole text.
std::size_t utf16_units_before(std::string_view text, std::size_t offset);
std::size_t code_points_before(std::string_view text, std::size_t offset);

// The byte offset of UTF-16 column `units` of `text`: the start of the character the
// column falls in (never inside one, nor between the halves of a surrogate pair), and
// the text's end for a column beyond it.
std::size_t byte_offset_of_utf16(std::string_view text, std::size_t units);

// The longest start of `text` of at most `most_bytes` bytes that ends between two
// characters: a text cut there (a hover, a note, a slice of output) reads as the start
// of the whole text reads, and what follows reads as it does in the whole.
std::string_view cut_at_character(std::string_view text, std::size_t most_bytes);

// `text` without a character that its end cuts short: for a text that arrives in
// pieces, the bytes left off belong with the next piece, as a streaming decoder keeps them.
std::string_view complete_characters(std::string_view text);

}  // namespace tarnix
