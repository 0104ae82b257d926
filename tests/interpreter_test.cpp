#include "interpreter.h"

#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "functions.h"

namespace tarnix {
namespace {

// Parses and runs a script given as text, returning what it wrote to standard output.
std::string run_script_text(const std::string& text) {
    std::ostringstream captured;
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    try {
        interpreter script(interpreter::script_text{text});
        script.parse();
        script.run();
    } catch (...) {
        std::cout.rdbuf(original);
        throw;
    }
    std::cout.rdbuf(original);
    return captured.str();
}

const std::string dashes = "------------------------------\n";

TEST(interpreter, an_executed_nuke_ends_the_run_whatever_follows) {
    // Lines inserted after the NUKE line grow the list past the count known when the NUKE
    // was parsed; the run must still end at the NUKE.
    const std::string after_nuke =
        "SIMPLE a\nFIRELN \"before\"\nNUKE\n"
        "CHECK (a < 1) FIRELN \"one\"\nCHECK (a < 1) FIRELN \"two\"\n"
        "CHECK (a < 1) FIRELN \"three\"\nFIRELN \"last\"\n";
    EXPECT_EQ(run_script_text(after_nuke), "before\n" + dashes);
}

TEST(interpreter, a_run_that_skips_every_nuke_ends_at_the_end_of_the_list) {
    EXPECT_EQ(run_script_text("SIMPLE a\nCHECK (a > 1) NUKE\nFIRELN \"end\"\n"), "end\n" + dashes);
}

TEST(interpreter, a_script_without_nuke_is_refused_after_parsing) {
    try {
        run_script_text("FIRELN \"x\"\n");
        FAIL() << "no error";
    } catch (const interpreter_exception& error) {
        EXPECT_STREQ(error.what(), "Error: unexpected end of script.  No NUKE statement.");
    }
}

TEST(interpreter, a_failure_part_way_releases_everything_made_so_far) {
    // Run under the sanitizers, a leak of any statement or variable fails this test.
    EXPECT_THROW(run_script_text("SIMPLE a\nDECIMAL b\nTEXT c\nLABEL l\nLOOP x (2 TIMES)\n"
                                 "CHECK (a < 1) FIRE \"y\"\nBOGUS\n"),
                 interpreter_exception);
}

// What a stand-in pause saw of standard output when STUN began to wait.
std::string seen_at_pause;

TEST(interpreter, stun_shows_what_was_printed_before_it_pauses) {
    std::ostringstream captured;
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    static std::ostringstream* watched = nullptr;
    watched = &captured;
    const pause_function real_pause = set_stun_pause([](int) { seen_at_pause = watched->str(); });
    interpreter script(interpreter::script_text{"FIRE \"before\"\nSTUN 0\nFIRE \"after\"\nNUKE\n"});
    script.parse();
    script.run();
    set_stun_pause(real_pause);
    std::cout.rdbuf(original);
    EXPECT_EQ(seen_at_pause, "before");
    EXPECT_EQ(captured.str(), "beforeafter" + dashes);
}

}  // namespace
}  // namespace tarnix
