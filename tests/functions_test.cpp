/*
 * Checks the helpers that turn script text into values, from trimming and number reading up to
 * resolving an operand as a variable or a literal. Number reading has no table of expected
 * results: the standard stream is run on the same text and both answers must agree. The operand
 * tests build on those rules and share a fixture with a small variable table. They compare full
 * error messages, because the wording tells a variable of the wrong kind from an operand that is
 * neither a variable nor a literal.
 */
#include "functions.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tarnix {
namespace {

TEST(trim, removes_only_spaces_at_both_ends) {
    // Only the space character counts as blank. A tab or CR stays and also shields the spaces
    // behind it: "\r x " loses its last space but keeps the one after the CR. The NUL case needs
    // an explicit length, since a plain literal would end at the NUL.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  a b  ", "a b"}, {"    ", ""},
        {"", ""},           {"\ta\t", "\ta\t"},
        {" x\r", "x\r"},    {"\r x ", "\r x"},
        {"a", "a"},         {" a", "a"},
        {"a ", "a"},        {std::string("\0 ", 2), std::string("\0", 1)},
    };
    // Both forms must agree: trim changes its argument in place, trimmed returns the result.
    for (const auto& test : cases) {
        std::string text = test.text;
        trim(text);
        EXPECT_EQ(text, test.expected) << "trimming [" << test.text << "]";
        EXPECT_EQ(trimmed(test.text), test.expected) << "trimmed [" << test.text << "]";
    }
}

TEST(create_e_message, appends_the_line_number_in_decimal) {
    EXPECT_EQ(create_e_message("Illegal Command PRINT", 4), "Illegal Command PRINT on line 4");
    EXPECT_EQ(create_e_message("", 0), " on line 0");
    EXPECT_EQ(create_e_message("x", -12), "x on line -12");
    EXPECT_EQ(create_e_message("x", 2147483647), "x on line 2147483647");
    // The message is taken as it is: its own trailing space stays, which gives two spaces before
    // "on".
    EXPECT_EQ(create_e_message("Illegal Command ", 1), "Illegal Command  on line 1");
}

// What the standard stream reads, the reference that read_number must match.
bool stream_reads(const std::string& text, double& value) {
    std::stringstream stream(text, std::ios::in | std::ios::out);
    // The global locale could bring another decimal point or digit grouping; the classic one keeps
    // the reference fixed.
    stream.imbue(std::locale::classic());
    stream >> value;
    // Reaching the end of the text is no failure: "42" sets only the end-of-file state and still
    // counts as read.
    return !stream.fail();
}

// The two must agree on success first, and the values are compared only when both succeeded, so
// nothing is required of the value after a failed read. The ASSERT leaves only this helper, so the
// caller goes on with its next input.
void expect_same_as_stream(const std::string& text) {
    double expected = 0.0;
    double actual = 0.0;
    const bool stream_ok = stream_reads(text, expected);
    const bool ok = read_number(text, actual);
    ASSERT_EQ(ok, stream_ok) << "reading [" << text << "]";
    if (ok) {
        // Bit equality also tells -0.0 from 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
            << "reading [" << text << "]: " << actual << " vs " << expected;
    }
}

TEST(read_number, matches_the_stream_on_tricky_inputs) {
    // Besides malformed signs and exponents, the list probes the edges of double.
    // 1.7976931348623157e308 is the largest finite value and 4.9e-324 reads as the smallest
    // positive one. 9007199254740993 is 2^53 + 1, which lies halfway between two doubles and so
    // tests the rounding.
    for (const char* text : {"42",
                             " 42",
                             "\t\n\v\f\r42",
                             "-3.5",
                             "1e3",
                             ".5",
                             "5.",
                             "12abc",
                             "2.5 7",
                             "abc",
                             "+",
                             "-",
                             ".",
                             "",
                             " ",
                             "1e",
                             "1e+",
                             "1e-",
                             "1E5",
                             "1e+5",
                             "1e-5",
                             "1e5.3",
                             "1.5.3",
                             "--5",
                             "+-5",
                             "-+5",
                             "+5",
                             "-0",
                             "-0.0",
                             "0x1p3",
                             "0x10",
                             "inf",
                             "-inf",
                             "nan",
                             "NAN",
                             "infinity",
                             "1e999",
                             "-1e999",
                             "1e308",
                             "1.7976931348623157e308",
                             "1.7976931348623159e308",
                             "1e-400",
                             "4.9e-324",
                             "2.4703282292062328e-324",
                             "000123",
                             "-000.5",
                             "0.000",
                             "123456789012345",
                             "1234567890123456",
                             "12345678901234567890",
                             "99999999999999999999999",
                             "9007199254740993",
                             "0.1",
                             "3.14159265358979323846",
                             ".e5",
                             "e5",
                             "1.e5",
                             "-.5",
                             "+.5e-3",
                             "5e",
                             "5ex",
                             "1,5",
                             "1_000",
                             "\xff",
                             "7\r",
                             "1e0000000000000000000000001",
                             "1e-99999999999999",
                             "0e999999"}) {
        expect_same_as_stream(text);
    }
}

// Every short string over an alphabet of number characters, so that no combination of
// sign, point, exponent and junk slips through.
TEST(read_number, matches_the_stream_on_every_short_combination) {
    const std::string alphabet = "09+-.eE x";
    std::string text;
    // A lambda cannot name itself, so it receives itself as an argument; the recursion also needs
    // the declared return type. Every call checks the current text before extending it, so shorter
    // strings are covered on the way to the longest.
    const auto visit = [&](auto&& self, std::size_t length) -> void {
        expect_same_as_stream(text);
        if (length == 0) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, length - 1);
            // All levels share one string, so the character must go again before the next one is
            // tried: after "00" the text is back to "0" and then becomes "09".
            text.pop_back();
        }
    };
    // Nine characters and lengths 0 to 5 make 1 + 9 + 81 + 729 + 6561 + 59049 = 66430 strings,
    // each checked once. One more level would multiply that by about nine.
    visit(visit, 5);
}

// Converting a double outside the int range is undefined in C++, so the limits have to be applied
// before the cast. 2147483647.9 still truncates to the largest int, while 3e9 has to be clamped to
// it. NaN compares false with both limits and needs its own answer, 0.
TEST(truncate_to_int, truncates_toward_zero_and_clamps) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {7.99, 7},
        {-7.99, -7},
        {-0.5, 0},
        {2147483647.0, 2147483647},
        {2147483647.9, 2147483647},
        {3e9, 2147483647},
        {-2147483648.0, -2147483648},
        {-2147483648.9, -2147483648},
        {-3e9, -2147483648},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483648},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(truncate_to_int(test.value), test.expected) << test.value;
    }
}

class operand_test : public testing::Test {
  protected:
    // One variable of each kind, so that every getter meets its own kind and the wrong ones. The
    // text with inner quotes and the empty text show that a variable's value is returned as
    // stored, without the checks made on a literal.
    void SetUp() override {
        declare_variable<vsimple>(variables, arena, "n", -7);
        declare_variable<vdecimal>(variables, arena, "d", 2.5);
        declare_variable<vtext>(variables, arena, "t", "say \"hi\"");
        declare_variable<vtext>(variables, arena, "empty", "");
    }

    // The message of the interpreter_exception that `call` throws, or "" if none.
    template <typename Call>
    static std::string error_of(Call call) {
        // Only interpreter_exception is caught; any other type escapes and fails the test. A call
        // that does not throw gives "", which matches none of the expected messages.
        try {
            call();
        } catch (const interpreter_exception& error) {
            return error.what();
        }
        return "";
    }

    // Declared before the table so that it is destroyed after it: the variables are declared with
    // this arena, which frees its memory only as a whole.
    std::pmr::monotonic_buffer_resource arena;
    variable_table variables;
};

TEST_F(operand_test, get_int_reads_simple_variables_and_literals) {
    EXPECT_EQ(get_int("n", variables, 1), -7);
    EXPECT_EQ(get_int("1e3", variables, 1), 1000);
    // A literal is read as a double and then clamped, so 3000000000 becomes the largest int. 1e999
    // below is different: it does not fit a double, so reading it fails and it counts as no
    // number.
    EXPECT_EQ(get_int("3000000000", variables, 1), 2147483647);
    EXPECT_EQ(get_int("-3000000000", variables, 1), -2147483648);
    EXPECT_EQ(get_int("-0.5", variables, 1), 0);
    // Reading stops at the first character that cannot continue the number: "2.9xyz" gives 2.9,
    // then truncation gives 2.
    EXPECT_EQ(get_int("2.9xyz", variables, 1), 2);
    EXPECT_EQ(error_of([&] { get_int("d", variables, 4); }),
              "Error: Expected SIMPLE variable on line 4");
    EXPECT_EQ(error_of([&] { get_int("t", variables, 4); }),
              "Error: Expected SIMPLE variable on line 4");
    EXPECT_EQ(error_of([&] { get_int("m", variables, 9); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 9");
    // No trimming: "n " names no variable and is no number.
    EXPECT_EQ(error_of([&] { get_int("n ", variables, 2); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 2");
    EXPECT_EQ(error_of([&] { get_int("1e999", variables, 3); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 3");
}

TEST_F(operand_test, get_double_never_widens_a_simple_variable) {
    EXPECT_EQ(get_double("d", variables, 1), 2.5);
    EXPECT_EQ(get_double("-3.5", variables, 1), -3.5);
    EXPECT_EQ(get_double(" 42", variables, 1), 42.0);
    // Refused although -7 would fit a double exactly: a declared name is judged by its kind, and
    // only a literal may be written as a whole number.
    EXPECT_EQ(error_of([&] { get_double("n", variables, 5); }),
              "Error: Expected DECIMAL variable on line 5");
    EXPECT_EQ(error_of([&] { get_double("", variables, 5); }),
              "Error: Expected SIMPLE or DECIMAL variable on line 5");
}

TEST_F(operand_test, get_string_takes_text_variables_or_quoted_literals) {
    // Only the outermost quotes are removed, so "a"b" yields a"b and the spaces in " x " stay. A
    // single quote character counts as both the opening and the closing one and gives the empty
    // text.
    const struct {
        std::string operand;
        std::string expected;
    } cases[] = {
        {"\"hello\"", "hello"}, {"\"\"", ""},  {"\"", ""},         {"\"a\"b\"", "a\"b"},
        {"t", "say \"hi\""},    {"empty", ""}, {"\" x \"", " x "},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(get_string(test.operand, variables, 1), test.expected) << test.operand;
    }
    const std::string quoting = "Error: TEXT must be surrounded by \"'s on line 6";
    // An unknown name without quotes gets the quoting message too, not one about a missing
    // variable. "t " belongs here because operands are not trimmed before the lookup.
    for (const char* operand : {"hello", "\"hello", "hello\"", "'hi'", "", "t "}) {
        EXPECT_EQ(error_of([&] { get_string(operand, variables, 6); }), quoting) << operand;
    }
    EXPECT_EQ(error_of([&] { get_string("n", variables, 7); }),
              "Error: Expected TEXT variable on line 7");
    EXPECT_EQ(error_of([&] { get_string("d", variables, 7); }),
              "Error: Expected TEXT variable on line 7");
}

TEST_F(operand_test, lookups_leave_the_table_unchanged) {
    const std::size_t before = variables.size();
    // The errors are ignored on purpose: what counts is that a failed lookup adds no entry, as a
    // map's operator[] would, since the name would then appear declared.
    error_of([&] { get_int("missing", variables, 1); });
    error_of([&] { get_string("missing", variables, 1); });
    EXPECT_EQ(variables.size(), before);
}

}  // namespace
}  // namespace tarnix
