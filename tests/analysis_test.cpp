#include "tarnix/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "finding_explanations.h"
#include "platform.h"
#include "script_generator.h"
#include "text_run.h"

namespace tarnix {
namespace {

// The script as the command line runs it, without waiting in STUN.
tarnix_test::text_run run_for_real(std::string_view script) {
    return tarnix_test::run_text(script, tarnix_test::without_pauses());
}

// One script and the first error expected of it. A row with an empty message expects no error, and
// its remaining fields are not looked at.
struct error_case {
    const char* name;
    const char* script;
    const char* message;  // empty for a clean script
    int line_number;
    // Counts the lines of the text from 1. A missing NUKE is reported on the last line: 3 for the
    // script that ends in a comment, 1 for the empty one.
    int file_line;
    // Excludes the blanks around a statement and the carriage return at its end, even where the
    // message keeps the latter.
    const char* offending;  // the text the error's span covers
};

// The last two rows teleport to a label that does not exist and still expect no error: the label
// matters only when the TELEPORT is executed, and there a false CHECK or an earlier NUKE keeps the
// run from reaching it.
const error_case error_cases[] = {
    {"parse_error_after_comments_and_a_check",
     "# setup\n\nSIMPLE x\n\nCHECK (x < 1) FIRELN x\n  PRINT x  \nNUKE\n",
     "Illegal Command PRINT on line 4", 4, 6, "PRINT x"},
    {"guarded_command_on_its_check_line", "# c\nSIMPLE x\nCHECK (x < 1) SIMPLE y\nNUKE\n",
     "Illegal Command in CHECK(FAIL) statement SIMPLE on line 3", 3, 3, "SIMPLE y"},
    {"carriage_return_stays_in_the_message_not_the_span", "NUKE\r\n",
     "Illegal Command NUKE\r on line 1", 1, 1, "NUKE"},
    {"missing_nuke_at_the_end", "FIRELN \"a\"\n\n# end\n",
     "Error: unexpected end of script.  No NUKE statement.", 0, 3, ""},
    {"empty_script", "", "Error: unexpected end of script.  No NUKE statement.", 0, 1, ""},
    {"run_error_of_a_reached_teleport",
     "# c\n\nSIMPLE x\nCHECK (x < 1) FIRELN \"a\"\nTELEPORT nowhere\nNUKE\n",
     "Error: LABEL has not been declared on line 4", 4, 5, "TELEPORT nowhere"},
    {"run_error_of_a_guarded_teleport", "SIMPLE x\n\nCHECK (x < 1) TELEPORT nowhere\nNUKE\n",
     "Error: LABEL has not been declared on line 3", 3, 3, "TELEPORT nowhere"},
    {"run_error_inside_a_loop", "LOOP l (3 TIMES)\nFIRE \"x\"\nENDLOOP l\nTELEPORT gone\nNUKE\n",
     "Error: LABEL has not been declared on line 4", 4, 4, "TELEPORT gone"},
    {"teleport_that_a_false_check_skips", "SIMPLE x\nCHECK (x > 1) TELEPORT nowhere\nNUKE\n", "", 0,
     0, ""},
    {"teleport_after_the_nuke", "NUKE\nTELEPORT nowhere\n", "", 0, 0, ""},
};

// Each row of error_cases becomes one test, named after the row, so the names must be unique and
// hold only letters, digits and underscores.
class first_error : public testing::TestWithParam<error_case> {};

TEST_P(first_error, is_the_command_lines_report_on_the_files_own_line) {
    const error_case& each = GetParam();
    const analysis result(each.script);
    const tarnix_test::text_run real = run_for_real(each.script);
    if (each.message[0] == '\0') {
        EXPECT_FALSE(result.error()) << result.error()->message;
        EXPECT_EQ(real.status, 0);
        return;
    }
    ASSERT_TRUE(result.error());
    const script_error& error = *result.error();
    EXPECT_EQ(error.message, each.message);
    EXPECT_EQ(real.reported, tarnix_test::report(error.message, "s.tnx"));
    EXPECT_EQ(error.line_number, each.line_number);
    EXPECT_EQ(error.file_line, each.file_line);
    EXPECT_EQ(result.text_of(error.span), each.offending);
    EXPECT_EQ(result.file_line_of(error.span.begin), each.file_line);
    ASSERT_FALSE(result.findings().empty());
    EXPECT_EQ(result.findings().front().level, severity::error);
    EXPECT_EQ(result.findings().front().message, error.tool_message());
}

INSTANTIATE_TEST_SUITE_P(analysis, first_error, testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tools show the message without "Error: " and without " on line N", which counts lines
// otherwise than an editor; a message of its own stays whole.
TEST(first_error, shows_tools_the_message_without_its_prefix_and_line_number) {
    const struct {
        const char* script;
        const char* shown;
    } cases[] = {
        {"FIRELN x\nNUKE\n", "TEXT must be surrounded by \"'s"},
        {"PRINT\nNUKE\n", "Illegal Command PRINT"},
        {"SIMPLE a\nCHECK (a < 1) SIMPLE b\nNUKE\n",
         "Illegal Command in CHECK(FAIL) statement SIMPLE"},
        {"SIMPLE a b\nNUKE\n", "Error in variable declaration format"},
        {"FIRELN \"a\"\n", "unexpected end of script.  No NUKE statement."},
        {"TELEPORT x\nNUKE\n", "LABEL has not been declared"},
        {"LOOP l (1 TIMES)\nENDLOOP l on line 9\nNUKE\n", "LOOP has not yet been declared"},
    };
    for (const auto& each : cases) {
        const analysis result(each.script);
        ASSERT_TRUE(result.error()) << each.script;
        EXPECT_EQ(result.error()->tool_message(), each.shown) << each.script;
    }
}

TEST(analysis_facts, are_spans_of_the_callers_text) {
    const std::string script =
        "SIMPLE n\nFORCE n = 41\nENGAGE n = n + 1\nTEXT t\nFORCE t = \"hi there\"\n"
        "# a comment\nFIRE n\nFIRELN t\nCHECK (n == 42) STUN 2500\nCHECKFAIL NUKE\n"
        "LOOP outer (3 TIMES)\nENDLOOP outer\nTELEPORT end\nLABEL end\nNUKE\n";
    const analysis result(script);
    ASSERT_FALSE(result.error());
    ASSERT_EQ(result.commands().size(), 16u);
    EXPECT_EQ(result.text(), script);

    const command_view engage = result.commands()[2];
    EXPECT_EQ(engage.line_number(), 3);
    EXPECT_EQ(engage.kind(), command::engage);
    EXPECT_EQ(engage.file_line(), 3);
    EXPECT_EQ(result.text_of(engage.word()), "ENGAGE");
    EXPECT_EQ(result.text_of(engage.operand()), "n = n + 1");
    EXPECT_EQ(result.text_of(engage.span()), "ENGAGE n = n + 1");
    EXPECT_EQ(result.text_of(engage.name()), "n");
    EXPECT_EQ(engage.value(), held_value{42});
    ASSERT_TRUE(engage.declaration());
    EXPECT_EQ(engage.declaration()->line_number(), 1);
    ASSERT_EQ(engage.reads().size(), 1u);
    EXPECT_EQ(engage.reads().begin()->role, operand_role::left);
    EXPECT_EQ(engage.reads().begin()->declaration, 0u);

    const command_view text = result.commands()[4];
    ASSERT_TRUE(std::holds_alternative<byte_span>(text.value()));
    EXPECT_EQ(result.text_of(std::get<byte_span>(text.value())), "hi there");

    const command_range fire = result.commands_on(7);
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_EQ(fire[0].printed(), "42");
    ASSERT_EQ(fire[0].reads().size(), 1u);
    EXPECT_EQ(fire[0].reads().begin()->role, operand_role::printed);
    EXPECT_EQ(result.commands_on(8)[0].printed(), "hi there");
    EXPECT_TRUE(result.commands_on(6).empty());  // the comment

    const command_range guarded = result.commands_on(9);
    ASSERT_EQ(guarded.size(), 2u);
    EXPECT_TRUE(guarded[0].condition_held());
    EXPECT_TRUE(guarded[0].guard_lets_run());
    EXPECT_EQ(guarded[0].reads().size(), 1u);  // n; 42 is a literal
    EXPECT_TRUE(guarded[1].guarded());
    EXPECT_EQ(guarded[1].kind(), command::stun);
    EXPECT_EQ(guarded[1].pause_seconds(), 3);
    EXPECT_EQ(result.text_of(guarded[1].word()), "STUN");
    const command_range checkfail = result.commands_on(10);
    ASSERT_EQ(checkfail.size(), 2u);
    EXPECT_FALSE(checkfail[0].guard_lets_run());
    EXPECT_TRUE(checkfail[0].condition_held());

    EXPECT_EQ(result.commands_on(11)[0].loop_count(), 3);
    EXPECT_EQ(result.text_of(result.commands_on(11)[0].name()), "outer");
    EXPECT_EQ(result.commands_on(12)[0].target(), result.commands_on(11)[0]);
    EXPECT_EQ(result.commands_on(13)[0].target(), result.commands_on(14)[0]);
    EXPECT_EQ(result.text_of(result.commands_on(14)[0].name()), "end");
    EXPECT_EQ(result.label("end"), result.commands_on(14)[0]);
    EXPECT_EQ(result.loop("outer"), result.commands_on(11)[0]);
    EXPECT_EQ(result.declaration("t"), result.commands_on(4)[0]);
    EXPECT_EQ(result.command_numbered(1), result.commands()[0]);
    EXPECT_EQ(result.command_numbered(16), result.commands()[15]);
    EXPECT_FALSE(result.command_numbered(0));
    EXPECT_FALSE(result.command_numbered(17));

    const auto before = result.variable_after("n", 1);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->value, held_value{0});
    EXPECT_EQ(result.variable_after("n", 15)->value, held_value{42});
    EXPECT_EQ(result.variable_after("n", 15)->last_set.line_number(), 3);
    EXPECT_FALSE(result.variable_after("t", 3));
    EXPECT_FALSE(result.variable_after("missing", 15));
}

// Every variable an operand reads is recorded with the declaration the parse found, as
// the kinds of its operands have it.
TEST(analysis_facts, record_each_read_with_its_declaration) {
    const analysis result(
        "TEXT s\nTEXT r*s\nFORCE s = r*s\nSIMPLE q\"\nSIMPLE x\nENGAGE x = 9 - q\"\n"
        "ENGAGE x = x * x\nCHECK (q\" == x) NUKE\nLOOP l (x TIMES)\nENDLOOP l\nSTUN q\"\n"
        "NUKE\n");
    ASSERT_FALSE(result.error());
    const auto reads_of = [&](int file_line) {
        std::vector<std::pair<operand_role, int>> found;
        for (const variable_read& read : result.commands_on(file_line)[0].reads()) {
            found.emplace_back(read.role, command_view(result, read.declaration).file_line());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    using reads = std::vector<std::pair<operand_role, int>>;
    EXPECT_EQ(reads_of(3), (reads{{operand_role::value, 2}}));
    EXPECT_EQ(reads_of(6), (reads{{operand_role::right, 4}}));
    EXPECT_EQ(reads_of(7), (reads{{operand_role::left, 5}, {operand_role::right, 5}}));
    EXPECT_EQ(reads_of(8), (reads{{operand_role::left, 4}, {operand_role::right, 5}}));
    EXPECT_EQ(reads_of(9), (reads{{operand_role::loop_count, 5}}));
    EXPECT_EQ(reads_of(11), (reads{{operand_role::pause, 4}}));
    EXPECT_EQ(result.commands_on(3)[0].declaration()->file_line(), 1);
}

TEST(analysis_facts, of_a_script_that_fails_stop_at_the_failing_line) {
    const analysis result("SIMPLE a\nFIRELN a\nFORCE b = 1\nFIRELN a\nNUKE\n");
    ASSERT_TRUE(result.error());
    EXPECT_EQ(result.commands().size(), 2u);
    EXPECT_FALSE(result.executions_counted());
    EXPECT_TRUE(result.commands_on(4).empty());
    EXPECT_EQ(result.text_of(result.error()->subject), "b");
}

// A FIRE that prints a large text many times: the records point into the text, so the
// analysis holds about the script once, not once per line.
TEST(analysis_facts, share_one_large_text) {
    std::string script = "TEXT t\nFORCE t = \"" + std::string(1 << 20, 'x') + "\"\n";
    for (int i = 0; i < 4000; ++i) {
        script += "FIRE t\n";
    }
    script += "NUKE\n";
    const analysis result(script);
    ASSERT_FALSE(result.error());
    const command_view last = result.commands()[4001];
    EXPECT_EQ(last.printed().size(), std::size_t{1} << 20);
    EXPECT_EQ(last.printed().data(), result.commands()[2].printed().data());
    EXPECT_GE(last.printed().data(), result.text().data());
    EXPECT_LT(last.printed().data(), result.text().data() + result.text().size());
}

// A text read as a file is read on Windows, where each CR LF is one line end, gives the
// errors tarnix.exe gives; elsewhere the carriage return stays in the line.
TEST(analysis_facts, a_text_read_as_a_file_has_the_line_ends_of_the_systems_files) {
    analysis_options as_file;
    as_file.read_as_file = true;
    const analysis result("SIMPLE a\r\nNUKE\r\n", as_file);
    if (platform::text_lines_end_with_crlf) {
        EXPECT_FALSE(result.error());
        EXPECT_EQ(result.text(), "SIMPLE a\nNUKE\n");
    } else {
        ASSERT_TRUE(result.error());
        EXPECT_EQ(result.error()->tool_message(), "Illegal Command NUKE\r");
        EXPECT_EQ(result.error()->file_line, 2);
    }
    EXPECT_TRUE(analysis("NUKE\r\n").error());  // a text as such keeps its carriage returns
}

// A tool that asks for no values (a checker) gets the same commands and findings.
TEST(analysis_facts, without_values_keep_everything_else) {
    const std::string script = "SIMPLE n\nFORCE n = 4\nFIRE n\nLOOP l (n TIMES)\nENDLOOP l\nNUKE\n";
    analysis_options lean;
    lean.keep_values = false;
    const analysis without(script, lean);
    const analysis with(script);
    ASSERT_EQ(without.commands().size(), with.commands().size());
    EXPECT_EQ(without.commands()[1].value(), held_value{});
    EXPECT_EQ(with.commands()[1].value(), held_value{4});
    EXPECT_EQ(without.commands()[3].loop_count(), 4);
    EXPECT_EQ(without.commands()[2].runs(), with.commands()[2].runs());
    EXPECT_EQ(without.findings().size(), with.findings().size());
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

// A script whose counted executions are compared with a real run. The rows cover what makes counts
// differ from one: loops, jumps, guards and a run error. A loop of 0 passes still runs its body
// once, because LOOP itself just passes on and the count is not tested before ENDLOOP.
struct count_case {
    const char* name;
    const char* script;
};

// Every FIRELN of these prints a line of its own, so how often its text stands in the
// real run's output is how often the run executed it.
const count_case count_cases[] = {
    {"loop", "LOOP l (3 TIMES)\nFIRELN \"body\"\nENDLOOP l\nFIRELN \"after\"\nNUKE\n"},
    {"loop_of_no_pass_runs_once", "LOOP l (0 TIMES)\nFIRELN \"body\"\nENDLOOP l\nNUKE\n"},
    {"loops_share_one_counter",
     "LOOP a (2 TIMES)\nFIRELN \"a\"\nLOOP b (3 TIMES)\nFIRELN \"b\"\nENDLOOP b\nFIRELN \"c\"\n"
     "ENDLOOP a\nFIRELN \"end\"\nNUKE\n"},
    {"jump_over_lines",
     "FIRELN \"one\"\nTELEPORT x\nFIRELN \"skipped\"\nLABEL x\nFIRELN \"two\"\nNUKE\n"},
    {"guards",
     "SIMPLE a\nCHECK (a == 0) FIRELN \"held\"\nCHECKFAIL FIRELN \"failed\"\n"
     "CHECK (a == 1) FIRELN \"not\"\nCHECKFAIL FIRELN \"else\"\nNUKE\n"},
    {"jump_out_of_a_loop",
     "SIMPLE a\nLOOP l (5 TIMES)\nFIRELN \"in\"\nCHECK (a == 0) TELEPORT out\nENDLOOP l\n"
     "FIRELN \"never\"\nLABEL out\nFIRELN \"out\"\nNUKE\n"},
    {"guarded_nuke_in_a_loop",
     "SIMPLE a\nLOOP l (4 TIMES)\nFIRELN \"pass\"\nENDLOOP l\nCHECK (a < 1) NUKE\n"
     "FIRELN \"gone\"\nNUKE\n"},
    {"run_error_stops_the_counts", "FIRELN \"a\"\nTELEPORT nowhere\nFIRELN \"b\"\nNUKE\n"},
};

// Counts the whole lines of `printed` that equal `wanted`, so "a" does not match "after". A line
// break at the very end starts no further, empty line, and an empty `printed` gives 0.
std::size_t lines_equal_to(std::string_view printed, std::string_view wanted) {
    std::size_t count = 0;
    for (std::size_t start = 0; start < printed.size();) {
        const std::size_t end = printed.find('\n', start);
        // Without a further line break `end` is npos and the length is far too large, which substr
        // cuts to the rest of the text. For "a\nb" the second pass compares "b", and then start
        // becomes 3 and ends the loop.
        if (printed.substr(start, end - start) == wanted) {
            ++count;
        }
        start = end == std::string_view::npos ? printed.size() : end + 1;
    }
    return count;
}

// Used by TEST_P alone. The plain TESTs of the same name form a separate suite, since the
// instantiation puts its prefix before this one's name.
class execution_counts : public testing::TestWithParam<count_case> {};

TEST_P(execution_counts, equal_a_real_runs) {
    const analysis result(GetParam().script);
    const tarnix_test::text_run real = run_for_real(GetParam().script);
    ASSERT_TRUE(result.executions_counted());
    EXPECT_FALSE(result.budget_ran_out());
    for (const command_view facts : result.commands()) {
        if (facts.kind() == command::fireln) {
            EXPECT_EQ(facts.runs(), lines_equal_to(real.printed, facts.printed()))
                << "FIRELN " << facts.printed();
        }
    }
    // A CHECK line runs whether or not its command does.
    for (int line = 1; line <= result.file_line_count(); ++line) {
        const command_range on_line = result.commands_on(line);
        if (on_line.size() == 2) {
            EXPECT_EQ(result.runs_of_line(line), on_line[0].runs());
            EXPECT_EQ(on_line[1].runs(), on_line[0].guard_lets_run() ? on_line[0].runs() : 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(analysis, execution_counts, testing::ValuesIn(count_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// On the examples, the counts times what each FIRE prints make the run's whole output.
TEST(execution_counts, account_for_every_byte_the_examples_print) {
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARNIX_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".tnx") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string script{std::istreambuf_iterator<char>(file), {}};
        const analysis result(script);
        const tarnix_test::text_run real = run_for_real(script);
        if (!result.executions_counted()) {
            continue;  // a parse error: nothing runs
        }
        ++examples;
        ASSERT_FALSE(result.budget_ran_out()) << entry.path();
        std::size_t bytes = 0;
        for (const command_view facts : result.commands()) {
            if (facts.kind() == command::fire || facts.kind() == command::fireln) {
                bytes +=
                    facts.runs() * (facts.printed().size() + (facts.kind() == command::fireln));
            }
        }
        const std::string banner =
            "------------------------------\nrunning script s.tnx\n"
            "------------------------------\n";
        const std::size_t closing = real.status == 0 ? 31 : 0;
        EXPECT_EQ(bytes, real.printed.size() - banner.size() - closing) << entry.path();
        EXPECT_EQ(result.error().has_value(), real.status != 0) << entry.path();
    }
    EXPECT_GT(examples, 5);
}

// Generated scripts: each marker's count in the real run's output is how often the
// analysis says its line ran, and the counts times the printed texts make the whole
// output. The corpus must show every path the counts can take, or the test proves less.
TEST(execution_counts, equal_a_real_run_on_generated_scripts) {
    struct {
        int repeated = 0;        // a command that ran twice or more
        int nested = 0;          // a loop inside another's body
        int shared_counter = 0;  // two loops or more
        int skipped_guard = 0;   // a guarded command whose CHECK ran without it
        int jumps = 0;           // a TELEPORT that ran
        int stuns = 0;
        int parse_errors = 0;
        int run_errors = 0;
    } seen;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        tarnix_test::generator_options options;
        options.commands = 20 + static_cast<int>(seed % 60);
        options.error_midway = seed % 4 == 0;
        const tarnix_test::generated_script script = tarnix_test::generate_script(seed, options);
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + script.text);
        const analysis result(script.text);
        const tarnix_test::text_run real = run_for_real(script.text);
        ASSERT_EQ(result.error().has_value(), real.status != 0);
        if (result.error()) {
            EXPECT_EQ(real.reported, tarnix_test::report(result.error()->message, "s.tnx"));
            ++(result.error()->at_run_time ? seen.run_errors : seen.parse_errors);
        }
        if (!result.executions_counted()) {
            ASSERT_TRUE(result.error());
            EXPECT_FALSE(result.error()->at_run_time);
            continue;
        }
        ASSERT_FALSE(result.budget_ran_out());
        std::size_t bytes = 0;
        int loops = 0;
        for (const command_view each : result.commands()) {
            const std::string_view printed = each.printed();
            if (printed.starts_with("[m")) {
                EXPECT_EQ(each.runs(), tarnix_test::occurrences(real.printed, printed))
                    << "line " << each.file_line() << ": " << printed;
            }
            bytes += each.runs() * (printed.size() + (each.kind() == command::fireln));
            seen.repeated += each.runs() >= 2;
            seen.skipped_guard += each.guarded() && each.runs() == 0 &&
                                  result.commands()[each.index() - 1].runs() > 0;
            seen.jumps += each.kind() == command::teleport && each.runs() > 0;
            seen.stuns += each.kind() == command::stun && each.runs() > 0;
            loops += each.kind() == command::loop;
            if (const auto start = each.target(); start && each.kind() == command::endloop) {
                for (std::uint32_t i = start->index() + 1; i < each.index(); ++i) {
                    seen.nested += result.commands()[i].kind() == command::loop;
                }
            }
        }
        seen.shared_counter += loops >= 2;
        const std::size_t around = tarnix_test::banner("s.tnx").size() +
                                   (real.status == 0 ? tarnix_test::dashes.size() : 0);
        EXPECT_EQ(bytes, real.printed.size() - around);
    }
    EXPECT_GT(seen.repeated, 0);
    EXPECT_GT(seen.nested, 0);
    EXPECT_GT(seen.shared_counter, 0);
    EXPECT_GT(seen.skipped_guard, 0);
    EXPECT_GT(seen.jumps, 0);
    EXPECT_GT(seen.stuns, 0);
    EXPECT_GT(seen.parse_errors, 0);
    EXPECT_GT(seen.run_errors, 0);
}

// The same seed makes the same script, and the options make what they say.
TEST(script_generator, is_deterministic_and_fails_only_where_asked) {
    EXPECT_EQ(tarnix_test::generate_script(7).text, tarnix_test::generate_script(7).text);
    EXPECT_NE(tarnix_test::generate_script(7).text, tarnix_test::generate_script(8).text);
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        const tarnix_test::generated_script clean = tarnix_test::generate_script(seed);
        EXPECT_EQ(clean.error_file_line, 0);
        EXPECT_FALSE(analysis(clean.text).error()) << clean.text;
        tarnix_test::generator_options failing;
        failing.error_midway = true;
        const tarnix_test::generated_script broken = tarnix_test::generate_script(seed, failing);
        const analysis result(broken.text);
        ASSERT_GT(broken.error_file_line, 0);
        if (result.error()) {
            EXPECT_EQ(result.error()->file_line, broken.error_file_line) << broken.text;
        } else {
            // Only a TELEPORT to no label fails nowhere, when the run never reaches it.
            EXPECT_TRUE(result.file_line_text(broken.error_file_line).starts_with("TELEPORT "))
                << broken.text;
        }
    }
}

TEST(execution_counts, say_when_the_budget_ran_out) {
    const analysis endless(
        "LOOP l (2000000000 TIMES)\nFIRE \"x\"\nENDLOOP l\nFIRELN \"end\"\nNUKE\n");
    EXPECT_TRUE(endless.executions_counted());
    EXPECT_TRUE(endless.budget_ran_out());
    EXPECT_EQ(endless.commands()[3].runs(), 0u);
    EXPECT_GT(endless.commands()[1].runs(), 1'000'000u);

    const analysis short_loop("LOOP l (2 TIMES)\nFIRE \"x\"\nENDLOOP l\nNUKE\n");
    EXPECT_FALSE(short_loop.budget_ran_out());
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

struct trap_case {
    const char* name;  // the finding's
    const char* trap;  // a script that shows it, once
    int file_line;     // where it is reported
    // Scripts a step away, where it must stay silent.
    std::vector<const char*> near_misses;
    const char* message = nullptr;  // what it says, where the case is about that
    const char* mended = nullptr;   // the script its fix makes, where the case shows one
};

const trap_case trap_cases[] = {
    {"dropped-command", "FIRELN \"Item #1\"\nNUKE\n", 1, {"# FIRELN \"Item 1\"\nNUKE\n"}},
    {"dropped-command",
     "SIMPLE x\nFORCE x = 5 # set x\nFIRELN x\nNUKE\n",
     2,
     {"SIMPLE x\n# FORCE x = 5, set x\nFIRELN x\nNUKE\n"}},
    {"crlf-line-ends", "FIRELN \"a\"\nFIRELN \"b\"\r\nNUKE\n", 2, {"FIRELN \"a\r\"\nNUKE\n"}},
    // Its fix mends the line ends also where the script fails for another reason.
    {"crlf-line-ends",
     "FIRELN y\r\nNUKE\r\n",
     1,
     {"FIRELN y\nNUKE\n"},
     nullptr,
     "FIRELN y\nNUKE\n"},
    // ... and where the mended script parses and then fails at run time, further up.
    {"crlf-line-ends", "TELEPORT x\n\r\nNUKE\n", 2, {}, nullptr, "TELEPORT x\n\nNUKE\n"},
    // A line that runs twice or more in a loop and reads what another line of it sets.
    {"value-fixed-in-loop",
     "SIMPLE n\nFORCE n = 5\nLOOP down (5 TIMES)\nFIRELN n\nENGAGE n = n - 1\nENDLOOP down\nNUKE\n",
     4,
     {"SIMPLE n\nFORCE n = 5\nLOOP down (5 TIMES)\nFIRELN \"n\"\nENDLOOP down\nENGAGE n = n - 1\n"
      "FIRELN n\nNUKE\n",
      // The counter that the last LOOP sets makes the body run once.
      "SIMPLE n\nLOOP a (3 TIMES)\nENGAGE n = n + 1\nFIRELN n\nENDLOOP a\nLOOP b (1 TIMES)\n"
      "ENDLOOP b\nNUKE\n",
      // The FIRELN after the NUKE never runs.
      "SIMPLE n\nLOOP a (3 TIMES)\nENGAGE n = n + 1\nNUKE\nFIRELN n\nENDLOOP a\nNUKE\n"},
     "'n' is set on line 5 in this loop, but values are fixed while the script is parsed: this "
     "FIRELN prints the same value on every pass"},
    {"value-fixed-in-loop",
     "TEXT t\nLOOP l (2 TIMES)\nFORCE t = \"x\"\nFIRELN \"-\"\nFIRE t\nENDLOOP l\nNUKE\n",
     5,
     {"TEXT t\nFORCE t = \"x\"\nLOOP l (2 TIMES)\nFIRE t\nENDLOOP l\nNUKE\n"}},
    {"value-fixed-in-loop",
     "SIMPLE n\nLOOP a (3 TIMES)\nCHECK (n > 2) TELEPORT out\nENGAGE n = n + 1\nENDLOOP a\n"
     "LABEL out\nNUKE\n",
     3,
     {"SIMPLE n\nENGAGE n = n + 1\nLOOP a (3 TIMES)\nCHECK (n > 2) TELEPORT out\nENDLOOP a\n"
      "LABEL out\nNUKE\n"},
     "'n' is set on line 4 in this loop, but values are fixed while the script is parsed: this "
     "CHECK decides its condition once, with the same value, for every pass"},
    {"value-fixed-in-loop",
     "SIMPLE n\nLOOP a (2 TIMES)\nSTUN n\nENGAGE n = n - 1000\nENDLOOP a\nNUKE\n",
     3,
     {"SIMPLE n\nLOOP a (2 TIMES)\nSTUN n\nENDLOOP a\nENGAGE n = n - 1000\nNUKE\n"}},
    {"value-fixed-in-loop",
     "SIMPLE n\nSIMPLE m\nLOOP a (3 TIMES)\nENGAGE m = n + 0\nENGAGE n = n + 1\nENDLOOP a\n"
     "FIRELN m\nNUKE\n",
     4,
     {"SIMPLE n\nSIMPLE m\nENGAGE n = n + 1\nLOOP a (3 TIMES)\nENGAGE m = n + 0\nENDLOOP a\n"
      "FIRELN m\nNUKE\n"}},
    // Where the dry run's budget ran out, a count already at 2 is enough, and a line not
    // reached while counting gets nothing.
    {"value-fixed-in-loop",
     "SIMPLE n\nLOOP a (2000000000 TIMES)\nFIRELN n\nFORCE n = 1\nENDLOOP a\nNUKE\n",
     3,
     {"SIMPLE n\nLOOP a (1 TIMES)\nFIRE \"x\"\nENDLOOP a\nLOOP b (2000000000 TIMES)\nFIRELN n\n"
      "FORCE n = 1\nENDLOOP b\nNUKE\n"}},
    {"computed-once-in-loop",
     "SIMPLE n\nLOOP a (3 TIMES)\nENGAGE n = n + 1\nENDLOOP a\nFIRELN n\nNUKE\n",
     3,
     {"SIMPLE n\nLOOP a (3 TIMES)\nENGAGE n = n + 1\nENDLOOP a\nLOOP b (1 TIMES)\nENDLOOP b\n"
      "FIRELN n\nNUKE\n",
      "SIMPLE n\nSIMPLE m\nLOOP a (3 TIMES)\nENGAGE m = n + 1\nENDLOOP a\nFIRELN m\nNUKE\n"},
     "this ENGAGE computes once, while the script is parsed, not on every pass of the loop: 'n' "
     "keeps the one value it gives"},
    {"loop-count-replaced",
     "LOOP a (3 TIMES)\nFIRELN \"a\"\nENDLOOP a\nLOOP b (2 TIMES)\nFIRELN \"b\"\nENDLOOP b\nNUKE\n",
     1,
     {"LOOP a (3 TIMES)\nFIRELN \"a\"\nENDLOOP a\nNUKE\n"}},
    {"unreached-line",
     "TELEPORT end\nFIRELN \"skipped\"\nLABEL end\nNUKE\n",
     2,
     {"SIMPLE a\nCHECK (a == 1) TELEPORT end\nFIRELN \"maybe\"\nLABEL end\nNUKE\n"}},
    {"unreached-line",
     "SIMPLE a\nNUKE\nCHECK (a == 0) STUN 1\n",
     3,
     {"SIMPLE a\nCHECK (a == 1) STUN 1\nNUKE\n"}},
    {"check-without-bracket",
     "SIMPLE a\nCHECK xa == 0) FIRELN \"yes\"\nNUKE\n",
     2,
     {"SIMPLE a\nCHECK (a == 0) FIRELN \"yes\"\nNUKE\n"}},
    {"loop-head-shape",
     "LOOP l (2 TIMES) extra\nENDLOOP l\nNUKE\n",
     1,
     {"LOOP l ( 2 TIMES )\nENDLOOP l\nNUKE\n"}},
    {"loop-head-shape",
     "LOOP l (2 TIMES twice)\nENDLOOP l\nNUKE\n",
     1,
     {"LOOP l (2 times)\nENDLOOP l\nNUKE\n"}},
    // Exactly where the parse reads nothing: "n" is set but never read, and every name
    // of the near misses is read by the parse.
    {"unused-variable",
     "SIMPLE m-n\nDECIMAL n\nFORCE n = 1\nENGAGE m-n = m-n / 2\nNUKE\n",
     2,
     {"SIMPLE a\nFORCE a = 1\nCHECK xa == 0) NUKE\nFIRELN \"read\"\nNUKE\n",
      "TEXT q\"\nCHECK (q\" == q\") FIRELN \"x\"\nNUKE\n",
      "TEXT a+b\nCHECK (a+b == \"x\") FIRELN \"y\"\nNUKE\n",
      "SIMPLE q\"\nSIMPLE x\nENGAGE x = 9 - q\"\nFIRELN x\nNUKE\n",
      "TEXT s\nTEXT r*s\nFORCE s = r*s\nFIRELN s\nNUKE\n", "TEXT r*s\nFORCE r*s = r*s\nNUKE\n"},
     "'n' is declared but no line reads it"},
    {"unused-variable",
     "SIMPLE a\nSIMPLE b\nFORCE b = 1\nFIRELN a\nNUKE\n",
     2,
     {"SIMPLE a\nSIMPLE b\nENGAGE a = b + 1\nFIRELN a\nNUKE\n"}},
    {"unused-label", "LABEL nowhere\nNUKE\n", 1, {"TELEPORT somewhere\nLABEL somewhere\nNUKE\n"}},
    {"language-line",
     "# greet\nFIRELN \"hi\"\n\nFIRELN hello\nNUKE\n",
     4,
     {"FIRELN \"hi\"\nFIRELN hello\nNUKE\n"},
     "tarnix reports this as line 2: comment and blank lines are not counted, and a CHECK line "
     "counts twice"},
    {"language-line",
     "SIMPLE a\nCHECK (a < 1) FIRELN \"x\"\nBOGUS\nNUKE\n",
     3,
     {"SIMPLE a\nBOGUS\nNUKE\n"}},
    {"carriage-return", "FIRELN \"a\"\nNUKE\r\n", 2, {"FIRELN \"a\r\"\nNUKE\nBOGUS\n"}},
    {"carriage-return",
     "FIRELN \"a\"\nNUKE\r",
     2,
     {"FIRELN \"a\"\nNUKE\n"},
     nullptr,
     "FIRELN \"a\"\nNUKE"},
    // Only a tab outside quotes, and only where a space in its place reads otherwise.
    {"tab-for-space",
     "FIRELN\t\"hi\"\nNUKE\n",
     1,
     {"FIRELN \"hi\tthere\"\nBOGUS\nNUKE\n", "FIRELN x\t\nNUKE\n", "FIRELN \"col1\tcol2\nNUKE\n"},
     nullptr,
     "FIRELN \"hi\"\nNUKE\n"},
    {"tab-for-space",
     "SIMPLE a\nCHECK (a < 1)\tFIRELN \"x\"\nNUKE\n",
     2,
     {"SIMPLE a\nCHECK (a < 1) FIRELN \"x\ty\nNUKE\n"},
     nullptr,
     "SIMPLE a\nCHECK (a < 1) FIRELN \"x\"\nNUKE\n"},
    {"line-of-spaces",
     "FIRELN \"a\"\n   \nNUKE\n",
     2,
     {"FIRELN \"a\"\n  x\nNUKE\n"},
     nullptr,
     "FIRELN \"a\"\n\nNUKE\n"},
    {"loop-head-space",
     "LOOP spin  (5 TIMES)\nENDLOOP spin\nNUKE\n",
     1,
     {"LOOP spin (x TIMES)\nENDLOOP spin\nNUKE\n"},
     "the second space before the LOOP head is dropped as its opening bracket, so the count is "
     "read from '(5': leave one space between the name and '('",
     "LOOP spin (5 TIMES)\nENDLOOP spin\nNUKE\n"},
    {"glued-command-word", "FIRE\"hi\"\nNUKE\n", 1, {"FIREWORK \"hi\"\nNUKE\n"}},
    {"glued-command-word",
     "SIMPLE a\nCHECK(a < 5) FIRELN \"small\"\nNUKE\n",
     2,
     {"SIMPLE a\nCHECKS (a < 5) FIRELN \"small\"\nNUKE\n"}},
    {"misspelt-command",
     "FIRLN \"hi\"\nNUKE\n",
     1,
     {"FIREWORKS \"hi\"\nNUKE\n"},
     "'FIRLN' is no command word: did you mean FIRELN?",
     "FIRELN \"hi\"\nNUKE\n"},
    {"misspelt-command",
     "FIRELN \"a\"\nnukee\n",
     2,
     {"FIRELN \"a\"\nnuked2\n"},
     nullptr,
     "FIRELN \"a\"\nNUKE\n"},
    // In a guarded position, only the commands that may be guarded.
    {"misspelt-command",
     "SIMPLE a\nCHECK (a < 1) FIRLN \"x\"\nNUKE\n",
     2,
     {"SIMPLE a\nCHECK (a < 1) SIMPL b\nNUKE\n"}},
    {"unquoted-name",
     "SIMPLE oop\nFIRELN oops\nNUKE\n",
     2,
     {"SIMPLE oop\nFIRELN whatever\nNUKE\n"}},
    {"unquoted-name",
     "SIMPLE oops1\nFIRELN oops\nNUKE\n",
     2,
     {"SIMPLE oops12\nFIRELN oops\nNUKE\n"}},
    // What the error is about, and nothing else on its line.
    {"misspelt-name",
     "SIMPLE count\nFORCE Count = 1\nNUKE\n",
     2,
     {"SIMPLE count\nFORCE total = 1\nNUKE\n"}},
    {"misspelt-name",
     "SIMPLE limit\nSIMPLE a\nCHECK (a < limt) NUKE\nNUKE\n",
     3,
     {"SIMPLE limit\nSIMPLE a\nCHECK (a < lim) NUKE\nNUKE\n"}},
    {"misspelt-name",
     "TEXT name\nTEXT t\nFORCE t = nme\nFIRELN t\nNUKE\n",
     3,
     {"TEXT name\nTEXT t\nFORCE t = nmae2\nFIRELN t\nNUKE\n"},
     "'nme' is not declared: did you mean 'name'?",
     "TEXT name\nTEXT t\nFORCE t = name\nFIRELN t\nNUKE\n"},
    {"misspelt-name",
     "SIMPLE zy\nLOOP L (zz TIMES)\nENDLOOP L\nNUKE\n",
     2,
     {"SIMPLE t\nLOOP L (zz TIMES)\nENDLOOP L\nNUKE\n"},
     "'zz' is not declared: did you mean 'zy'?"},
    {"misspelt-name",
     "SIMPLE rs\nCHECK (r*s > 1) NUKE\nNUKE\n",
     2,
     {"SIMPLE b\nCHECK (r*s > 1) NUKE\nNUKE\n", "SIMPLE t\nSIMPLE m-n\nFORCE m-n = +\nNUKE\n",
      "SIMPLE k)\nFORCE k) = .\nNUKE\n",
      // FORCE takes a SIMPLE's value from a literal only: the name would fail the same.
      "SIMPLE mn\nSIMPLE v\nFORCE v = mx\nNUKE\n"},
     "'r*s' is not declared: did you mean 'rs'?",
     "SIMPLE rs\nCHECK (rs > 1) NUKE\nNUKE\n"},
    // Only a LABEL further down: one above would be a jump back.
    {"misspelt-label",
     "TELEPORT finsh\nFIRELN \"skipped\"\nLABEL finish\nNUKE\n",
     1,
     {"LABEL finish\nTELEPORT finsh\nNUKE\n"},
     "no LABEL 'finsh' stands below: did you mean 'finish'?",
     "TELEPORT finish\nFIRELN \"skipped\"\nLABEL finish\nNUKE\n"},
    // Only a LOOP above: the ENDLOOP cannot close one further down.
    {"misspelt-loop",
     "LOOP spin (2 TIMES)\nFIRELN \"x\"\nENDLOOP spn\nNUKE\n",
     3,
     {"ENDLOOP spn\nLOOP spin (2 TIMES)\nENDLOOP spin\nNUKE\n"},
     "no LOOP 'spn' stands above: did you mean 'spin'?",
     "LOOP spin (2 TIMES)\nFIRELN \"x\"\nENDLOOP spin\nNUKE\n"},
    {"exponent-sign",
     "DECIMAL d\nENGAGE d = 1e-5 - 1\nNUKE\n",
     2,
     {"DECIMAL d\nENGAGE d = 0.00001 - 1\nNUKE\n"}},
};

// Collects the findings of one name in the order of the analysis. The pointers lead into `result`,
// so it must outlive them; callers that pass a temporary only ask whether the list is empty.
std::vector<const finding*> findings_named(const analysis& result, std::string_view name) {
    std::vector<const finding*> named;
    for (const finding& each : result.findings()) {
        if (each.name == name) {
            named.push_back(&each);
        }
    }
    return named;
}

std::string mended_by(std::string_view script, const quick_fix& fix) {
    std::string mended(script);
    for (auto edit = fix.edits.rbegin(); edit != fix.edits.rend(); ++edit) {
        mended.replace(edit->range.begin, edit->range.size(), edit->replacement);
    }
    return mended;
}

// What a fix must do: the script it mends parses past the error or fails otherwise (a
// warning's fix, which mends something else: fails no further up), and the same finding
// (name, file line, message) does not come back.
void expect_every_fix_holds(std::string_view script) {
    const analysis result(script);
    for (const finding& each : result.findings()) {
        if (!each.fix) {
            continue;
        }
        const std::string mended = mended_by(script, *each.fix);
        SCOPED_TRACE(std::string(each.name) + " mends it into:\n" + tarnix_test::visible(mended));
        const analysis after(mended);
        if (after.error()) {
            ASSERT_TRUE(result.error()) << after.error()->message;
            if (each.level == severity::note) {
                // A note explains the error: its fix goes past it, or to another.
                EXPECT_TRUE(after.error()->message != result.error()->message ||
                            after.error()->file_line != result.error()->file_line)
                    << after.error()->message;
            } else if (after.error()->at_run_time == result.error()->at_run_time) {
                // A warning's fix mends something else, and brings no error further up.
                EXPECT_GE(after.error()->file_line, result.error()->file_line);
            } else {
                // A run comes after the whole parse.
                EXPECT_TRUE(after.error()->at_run_time) << after.error()->message;
            }
        }
        for (const finding& again : after.findings()) {
            EXPECT_FALSE(again.name == each.name && again.file_line == each.file_line &&
                         again.message == each.message)
                << again.message;
        }
    }
}

class traps : public testing::TestWithParam<trap_case> {};

TEST_P(traps, fire_on_the_trap_and_not_on_its_near_misses) {
    const trap_case& each = GetParam();
    const analysis trap(each.trap);
    const std::vector<const finding*> found = findings_named(trap, each.name);
    ASSERT_EQ(found.size(), 1u) << tarnix_test::visible(each.trap);
    EXPECT_EQ(found[0]->file_line, each.file_line);
    EXPECT_EQ(trap.file_line_of(found[0]->span.begin), each.file_line);
    EXPECT_FALSE(found[0]->message.empty());
    if (each.message != nullptr) {
        EXPECT_EQ(found[0]->message, each.message);
    }
    if (found[0]->level == severity::note) {
        ASSERT_TRUE(trap.error());  // a note explains the error
        ASSERT_TRUE(found[0]->related);
    }
    if (each.mended != nullptr) {
        ASSERT_TRUE(found[0]->fix);
        EXPECT_EQ(mended_by(each.trap, *found[0]->fix), each.mended);
    }
    expect_every_fix_holds(each.trap);
    for (const char* near_miss : each.near_misses) {
        EXPECT_TRUE(findings_named(analysis(near_miss), each.name).empty())
            << tarnix_test::visible(near_miss);
        expect_every_fix_holds(near_miss);
    }

    // Silenced by its name, and only that one.
    const analysis silenced(each.trap, analysis_options{{std::string(each.name)}});
    EXPECT_TRUE(findings_named(silenced, each.name).empty());
    EXPECT_EQ(silenced.findings().size() + 1, trap.findings().size());
}

// A finding's name can stand in several rows, so the row's index makes the test name unique, and
// dashes, which test names may not contain, become underscores. The second row becomes
// dropped_command_1.
INSTANTIATE_TEST_SUITE_P(analysis, traps, testing::ValuesIn(trap_cases), [](const auto& info) {
    std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(traps, every_kind_has_an_explanation_and_a_test) {
    for (const finding_rule& rule : finding_rules()) {
        EXPECT_FALSE(rule.explanation.empty()) << rule.name;
        // A new rule without a row in trap_cases fails here. Rules of level error are exempt, as
        // errors are tested through error_cases.
        const bool tested =
            rule.level == severity::error ||
            std::any_of(std::begin(trap_cases), std::end(trap_cases),
                        [&rule](const trap_case& each) { return rule.name == each.name; });
        EXPECT_TRUE(tested) << rule.name;
    }
}

TEST(traps, errors_cannot_be_silenced) {
    // The option gives the exact name of the finding, which still has to appear, and in first
    // place.
    const analysis result("BOGUS\nNUKE\n", analysis_options{{"parse-error"}});
    ASSERT_FALSE(result.findings().empty());
    EXPECT_EQ(result.findings().front().name, "parse-error");
}

TEST(traps, the_unreached_warning_waits_for_a_whole_dry_run) {
    const analysis endless(
        "LOOP l (2000000000 TIMES)\nFIRE \"x\"\nENDLOOP l\nFIRELN \"end\"\nNUKE\n");
    // The FIRELN behind the loop has 0 runs only because the budget ended first, so calling it
    // unreached would be wrong.
    EXPECT_TRUE(findings_named(endless, "unreached-line").empty());
}

// One finding a line, and computed-once-in-loop is the one where both would be.
TEST(traps, of_a_loop_are_one_a_line) {
    for (const char* script : {
             "SIMPLE n\nSIMPLE m\nLOOP a (3 TIMES)\nENGAGE n = m + n\nENGAGE m = 1 + 1\n"
             "ENDLOOP a\nNUKE\n",
             "SIMPLE n\nLOOP a (3 TIMES)\nCHECK (n < 5) ENGAGE n = n + 1\nENDLOOP a\nNUKE\n",
         }) {
        const analysis result(script);
        std::vector<std::pair<int, std::string_view>> in_loops;
        for (const finding& each : result.findings()) {
            if (each.name == "value-fixed-in-loop" || each.name == "computed-once-in-loop") {
                in_loops.emplace_back(each.file_line, each.name);
            }
        }
        EXPECT_EQ(in_loops, (std::vector<std::pair<int, std::string_view>>{
                                {result.commands()[3].file_line(), "computed-once-in-loop"}}))
            << script;
    }
}

// A file saved with CR LF, as an editor gives its text and as the checker reads the file:
// the file's warning mends every line with one small edit per carriage return, the failing
// line's note offers no fix of its own, and no name that holds a carriage return is
// suggested. Where text files end their lines with CR LF, the file read holds no CR.
TEST(traps, of_a_crlf_file_mend_it_once) {
    const std::string script = "SIMPLE c\r\nFORCE c = 1\r\nNUKE\r\n";
    // Names of their own, since other builds' tests may run beside these.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarnix-analysis-crlf-" + std::to_string(std::random_device()()) + ".tnx");
    std::ofstream(path, std::ios::binary) << script;
    const analysis of_file = analysis::of_file(path.string());
    std::filesystem::remove(path);
    const analysis of_text(script);
    std::vector<const analysis*> holding_crs{&of_text};
    if constexpr (platform::text_lines_end_with_crlf) {
        EXPECT_FALSE(of_file.error());
        EXPECT_TRUE(findings_named(of_file, "carriage-return").empty());
        EXPECT_TRUE(findings_named(of_file, "crlf-line-ends").empty());
    } else {
        holding_crs.push_back(&of_file);
    }
    for (const analysis* result : holding_crs) {
        ASSERT_TRUE(result->error());
        EXPECT_TRUE(findings_named(*result, "misspelt-name").empty());
        const std::vector<const finding*> carriage = findings_named(*result, "carriage-return");
        ASSERT_EQ(carriage.size(), 1u);
        EXPECT_FALSE(carriage[0]->fix);
        const std::vector<const finding*> crlf = findings_named(*result, "crlf-line-ends");
        ASSERT_EQ(crlf.size(), 1u);
        ASSERT_TRUE(crlf[0]->fix);
        ASSERT_EQ(crlf[0]->fix->edits.size(), 3u);
        for (const text_edit& edit : crlf[0]->fix->edits) {
            EXPECT_EQ(result->text_of(edit.range), "\r");
            EXPECT_EQ(edit.replacement, "");
        }
        EXPECT_EQ(mended_by(script, *crlf[0]->fix), "SIMPLE c\nFORCE c = 1\nNUKE\n");
    }
}

// The fixes offered on generated scripts with errors and slips hold, every one.
TEST(traps, fixes_hold_on_generated_scripts) {
    int fixes = 0;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        tarnix_test::generator_options options;
        options.commands = 10 + static_cast<int>(seed % 40);
        options.error_midway = true;
        const tarnix_test::generated_script script = tarnix_test::generate_script(seed, options);
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_every_fix_holds(script.text);
        const analysis result(script.text);
        for (const finding& each : result.findings()) {
            fixes += each.fix.has_value();
        }
    }
    EXPECT_GT(fixes, 50);
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

TEST(analysis_of_file, reads_the_file_as_the_command_line_does_and_keeps_its_bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarnix-analysis-of-file-" + std::to_string(std::random_device()()) + ".tnx");
    const std::string script = "SIMPLE oop\nFIRELN \"a\"\nFIRELN oops\nNUKE\n";
    std::ofstream(path, std::ios::binary) << script;
    analysis read = analysis::of_file(path.string());
    std::filesystem::remove(path);
    // Moved, as a caller keeps it: the records still point into the bytes it holds.
    const analysis result = std::move(read);
    EXPECT_EQ(result.text(), script);
    const analysis of_text(script);
    ASSERT_EQ(result.findings().size(), of_text.findings().size());
    for (std::size_t i = 0; i < result.findings().size(); ++i) {
        EXPECT_EQ(result.findings()[i].message, of_text.findings()[i].message);
        EXPECT_EQ(result.findings()[i].span, of_text.findings()[i].span);
    }
    EXPECT_EQ(result.text_of(result.commands()[1].operand()), "\"a\"");

    // A missing file and a folder: the error the command line reports, as a finding.
    for (const std::filesystem::path& unreadable :
         {std::filesystem::temp_directory_path() / "no such.tnx",
          std::filesystem::temp_directory_path()}) {
        const analysis missing = analysis::of_file(unreadable.string());
        ASSERT_TRUE(missing.error());
        EXPECT_EQ(missing.error()->kind, error_kind::cannot_open_file);
        EXPECT_EQ(missing.error()->message, "Cannot open file: " + unreadable.string());
        ASSERT_EQ(missing.findings().size(), 1u);
        EXPECT_EQ(missing.findings()[0].name, "unreadable-file");
    }
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

// Each kind has its long explanation, in the order of the rules; its example shows it,
// and prints and says what the explanation says.
TEST(finding_rules, examples_show_their_finding_and_print_what_they_say) {
    const std::span<const finding_rule> rules = finding_rules();
    const std::span<const finding_explanation> explanations = finding_explanations();
    ASSERT_EQ(explanations.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const finding_explanation& rule = explanations[i];
        SCOPED_TRACE(std::string(rule.name));
        ASSERT_EQ(rule.name, rules[i].name);
        EXPECT_FALSE(rule.meaning.empty());
        EXPECT_FALSE(rule.mend.empty());
        if (rule.example.empty()) {
            EXPECT_EQ(rule.name, "unreadable-file");  // a file, not a script
            continue;
        }
        const analysis result(rule.example);
        const std::vector<const finding*> found = findings_named(result, rule.name);
        ASSERT_EQ(found.size(), 1u) << tarnix_test::visible(rule.example);
        EXPECT_EQ(found[0]->message, rule.example_message);
        const tarnix_test::text_run real = run_for_real(rule.example);
        const std::string banner = tarnix_test::banner("s.tnx");
        ASSERT_TRUE(real.printed.starts_with(banner));
        std::string printed = real.printed.substr(banner.size());
        if (real.status == 0) {
            ASSERT_TRUE(printed.ends_with(tarnix_test::dashes));
            printed.resize(printed.size() - tarnix_test::dashes.size());
        }
        EXPECT_EQ(printed, rule.example_output);
        std::string reported = real.reported;
        if (const std::size_t name = reported.rfind("s.tnx"); name != std::string::npos) {
            reported.replace(name, 5, "example.tnx");
        }
        EXPECT_EQ(reported, rule.example_report);
    }
}

// The warnings reference is its introduction, then every kind's long explanation, in
// the order of the rules. Where it differs, the text it should hold is written beside
// the test, to be copied over it.
TEST(finding_rules, make_the_warnings_reference) {
    std::ifstream file(TARNIX_WARNINGS_REFERENCE, std::ios::binary);
    const std::string reference{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(reference.empty()) << TARNIX_WARNINGS_REFERENCE;
    const std::size_t first_kind = reference.find("\n## ");
    std::string expected =
        first_kind == std::string::npos ? reference : reference.substr(0, first_kind + 1);
    for (const finding_rule& rule : finding_rules()) {
        expected += expected.ends_with("\n\n") ? "" : "\n";
        expected += long_explanation(rule);
    }
    if (reference != expected) {
        std::ofstream("warnings.md", std::ios::binary) << expected;
        ADD_FAILURE() << TARNIX_WARNINGS_REFERENCE << " is not what the rules make: copy "
                      << (std::filesystem::current_path() / "warnings.md") << " over it";
    }
}

}  // namespace
}  // namespace tarnix
