/*
 * Checks space trimming and the line-number suffix of error messages. Each trimming case goes
 * through both the in-place and the returning form, which must agree; tabs, carriage returns and
 * NUL bytes survive, and they shield spaces on their inner side.
 */
#include "text.h"

#include <string>

#include <gtest/gtest.h>

#include "error.h"

namespace tarnix {
namespace {

TEST(trim, removes_only_spaces_at_both_ends) {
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
    for (const auto& test : cases) {
        // trim changes its argument, so it works on a copy and the original stays intact for
        // trimmed and the failure text.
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
    EXPECT_EQ(create_e_message("Illegal Command ", 1), "Illegal Command  on line 1");
}

}  // namespace
}  // namespace tarnix
