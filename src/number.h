// Numbers read and written exactly as the standard streams would, on every system.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// Reads a number from the start of `text` as `std::istream >> double` does in the
// classic locale: leading white space skipped, trailing junk ignored, no hexadecimal,
// no inf or nan, and a value that overflows counts as no number. Returns false when
// no number can be read.
bool read_number(std::string_view text, double& value);

// A literal of an optional minus sign and one to nine digits, and nothing else, read
// straight into an int: the same value as read_number and truncate_to_int give it, the
// common case without a double in between. False for anything else.
inline bool read_short_integer(std::string_view text, int& value) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 9) {
        return false;
    }
    int magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// A floating value as an int: truncated toward zero, clamped to the int range, NaN as 0.
int truncate_to_int(double value);

// The stream's default rendering of a double (%g, six significant digits), with NaN
// spelled as glibc spells it on every system: "-nan" when its sign bit is set.
std::string format_decimal(double value);

}  // namespace tarnix
