/*
 * Checks how get_int, get_double and get_string read an operand, which is either the name of a
 * declared variable or a literal. A variable must be of the kind asked for, and a name of another
 * kind gets a different error from an operand that is neither. The fixture declares the variables
 * afresh for each test, and the errors are compared as whole messages, line number included.
 */
#include "operand.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "error.h"

namespace tarnix {
namespace {

class operand_test : public testing::Test {
  protected:
    void SetUp() override {
        // Names and texts lie in the script, as they do when a script declares them.
        const std::string_view text = script;
        // The offsets count into the script: n at 0, d at 2, t at 4, the eight characters of say
        // "hi" from 6, and empty from 15.
        variables.declare(text.substr(0, 1), variable{-7});
        variables.declare(text.substr(2, 1), variable{2.5});
        // The span takes in the inner quotes, so they belong to the value of t.
        variables.declare(text.substr(4, 1), variables.span_of(text.substr(6, 8)));
        variables.declare(text.substr(15, 5), variable{text_span{}});
    }

    // The message of the interpreter_exception that `call` throws, or "" if none.
    template <typename Call>
    static std::string error_of(Call call) {
        try {
            call();
        } catch (const interpreter_exception& error) {
            return error.what();
        }
        // No expected message is empty, so a call that fails to throw fails its comparison.
        return "";
    }

    // Stands before variables because members are initialised in the order of declaration, and the
    // store is built over this string.
    const std::string script = "n d t say \"hi\" empty";
    variable_store variables{script};
};

TEST_F(operand_test, get_int_reads_simple_variables_and_literals) {
    EXPECT_EQ(get_int("n", variables, 1).value, -7);
    EXPECT_EQ(get_int("1e3", variables, 1).value, 1000);
    // Beyond the range of int the value is clamped to the nearest limit; fractions are cut toward
    // zero, and characters after the number are ignored.
    EXPECT_EQ(get_int("3000000000", variables, 1).value, 2147483647);
    EXPECT_EQ(get_int("-3000000000", variables, 1).value, -2147483648);
    EXPECT_EQ(get_int("-0.5", variables, 1).value, 0);
    EXPECT_EQ(get_int("2.9xyz", variables, 1).value, 2);
    EXPECT_EQ(error_of([&] { get_int("d", variables, 4); }),
              "Error: Expected SIMPLE variable on line 4");
    EXPECT_EQ(error_of([&] { get_int("t", variables, 4); }),
              "Error: Expected SIMPLE variable on line 4");
    EXPECT_EQ(error_of([&] { get_int("m", variables, 9); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 9");
    // No trimming: "n " names no variable and is no number.
    EXPECT_EQ(error_of([&] { get_int("n ", variables, 2); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 2");
    // Too large even for a double, so it is refused, not clamped as 3000000000 is.
    EXPECT_EQ(error_of([&] { get_int("1e999", variables, 3); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 3");
}

TEST_F(operand_test, get_double_never_widens_a_simple_variable) {
    EXPECT_EQ(get_double("d", variables, 1).value, 2.5);
    EXPECT_EQ(get_double("-3.5", variables, 1).value, -3.5);
    // A leading space is accepted before a number, and a literal needs no decimal point, though a
    // SIMPLE variable is refused.
    EXPECT_EQ(get_double(" 42", variables, 1).value, 42.0);
    EXPECT_EQ(error_of([&] { get_double("n", variables, 5); }),
              "Error: Expected DECIMAL variable on line 5");
    EXPECT_EQ(error_of([&] { get_double("", variables, 5); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 5");
}

TEST_F(operand_test, get_string_takes_text_variables_or_quoted_literals) {
    // Only the outermost quotes are removed, and a lone quote counts as both of them, giving the
    // empty text.
    const struct {
        std::string operand;
        std::string expected;
    } cases[] = {
        {"\"hello\"", "hello"}, {"\"\"", ""},  {"\"", ""},         {"\"a\"b\"", "a\"b"},
        {"t", "say \"hi\""},    {"empty", ""}, {"\" x \"", " x "},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(get_string(test.operand, variables, 1).value, test.expected) << test.operand;
    }
    const std::string quoting = "Error: TEXT must be surrounded by \"'s on line 6";
    // "t " with its space names no variable, so it is judged as a literal and lacks its quotes.
    for (const char* operand : {"hello", "\"hello", "hello\"", "'hi'", "", "t "}) {
        EXPECT_EQ(error_of([&] { get_string(operand, variables, 6); }), quoting) << operand;
    }
    EXPECT_EQ(error_of([&] { get_string("n", variables, 7); }),
              "Error: Expected TEXT variable on line 7");
    EXPECT_EQ(error_of([&] { get_string("d", variables, 7); }),
              "Error: Expected TEXT variable on line 7");
}

}  // namespace
}  // namespace tarnix
