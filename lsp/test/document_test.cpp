#include "lsp/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnix::lsp {
namespace {

struct change {
    range replaced;
    std::string text;
};

TEST(Document, RangedChangesApplyInOrderInTheProtocolsPositions) {
    struct case_ {
        std::string before;
        std::vector<change> changes;
        std::string after;
    };
    const case_ cases[] = {
        // Several in one notification, each on the text the one before left.
        {"SIMPLE x\nFIRE x\nNUKE\n",
         {{{{1, 4}, {1, 4}}, "LN"}, {{{0, 0}, {0, 0}}, "DECIMAL y\n"}, {{{2, 0}, {2, 6}}, "STUN"}},
         "DECIMAL y\nSIMPLE x\nSTUN x\nNUKE\n"},
        // Spanning lines, and deleting whole lines.
        {"a\nb\nc\nd\n", {{{{0, 1}, {2, 1}}, "X"}}, "aX\nd\n"},
        {"a\nb\nc\n", {{{{1, 0}, {3, 0}}, ""}}, "a\n"},
        // CR LF: a column beyond the line stops before the CR; a range over the line end
        // takes it whole.
        {"a\r\nb\r\n", {{{{0, 9}, {0, 9}}, "!"}}, "a!\r\nb\r\n"},
        {"a\r\nb\r\n", {{{{0, 1}, {1, 0}}, "\n"}}, "a\nb\r\n"},
        {"a\r\nb\r\n", {{{{0, 1}, {1, 0}}, ""}, {{{0, 2}, {0, 2}}, "\r\n"}}, "ab\r\n\r\n"},
        // A lone CR ends a line.
        {"a\rb", {{{{1, 0}, {1, 1}}, "c"}}, "a\rc"},
        // Outside the BMP: U+1F600 is two units, and its bytes go whole.
        {"FIRE \"\xF0\x9F\x98\x80!\"\n", {{{{0, 6}, {0, 8}}, "\xC3\xA9"}}, "FIRE \"\xC3\xA9!\"\n"},
        {"\xF0\x9F\x98\x80\n", {{{{0, 2}, {0, 2}}, "x"}}, "\xF0\x9F\x98\x80x\n"},
        // Past the end, and a start after the end.
        {"a\n", {{{{7, 0}, {9, 0}}, "b"}}, "a\nb"},
        {"abc", {{{{0, 2}, {0, 1}}, "-"}}, "a-bc"},
    };
    for (const case_& each : cases) {
        document edited(each.before, line_end_reading::as_written);
        for (const change& step : each.changes) {
            edited.apply(step.replaced, step.text);
        }
        EXPECT_EQ(edited.text(), each.after) << each.before;
    }
}

// As tarnix reads a file on Windows: each CR LF is one line end, and the analysis's
// offsets into the text read so ("SIMPLE x\nFIRE x\nNUKE\rx\n") map back to the
// client's bytes.
TEST(Document, ReadAsWindowsReadsAFileEachCrLfIsALineEnd) {
    document edited("SIMPLE x\r\nFIRE x\r\nNUKE\rx\r\n", line_end_reading::crlf_as_lf);
    struct case_ {
        std::uint32_t read_offset;
        position at;
    };
    const case_ cases[] = {
        {0, {0, 0}},  {8, {0, 8}},  {9, {1, 0}},  {15, {1, 6}},
        {16, {2, 0}}, {21, {3, 0}}, {22, {3, 1}}, {23, {4, 0}},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(edited.position_of(each.read_offset), each.at) << each.read_offset;
        EXPECT_EQ(edited.offset_of(each.at), each.read_offset) << each.read_offset;
    }
    edited.apply({{1, 0}, {1, 4}}, "FIRELN");
    EXPECT_EQ(edited.text(), "SIMPLE x\r\nFIRELN x\r\nNUKE\rx\r\n");
    EXPECT_EQ(edited.position_of(18), (position{2, 0}));  // NUKE, after FIRELN's CR LF
    // An edit of the text read is an edit of the client's in its positions.
    const text_edit_in_positions edit = edited.edit_of(9, 15, "FIRE");
    EXPECT_EQ(edit.replaced.start, (position{1, 0}));
    EXPECT_EQ(edit.replaced.end, (position{1, 6}));
    EXPECT_EQ(edit.new_text, "FIRE");
}

TEST(Document, AnEditOfACrBeforeALfReplacesTheLineEnd) {
    const document edited("FIRELN \"a\"\r\nNUKE\r\n", line_end_reading::as_written);
    const text_edit_in_positions removal = edited.edit_of(10, 11, "");
    EXPECT_EQ(removal.replaced.start, (position{0, 10}));
    EXPECT_EQ(removal.replaced.end, (position{1, 0}));
    EXPECT_EQ(removal.new_text, "\n");
}

}  // namespace
}  // namespace tarnix::lsp
