// Hovers as data: the parts a page shows, and the one text the editor server shows.
#include "tarnix/hover.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "tarnix/analysis.h"

namespace tarnix {
namespace {

// Checks what a hover answers at chosen places of one small script, first as the single presented
// text, then as separate parts. Both tests analyse the script, turn a file line and a word into a
// byte offset, and ask for the hover there, which is empty where no command stands. Expected texts
// depend on line positions and on values set earlier, so a line put into the script shifts the
// numbers below it.
constexpr std::string_view script =
    "SIMPLE n\n"                      // 1
    "FORCE n = 4\n"                   // 2
    "CHECK (n > 3) FIRELN \"big\"\n"  // 3
    "CHECK (n > 9) FIRE \"small\"\n"  // 4
    "STUN 2500\n"                     // 5
    "# a comment\n"                   // 6
    "TEXT t\n"                        // 7
    "FORCE t = \"hi\"\n"              // 8
    "LOOP spin (2 TIMES)\n"           // 9
    "ENDLOOP spin\n"                  // 10
    "NUKE\n";                         // 11

// The offset of the first `word` on file line `file_line` of the script.
std::uint32_t offset_of(const analysis& result, int file_line, std::string_view word) {
    const std::size_t column = result.file_line_text(file_line).find(word);
    // ASSERT_NE would not compile here, as it returns without a value.
    EXPECT_NE(column, std::string_view::npos) << word << " on line " << file_line;
    return result.line_start(file_line) + static_cast<std::uint32_t>(column);
}

TEST(hover, is_presented_as_the_editor_server_shows_it) {
    const analysis result(script);
    const std::string skipped = "\nSkipped: its guard does not let it run.";
    struct hover_case {
        int file_line;
        std::string_view word;
        std::string text;
    };
    const hover_case cases[] = {
        {1, "n", "SIMPLE n = 0 after this line"},
        {2, "n", "SIMPLE n = 4 after this line"},
        {2, "FORCE", command_description(command::force) + "\nn is now 4."},
        {3, "CHECK",
         command_description(command::check) + "\nThe condition held: the guarded command runs."},
        {3, "FIRELN", command_description(command::fireln) + "\nPrints the line: big"},
        {4, "FIRE", command_description(command::fire) + "\nPrints: small" + skipped},
        {5, "STUN", command_description(command::stun) + "\nPauses for 3 s of processor time."},
        {8, "t", "TEXT t = \"hi\" after this line"},
        {9, "LOOP", command_description(command::loop) + "\nSets the loop count to 2."},
        {10, "ENDLOOP", command_description(command::endloop) + "\nCloses the LOOP on line 9."},
        {11, "NUKE", command_description(command::nuke)},
    };
    for (const hover_case& each : cases) {
        const std::optional<hover_info> found =
            hover(result, offset_of(result, each.file_line, each.word));
        // Must stop the test here, since the next lines dereference the hover.
        ASSERT_TRUE(found) << each.word << " on line " << each.file_line;
        EXPECT_EQ(present(*found), each.text) << each.word << " on line " << each.file_line;
        // The span covers just the word pointed at, not its operand or the whole line.
        EXPECT_EQ(result.text_of(found->span), each.word);
    }
    EXPECT_FALSE(hover(result, result.line_start(6)));  // a comment holds no command
    // Past the text's end there is no command, though the last line has no line end.
    const analysis unended("FIRELN \"a\"\nNUKE");
    // The first line takes 11 bytes and NUKE bytes 11 to 14, so 15 equals the text's size and 16
    // lies beyond it.
    EXPECT_TRUE(hover(unended, 15));  // the text's very end is NUKE's
    EXPECT_FALSE(hover(unended, 16));
}

TEST(hover, gives_its_parts) {
    const analysis result(script);
    const std::optional<hover_info> value = hover(result, offset_of(result, 4, "n >"));
    ASSERT_TRUE(value);
    const auto* variable = std::get_if<variable_hover>(&value->subject);
    ASSERT_TRUE(variable);
    EXPECT_EQ(variable->name, "n");
    EXPECT_EQ(variable->kind_word, "SIMPLE");
    EXPECT_EQ(variable->value, "4");

    const std::optional<hover_info> skipped = hover(result, offset_of(result, 4, "FIRE"));
    ASSERT_TRUE(skipped);
    const auto* command = std::get_if<command_hover>(&skipped->subject);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->description, command_description(command::fire));
    // The outcome tells what FIRE would print even though it is skipped; the flag carries the skip
    // apart from it, and the presented text joins the two.
    EXPECT_EQ(command->outcome, "Prints: small");
    EXPECT_TRUE(command->skipped_by_guard);
    // The same parts for the command, wherever they are asked.
    const command_hover asked = hover_of_command(result, result.commands_on(4).back());
    EXPECT_EQ(asked.outcome, command->outcome);
    EXPECT_TRUE(asked.skipped_by_guard);
    EXPECT_FALSE(hover_of_command(result, result.commands_on(3).back()).skipped_by_guard);
}

}  // namespace
}  // namespace tarnix
