// What a debugger asks of a stopped run: the value of a name, whether a condition holds,
// what an expression gives, over the variables' values after a file line and the loop
// counter, read exactly as the script's own commands read them.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "tarnix/analysis.h"
#include "tarnix/script_error.h"

namespace tarnix {

// The name by which a condition or an expression reads the shared loop counter, as a
// SIMPLE variable: it holds a space, which no variable's name can.
inline constexpr std::string_view loop_counter_name = "loop counter";

// Where a run stands for an evaluation: the values are those after `file_line`; the loop
// counter, when the run has one to give, is readable as `loop_counter_name`.
struct run_state {
    int file_line = 0;
    std::optional<int> loop_counter;
};

struct evaluation {
    // A declared variable's value or an expression's, or whether a condition holds.
    std::variant<held_value, bool> result;
    // Why the text cannot be evaluated: the error CHECK or ENGAGE would report.
    std::optional<script_error> error;
    // Whether it read the loop counter, the one thing that changes while a script runs.
    bool reads_loop_counter = false;
};

// A condition read as CHECK reads the text between its brackets.
evaluation evaluate_condition(const analysis& parsed, const run_state& at,
                              std::string_view condition);

// A console's or a hover's question: the name of a declared variable (a name wins over an
// expression, since "a-b" may be a name) or the loop counter; else a condition, when the
// text holds one of CHECK's comparisons; else an arithmetic expression, read as ENGAGE
// reads its right side for a DECIMAL target ("7 / 2" gives 3.5).
evaluation evaluate(const analysis& parsed, const run_state& at, std::string_view text);

}  // namespace tarnix
