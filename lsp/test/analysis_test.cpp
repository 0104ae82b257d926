/*
 * Builds analyses of short scripts and compares the facts they hold with expected ones: the first
 * error and its place, variable values line by line, the commands on a line, and labels.
 * Construction does the whole work, including a dry run, so each test passes a script to the
 * constructor and then reads results. A table of scripts feeds the parameterized error test; the
 * remaining tests carry their own scripts. File lines and columns count from 0, while the line
 * numbers inside messages follow the language's own counting.
 */
#include "analysis.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarnix::lsp {
namespace {

struct error_case {
    const char* name;
    const char* script;
    int file_line;  // 0-based; -1 for a clean script
    const char* message;
};

// Errors land on the file's own line, however the language numbers its lines.
const error_case error_cases[] = {
    {"parse error after comments, blank lines and a CHECK",
     "# setup\n\nSIMPLE x\n\n# guarded\nCHECK (x < 1) FIRELN x\n\nPRINT x\nNUKE\n", 7,
     "Illegal Command PRINT on line 4"},
    {"a line of spaces is kept and rejected", "SIMPLE x\n  \nNUKE\n", 1,
     "Illegal Command  on line 2"},
    {"guarded command's error on its CHECK line", "# c\nSIMPLE x\nCHECK (x < 1) SIMPLE y\nNUKE\n",
     2, "Illegal Command in CHECK(FAIL) statement SIMPLE on line 3"},
    {"error after two CHECKs", "SIMPLE x\nCHECK (x < 1) NUKE\n# c\nCHECKFAIL NUKE\nFORCE y = 1\n",
     4, "Error: Variable has not been declared on line 6"},
    {"missing NUKE at the end of the file", "FIRELN \"a\"\n\n# end\n", 2,
     "Error: unexpected end of script.  No NUKE statement."},
    {"missing NUKE without a final newline", "FIRELN \"a\"", 0,
     "Error: unexpected end of script.  No NUKE statement."},
    {"empty script", "", 0, "Error: unexpected end of script.  No NUKE statement."},
    {"run error of a TELEPORT the run reaches",
     "# c\n\nSIMPLE x\nCHECK (x < 1) FIRELN \"a\"\nTELEPORT nowhere\nNUKE\n", 4,
     "Error: LABEL has not been declared on line 4"},
    {"run error of a guarded TELEPORT on its CHECK line",
     "SIMPLE x\n\nCHECK (x < 1) TELEPORT nowhere\nNUKE\n", 2,
     "Error: LABEL has not been declared on line 3"},
    {"run error after a STUN, which does not wait", "STUN 100000\nTELEPORT nowhere\nNUKE\n", 1,
     "Error: LABEL has not been declared on line 2"},
    {"run error inside a loop", "LOOP l (3 TIMES)\nFIRE \"x\"\nENDLOOP l\nTELEPORT nowhere\nNUKE\n",
     3, "Error: LABEL has not been declared on line 4"},
    {"TELEPORT that a false CHECK skips", "SIMPLE x\nCHECK (x > 1) TELEPORT nowhere\nNUKE\n", -1,
     ""},
    {"TELEPORT after the NUKE", "NUKE\nTELEPORT nowhere\n", -1, ""},
    {"clean script", "# c\nSIMPLE x\nFORCE x = 2\nTELEPORT end\nLABEL end\nNUKE\n", -1, ""},
};

class AnalysisErrors : public testing::TestWithParam<error_case> {};

TEST_P(AnalysisErrors, FirstErrorOnItsFileLine) {
    const error_case& each = GetParam();
    const script_analysis analysis(each.script);
    if (each.file_line < 0) {
        // The streamed message is evaluated only when the expectation fails, which is when there
        // is an error to dereference.
        EXPECT_FALSE(analysis.error()) << analysis.error()->message;
        return;
    }
    // Must be an ASSERT: the two checks below dereference the error.
    ASSERT_TRUE(analysis.error());
    EXPECT_EQ(analysis.error()->where.file_line, each.file_line);
    EXPECT_EQ(analysis.error()->message, each.message);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AnalysisErrors, testing::ValuesIn(error_cases),
                         [](const testing::TestParamInfo<error_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so other characters become underscores. Case names
                             // must still differ from one another after that.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // The cast keeps the argument within the range isalnum is defined
                                 // for, as plain char may be negative.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(Analysis, DryRunPrintsNothingAndStopsAtItsStepBound) {
    const char* script =
        "LOOP l (2000000000 TIMES)\nFIRELN \"spam\"\nENDLOOP l\nTELEPORT nowhere\nNUKE\n";
    // Capture starts before the construction below, because the dry run happens in the constructor
    // and a FIRELN that really printed would do it there.
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const script_analysis bounded(script, analysis_limits{1000});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Two billion passes are not run; the TELEPORT after them is not reached.
    EXPECT_FALSE(bounded.error());
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Analysis, ErrorSpansTheLineWithoutItsIndentOrCarriageReturn) {
    const script_analysis analysis("NUKE\n   bogus word  \r\n");
    ASSERT_TRUE(analysis.error());
    // Columns count from the start of the line, not of the text: three spaces put the first
    // character at 3, and the ten characters of "bogus word" put the exclusive end at 13. The two
    // trailing spaces and the carriage return are left out.
    EXPECT_EQ(analysis.error()->where.begin, 3u);
    EXPECT_EQ(analysis.error()->where.end, 13u);
}

TEST(Analysis, VariableValuesAfterEachLine) {
    const script_analysis analysis(
        "SIMPLE n\nFORCE n = 1\n# comment\nFIRELN n\nCHECK (n > 0) ENGAGE n = n + 5\n"
        "TEXT t\nFORCE t = \"a b\"\nDECIMAL d\nFORCE d = 2.5\nNUKE\n");
    struct case_ {
        const char* name;
        int file_line;
        std::optional<held_value> value;
    };
    const case_ cases[] = {
        {"n", 0, 0},
        {"n", 1, 1},
        {"n", 2, 1},
        {"n", 3, 1},
        {"n", 4, 6},
        {"n", 9, 6},
        {"t", 4, std::nullopt},
        {"t", 5, std::string()},
        {"t", 6, std::string("a b")},
        {"d", 8, 2.5},
        {"missing", 9, std::nullopt},
    };
    for (const case_& each : cases) {
        const auto state = analysis.variable_after(each.name, each.file_line);
        // Stops the test on a mismatch, since the comparison below dereferences both sides.
        ASSERT_EQ(state.has_value(), each.value.has_value()) << each.name << each.file_line;
        if (state) {
            EXPECT_EQ(*state->value, *each.value) << each.name << " after " << each.file_line;
        }
    }
    EXPECT_EQ(analysis.variables().at("t").kind, variable_kind::text);
}

TEST(Analysis, ACheckLineHoldsTwoCommandsWithTheirColumns) {
    // The words are in lower case and widely spaced to show that neither matters. The condition
    // ends at column 15 and three spaces follow, which puts fireln at 18.
    const script_analysis analysis("SIMPLE x\n  check (x < 1)   fireln x\nNUKE\n");
    const std::vector<const command_site*> sites = analysis.commands_on(1);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0]->kind, command::check);
    EXPECT_EQ(sites[0]->word.begin, 2u);
    EXPECT_EQ(sites[0]->word.end, 7u);
    EXPECT_TRUE(sites[0]->condition_held);
    EXPECT_EQ(sites[1]->kind, command::fireln);
    EXPECT_TRUE(sites[1]->guarded);
    EXPECT_EQ(sites[1]->line_number, 3);
    EXPECT_EQ(sites[1]->word.begin, 18u);
    EXPECT_EQ(sites[1]->printed, "0");
    EXPECT_TRUE(analysis.commands_on(0).size() == 1 && analysis.commands_on(3).empty());
}

TEST(Analysis, FactsStopAtAParseError) {
    const script_analysis analysis("LABEL a\nbogus\nLABEL b\nNUKE\n");
    EXPECT_NE(analysis.label("a"), nullptr);
    EXPECT_EQ(analysis.label("b"), nullptr);
    // Just LABEL a is counted: the line that fails to parse adds no command, and neither do the
    // lines after it.
    EXPECT_EQ(analysis.commands().size(), 1u);
}

}  // namespace
}  // namespace tarnix::lsp
