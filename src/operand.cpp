#include "operand.h"

#include "error.h"
#include "number.h"
#include "text.h"

namespace tarnix {

double convert_from_string(std::string_view operand, int line_number) {
    double value = 0.0;
    if (!read_number(operand, value)) {
        fail(error_kind::expected_number, line_number, operand);
    }
    return value;
}

operand_value<int> get_int(std::string_view operand, const variable_store& variables,
                           int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const int* value = std::get_if<int>(found)) {
            return {*value, found};
        }
        fail(error_kind::expected_simple, line_number, operand);
    }
    return {integer_from_string(operand, line_number), nullptr};
}

operand_value<double> get_double(std::string_view operand, const variable_store& variables,
                                 int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const double* value = std::get_if<double>(found)) {
            return {*value, found};
        }
        fail(error_kind::expected_decimal, line_number, operand);
    }
    return {convert_from_string(operand, line_number), nullptr};
}

operand_value<std::string_view> get_string(std::string_view operand,
                                           const variable_store& variables, int line_number) {
    if (const variable* found = variables.find(operand)) {
        if (const text_span* value = std::get_if<text_span>(found)) {
            return {variables.text_of(*value), found};
        }
        fail(error_kind::expected_text, line_number, operand);
    }
    return {quoted_text(operand, line_number), nullptr};
}

std::string_view quoted_text(std::string_view operand, int line_number) {
    if (operand.empty() || operand.front() != '"' || operand.back() != '"') {
        fail(error_kind::text_not_quoted, line_number, operand);
    }
    if (operand.size() == 1) {
        return operand.substr(1);  // empty, and still inside the script
    }
    return operand.substr(1, operand.size() - 2);
}

}  // namespace tarnix
