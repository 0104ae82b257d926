#include "program.h"

#include <gtest/gtest.h>

#include "commands.h"
#include "error.h"
#include "platform.h"

namespace tarnix {
namespace {

TEST(pause_seconds, reads_milliseconds_and_truncates_toward_zero) {
    const std::string script = "s d";
    variable_store variables(script);
    variables.declare(std::string_view(script).substr(0, 1), variable{4200});
    variables.declare(std::string_view(script).substr(2, 1), variable{2999.9});
    const struct {
        const char* operand;
        int expected;
    } cases[] = {
        {"0", 0},    {"999", 0},        {"1000", 1},         {"1500.9", 1}, {"2500", 2},
        {"-999", 0}, {"-1000", -1},     {"-1500", -1},       {"1500ms", 1}, {"s", 4},
        {"d", 2},    {"1e10", 2147483}, {"-1e10", -2147483},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(pause_seconds(variables, test.operand, 1), test.expected) << test.operand;
    }
}

TEST(pause_seconds, rejects_text_and_non_numbers) {
    const std::string script = "t";
    variable_store variables(script);
    variables.declare(script, variable{text_span{}});
    const struct {
        const char* operand;
        const char* message;
    } cases[] = {
        {"t", "Error in STUN syntax, cannot use TEXT variable on line 3"},
        {"", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
        {"soon", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
        {"1e999", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
    };
    for (const auto& test : cases) {
        try {
            pause_seconds(variables, test.operand, 3);
            ADD_FAILURE() << "no error for " << test.operand;
        } catch (const interpreter_exception& error) {
            EXPECT_EQ(error.message(), test.message);
        }
    }
}

TEST(wait_processor_seconds, waits_one_second_more_than_asked) {
    const double before = platform::processor_seconds();
    ASSERT_GE(before, 0.0);
    wait_processor_seconds(-1);
    EXPECT_LT(platform::processor_seconds() - before, 0.5);

    const double start = platform::processor_seconds();
    wait_processor_seconds(0);
    const double waited = platform::processor_seconds() - start;
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 2.0);
}

}  // namespace
}  // namespace tarnix
