#include "tarnix/utf8.h"

#include <algorithm>

namespace tarnix {

namespace {

unsigned byte_at(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool is_continuation(unsigned byte) {
    return (byte & 0xC0) == 0x80;
}

// The start of the character that holds byte `at`. Only an ASCII byte or a lead byte
// starts one, and one holds at most three bytes after its start, so the start is at
// most three bytes back; a continuation byte that the character before it does not
// take is a character of its own.
std::size_t start_of_character_at(std::string_view text, std::size_t at) {
    for (std::size_t back = 0; back <= std::min<std::size_t>(3, at); ++back) {
        const std::size_t start = at - back;
        if (!is_continuation(byte_at(text, start))) {
            return utf8_character_at(text, start).bytes > back ? start : at;
        }
    }
    return at;
}

// The characters that end at or before byte `offset`, each given to `count`.
template <typename Count>
void walk_before(std::string_view text, std::size_t offset, Count count) {
    const std::size_t end =
        offset >= text.size() ? text.size() : start_of_character_at(text, offset);
    for (std::size_t at = 0; at < end;) {
        const utf8_character character = utf8_character_at(text, at);
        count(character);
        at += character.bytes;
    }
}

}  // namespace

// The decoder's steps: a lead byte fixes how many bytes follow and the range of the
// first of them (which rules out overlong forms, surrogates and code points above
// U+10FFFF); a byte out of range ends the invalid subsequence before it, so that it
// is read again as a start.
utf8_character utf8_character_at(std::string_view text, std::size_t at) {
    const unsigned lead = byte_at(text, at);
    if (lead < 0x80) {
        return {1, static_cast<char32_t>(lead), utf8_form::valid};
    }
    std::size_t length = 0;
    unsigned lowest = 0x80;
    unsigned highest = 0xBF;
    char32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    for (std::size_t seen = 1; seen < length; ++seen) {
        if (at + seen == text.size()) {
            return {seen, replacement_character, utf8_form::unfinished};
        }
        const unsigned next = byte_at(text, at + seen);
        if (next < lowest || next > highest) {
            return {seen, replacement_character, utf8_form::invalid};
        }
        code_point = (code_point << 6) | (next & 0x3F);
        lowest = 0x80;
        highest = 0xBF;
    }
    return {length, code_point, utf8_form::valid};
}

std::size_t utf16_units_before(std::string_view text, std::size_t offset) {
    std::size_t units = 0;
    walk_before(text, offset,
                [&units](const utf8_character& character) { units += character.utf16_units(); });
    return units;
}

std::size_t code_points_before(std::string_view text, std::size_t offset) {
    std::size_t code_points = 0;
    walk_before(text, offset, [&code_points](const utf8_character&) { ++code_points; });
    return code_points;
}

std::size_t byte_offset_of_utf16(std::string_view text, std::size_t units) {
    std::size_t at = 0;
    for (std::size_t counted = 0; at < text.size();) {
        const utf8_character character = utf8_character_at(text, at);
        counted += character.utf16_units();
        if (counted > units) {
            break;
        }
        at += character.bytes;
    }
    return at;
}

std::string_view cut_at_character(std::string_view text, std::size_t most_bytes) {
    if (most_bytes >= text.size()) {
        return text;
    }
    return text.substr(0, start_of_character_at(text, most_bytes));
}

std::string_view complete_characters(std::string_view text) {
    if (text.empty()) {
        return text;
    }
    const std::size_t last = start_of_character_at(text, text.size() - 1);
    return utf8_character_at(text, last).form == utf8_form::unfinished ? text.substr(0, last)
                                                                       : text;
}

}  // namespace tarnix
