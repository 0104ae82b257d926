/*
 * Reads an operand as a literal, either a number through read_number or the inside of a quoted
 * text, and calls fail when it is neither.
 */
#include "operand.h"

#include "error.h"
#include "number.h"

namespace tarnix {

double convert_from_string(std::string_view operand, int line_number) {
    double value = 0.0;
    if (!read_number(operand, value)) {
        fail(error_kind::expected_number, line_number, operand);
    }
    return value;
}

std::string_view quoted_text(std::string_view operand, int line_number) {
    if (operand.empty() || operand.front() != '"' || operand.back() != '"') {
        fail(error_kind::text_not_quoted, line_number, operand);
    }
    // A lone quote passes the test above as both first and last character, and size() - 2 would
    // wrap below zero.
    if (operand.size() == 1) {
        return operand.substr(1);  // empty, and still inside the script
    }
    return operand.substr(1, operand.size() - 2);
}

}  // namespace tarnix
