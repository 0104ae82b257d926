/*
 * Turns the text of an operand into an int, a double or a string, and trims and upper-cases text.
 * get_int, get_double and get_string first ask find_variable for a declared name and take its
 * value when its type fits; otherwise they read the operand as a literal, through read_number or
 * quoted_text. read_number cuts off the longest numeric prefix, then converts it by a quick
 * integer path or by strtod, and reports failure by returning false. The operand readers raise an
 * interpreter_exception with the line number instead. Nothing is kept between calls.
 */
#include "functions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarnix {

std::string create_e_message(std::string message, int line_number) {
    message += " on line ";
    message += std::to_string(line_number);
    return message;
}

std::string_view trimmed(std::string_view text) {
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

void trim(std::string& text) {
    const std::string_view kept = trimmed(text);
    const auto offset = static_cast<std::size_t>(kept.data() - text.data());
    // The tail goes first, while offset still counts from the old start. For "  ab " the offset is
    // 2 and the kept size 2: erase(4) leaves "  ab", then two characters go from the front.
    text.erase(offset + kept.size());
    text.erase(0, offset);
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = upper_case_letter(c);
    }
    return upper;
}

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
            // A sign is taken only right after the e, so "1e+5" is one token while "5-3" stops at
            // "5". "1e" also passes as a token here; read_number rejects it, because strtod stops
            // before the e.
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
    // The sign is applied after the conversion to double, so "-0" gives negative zero, as strtod
    // would.
    value = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    return true;
}

}  // namespace

bool read_number(std::string_view text, double& value) {
    std::size_t start = 0;
    while (start < text.size() && is_stream_space(text[start])) {
        ++start;
    }
    const std::string_view token = number_token(text.substr(start));
    if (read_small_integer(token, value)) {
        return true;
    }
    // strtod needs a terminated copy; it must take the whole token, as the stream demands.
    const std::string terminated(token);
    char* parsed_end = nullptr;
    const double parsed = std::strtod(terminated.c_str(), &parsed_end);
    // An empty token needs its own test, since strtod's end pointer then equals the expected end.
    // The other two tests reject "1e", which is only partly consumed, and "1e999", which overflows
    // to infinity. The caller's value stays untouched on failure.
    if (token.empty() || parsed_end != terminated.c_str() + terminated.size() ||
        std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

int truncate_to_int(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and
    // for values outside the int range.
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

const variable* find_variable(const variable_table& variables, std::string_view name) {
    // Declared names begin with a letter, so a literal needs no lookup.
    if (name.empty() || !is_ascii_letter(name.front())) {
        return nullptr;
    }
    const variable_ptr* found = variables.find(name);
    return found == nullptr ? nullptr : found->get();
}

double convert_from_string(std::string_view operand, int line_number) {
    double value = 0.0;
    if (!read_number(operand, value)) {
        throw interpreter_exception(
            create_e_message("Error: Expected SIMPLE or DECIMAL variable", line_number));
    }
    return value;
}

int get_int(std::string_view operand, const variable_table& variables, int line_number) {
    if (const variable* found = find_variable(variables, operand)) {
        // The tag must be checked before the downcast. A DECIMAL variable is refused, not
        // truncated, although the literal 3.9 gives 3. An undeclared name falls through to the
        // literal reader and fails there.
        if (found->type_tag != simple_type) {
            throw interpreter_exception(
                create_e_message("Error: Expected SIMPLE variable", line_number));
        }
        return static_cast<const vsimple*>(found)->value;
    }
    return truncate_to_int(convert_from_string(operand, line_number));
}

double get_double(std::string_view operand, const variable_table& variables, int line_number) {
    if (const variable* found = find_variable(variables, operand)) {
        // A SIMPLE variable is refused here, although the literal 3 is accepted as 3.0.
        if (found->type_tag != decimal_type) {
            throw interpreter_exception(
                create_e_message("Error: Expected DECIMAL variable", line_number));
        }
        return static_cast<const vdecimal*>(found)->value;
    }
    return convert_from_string(operand, line_number);
}

std::string get_string(std::string_view operand, const variable_table& variables, int line_number) {
    if (const variable* found = find_variable(variables, operand)) {
        if (found->type_tag != text_type) {
            throw interpreter_exception(
                create_e_message("Error: Expected TEXT variable", line_number));
        }
        return static_cast<const vtext*>(found)->value;
    }
    return quoted_text(operand, line_number);
}

std::string quoted_text(std::string_view operand, int line_number) {
    if (operand.empty() || operand.front() != '"' || operand.back() != '"') {
        throw interpreter_exception(
            create_e_message("Error: TEXT must be surrounded by \"'s", line_number));
    }
    // A lone quote is both first and last character, so it passes the test above; returning here
    // keeps size() - 2 from wrapping around. Quotes further inside are kept: "a"b" gives a"b.
    if (operand.size() == 1) {
        return {};
    }
    return std::string(operand.substr(1, operand.size() - 2));
}

}  // namespace tarnix
