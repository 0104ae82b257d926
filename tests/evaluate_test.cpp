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
    ASSERT_FALSE(parsed.error());
    const struct {
        int file_line;
        std::optional<int> loop_counter;
        const char* text;
        const char* shown;
        bool reads_loop_counter;
    } cases[] = {
        {8, {}, "n", "4", false},
        {9, {}, "n", "5", false},  // the value after the line
        {8, {}, "rate * 2", "3", false},
        {8, {}, "7 / 2", "3.5", false},  // as for a DECIMAL target
        {8, {}, "-3 - 2", "-5", false},  // ENGAGE's choice of operator
        {8, {}, "a-b", "7", false},      // a name wins over an expression
        {8, {}, "t", "\"hi\"", false},
        {8, {}, "n > 3", "holds", false},
        {8, {}, "n < 3", "does not hold", false},
        {8, {}, "t == \"hi\"", "holds", false},
        {8, {}, "t != \"hi\"", "does not hold", false},
        {8, 1, "loop counter < 2", "holds", true},
        {8, 3, "loop counter < 2", "does not hold", true},
        {8, 3, "n > loop counter", "holds", true},
        {8, 3, "loop counter", "3", true},
        {8, {}, "loop counter < 2", "error: Expected variable in CHECK statement", false},
        {8, {}, "n * 2", "error: Expected DECIMAL variable", false},
        {8, {}, "x + 1", "error: Expected SIMPLE or DECIMAL variable", false},
        {8, {}, "5", "error: Illegal ENGAGE operation", false},
        {8, {}, "rate / 0", "error: Cannot divide by ZERO", false},
        {8, {}, "3 < n", "error: Expected variable in CHECK statement", false},
        {8, {}, "n == x", "error: Expected SIMPLE or DECIMAL variable", false},
        {8, {}, "t == hi", "error: TEXT must be surrounded by \"'s", false},
        {2, {}, "rate", "error: Illegal ENGAGE operation", false},  // declared later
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
