#include "protocol/text_position.h"

#include <gtest/gtest.h>

namespace tarnix::protocol {
namespace {

TEST(TextPosition, ColumnsCountUtf16UnitsAndInvalidBytesAsOne) {
    struct case_ {
        const char* line;
        std::size_t bytes;
        int units;
    };
    const case_ cases[] = {
        {"FIRE x", 6, 6},
        {"\xC3\xA9x", 3, 2},          // two-byte character
        {"\xE2\x82\xAC x", 5, 3},     // three-byte character
        {"\xF0\x9F\x98\x80x", 5, 3},  // four bytes: a surrogate pair
        {"\xFF\xFEx", 3, 3},          // bytes that start nothing
        {"\xE2\x82x", 3, 3},          // a sequence cut short
        {"\xC0\xAFx", 3, 3},          // an overlong form
        {"\xED\xA0\x80x", 4, 4},      // an encoded surrogate
        {"\xF4\x90\x80\x80x", 5, 5},  // beyond U+10FFFF
        {"ab", 10, 2},                // past the end
    };
    for (const case_& each : cases) {
        EXPECT_EQ(utf16_column(each.line, each.bytes), each.units) << each.line;
        if (each.bytes <= std::string_view(each.line).size()) {
            EXPECT_EQ(byte_column(each.line, each.units), each.bytes) << each.line;
        }
    }
}

TEST(TextPosition, AColumnInsideACharacterOrPastTheEndIsClamped) {
    EXPECT_EQ(byte_column("\xF0\x9F\x98\x80x", 1), 0u);  // between the two surrogates
    EXPECT_EQ(byte_column("abc", 99), 3u);
    EXPECT_EQ(byte_column("", 5), 0u);
}

}  // namespace
}  // namespace tarnix::protocol
