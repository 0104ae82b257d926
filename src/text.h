// Text helpers: trimming, upper-casing, and numbers read and written exactly as the
// standard streams would.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// Only the space character counts as a blank.
inline std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') {
        ++first;
    }
    std::size_t end = text.size();
    while (end > first && text[end - 1] == ' ') {
        --end;
    }
    return text.substr(first, end - first);  // even when empty, it points into text
}
void trim(std::string& text);

// The first `c` in `text` at or after `from`, or npos. A plain loop: operands are too
// short for a call to memchr to pay.
inline std::size_t find_byte(std::string_view text, char c, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Upper-casing as toupper does in the "C" locale: only a to z change.
constexpr char upper_case_letter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upper_case(std::string_view text);

constexpr bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads a number from the start of `text` as `std::istream >> double` does in the
// classic locale: leading white space skipped, trailing junk ignored, no hexadecimal,
// no inf or nan, and a value that overflows counts as no number. Returns false when
// no number can be read.
bool read_number(std::string_view text, double& value);

// A floating value as an int: truncated toward zero, clamped to the int range, NaN as 0.
int truncate_to_int(double value);

// The stream's default rendering of a double (%g, six significant digits), with NaN
// spelled as glibc spells it on every system: "-nan" when its sign bit is set.
std::string format_decimal(double value);

}  // namespace tarnix
