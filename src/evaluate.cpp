/*
 * Evaluates a condition, a name or an expression against the values variables have after one file
 * line of an analysed script. The text goes to decide_condition or engage_result with a lookup
 * object in the place of a variable store, so find and text_of must keep the form those templates
 * call. An interpreter_exception thrown on the way is returned as the evaluation's error, next to
 * whether the loop counter was read.
 */
#include "tarnix/evaluate.h"

#include <array>

#include "error.h"
#include "held_value.h"
#include "operations.h"
#include "reading.h"
#include "script_facts.h"

namespace tarnix {

namespace {

// The variables as they stand after a file line, and the loop counter, found by name as
// the parse's own store finds them; each found value stays put while an evaluation lasts.
class values_after_line {
  public:
    values_after_line(const analysis& parsed, const run_state& at) : parsed(parsed), at(at) {}

    const variable* find(std::string_view name) const {
        // The counter is tried first and needs a value in the run state; without one, its name is
        // looked up like any other.
        if (name == loop_counter_name && at.loop_counter) {
            counter_read = true;
            return &keep(variable{*at.loop_counter});
        }
        const std::optional<analysis::variable_state> state =
            parsed.variable_after(name, at.file_line);
        if (!state) {
            return nullptr;
        }
        if (const int* integer = std::get_if<int>(&state->value)) {
            return &keep(variable{*integer});
        }
        if (const double* decimal = std::get_if<double>(&state->value)) {
            return &keep(variable{*decimal});
        }
        const byte_span text = std::get<byte_span>(state->value);
        return &keep(variable{text_span{text.begin, text.size()}});
    }

    std::string_view text_of(text_span span) const {
        return parsed.text().substr(span.offset, span.length);
    }

    bool read_the_counter() const { return counter_read; }

  private:
    // A condition or an expression finds two values at most.
    const variable& keep(const variable& value) const {
        // The two slots are used in turn, so a third find overwrites the first result; a reference
        // from find is good only until then.
        variable& slot = found[used++ % found.size()];
        slot = value;
        return slot;
    }

    const analysis& parsed;
    const run_state& at;
    mutable std::array<variable, 2> found{};
    mutable std::size_t used = 0;
    mutable bool counter_read = false;
};

// An error of an evaluation, which stands on no line of the script.
script_error error_of(const interpreter_exception& error) {
    script_error found;
    found.kind = error.kind();
    found.message = std::string(error_text(error.kind()));
    return found;
}

}  // namespace

evaluation evaluate_condition(const analysis& parsed, const run_state& at,
                              std::string_view condition) {
    const values_after_line values(parsed, at);
    evaluation result;
    try {
        result.result = decide_condition<text_memory::plain>(values, condition, 0).holds;
    } catch (const interpreter_exception& error) {
        result.error = error_of(error);
    }
    // Set after the catch, so a failed evaluation also tells whether the counter was read.
    result.reads_loop_counter = values.read_the_counter();
    return result;
}

evaluation evaluate(const analysis& parsed, const run_state& at, std::string_view text) {
    const values_after_line values(parsed, at);
    // A text that names a variable as a whole is tried first, then a comparison such as "a < 5",
    // and what is left is computed as an expression such as "n + 1".
    if (const variable* named = values.find(text)) {
        return {held_value_of(*named), std::nullopt, values.read_the_counter()};
    }
    if (!reading::read_comparison<text_memory::plain>(text).symbol.empty()) {
        return evaluate_condition(parsed, at, text);
    }
    evaluation result;
    try {
        result.result =
            held_value{engage_result<double, text_memory::plain>(values, text, 0).value};
    } catch (const interpreter_exception& error) {
        result.error = error_of(error);
    }
    result.reads_loop_counter = values.read_the_counter();
    return result;
}

}  // namespace tarnix
