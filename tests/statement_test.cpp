/*
 * Checks number-to-pause conversion, the processor-time wait, and the label table, calling each
 * directly rather than running a script. The pause tests build a variable table backed by a local
 * arena, then pass operands that are either literals or names of declared variables. The table
 * tests insert names with their index as value, then look each one up again to show that no entry
 * was lost or mixed up.
 */
#include "statement.h"

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "functions.h"

namespace tarnix {
namespace {

// Operands are milliseconds and the result is whole seconds, so -1500 gives -1, not -2. Trailing
// text after a number is ignored, as in 1500ms. Values beyond the int range are clamped before the
// division: 1e10 becomes 2147483647, which gives 2147483.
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

// A text variable is refused even when it holds digits, and with a different message from an
// operand that is no number. 1e999 overflows a double, so it is rejected, unlike 1e10, which is
// clamped.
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

// The wait is measured with std::clock, which counts processor time, so a sleeping wait would fail
// the lower bound. An argument of -1 adds up to zero seconds and must return almost at once.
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

namespace tarnix {
namespace {

TEST(name_table, finds_exactly_what_was_inserted) {
    // Names as the table sees them: case, spaces, NUL bytes and the empty name all count.
    const std::vector<std::string> names = {"x", "X", "x ", "", std::string("a\0b", 3), "a"};
    label_table table;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(table.insert(names[i], static_cast<int>(i))) << i;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(table.find(names[i]), nullptr) << i;
        EXPECT_EQ(*table.find(names[i]), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(table.find("y"), nullptr);
    // Shares its length and first two bytes with a stored name, so a comparison that stops at the
    // NUL would wrongly find it.
    EXPECT_EQ(table.find(std::string("a\0c", 3)), nullptr);
}

TEST(name_table, keeps_the_first_entry_of_a_name) {
    label_table table;
    const std::string name = "start";
    EXPECT_TRUE(table.insert(name, 1));
    EXPECT_FALSE(table.insert(name, 2));
    EXPECT_EQ(*table.find(name), 1);
    EXPECT_EQ(table.size(), 1u);
}

TEST(name_table, stays_whole_while_it_grows) {
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) {
        names.push_back(std::string("v").append(std::to_string(i)));
    }
    label_table table;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(table.insert(names[i], static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(table.find(names[i]), nullptr) << names[i];
        EXPECT_EQ(*table.find(names[i]), static_cast<int>(i));
    }
    // The last name inserted is v99999, so this is the first one absent.
    EXPECT_EQ(table.find("v100000"), nullptr);
}

}  // namespace
}  // namespace tarnix
