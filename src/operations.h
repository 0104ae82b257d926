// What ENGAGE computes and what CHECK decides, over any table of variables (operand.h):
// the parse's own, or the values of a stopped run's variables, so that a debugger's
// conditions and expressions are read exactly as the script's are.
#pragma once

#include <compare>
#include <limits>
#include <string_view>

#include "error.h"
#include "operand.h"
#include "reading.h"

namespace tarnix {

// 32-bit arithmetic that wraps instead of overflowing.
inline int wrapping_integer_result(char operation, int left, int right) {
    const auto a = static_cast<unsigned>(left);
    const auto b = static_cast<unsigned>(right);
    switch (operation) {
        case '*':
            return static_cast<int>(a * b);
        case '+':
            return static_cast<int>(a + b);
        case '-':
            return static_cast<int>(a - b);
        default:
            // The one quotient beyond the int range wraps back to the dividend.
            if (left == std::numeric_limits<int>::min() && right == -1) {
                return left;
            }
            return left / right;
    }
}

inline double decimal_result(char operation, double left, double right) {
    switch (operation) {
        case '*':
            return left * right;
        case '+':
            return left + right;
        case '-':
            return left - right;
        default:
            return left / right;
    }
}

// An ENGAGE's result for a target of the kind of `Value` (int: SIMPLE, double:
// DECIMAL), and the variables its operands read.
template <typename Value>
struct engaged {
    Value value;
    const variable* left;
    const variable* right;
};

// Inlined into the parse, which computes every ENGAGE.
template <typename Value, text_memory memory, typename Variables>
[[gnu::always_inline]] inline engaged<Value> engage_result(const Variables& variables,
                                                           std::string_view expression,
                                                           int line_number) {
    const arithmetic read = reading::read_arithmetic<memory>(expression);
    if (read.operation == '\0') {
        fail(error_kind::illegal_engage, line_number, expression);
    }
    if constexpr (std::is_same_v<Value, int>) {
        const operand_value<int> left = get_int(read.left, variables, line_number);
        const operand_value<int> right = get_int(read.right, variables, line_number);
        if (read.operation == '/' && right.value == 0) {
            fail(error_kind::divide_by_zero, line_number, read.right);
        }
        return {wrapping_integer_result(read.operation, left.value, right.value), left.from,
                right.from};
    } else {
        const operand_value<double> left = get_double(read.left, variables, line_number);
        const operand_value<double> right = get_double(read.right, variables, line_number);
        if (read.operation == '/' && right.value == 0.0) {
            fail(error_kind::divide_by_zero, line_number, read.right);
        }
        return {decimal_result(read.operation, left.value, right.value), left.from, right.from};
    }
}

// Texts compare byte by byte, as unsigned bytes.
inline std::partial_ordering compare_texts(std::string_view left, std::string_view right) {
    const int order = left.compare(right);
    return order < 0   ? std::partial_ordering::less
           : order > 0 ? std::partial_ordering::greater
                       : std::partial_ordering::equivalent;
}

// A NaN is unordered: then only "!=" holds.
inline bool comparison_holds(std::string_view symbol, std::partial_ordering order) {
    switch (symbol.front()) {
        case '<':
            return std::is_lt(order);
        case '>':
            return std::is_gt(order);
        case '=':
            return order == std::partial_ordering::equivalent;
        default:
            return order != std::partial_ordering::equivalent;
    }
}

// Whether a CHECK's condition holds, and the variables it reads.
struct decided {
    bool holds;
    const variable* left;
    const variable* right;
};

template <text_memory memory, typename Variables>
decided decide_condition(const Variables& variables, std::string_view condition, int line_number) {
    const comparison read = reading::read_comparison<memory>(condition);
    if (read.symbol.empty()) {
        fail(error_kind::illegal_condition, line_number, condition);
    }
    const variable* left = variables.find(read.left);
    if (left == nullptr) {
        fail(error_kind::condition_needs_variable, line_number, read.left);
    }
    // The left variable's kind decides how the right operand is read.
    if (const int* integer = std::get_if<int>(left)) {
        const operand_value<int> right = get_int(read.right, variables, line_number);
        return {comparison_holds(read.symbol, *integer <=> right.value), left, right.from};
    }
    if (const double* decimal = std::get_if<double>(left)) {
        const operand_value<double> right = get_double(read.right, variables, line_number);
        return {comparison_holds(read.symbol, *decimal <=> right.value), left, right.from};
    }
    const operand_value<std::string_view> right = get_string(read.right, variables, line_number);
    return {
        comparison_holds(read.symbol,
                         compare_texts(variables.text_of(std::get<text_span>(*left)), right.value)),
        left, right.from};
}

}  // namespace tarnix
