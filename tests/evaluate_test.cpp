/*
 * Checks the evaluation of a piece of text at a chosen line of a parsed script, optionally with a
 * loop counter. One fixed script supplies the variables, and each outcome is turned into a string
 * so that values, conditions and errors fit one table.
 */
#include "tarnix/evaluate.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnix {
namespace {

const std::string script =
    "SIMPLE n\nFORCE n = 4\nDECIMAL rate\nFORCE rate = 1.5\nTEXT t\nFORCE t = \"hi\"\n"
    "SIMPLE a-b\nFORCE a-b = 7\nFORCE n = 5\nNUKE\n";

// What an evaluation gave, as a test compares it: a rendered value, "holds", "does not
// hold", or the tools' form of the error.
std::string shown(const analysis& parsed, const evaluation& result) {
    if (result.error) {
        return "error: " + result.error->tool_message();
    }
    if (const bool* holds = std::get_if<bool>(&result.result)) {
        return *holds ? "holds" : "does not hold";
    }
    return render(parsed, std::get<held_value>(result.result));
}

TEST(evaluate, reads_names_conditions_and_expressions_as_the_commands_do) {
    const analysis parsed(script);
    // Stops here if the script does not parse, as the rows below would then mean nothing.
    ASSERT_FALSE(parsed.error());
    const struct {
        const char* text;
        const char* shown;
        std::optional<int> loop_counter;
        int file_line;
        // Expected false where "loop counter" is named but no counter is given, as that evaluation
        // ends in an error.
        bool reads_loop_counter;
    } cases[] = {
        {"n", "4", {}, 8, false},
        {"n", "5", {}, 9, false},  // the value after the line
        {"rate * 2", "3", {}, 8, false},
        {"7 / 2", "3.5", {}, 8, false},  // as for a DECIMAL target
        {"-3 - 2", "-5", {}, 8, false},  // ENGAGE's choice of operator
        {"a-b", "7", {}, 8, false},      // a name wins over an expression
        {"t", "\"hi\"", {}, 8, false},
        {"n > 3", "holds", {}, 8, false},
        {"n < 3", "does not hold", {}, 8, false},
        {"t == \"hi\"", "holds", {}, 8, false},
        {"t != \"hi\"", "does not hold", {}, 8, false},
        {"loop counter < 2", "holds", 1, 8, true},
        {"loop counter < 2", "does not hold", 3, 8, true},
        {"n > loop counter", "holds", 3, 8, true},
        {"loop counter", "3", 3, 8, true},
        {"loop counter < 2", "error: Expected variable in CHECK statement", {}, 8, false},
        {"n * 2", "error: Expected DECIMAL variable", {}, 8, false},
        {"x + 1", "error: Expected SIMPLE or DECIMAL variable", {}, 8, false},
        {"5", "error: Illegal ENGAGE operation", {}, 8, false},
        {"rate / 0", "error: Cannot divide by ZERO", {}, 8, false},
        {"3 < n", "error: Expected variable in CHECK statement", {}, 8, false},
        {"n == x", "error: Expected SIMPLE or DECIMAL variable", {}, 8, false},
        {"t == hi", "error: TEXT must be surrounded by \"'s", {}, 8, false},
        {"rate", "error: Illegal ENGAGE operation", {}, 2, false},  // declared later
    };
    for (const auto& each : cases) {
        const evaluation result = evaluate(parsed, {each.file_line, each.loop_counter}, each.text);
        EXPECT_EQ(shown(parsed, result), each.shown) << each.text;
        EXPECT_EQ(result.reads_loop_counter, each.reads_loop_counter) << each.text;
    }
}

TEST(evaluate, a_condition_is_always_read_as_one) {
    const analysis parsed(script);
    EXPECT_EQ(shown(parsed, evaluate_condition(parsed, {8, {}}, "n")),
              "error: Illegal CHECK condition");
    EXPECT_EQ(shown(parsed, evaluate_condition(parsed, {8, 2}, "loop counter == 2")), "holds");
}

}  // namespace
}  // namespace tarnix
