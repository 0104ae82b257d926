// The UTF-8 walker reads bytes as browsers' decoders do, and every count and cut it
// gives agrees with that reading.
#include "tarnix/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnix {
namespace {

std::vector<char32_t> decoded(std::string_view text) {
    std::vector<char32_t> code_points;
    for (std::size_t at = 0; at < text.size();) {
        const utf8_character character = utf8_character_at(text, at);
        code_points.push_back(character.code_point);
        at += character.bytes;
    }
    return code_points;
}

constexpr char32_t fffd = replacement_character;

// The expected code points were worked out by stepping through the standard's decoder
// by hand; the test against Node's TextDecoder below agrees with them.
struct decoding_case {
    std::string_view bytes;
    std::vector<char32_t> code_points;
};
const decoding_case decoding_cases[] = {
    {"A", {U'A'}},
    {"\xC3\xA9", {0xE9}},
    {"\xE2\x82\xAC", {0x20AC}},
    {"\xF0\x9F\x98\x80", {0x1F600}},
    {"\xED\x9F\xBF", {0xD7FF}},            // the last before the surrogates
    {"\xF4\x8F\xBF\xBF", {0x10FFFF}},      // the last code point
    {"\xEF\xBB\xBF", {0xFEFF}},            // a byte order mark is a character
    {"\xC0\x80", {fffd, fffd}},            // C0 starts nothing: two
    {"\xE2\x82\x41", {fffd, U'A'}},        // the A breaks the sequence off and is read again
    {"\xF0\x9F\x98", {fffd}},              // cut short by the end: one
    {"\xED\xA0\x80", {fffd, fffd, fffd}},  // a surrogate: ED allows only 80 to 9F next
    {"\xE0\x80\x80", {fffd, fffd, fffd}},  // overlong: E0 allows only A0 to BF next
    {"\xF4\x90\x80\x80", {fffd, fffd, fffd, fffd}},  // above U+10FFFF
    {"\xF0\x9F\x41", {fffd, U'A'}},
    {"\x80\xBF", {fffd, fffd}},  // continuation bytes on their own
    {"\xF5\xFF\xFE", {fffd, fffd, fffd}},
    {"\xC3\xC3\xA9", {fffd, 0xE9}},
};

TEST(utf8_walker, reads_each_maximal_invalid_subsequence_as_one_replacement_character) {
    for (const decoding_case& each : decoding_cases) {
        EXPECT_EQ(decoded(each.bytes), each.code_points) << testing::PrintToString(each.bytes);
    }
    EXPECT_EQ(utf8_character_at("\xF0\x9F\x98", 0).form, utf8_form::unfinished);
    EXPECT_EQ(utf8_character_at("\xF0\x9F\x41", 0).form, utf8_form::invalid);
    EXPECT_EQ(utf8_character_at("\xF0\x9F\x98\x80", 0).utf16_units(), 2u);
}

TEST(utf8_walker, counts_columns_of_whole_characters) {
    const std::string_view smile = "a\xF0\x9F\x98\x80z";  // a, U+1F600, z
    const std::string_view broken = "\xC0\x80\xE2\x82z";  // four characters
    struct column_case {
        std::string_view text;
        std::size_t offset;
        std::size_t utf16_units;
        std::size_t code_points;
    };
    const column_case cases[] = {
        {smile, 0, 0, 0},
        {smile, 1, 1, 1},
        {smile, 3, 1, 1},  // inside the character: up to its
                           // start
        {smile, 5, 3, 2},
        {smile, 6, 4, 3},
        {smile, 99, 4, 3},  // past the end: the whole text
        {broken, 2, 2, 2},
        {broken, 3, 2, 2},
        {broken, 4, 3, 3},
        {broken, 5, 4, 4},
    };
    for (const column_case& each : cases) {
        EXPECT_EQ(utf16_units_before(each.text, each.offset), each.utf16_units)
            << testing::PrintToString(each.text) << " at " << each.offset;
        EXPECT_EQ(code_points_before(each.text, each.offset), each.code_points)
            << testing::PrintToString(each.text) << " at " << each.offset;
    }
    EXPECT_EQ(byte_offset_of_utf16(smile, 1), 1u);
    EXPECT_EQ(byte_offset_of_utf16(smile, 2), 1u);  // between the halves of the pair
    EXPECT_EQ(byte_offset_of_utf16(smile, 3), 5u);
    EXPECT_EQ(byte_offset_of_utf16(smile, 99), smile.size());
    EXPECT_EQ(byte_offset_of_utf16(broken, 3), 4u);
    EXPECT_EQ(byte_offset_of_utf16("", 5), 0u);
}

TEST(utf8_walker, cuts_between_characters) {
    struct cut_case {
        std::string_view text;
        std::size_t most_bytes;
        std::string_view kept;
    };
    const cut_case cases[] = {
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"a\xF0\x9F\x98\x80", 4, "a"},
        {"\xE2\x82\x41", 1, ""},  // E2 82 is one character
        {"\xE2\x82\x41", 2, "\xE2\x82"},
        {"\xC0\x80", 1, "\xC0"},          // C0 is a character of its own
        {"\xED\xA0\x80", 2, "\xED\xA0"},  // three characters of one byte
        {"\xC3\xA9\x80\x80", 3, "\xC3\xA9\x80"},
        {"abc", 0, ""},
        {"abc", 99, "abc"},
    };
    for (const cut_case& each : cases) {
        EXPECT_EQ(cut_at_character(each.text, each.most_bytes), each.kept)
            << testing::PrintToString(each.text) << " to " << each.most_bytes;
    }
    // What a streaming decoder keeps for the next piece: only a start that more bytes
    // could finish.
    const std::pair<std::string_view, std::string_view> pieces[] = {
        {"a\xF0\x9F\x98", "a"},
        {"a\xE2\x82", "a"},
        {"a\xC3", "a"},
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
        {"a\xC0", "a\xC0"},          // C0 starts nothing
        {"a\xED\xA0", "a\xED\xA0"},  // A0 has broken ED off
        {"a\xF4\x90", "a\xF4\x90"},
        {"\x80\x80\x80\x80", "\x80\x80\x80\x80"},
        {"", ""},
    };
    for (const auto& [text, kept] : pieces) {
        EXPECT_EQ(complete_characters(text), kept) << testing::PrintToString(text);
    }
}

#ifdef TARNIX_NODE

// 0 and the end of each character.
std::vector<std::size_t> boundaries(std::string_view text) {
    std::vector<std::size_t> ends{0};
    for (std::size_t at = 0; at < text.size();) {
        at += utf8_character_at(text, at).bytes;
        ends.push_back(at);
    }
    return ends;
}

struct browser_reading {
    std::vector<char32_t> code_points;
    std::size_t utf16_length = 0;
    std::vector<char32_t> streamed;  // as the first piece of a longer text
};

std::vector<char32_t> code_points_of(const std::string& hex_list) {
    std::vector<char32_t> code_points;
    std::istringstream words(hex_list);
    for (unsigned long code_point = 0; words >> std::hex >> code_point;) {
        code_points.push_back(static_cast<char32_t>(code_point));
    }
    return code_points;
}

// Every string of one to four bytes over bytes at the edges of the decoder's ranges.
std::vector<std::string> edge_strings() {
    const unsigned char alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                      0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                      0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> strings{""};
    std::vector<std::string> all;
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& start : strings) {
            for (const unsigned char byte : alphabet) {
                longer.push_back(start + static_cast<char>(byte));
            }
        }
        strings = std::move(longer);
        all.insert(all.end(), strings.begin(), strings.end());
    }
    return all;
}

std::vector<char32_t> joined(std::vector<char32_t> first, const std::vector<char32_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(utf8_walker, agrees_with_the_text_decoder_of_node_on_every_short_string_of_edge_bytes) {
    const std::vector<std::string> strings = edge_strings();
    // Names of their own, since other builds' tests may run beside this one.
    const std::string stem = (std::filesystem::path(testing::TempDir()) /
                              ("tarnix-utf8-" + std::to_string(std::random_device()())))
                                 .string();
    const std::filesystem::path input = stem + "-strings.txt";
    const std::filesystem::path output = stem + "-decoded.txt";
    {
        std::ofstream file(input, std::ios::binary);
        constexpr char hex[] = "0123456789abcdef";
        for (const std::string& each : strings) {
            for (const char c : each) {
                file << hex[static_cast<unsigned char>(c) >> 4] << hex[c & 0xF];
            }
            file << '\n';
        }
    }
    const std::string command = std::string("\"") + TARNIX_NODE + "\" \"" +
                                TARNIX_TEXT_DECODER_SCRIPT + "\" \"" + input.string() + "\" \"" +
                                output.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::unordered_map<std::string, browser_reading> browser{{"", {}}};
    {
        std::ifstream file(output, std::ios::binary);
        std::string line;
        for (const std::string& each : strings) {
            ASSERT_TRUE(std::getline(file, line)) << "the decoder's answers end early";
            const std::size_t first_bar = line.find('|');
            const std::size_t second_bar = line.find('|', first_bar + 1);
            browser[each] = {code_points_of(line.substr(0, first_bar)),
                             std::stoul(line.substr(first_bar + 1, second_bar - first_bar - 1)),
                             code_points_of(line.substr(second_bar + 1))};
        }
    }
    std::filesystem::remove(input);
    std::filesystem::remove(output);

    // One string that disagrees shows the fault: the test stops after it.
    for (const std::string& text : strings) {
        const std::string shown = testing::PrintToString(text);
        const browser_reading& whole = browser.at(text);
        EXPECT_EQ(decoded(text), whole.code_points) << shown;
        EXPECT_EQ(utf16_units_before(text, text.size()), whole.utf16_length) << shown;
        EXPECT_EQ(decoded(complete_characters(text)), whole.streamed)
            << shown << ": a streaming decoder keeps other bytes for the next piece";
        const std::vector<std::size_t> ends = boundaries(text);
        for (const std::size_t end : ends) {
            // The decoder is at rest between characters: each side reads as in the whole.
            const browser_reading& before = browser.at(text.substr(0, end));
            EXPECT_EQ(joined(before.code_points, browser.at(text.substr(end)).code_points),
                      whole.code_points)
                << shown << " split at " << end;
            EXPECT_EQ(utf16_units_before(text, end), before.utf16_length) << shown << " at " << end;
            EXPECT_EQ(code_points_before(text, end), before.code_points.size())
                << shown << " at " << end;
            EXPECT_EQ(byte_offset_of_utf16(text, before.utf16_length), end)
                << shown << " at " << end;
        }
        for (std::size_t most = 0; most <= text.size(); ++most) {
            std::size_t last_boundary = 0;
            for (const std::size_t end : ends) {
                last_boundary = end <= most ? end : last_boundary;
            }
            EXPECT_EQ(cut_at_character(text, most).size(), last_boundary)
                << shown << " cut to " << most;
        }
        if (HasFailure()) {
            return;
        }
    }
}

#else

TEST(utf8_walker, agrees_with_the_text_decoder_of_node_on_every_short_string_of_edge_bytes) {
    GTEST_SKIP() << "Node.js was not found when the build was configured";
}

#endif

}  // namespace
}  // namespace tarnix
