/*
 * Checks how long a STUN pauses, the wait on processor time, and the running of a script in steps.
 * The step tests share stepped_script, which parses a script, keeps its run position between calls
 * and gathers what it prints, so each call carries on where the last one stopped. A call returns
 * when the script ends, its steps are used up, a marked record comes next, or the pause hook
 * refuses to go on. Records count from 0, and in these scripts each line is one record.
 */
#include "program.h"

#include <gtest/gtest.h>

#include "commands.h"
#include "error.h"
#include "interpreter.h"
#include "platform.h"

namespace tarnix {
namespace {

// The pause lasts one second more than the whole seconds asked for, as the wait ends once
// more than those have passed; none below 0.
TEST(pause_duration, reads_milliseconds_and_truncates_toward_zero) {
    const std::string script = "s d";
    variable_store variables(script);
    variables.declare(std::string_view(script).substr(0, 1), variable{4200});
    variables.declare(std::string_view(script).substr(2, 1), variable{2999.9});
    // The operand is cut to an int, divided by 1000 toward zero, raised by one and kept from going
    // below 0. So "-999" gives 0 + 1 = 1 and "-1000" gives -1 + 1 = 0, while "1e10" is first
    // clamped to 2147483647 and gives 2147483 + 1.
    const struct {
        const char* operand;
        int expected;
    } cases[] = {
        {"0", 1},    {"999", 1},        {"1000", 2},  {"1500.9", 2}, {"2500", 3},
        {"-999", 1}, {"-1000", 0},      {"-1500", 0}, {"1500ms", 2}, {"s", 5},
        {"d", 3},    {"1e10", 2147484}, {"-1e10", 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(pause_duration(variables, test.operand, 1), test.expected) << test.operand;
    }
}

TEST(pause_duration, rejects_text_and_non_numbers) {
    const std::string script = "t";
    variable_store variables(script);
    // The whole script is the name here; the value is an empty text, so the error comes from the
    // kind of the variable and not from its content.
    variables.declare(script, variable{text_span{}});
    const struct {
        const char* operand;
        const char* message;
    } cases[] = {
        {"t", "Error in STUN syntax, cannot use TEXT variable on line 3"},
        {"", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
        {"soon", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
        {"1e999", "Error: Expected SIMPLE or DECIMAL variable on line 3"},
    };
    for (const auto& test : cases) {
        try {
            pause_duration(variables, test.operand, 3);
            // Reached only when nothing was thrown; without it such a case would pass unnoticed.
            ADD_FAILURE() << "no error for " << test.operand;
        } catch (const interpreter_exception& error) {
            EXPECT_EQ(error.message(), test.message);
        }
    }
}

TEST(wait_processor_seconds, waits_the_seconds_asked) {
    const double before = platform::processor_seconds();
    ASSERT_GE(before, 0.0);
    wait_processor_seconds(0);
    EXPECT_LT(platform::processor_seconds() - before, 0.5);

    // A fresh start, so that the time used by the first wait does not count toward this one.
    const double start = platform::processor_seconds();
    wait_processor_seconds(1);
    const double waited = platform::processor_seconds() - start;
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 2.0);
}

// A script parsed for a stepped run, with what it printed so far.
struct stepped_script {
    // Parsing has to come before start_position, which throws for a script without a NUKE.
    explicit stepped_script(std::string_view text) : script(interpreter::script_text{text}) {
        script.parse();
        position = script.start_position();
    }
    // By default no record is marked, and the pause hook lets the run continue without waiting.
    step_result step(
        std::uint64_t steps, std::span<const std::uint8_t> stops = {},
        const stepped_pause_function& pause = [](int) { return true; }) {
        output printed(captured);
        const step_result result = script.run_steps(position, printed, pause, steps, stops);
        // Flushed before returning, so that captured holds all the output of this call when a test
        // reads it.
        printed.flush();
        return result;
    }
    interpreter script;
    run_position position;
    std::string captured;
};

TEST(program_step, moves_one_record_at_a_time_through_jumps_and_loops) {
    stepped_script run(
        "LOOP a (2 TIMES)\nFIRE \"x\"\nENDLOOP a\nTELEPORT end\nFIRE \"no\"\n"
        "LABEL end\nNUKE\n");
    // The starting position already carries the loop's count, before the LOOP record has run.
    EXPECT_EQ(run.position.loop_counter, 2);
    // (index after the step, loop counter after it): ENDLOOP goes back to the body's
    // first record, TELEPORT to its LABEL.
    const std::pair<std::size_t, int> expected[] = {{1, 2}, {2, 2}, {1, 1}, {2, 1},
                                                    {3, 0}, {5, 0}, {6, 0}};
    for (const auto& [index, counter] : expected) {
        ASSERT_EQ(run.step(1), step_result::out_of_steps);
        EXPECT_EQ(run.position.index, index);
        EXPECT_EQ(run.position.loop_counter, counter);
    }
    // The eighth step meets the NUKE at index 6 and reports the end, although one step was
    // allowed.
    EXPECT_EQ(run.step(1), step_result::ended);
    EXPECT_EQ(run.captured, "xx");
    EXPECT_EQ(run.position.records_run, 7u);  // the NUKE that ended the run is not one
}

TEST(program_step, counts_the_records_it_ran_however_it_stops) {
    stepped_script run("LOOP a (2 TIMES)\nSTUN 0\nENDLOOP a\nFIRE \"x\"\nNUKE\n");
    // One entry for each record, where a nonzero entry asks for a stop before it: here the FIRE at
    // index 3.
    const std::uint8_t stops[] = {0, 0, 0, 1, 0};
    const auto refuse = [](int) { return false; };
    // Even STUN 0 pauses for one second, so the hook is asked and can refuse.
    EXPECT_EQ(run.step(100, stops, refuse), step_result::interrupted);  // after the STUN
    EXPECT_EQ(run.position.records_run, 2u);
    EXPECT_EQ(run.step(2, stops), step_result::out_of_steps);  // ENDLOOP back, STUN
    EXPECT_EQ(run.position.records_run, 4u);
    EXPECT_EQ(run.step(100, stops), step_result::at_stop);  // ENDLOOP out, before FIRE
    EXPECT_EQ(run.position.records_run, 5u);
    // The run starts on the marked FIRE, so it runs as the sixth record instead of stopping again.
    EXPECT_EQ(run.step(100, stops), step_result::ended);
    EXPECT_EQ(run.position.records_run, 6u);
}

TEST(program_step, stops_before_marked_records_but_not_the_first) {
    stepped_script run("LOOP a (3 TIMES)\nFIRE \"x\"\nENDLOOP a\nNUKE\n");
    const std::uint8_t stops[] = {0, 1, 0, 0};
    EXPECT_EQ(run.step(100, stops), step_result::at_stop);
    EXPECT_EQ(run.position.index, 1u);
    // Resuming at the mark runs it, and stops at it again on the next pass.
    EXPECT_EQ(run.step(100, stops), step_result::at_stop);
    EXPECT_EQ(run.position.loop_counter, 2);
    EXPECT_EQ(run.step(100, stops), step_result::at_stop);
    // The three stops stand before the three passes through FIRE, with the counter at 3, 2 and 1.
    // This call prints the last x, leaves the loop and reaches NUKE.
    EXPECT_EQ(run.step(100, stops), step_result::ended);
    EXPECT_EQ(run.captured, "xxx");
}

TEST(program_step, pause_hook_can_stop_the_run_after_its_stun) {
    stepped_script run("FIRE \"before\"\nSTUN 2500\nFIRELN \"after\"\nNUKE\n");
    std::vector<int> asked;
    const auto refuse = [&](int seconds) {
        asked.push_back(seconds);
        return false;
    };
    EXPECT_EQ(run.step(100, {}, refuse), step_result::interrupted);
    // The refused STUN counts as done: the position is already past it, so resuming goes on with
    // FIRELN and does not pause again.
    EXPECT_EQ(run.position.index, 2u);
    EXPECT_EQ(run.captured, "before");  // flushed before the pause
    EXPECT_EQ(run.step(100), step_result::ended);
    // 2500 milliseconds are two whole seconds, and one more is added.
    EXPECT_EQ(asked, std::vector<int>{3});
    EXPECT_EQ(run.captured, "beforeafter\n");
}

TEST(program_step, a_jump_to_an_undeclared_label_fails_where_it_stands) {
    // Built outside the try block, so the test also fails if parsing already rejects the unknown
    // label.
    stepped_script run("FIRE \"a\"\nTELEPORT nowhere\nNUKE\n");
    try {
        run.step(100);
        ADD_FAILURE() << "the jump did not fail";
    } catch (const interpreter_exception& error) {
        EXPECT_EQ(error.message(), "Error: LABEL has not been declared on line 2");
    }
    // The position stays on the failing TELEPORT, after the FIRE at index 0 has moved it on by
    // one.
    EXPECT_EQ(run.position.index, 1u);
}

TEST(program_step, a_run_without_nuke_cannot_start) {
    // Does without stepped_script, whose constructor would itself call start_position; this way
    // parse has to succeed and only the start may throw.
    interpreter script(interpreter::script_text{"FIRE \"a\"\n"});
    script.parse();
    EXPECT_THROW(script.start_position(), interpreter_exception);
}

}  // namespace
}  // namespace tarnix
