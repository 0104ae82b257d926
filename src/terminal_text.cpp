/*
 * Spells control characters as visible escapes in one pass over the bytes, so that text can be
 * shown without acting on the terminal; other bytes pass through unchanged.
 */
#include "tarnix/terminal_text.h"

namespace tarnix {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

std::string terminal_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto append_hex = [&shown](unsigned char byte) {
        shown.push_back(hex_digits[byte >> 4]);
        shown.push_back(hex_digits[byte & 0xf]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are encoded as C2 and then 80 to 9F: 0x85 & 0xe0 gives 0x80 and
        // matches, 0xa0 does not. The length test comes first, so a final C2 reads nothing beyond
        // the text.
        const bool c1_control = byte == 0xc2 && i + 1 < text.size() &&
                                (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        if (byte == '\n') {
            shown.append("\\n");
        } else if (byte == '\r') {
            shown.append("\\r");
        } else if (byte == '\t') {
            shown.append("\\t");
        } else if (byte < 0x20 || byte == 0x7f) {
            shown.append("\\x");
            append_hex(byte);
        } else if (c1_control) {
            shown.append("\\xC2\\x");
            // The increment consumes the second byte, which would otherwise be appended again.
            append_hex(static_cast<unsigned char>(text[++i]));
        } else {
            shown.push_back(text[i]);
        }
    }
    return shown;
}

}  // namespace tarnix
