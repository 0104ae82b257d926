/*
 * Checks how run_script_text turns the outcome of a script into an exit status and into text on
 * two output objects. Most scripts run through run_text, which hands back both texts and the
 * status; the write-error tests call run_script_text directly, pairing an output that collects
 * into a string with one on a descriptor that refuses writes. Expected texts are built from the
 * shared banner, dashes and report helpers.
 */
#include "tarnix/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "tarnix/output.h"
#include "text_run.h"

namespace tarnix {
namespace {

using tarnix_test::banner;
using tarnix_test::dashes;
using tarnix_test::report;

using tarnix_test::run_text;
using tarnix_test::text_run;

// For the parse error and the missing NUKE, the first line's "a" is not expected: such a script is
// rejected before any of it runs. An error met while running keeps what was already printed, as
// with TELEPORT. A false CHECK that skips NUKE still closes with the dashes and status 0.
TEST(run_script_text, maps_each_outcome_to_its_status_and_its_stream) {
    const struct {
        const char* name;
        std::string script;
        std::string printed;  // after the banner
        std::string reported;
        int status;
    } cases[] = {
        {"clean run", "FIRELN \"a\"\nNUKE\n", "a\n" + dashes, "", 0},
        {"run skipping its NUKE", "SIMPLE a\nCHECK (a > 1) NUKE\n", dashes, "", 0},
        {"parse error", "FIRELN \"a\"\nBAD\nNUKE\n", "",
         report("Illegal Command BAD on line 2", "s.tnx"), 1},
        {"run error after output", "FIRE \"a\"\nTELEPORT x\nNUKE\n", "a",
         report("Error: LABEL has not been declared on line 2", "s.tnx"), 1},
        {"no NUKE", "FIRELN \"a\"\n", "",
         report("Error: unexpected end of script.  No NUKE statement.", "s.tnx"), 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const text_run result = run_text(each.script);
        EXPECT_EQ(result.printed, banner("s.tnx") + each.printed);
        EXPECT_EQ(result.reported, each.reported);
        EXPECT_EQ(result.status, each.status);
    }
}

// Another exception ends the program as the command line's does: reported on standard
// output, status 1. A pause that throws stands in for an allocation that fails.
TEST(run_script_text, reports_other_exceptions_on_standard_output) {
    run_limits limits;
    limits.pause = [](int) { throw std::runtime_error("no more"); };
    const text_run library = run_text("FIRE \"a\"\nSTUN 1000\nNUKE\n", limits);
    // FIRE adds no line break, so the message follows the "a" directly.
    EXPECT_EQ(library.printed, banner("s.tnx") + "aCaught exception in main\nwhat = [no more]\n");
    EXPECT_EQ(library.reported, "");
    EXPECT_EQ(library.status, 1);

    // An int is not a std::exception, so there is no what() to show and the other message is due.
    limits.pause = [](int) { throw 7; };
    const text_run unknown = run_text("STUN 1000\nNUKE\n", limits);
    EXPECT_EQ(unknown.printed, banner("s.tnx") + "caught unknown (non std) exception in main\n");
    EXPECT_EQ(unknown.reported, "");
    EXPECT_EQ(unknown.status, 1);
}

// A descriptor open for reading only refuses every write, on every system.
class unwritable_descriptor : public testing::Test {
  protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("tarnix-driver-" + std::to_string(std::random_device()()));
        // The temporary stream closes at the end of this statement, so the file exists before it
        // is opened for reading.
        std::ofstream(path) << "x";
        file = std::fopen(path.string().c_str(), "r");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when `file` may still be null.
        if (file != nullptr) {
            std::fclose(file);
        }
        std::filesystem::remove(path);
    }
    // Still owned by `file`, so it is valid only until TearDown.
    int descriptor() const { return fileno(file); }

    std::filesystem::path path;
    std::FILE* file = nullptr;
};

TEST_F(unwritable_descriptor, a_write_error_is_reported_once_with_status_1) {
    output standard_output(descriptor());
    std::string reported;
    output standard_error(reported);
    EXPECT_EQ(run_script_text("s.tnx", "FIRELN \"a\"\nNUKE\n", standard_output, standard_error), 1);
    // Banner, text and dashes all go to the refusing descriptor, yet one message is expected. The
    // wording of EBADF is taken from the system rather than spelled out.
    EXPECT_EQ(reported, std::string("tarnix: write error: ") + std::strerror(EBADF) + "\n");
}

TEST_F(unwritable_descriptor, a_report_that_cannot_be_written_leaves_status_1) {
    std::string printed;
    output standard_output(printed);
    output standard_error(descriptor());
    EXPECT_EQ(run_script_text("s.tnx", "BAD\nNUKE\n", standard_output, standard_error), 1);
    EXPECT_EQ(printed, banner("s.tnx"));
}

}  // namespace
}  // namespace tarnix
