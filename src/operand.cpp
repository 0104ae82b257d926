/*
 * Resolves an operand in two steps: it looks the text up among the variables and, only when none
 * has that name, reads it as a literal. A variable of the wrong type is an error and never falls
 * back to the literal reading. The functions count on fail() not returning, since the code after
 * it would go on with an unusable operand.
 */
#include "operand.h"

#include "error.h"
#include "number.h"
#include "text.h"

namespace tarnix {

double convert_from_string(std::string_view operand, int line_number) {
    double value = 0.0;
    // Text after the number is ignored, so 12abc reads as 12.
    if (!read_number(operand, value)) {
        fail("Error: Expected SIMPLE or DECIMAL variable", line_number);
    }
    return value;
}

int get_int(std::string_view operand, const variable_store& variables, int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const int* value = std::get_if<int>(found)) {
            return *value;
        }
        // A variable must hold an int already, while a literal is converted: 2.9 gives 2.
        fail("Error: Expected SIMPLE variable", line_number);
    }
    return integer_from_string(operand, line_number);
}

double get_double(std::string_view operand, const variable_store& variables, int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const double* value = std::get_if<double>(found)) {
            return *value;
        }
        fail("Error: Expected DECIMAL variable", line_number);
    }
    return convert_from_string(operand, line_number);
}

std::string_view get_string(std::string_view operand, const variable_store& variables,
                            int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const text_span* value = std::get_if<text_span>(found)) {
            return variables.text_of(*value);
        }
        fail("Error: Expected TEXT variable", line_number);
    }
    return quoted_text(operand, line_number);
}

std::string_view quoted_text(std::string_view operand, int line_number) {
    // The empty test comes first because front() and back() need at least one character. Quotes
    // further in are not examined and stay in the result.
    if (operand.empty() || operand.front() != '"' || operand.back() != '"') {
        fail("Error: TEXT must be surrounded by \"'s", line_number);
    }
    // A lone quote passes the test above, being both first and last character.
    if (operand.size() == 1) {
        return operand.substr(1);  // empty, and still inside the script
    }
    return operand.substr(1, operand.size() - 2);
}

}  // namespace tarnix
