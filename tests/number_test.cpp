/*
 * Checks the number conversions against independent references. read_number must agree with the
 * standard stream, by way of expect_same_as_stream, on listed, exhaustively combined and random
 * texts. read_short_integer must agree with read_number followed by truncate_to_int, and
 * format_decimal with the "%g" of snprintf. Clamping and the spelling of NaN are checked against
 * values written out here. The random generators have fixed seeds, so a failing input comes up
 * again on the next run with the same library.
 */
#include "number.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tarnix {
namespace {

// libstdc++'s number extraction is the behaviour read_number reproduces on every system.
// libc++'s differs ("12abc" fails, "inf" reads), so there the reference is missing.
#if defined(_LIBCPP_VERSION)
constexpr bool stream_is_the_reference = false;
#else
// _LIBCPP_VERSION is defined by the library's own headers, so this choice has to stand after the
// includes.
constexpr bool stream_is_the_reference = true;
#endif
constexpr const char* no_reference_stream =
    "this standard library's stream extraction is not the reference (libstdc++'s is)";

// What the standard stream reads, the reference that read_number must match.
bool stream_reads(const std::string& text, double& value) {
    // The classic locale fixes the point as the decimal sign, whatever the global locale is.
    // Extraction skips leading white space and leaves what follows the number, so "2.5 7" reads as
    // 2.5.
    std::stringstream stream(text, std::ios::in | std::ios::out);
    stream.imbue(std::locale::classic());
    stream >> value;
    // Asks fail() and not good(), because reading "42" to its end sets the end-of-file bit
    // although the read succeeded.
    return !stream.fail();
}

void expect_same_as_stream(const std::string& text) {
    double expected = 0.0;
    double actual = 0.0;
    const bool stream_ok = stream_reads(text, expected);
    const bool ok = read_number(text, actual);
    // A failed ASSERT returns from this helper only, and the caller's loop goes on. When both
    // readings fail, the values they leave behind are not compared.
    ASSERT_EQ(ok, stream_ok) << "reading [" << text << "]";
    if (ok) {
        // Bit equality also tells -0.0 from 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
            << "reading [" << text << "]: " << actual << " vs " << expected;
    }
}

TEST(read_number, matches_the_stream_on_tricky_inputs) {
    if (!stream_is_the_reference) {
        GTEST_SKIP() << no_reference_stream;
    }
    // Several entries sit on a limit. 9007199254740993 is 2^53 + 1, which no double holds, so it
    // must be rounded. 1.7976931348623157e308 is the largest double and 1.7976931348623159e308
    // already overflows. "0e999999" has a huge exponent but the value zero.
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
    if (!stream_is_the_reference) {
        GTEST_SKIP() << no_reference_stream;
    }
    const std::string alphabet = "09+-.eE x";
    std::string text;
    // The lambda takes itself as a parameter because it cannot name itself. It checks the text
    // before it looks at the length, so prefixes count as well: with 9 characters and length 5
    // that makes 1 + 9 + 81 + 729 + 6561 + 59049 = 66430 texts.
    const auto visit = [&](auto&& self, std::size_t length) -> void {
        expect_same_as_stream(text);
        if (length == 0) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, length - 1);
            // Restores the shared text, so that the next character extends the same prefix.
            text.pop_back();
        }
    };
    visit(visit, 5);
}

TEST(read_number, matches_the_stream_on_random_decimals) {
    // The one-pass reading of plain decimals must round exactly as the stream does.
    std::mt19937_64 random(99);
    for (int i = 0; i < 100000; ++i) {
        std::string text = random() % 2 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 17);
        // May equal digits, and then the loop ends before a point is written. For the digits 123,
        // point 0 gives ".123", 1 gives "1.23" and 3 gives "123".
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        expect_same_as_stream(text);
        // The ASSERT inside the helper does not end this test, so without this check one mistake
        // could be reported up to 100000 times.
        if (HasFailure()) {
            return;
        }
    }
}

// The short path must give what the general one gives, and leave the rest to it.
TEST(read_short_integer, agrees_with_reading_and_truncating) {
    for (const std::string text :
         {"0", "-0", "7", "-7", "007", "123456789", "-999999999", "1000000000", "12a", "+5", "",
          "-", " 5", "5 ", "1.0", "1e3", "--1", "4294967296"}) {
        int fast = 0;
        double general = 0.0;
        const bool short_path = read_short_integer(text, fast);
        // The short path takes an optional minus and one to nine digits, which fit an int whatever
        // they are. 1000000000 would fit too, but its ten digits leave it to the general path.
        EXPECT_EQ(short_path, text == "0" || text == "-0" || text == "7" || text == "-7" ||
                                  text == "007" || text == "123456789" || text == "-999999999")
            << text;
        // A refusal does not mean that the text holds no number: "12a" is refused here, yet
        // read_number reads 12 from it.
        if (short_path) {
            ASSERT_TRUE(read_number(text, general)) << text;
            EXPECT_EQ(fast, truncate_to_int(general)) << text;
        }
    }
}

TEST(truncate_to_int, truncates_toward_zero_and_clamps) {
    // Converting a NaN, or a double whose whole part does not fit, to int is undefined in C++, so
    // these results have to be made explicitly. 2147483647.9 is above the largest int but still
    // truncates to it, while 3e9 has to be clamped.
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

// What the stream's default formatting writes, the reference for format_decimal.
std::string printf_rendering(double value) {
    // Ample room: "%g" writes at most six significant digits, so a long result such as
    // "-1.23457e-308" takes 13 characters.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

TEST(format_decimal, matches_the_six_digit_general_rendering) {
    // Includes values where the notation changes: 123456 stays plain and 1234567 becomes
    // 1.23457e+06. 999999.5 has six digits before its point but rounds up to a seventh, so it
    // becomes 1e+06.
    const double fixed[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        2.5,
        0.1,
        3.0,
        1234567.0,
        123456.0,
        999999.5,
        9999995.0,
        1e-5,
        1e-4,
        0.0001234565,
        1e16,
        1e300,
        -1e-300,
        5e-324,
        2.2250738585072014e-308,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        2147483647.0,
        -2147483648.0,
        0.5,
        1.5e-7,
    };
    for (const double value : fixed) {
        EXPECT_EQ(format_decimal(value), printf_rendering(value)) << value;
    }
    std::mt19937_64 random(12345);
    for (int i = 0; i < 200000; ++i) {
        // Random bits taken as a double reach all magnitudes, subnormals included. NaN is left out
        // because C libraries spell it differently; it has a test of its own below.
        const double value = std::bit_cast<double>(random());
        if (!std::isnan(value)) {
            ASSERT_EQ(format_decimal(value), printf_rendering(value)) << value;
        }
    }
    // Short decimal numbers, where rounding at the sixth digit matters most.
    for (int i = 0; i < 200000; ++i) {
        // Gives 0 to 99999.999 in steps of a thousandth, so up to two digits are rounded away:
        // 12345678 becomes 12345.678 and prints as 12345.7.
        const double value = static_cast<double>(random() % 100000000) / 1000.0;
        ASSERT_EQ(format_decimal(value), printf_rendering(value)) << value;
    }
}

// Where rendering takes its short path, from 1e-4 to 1e6: values spread over every
// decimal exponent there, and the values at and beside each rounding tie of the sixth
// digit, where a rounding off by one ulp would show.
TEST(format_decimal, matches_the_general_rendering_where_it_is_plain_decimal) {
    std::mt19937_64 random(2026);
    // Reaches half a decade past both ends of the short path, so the change to exponent notation
    // is crossed on either side. Drawing the exponent, not the value, gives each whole decade an
    // equal share.
    std::uniform_real_distribution<double> exponent(-4.5, 6.5);
    for (int i = 0; i < 300000; ++i) {
        const double magnitude = std::pow(10.0, exponent(random));
        const double value = (random() & 1) != 0 ? -magnitude : magnitude;
        ASSERT_EQ(format_decimal(value), printf_rendering(value)) << value;
    }
    for (int i = 0; i < 100000; ++i) {
        const int digits = 100000 + static_cast<int>(random() % 900000);
        // Six digits and a half, scaled by 10^-9 to 10^1: 123456 with 10^-3 gives 123.4565. The
        // product is itself rounded and may miss the exact tie, so the doubles on both sides are
        // tried too. 1e9 lies above the largest tie, 9999995, so stepping towards it goes up.
        const double tie = (digits + 0.5) * std::pow(10.0, static_cast<int>(random() % 11) - 9);
        for (const double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)}) {
            ASSERT_EQ(format_decimal(value), printf_rendering(value)) << value;
        }
    }
    // Values close to where the notation or the number of digits changes: 999999.4 rounds down to
    // 999999, while 999999.5 rounds up to 1e+06.
    for (const double value : {1e-4, 9.999995e-5, 0.000999999, 9.9999949999e5, 999999.4, 999999.5,
                               100000.0, 0.1, 0.3, 1.0 / 3.0, 123456.75, -0.000100001}) {
        EXPECT_EQ(format_decimal(value), printf_rendering(value)) << value;
    }
}

TEST(format_decimal, spells_nan_by_its_sign_on_every_system) {
    // copysign sets the sign bit explicitly, so the test does not depend on the sign quiet_NaN
    // happens to have. The expected texts are literals because the output of printf for NaN varies
    // between systems.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(format_decimal(std::copysign(nan, 1.0)), "nan");
    EXPECT_EQ(format_decimal(std::copysign(nan, -1.0)), "-nan");
}

}  // namespace
}  // namespace tarnix
