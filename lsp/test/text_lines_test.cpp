#include "lsp/text_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnix::lsp {
namespace {

std::vector<std::uint32_t> starts_of(const text_lines& lines) {
    std::vector<std::uint32_t> starts;
    starts.reserve(static_cast<std::size_t>(lines.count()));
    for (int line = 0; line < lines.count(); ++line) {
        starts.push_back(lines.start(line));
    }
    return starts;
}

TEST(TextLines, CrLfLfAndALoneCrEachEndALine) {
    struct case_ {
        std::string text;
        std::vector<std::uint32_t> starts;
    };
    const case_ cases[] = {
        {"", {0}},
        {"a", {0}},
        {"a\n", {0, 2}},
        {"a\r\nb", {0, 3}},
        {"a\rb", {0, 2}},
        {"a\r", {0, 2}},  // a CR at the very end
        {"\r\n\r\n", {0, 2, 4}},
        {"\n\r", {0, 1, 2}},
        {"a\r\rb\n\r\n", {0, 2, 3, 5, 7}},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(starts_of(text_lines(each.text)), each.starts) << each.text;
    }
}

TEST(TextLines, PositionsCountUtf16UnitsAndStopBeforeTheLineEnd) {
    // Line 1 holds a character outside the BMP (two units) and ends in CR LF.
    const std::string text = "FIRE x\n\xF0\x9F\x98\x80 y\r\nz\rNUKE";
    const text_lines lines(text);
    struct case_ {
        std::uint32_t offset;
        position at;
    };
    const case_ cases[] = {
        {0, {0, 0}},  {6, {0, 6}},  {7, {1, 0}},  {11, {1, 2}}, {13, {1, 4}},
        {14, {1, 4}},  // between the CR and the LF: the line's end, not past the CR
        {15, {2, 0}}, {16, {2, 1}}, {17, {3, 0}}, {21, {3, 4}}, {99, {3, 4}},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(lines.position_of(text, each.offset), each.at) << each.offset;
    }
    struct back_case {
        position at;
        std::optional<std::uint32_t> offset;
    };
    const back_case back[] = {
        {{1, 2}, 11},  {{1, 1}, 7},  // inside the surrogate pair: the character's start
        {{1, 99}, 13},               // beyond the line: its end, before the CR
        {{2, 5}, 16},                // a lone CR ends the line too
        {{3, 4}, 21},  {{4, 0}, std::nullopt},
    };
    for (const back_case& each : back) {
        EXPECT_EQ(lines.offset_of(text, each.at), each.offset) << each.at.line;
    }
    EXPECT_EQ(lines.offset_at_or_end(text, {4, 0}), 21u);
}

TEST(TextLines, AnEditThatWouldStartOrEndInsideACrLfTakesItWhole) {
    const std::string text = "a\r\nb\rc";
    using widened = text_lines::widened;
    const auto whole = [&text](std::uint32_t begin, std::uint32_t end) {
        const widened found = text_lines::whole_line_ends(text, begin, end);
        return std::make_pair(found.begin, found.end);
    };
    EXPECT_EQ(whole(1, 2), std::make_pair(1u, 3u));  // the CR of a CR LF
    EXPECT_EQ(whole(2, 4), std::make_pair(1u, 4u));
    EXPECT_EQ(whole(4, 5), std::make_pair(4u, 5u));  // a lone CR is a line end of its own
    EXPECT_EQ(whole(0, 1), std::make_pair(0u, 1u));
}

// Random edits of a text made of line-end bytes and letters: the lines kept up to date
// are always those of the text read afresh, also where an edit joins a CR to a LF or
// parts them.
TEST(TextLines, UpdatedLinesAreThoseOfTheTextReadAfresh) {
    std::mt19937 random(27);
    const std::string alphabet = "\r\n\r\nab";
    const auto piece = [&](std::size_t most) {
        std::string made(random() % (most + 1), ' ');
        for (char& each : made) {
            each = alphabet[random() % alphabet.size()];
        }
        return made;
    };
    for (int round = 0; round < 200; ++round) {
        std::string text = piece(30);
        text_lines lines(text);
        for (int edit = 0; edit < 30; ++edit) {
            const auto begin = static_cast<std::uint32_t>(random() % (text.size() + 1));
            const auto removed = static_cast<std::uint32_t>(random() % (text.size() - begin + 1));
            const std::string inserted = piece(4);
            const std::string before = text;
            text.replace(begin, removed, inserted);
            lines.update(text, begin, removed, static_cast<std::uint32_t>(inserted.size()));
            ASSERT_EQ(starts_of(lines), starts_of(text_lines(text)))
                << "from \"" << before << "\", " << removed << " bytes at " << begin
                << " replaced by \"" << inserted << "\"";
        }
    }
}

}  // namespace
}  // namespace tarnix::lsp
