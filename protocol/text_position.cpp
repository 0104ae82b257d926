/*
 * Converts between byte offsets in a UTF-8 line and columns counted in UTF-16 units. Both
 * directions walk the line from its start with the same decoder, so they agree on where characters
 * begin and count an invalid byte as one unit.
 */
#include "protocol/text_position.h"

#include <algorithm>

namespace tarnix::protocol {

// Gives 0 where no valid sequence starts; `at` must be below text.size(). Limits on the second
// byte shut out overlong forms, surrogates and values past U+10FFFF: ED A0 fails because A0 is
// above 9F.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned char lowest_second = 0x80;
    unsigned char highest_second = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest_second = lead == 0xE0 ? 0xA0 : 0x80;
        highest_second = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest_second = lead == 0xF0 ? 0x90 : 0x80;
        highest_second = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must precede the reads below: E2 82 at the end of the text needs three bytes and has two.
    if (at + length > text.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < lowest_second || second > highest_second) {
        return 0;
    }
    for (std::size_t next = at + 2; next < at + length; ++next) {
        if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

namespace {

// The defaults describe an invalid byte; a size of 1, not 0, keeps the loops below advancing.
struct decoded_character {
    std::size_t bytes = 1;
    int utf16_units = 1;
};

// The character that starts at `at`: a valid UTF-8 sequence, or one invalid byte.
decoded_character decode_at(std::string_view text, std::size_t at) {
    const std::size_t length = utf8_sequence_length(text, at);
    return length == 0 ? decoded_character{} : decoded_character{length, length == 4 ? 2 : 1};
}

}  // namespace

int utf16_column(std::string_view line, std::size_t bytes) {
    bytes = std::min(bytes, line.size());
    int units = 0;
    // An offset inside a character counts it whole: 1 byte into a four-byte character gives 2
    // units.
    for (std::size_t at = 0; at < bytes;) {
        const decoded_character character = decode_at(line, at);
        at += character.bytes;
        units += character.utf16_units;
    }
    return units;
}

std::size_t byte_column(std::string_view line, int units) {
    std::size_t at = 0;
    int counted = 0;
    while (at < line.size()) {
        const decoded_character character = decode_at(line, at);
        // A column between two surrogates stops before the pair, and a negative one gives 0.
        if (counted + character.utf16_units > units) {
            break;
        }
        counted += character.utf16_units;
        at += character.bytes;
    }
    return at;
}

}  // namespace tarnix::protocol
