// Operands: the text of a variable's name or of a literal, turned into a value of the
// kind a command needs. The variable comes first: an operand that names a declared
// variable is never read as a literal.
//
// The variables are any table that finds a name (`find`, giving a `const variable*` or
// nullptr) and shows a text (`text_of`): the parse's own store, or the values a stopped
// run's variables hold, for a debugger's conditions.
#pragma once

#include <string_view>

#include "error.h"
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

// The text between the quotes of a literal that begins and ends with a double quote.
std::string_view quoted_text(std::string_view operand, int line_number);

// A SIMPLE variable's value, or a number literal truncated to an int.
template <typename Variables>
operand_value<int> get_int(std::string_view operand, const Variables& variables, int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const int* value = std::get_if<int>(found)) {
            return {*value, found};
        }
        fail(error_kind::expected_simple, line_number, operand);
    }
    return {integer_from_string(operand, line_number), nullptr};
}

// A DECIMAL variable's value (never a SIMPLE one widened), or a number literal.
template <typename Variables>
operand_value<double> get_double(std::string_view operand, const Variables& variables,
                                 int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const double* value = std::get_if<double>(found)) {
            return {*value, found};
        }
        fail(error_kind::expected_decimal, line_number, operand);
    }
    return {convert_from_string(operand, line_number), nullptr};
}

// A TEXT variable's value, or the inside of a quoted literal; a view into the script.
template <typename Variables>
operand_value<std::string_view> get_string(std::string_view operand, const Variables& variables,
                                           int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const text_span* value = std::get_if<text_span>(found)) {
            return {variables.text_of(*value), found};
        }
        fail(error_kind::expected_text, line_number, operand);
    }
    return {quoted_text(operand, line_number), nullptr};
}

}  // namespace tarnix
