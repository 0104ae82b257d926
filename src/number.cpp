#include "number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tarnix {

namespace {

// White space as the classic locale's ctype sees it.
bool is_stream_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The longest prefix of `text` that a stream's number extraction would consume: an
// optional sign, digits with at most one point, and an exponent once a digit was seen.
std::string_view number_token(std::string_view text) {
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
        ++end;
    }
    bool found_mantissa = false;
    bool found_point = false;
    bool found_exponent = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (is_digit(c)) {
            found_mantissa = true;
        } else if (c == '.' && !found_point && !found_exponent) {
            found_point = true;
        } else if ((c == 'e' || c == 'E') && !found_exponent && found_mantissa) {
            found_exponent = true;
            if (end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-')) {
                ++end;
            }
        } else {
            break;
        }
    }
    return text.substr(0, end);
}

// Plain integers of up to 15 digits are exact as doubles, so they need no strtod.
bool read_small_integer(std::string_view token, double& value) {
    const bool negative = !token.empty() && token[0] == '-';
    const std::string_view digits =
        (!token.empty() && (token[0] == '-' || token[0] == '+')) ? token.substr(1) : token;
    if (digits.empty() || digits.size() > 15) {
        return false;
    }
    long long magnitude = 0;
    for (const char c : digits) {
        if (!is_digit(c)) {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
    }
    value = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    return true;
}

// The common cases in one pass: digits with an optional minus sign and point, up to
// 15 digits in all, followed by nothing that could continue a number. Such a mantissa
// and its power of ten are exact doubles, so their quotient is the correctly rounded
// value, as strtod gives it.
bool read_plain_number(std::string_view text, double& value) {
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    i += negative ? 1 : 0;
    long long mantissa = 0;
    int digits = 0;
    int fraction_digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c) && digits < 15) {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            fraction_digits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || (i < text.size() && (is_digit(text[i]) || text[i] == '.' || text[i] == 'e' ||
                                            text[i] == 'E'))) {
        return false;
    }
    const double magnitude = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool read_number(std::string_view text, double& value) {
    if (read_plain_number(text, value)) {
        return true;
    }
    std::size_t start = 0;
    while (start < text.size() && is_stream_space(text[start])) {
        ++start;
    }
    const std::string_view token = number_token(text.substr(start));
    if (read_small_integer(token, value)) {
        return true;
    }
    if (token.empty()) {
        return false;
    }
    // strtod needs a terminated copy; it must take the whole token, as the stream demands.
    const std::string terminated(token);
    char* parsed_end = nullptr;
    const double parsed = std::strtod(terminated.c_str(), &parsed_end);
    if (parsed_end != terminated.c_str() + terminated.size() || std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

int truncate_to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

namespace {

// %g of a magnitude from 1e-4 up to below 1e6, where it is plain decimal notation: its
// six significant digits, rounded to nearest, ties to even, as the general conversion
// rounds. The product with an exact power of ten and its exact error (fma) decide the
// rounding; a value within a hair of a tie, or whose decimal exponent the comparisons
// with inexact powers got wrong, is left to the general conversion. False then.
bool format_plain_decimal(double value, std::string& rendered) {
    static constexpr double powers[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
                                        1e4,  1e5,  1e6,  1e7,  1e8, 1e9};  // from 1e0 on exact
    const double magnitude = std::fabs(value);
    if (!(magnitude >= powers[0] && magnitude < powers[10])) {
        return false;
    }
    int exponent = -4;  // 10^exponent <= magnitude < 10^(exponent + 1)
    while (exponent < 5 && magnitude >= powers[exponent + 5]) {
        ++exponent;
    }
    const double scale = powers[4 + 5 - exponent];
    const double product = magnitude * scale;
    const double error = std::fma(magnitude, scale, -product);
    const double below = std::floor(product);
    const double fraction = (product - below) + error;
    if (std::fabs(fraction - 0.5) < 1e-6) {
        return false;
    }
    const auto digits = static_cast<std::uint32_t>(below) + (fraction > 0.5 ? 1u : 0u);
    if (digits < 100000 || digits > 999999) {
        return false;
    }
    char text[16];
    std::size_t length = 0;
    if (std::signbit(value)) {
        text[length++] = '-';
    }
    char six[6];
    std::uint32_t rest = digits;
    for (int i = 5; i >= 0; --i, rest /= 10) {
        six[i] = static_cast<char>('0' + rest % 10);
    }
    int kept = 6;  // without the trailing zeros of the fraction
    const int whole_digits = exponent >= 0 ? exponent + 1 : 0;
    while (kept > whole_digits && six[kept - 1] == '0') {
        --kept;
    }
    if (exponent >= 0) {
        for (int i = 0; i < whole_digits; ++i) {
            text[length++] = six[i];
        }
        if (kept > whole_digits) {
            text[length++] = '.';
        }
        for (int i = whole_digits; i < kept; ++i) {
            text[length++] = six[i];
        }
    } else {
        text[length++] = '0';
        text[length++] = '.';
        for (int i = -1; i > exponent; --i) {
            text[length++] = '0';
        }
        for (int i = 0; i < kept; ++i) {
            text[length++] = six[i];
        }
    }
    rendered.assign(text, length);
    return true;
}

}  // namespace

std::string format_decimal(double value) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    std::string rendered;
    if (format_plain_decimal(value, rendered)) {
        return rendered;
    }
    char buffer[32];
#if defined(__cpp_lib_to_chars)
    // Same bytes as %g, without the C library's format parsing.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    (void)error;  // 32 bytes hold every double in this format
    return std::string(buffer, end);
#else
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return std::string(buffer, static_cast<std::size_t>(length));
#endif
}

}  // namespace tarnix
