// Operands: the text of a variable's name or of a literal, turned into a value of the
// kind a command needs. The variable comes first: an operand that names a declared
// variable is never read as a literal.
#pragma once

#include <string_view>

#include "number.h"
#include "variable.h"

namespace tarnix {

// An operand's value, and the variable it was taken from: nullptr for a literal.
template <typename Value>
struct operand_value {
    Value value;
    const variable* from;
};

// A number literal; "Error: Expected SIMPLE or DECIMAL variable" when none can be read.
double convert_from_string(std::string_view operand, int line_number);

// A number literal truncated to an int; fails as convert_from_string does.
inline int integer_from_string(std::string_view operand, int line_number) {
    int value = 0;
    if (read_short_integer(operand, value)) {
        return value;
    }
    return truncate_to_int(convert_from_string(operand, line_number));
}

// A SIMPLE variable's value, or a number literal truncated to an int.
operand_value<int> get_int(std::string_view operand, const variable_store& variables,
                           int line_number);

// A DECIMAL variable's value (never a SIMPLE one widened), or a number literal.
operand_value<double> get_double(std::string_view operand, const variable_store& variables,
                                 int line_number);

// A TEXT variable's value, or the inside of a quoted literal; a view into the script.
operand_value<std::string_view> get_string(std::string_view operand,
                                           const variable_store& variables, int line_number);

// The text between the quotes of a literal that begins and ends with a double quote.
std::string_view quoted_text(std::string_view operand, int line_number);

}  // namespace tarnix
