// The error type, text helpers, and the functions that turn an operand (a variable
// name or a literal) into a value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "statement.h"

namespace tarnix {

// The one exception a script error raises. A script's bytes may include NUL, which
// would cut what() short, so the report shows message() instead.
class interpreter_exception : public std::runtime_error {
  public:
    explicit interpreter_exception(const std::string& message)
        : std::runtime_error(message), full_message(message) {}
    const std::string& message() const { return full_message; }

  private:
    std::string full_message;
};

// message + " on line " + line_number.
std::string create_e_message(std::string message, int line_number);

// Only the space character counts as a blank.
std::string_view trimmed(std::string_view text);
void trim(std::string& text);

// Upper-casing as toupper does in the "C" locale: only a to z change.
inline char upper_case_letter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upper_case(std::string_view text);

inline bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads a number from the start of `text` as `std::istream >> double` does in the
// classic locale: leading white space skipped, trailing junk ignored, no hexadecimal,
// no inf or nan, and a value that overflows counts as no number. Returns false when
// no number can be read.
bool read_number(std::string_view text, double& value);

// A floating value as an int: truncated toward zero, clamped to the int range, NaN as 0.
int truncate_to_int(double value);

double convert_from_string(std::string_view operand, int line_number);
int get_int(std::string_view operand, const variable_table& variables, int line_number);
double get_double(std::string_view operand, const variable_table& variables, int line_number);
std::string get_string(std::string_view operand, const variable_table& variables, int line_number);

// The text between the quotes of a literal that begins and ends with a double quote.
std::string quoted_text(std::string_view operand, int line_number);

// The variable named `name`, or nullptr when none is declared.
const variable* find_variable(const variable_table& variables, std::string_view name);

}  // namespace tarnix
