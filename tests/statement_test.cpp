#include "statement.h"

#include <ctime>

#include <gtest/gtest.h>

#include "functions.h"

namespace tarnix {
namespace {

TEST(pause_seconds, reads_milliseconds_and_truncates_toward_zero) {
    std::pmr::monotonic_buffer_resource arena;
    variable_table variables;
    declare_variable<vsimple>(variables, arena, "s", 4200);
    declare_variable<vdecimal>(variables, arena, "d", 2999.9);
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
    std::pmr::monotonic_buffer_resource arena;
    variable_table variables;
    declare_variable<vtext>(variables, arena, "t", "1000");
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
            EXPECT_STREQ(error.what(), test.message);
        }
    }
}

TEST(wait_processor_seconds, waits_one_second_more_than_asked) {
    const std::clock_t before = std::clock();
    wait_processor_seconds(-1);
    EXPECT_LT(static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC, 0.5);

    const std::clock_t start = std::clock();
    wait_processor_seconds(0);
    const double waited = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 2.0);
}

}  // namespace
}  // namespace tarnix
