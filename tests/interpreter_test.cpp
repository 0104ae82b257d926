#include "interpreter.h"

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "error.h"
#include "expected_output.h"
#include "sanitizers.h"

namespace tarnix {
namespace {

// Parses and runs a script given as text, returning what it wrote to standard output.
std::string run_script_text(const std::string& text, interpreter_options options = {}) {
    std::string printed;
    output standard_output(printed);
    interpreter script(interpreter::script_text{text}, std::move(options));
    script.parse();
    script.run(standard_output);
    return printed;
}

// The process's mapped memory, in bytes. Large blocks come straight from the system,
// where a leak checker does not see them; the mapping shows them all.
std::size_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

// A script that fails part way must give back all it made: its bytes, its program and
// its name tables, blocks of megabytes each here. Were one of them kept, twenty
// failures would keep twenty.
TEST(interpreter, a_failure_part_way_gives_back_its_memory) {
#ifdef TARNIX_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "freed memory stays mapped in the quarantine; the leak checker serves there";
#endif
    if (mapped_bytes() == 0) {
        GTEST_SKIP() << "no /proc/self/statm here";
    }
    std::string script;
    for (int i = 0; i < 200000; ++i) {
        const std::string name = std::to_string(i);
        script.append("SIMPLE v").append(name).append("\nFORCE v").append(name).append(" = 1\n");
    }
    script += "SIMPLE v7\nNUKE\n";
    const auto fail_once = [&script] {
        interpreter failing(interpreter::script_text{script}, {});
        EXPECT_THROW(failing.parse(), interpreter_exception);
    };
    fail_once();
    const std::size_t before = mapped_bytes();
    for (int i = 0; i < 20; ++i) {
        fail_once();
    }
    EXPECT_LT(mapped_bytes(), before + 4 * script.size());
}

TEST(interpreter, an_executed_nuke_ends_the_run_whatever_follows) {
    // Lines inserted after the NUKE line grow the list past the count known when the NUKE
    // was parsed; the run must still end at the NUKE.
    const std::string after_nuke =
        "SIMPLE a\nFIRELN \"before\"\nNUKE\n"
        "CHECK (a < 1) FIRELN \"one\"\nCHECK (a < 1) FIRELN \"two\"\n"
        "CHECK (a < 1) FIRELN \"three\"\nFIRELN \"last\"\n";
    EXPECT_EQ(run_script_text(after_nuke), "before\n");
}

TEST(interpreter, a_run_that_skips_every_nuke_ends_at_the_end_of_the_list) {
    EXPECT_EQ(run_script_text("SIMPLE a\nCHECK (a > 1) NUKE\nFIRELN \"end\"\n"), "end\n");
}

TEST(interpreter, a_script_without_nuke_is_refused_after_parsing) {
    interpreter script(interpreter::script_text{"FIRELN \"x\"\n"});
    script.parse();
    EXPECT_FALSE(script.nuke_seen());
    std::string printed;
    output standard_output(printed);
    try {
        script.run(standard_output);
        FAIL() << "no error";
    } catch (const interpreter_exception& error) {
        EXPECT_EQ(error.message(), "Error: unexpected end of script.  No NUKE statement.");
        EXPECT_EQ(error.line_number(), 0);
    }
    EXPECT_EQ(printed, "");
}

TEST(interpreter, stun_shows_what_was_printed_before_it_pauses) {
    std::string printed;
    std::string seen_at_pause;
    interpreter_options options;
    options.limits.pause = [&](int) { seen_at_pause = printed; };
    output standard_output(printed);
    interpreter script(interpreter::script_text{"FIRE \"before\"\nSTUN 0\nFIRE \"after\"\nNUKE\n"},
                       options);
    script.parse();
    script.run(standard_output);
    EXPECT_EQ(seen_at_pause, "before");
    EXPECT_EQ(printed, "beforeafter");
}

// A caller that passes output on while the script runs (the playground) gets each line
// when it is printed and what FIRE printed when a STUN starts, not all at the end.
TEST(interpreter, a_sink_gets_each_line_and_the_text_before_a_pause_at_once) {
    std::vector<std::string> pieces;
    output standard_output([&pieces](std::string_view text) { pieces.emplace_back(text); });
    interpreter_options options;
    options.limits.pause = [&pieces](int) { pieces.emplace_back("(pause)"); };
    interpreter script(interpreter::script_text{"FIRELN \"one\"\nFIRE \"a\"\nFIRE \"b\"\nSTUN 0\n"
                                                "FIRELN \"two\"\nFIRE \"tail\"\nNUKE\n"},
                       options);
    script.parse();
    script.run(standard_output);
    standard_output.flush();
    EXPECT_EQ(pieces, (std::vector<std::string>{"one\n", "ab", "(pause)", "two\n", "tail"}));
}

TEST(interpreter, prints_texts_longer_than_a_record_can_measure) {
    // A record holds lengths below 8 MiB; longer texts go through a table of their own.
    const std::string long_text(9 << 20, 'x');
    const std::string script = "TEXT t\nFORCE t = \"" + long_text + "\"\nFIRE \"<\"\nFIRE t\n" +
                               "FIRELN \"" + long_text + "y\"\nNUKE\n";
    EXPECT_EQ(run_script_text(script), "<" + long_text + long_text + "y\n");
}

TEST(interpreter, a_parse_error_names_its_line_of_the_file) {
    // Line 3 as messages count it: the comment and the blank line are not counted, the
    // guarded command is; in the file it is the CHECK's line, the fourth.
    interpreter script(interpreter::script_text{"SIMPLE a\n# note\n\nCHECK (a < 1) BOGUS\n"});
    try {
        script.parse();
        FAIL() << "no error";
    } catch (const interpreter_exception& error) {
        EXPECT_EQ(error.message(), "Illegal Command in CHECK(FAIL) statement BOGUS on line 3");
        EXPECT_EQ(error.line_number(), 3);
        EXPECT_EQ(script.error_file_line(), 4);
    }
}

// The file line of the error that run() throws, after a parse that went through.
int file_line_of_run_error(const std::string& text) {
    interpreter script(interpreter::script_text{text});
    script.parse();
    output discarded(output::discard_tag{});
    try {
        script.run(discarded);
    } catch (const interpreter_exception&) {
        return script.error_file_line();
    }
    return 0;
}

TEST(interpreter, a_run_error_names_the_line_of_its_teleport_in_the_file) {
    // The second TELEPORT to "nowhere" is the one the run reaches: line 5 as messages
    // count it, the seventh of the file.
    EXPECT_EQ(file_line_of_run_error("SIMPLE a\n# note\nCHECK (a > 1) TELEPORT nowhere\n\n"
                                     "TELEPORT there\nLABEL there\nTELEPORT nowhere\nNUKE\n"),
              7);
    // A missing NUKE stands at the end of the file; an empty file has one line.
    EXPECT_EQ(file_line_of_run_error("FIRE \"x\"\n\n# end\n"), 3);
    EXPECT_EQ(file_line_of_run_error(""), 1);
}

// A script given as text lies in a block of exactly its size and padding, so that under
// AddressSanitizer a load beyond the padding is a fault. Its last line, of every length
// up to beyond two loads, with and without a newline, ends in a name, a printed text or
// a "#".
TEST(interpreter, reads_to_the_last_byte_of_a_script_within_its_padding) {
    for (std::size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const std::string name = "v" + std::string(length, 'x');
        const std::string text = std::string(length, 't');
        for (const std::string end : {"", "\n"}) {
            EXPECT_EQ(run_script_text("SIMPLE " + name + "\nFORCE " + name + " = 7\nFIRELN " +
                                      name + "\nNUKE\nENDLOOP " + name + "#" + end),
                      "7\n");
            EXPECT_EQ(run_script_text("TELEPORT " + name + "\nNUKE\nLABEL " + name + "\nFIRE \"" +
                                      text + "\"" + end),
                      text);
        }
    }
}

// The operators of a condition are found 16 bytes at a time: a name of every length
// puts "==" and "!=" at every offset, across a block's end too, where a pair must
// still be seen as one and "= =" must not.
TEST(interpreter, condition_operators_are_found_at_every_offset) {
    for (std::size_t length = 0; length <= 36; ++length) {
        SCOPED_TRACE(length);
        const std::string name = "t" + std::string(length, 'x');
        EXPECT_EQ(run_script_text("TEXT " + name + "\nFORCE " + name + " = \"a\"\nCHECK (" + name +
                                  " == \"a\") FIRE \"E\"\nCHECK (" + name +
                                  " != \"a\") FIRE \"N\"\nCHECK (" + name +
                                  " != \"b\") FIRE \"n\"\nNUKE\n"),
                  "En");
        interpreter spaced(interpreter::script_text{"TEXT " + name + "\nCHECK (" + name +
                                                    " = = \"a\") FIRE \"E\"\nNUKE\n"},
                           {});
        EXPECT_THROW(spaced.parse(), interpreter_exception);
    }
}

TEST(interpreter, a_failed_declaration_adds_nothing) {
    for (const std::string_view declaration : {"SIMPLE a b", "SIMPLE 9a", "SIMPLE a=1"}) {
        interpreter script(
            interpreter::script_text{"TEXT ok\n" + std::string(declaration) + "\nDECIMAL ok\n"},
            {});
        EXPECT_THROW(script.parse(), interpreter_exception) << declaration;
        const variable_store& variables = script.parsed().variables;
        EXPECT_EQ(variables.find(declaration.substr(7)), nullptr) << declaration;
        EXPECT_EQ(variables.find("a"), nullptr);
        ASSERT_NE(variables.find("ok"), nullptr);
        EXPECT_EQ(kind_of(*variables.find("ok")), variable_kind::text);
    }
}

}  // namespace
}  // namespace tarnix
