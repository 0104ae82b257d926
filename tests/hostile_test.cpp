// Hostile input through the real program, generated or too large to keep as a script
// case: every script must end with the program's own report or a clean run, with exit
// status 0 or 1, and the next script on the command line must still run. The inputs are
// written at test time into a temporary folder; hostile scripts small enough to read
// are cases under tests/scripts/.
//
// The last group runs the interpreter in-process with the hooks that a harness uses, for
// pauses and loops too long to run end-to-end.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "colliding_names.h"
#include "expected_output.h"
#include "name_table.h"
#include "sanitizers.h"
#include "tarnix/run_limits.h"
#include "text_run.h"

namespace {

namespace fs = std::filesystem;
using tarnix_test::banner;
using tarnix_test::dashes;
using tarnix_test::process_result;
using tarnix_test::report;
using tarnix_test::visible;

constexpr std::size_t mebibyte = std::size_t{1} << 20;
// Larger than every buffer on the way: the output's, the reader's first read, and the
// size from which blocks come straight from the system.
constexpr std::size_t beyond_every_buffer = 4 * mebibyte;

// The known-good script that follows every hostile one on the command line.
const std::string next_script = "next.tnx";
const std::string next_output = banner(next_script) + "next\n" + dashes;

// Byte equality that reports where the texts part instead of printing megabytes.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) {
        ++first;
    }
    const std::size_t from = first < 40 ? 0 : first - 40;
    const auto window = [from](const std::string& text) {
        return from < text.size() ? visible(std::string_view(text).substr(from, 80)) : "";
    };
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << first << "\n  actual:   ..."
                                       << window(actual) << "\n  expected: ..." << window(expected);
}

// A stream's default rendering of `value`, which FIRE gives a DECIMAL.
std::string stream_rendering(double value) {
    std::ostringstream rendered;
    rendered << value;
    return rendered.str();
}

std::string repeated(std::size_t count, const std::string& text) {
    std::string result;
    result.reserve(count * text.size());
    for (std::size_t i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// A script with what it must print after its banner and the error it must report (none
// for a clean run).
struct script_case {
    std::string name;
    std::string text;
    std::string output;
    std::string error;
};

class hostile_input : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarnix-hostile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        write(next_script, "FIRELN \"next\"\nNUKE\n");
    }

    void TearDown() override { fs::remove_all(directory); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }

    process_result run_then_next(const std::string& path,
                                 unsigned long long memory_limit_bytes = 0) const {
        return tarnix_test::run_tarnix(directory, {path, next_script}, memory_limit_bytes);
    }

    // The script at `path` prints `output` after its banner and reports `error` (a clean
    // run when empty); then the next script runs.
    void expect_run(const std::string& path, const std::string& output,
                    const std::string& error) const {
        const process_result result = run_then_next(path);
        EXPECT_TRUE(same_bytes(result.standard_output, banner(path) + output + next_output));
        EXPECT_TRUE(same_bytes(result.standard_error, error.empty() ? "" : report(error, path)));
        EXPECT_EQ(result.exit_status, error.empty() ? 0 : 1);
    }

    void expect_cases(const std::vector<script_case>& cases) const {
        for (const script_case& test : cases) {
            SCOPED_TRACE(test.name);
            write(test.name + ".tnx", test.text);
            expect_run(test.name + ".tnx", test.output, test.error);
        }
    }

    // For input whose outcome nothing fixes: a clean run or one report of the program's
    // own, the matching status, and the next script run.
    void expect_own_outcome(const std::string& path) const {
        const process_result result = run_then_next(path);
        const std::string& output = result.standard_output;
        const std::string& error = result.standard_error;
        EXPECT_EQ(output.rfind(banner(path), 0), 0u) << visible(output.substr(0, 200));
        ASSERT_GE(output.size(), next_output.size());
        EXPECT_TRUE(same_bytes(output.substr(output.size() - next_output.size()), next_output));
        if (error.empty()) {
            EXPECT_EQ(result.exit_status, 0);
            return;
        }
        EXPECT_EQ(result.exit_status, 1);
        const std::string head = "Interpreter exception: [";
        const std::string tail = "] reading script " + path + "\n";
        EXPECT_EQ(error.rfind(head, 0), 0u) << visible(error);
        ASSERT_GE(error.size(), tail.size());
        EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << visible(error);
        EXPECT_EQ(error.find('\n'), error.size() - 1) << "one report only: " << visible(error);
    }

    fs::path directory;
};

// The sign of a NaN that arithmetic makes is the processor's, so what it prints is
// learnt from the same arithmetic here.
TEST_F(hostile_input, nan_from_arithmetic_prints_with_the_processors_sign) {
    const double infinity = std::numeric_limits<double>::infinity();
    volatile double operand = infinity;  // computed at run time, as the interpreter does
    const std::string not_a_number = stream_rendering(operand - operand);
    const std::string declare = "DECIMAL d\nDECIMAL n\nENGAGE d = 1e308 * 10\n";
    expect_cases({
        {"infinity_minus_infinity", declare + "ENGAGE n = d - d\nFIRELN n\nNUKE\n",
         not_a_number + "\n" + dashes, ""},
        {"infinity_times_zero", declare + "ENGAGE n = d * 0\nFIRELN n\nNUKE\n",
         not_a_number + "\n" + dashes, ""},
    });
}

TEST_F(hostile_input, binary_noise) {
    std::mt19937 random(20240605);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int file = 0; file < 8; ++file) {
        std::string noise(std::size_t{64} * 1024, '\0');
        for (char& c : noise) {
            c = static_cast<char>(byte(random));
        }
        const std::string name = "noise" + std::to_string(file) + ".bin";
        SCOPED_TRACE(name);
        write(name, noise);
        expect_own_outcome(name);
    }
}

// Lines of command words and operand pieces, so that the noise reaches past the first
// word. STUN and LOOP are left out: their pauses and passes would only make it slow.
TEST_F(hostile_input, noise_of_command_words) {
    const std::vector<std::string> pieces = {
        "NUKE ",       "FIRE ",   "FIRELN ", "SIMPLE ",    "DECIMAL ", "TEXT ",
        "FORCE ",      "ENGAGE ", "CHECK ",  "CHECKFAIL ", "LABEL ",   "TELEPORT ",
        "ENDLOOP ",    "x",       "y",       "=",          " = ",      "1",
        "-2147483648", "1e308",   "0",       "-",          "+",        "*",
        "/",           "\"",      "(",       ")",          "<",        ">",
        "==",          "!=",      " ",       "\t",         "\r",       std::string(1, '\0'),
        "\xff",        "#"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 8);
    for (int file = 0; file < 16; ++file) {
        std::string script;
        for (int line = 0; line < 400; ++line) {
            for (int count = length(random); count > 0; --count) {
                script += pieces[piece(random)];
            }
            script += '\n';
        }
        const std::string name = "words" + std::to_string(file) + ".tnx";
        SCOPED_TRACE(name);
        write(name, script);
        expect_own_outcome(name);
    }
}

TEST_F(hostile_input, line_beyond_every_buffer_printed) {
    const std::string text(beyond_every_buffer, 'x');
    // The false CHECK skips the NUKE, so that the long line can be the last one.
    const std::string script = "SIMPLE x\nCHECK (x == 1) NUKE\nFIRELN \"" + text + "\"";
    for (const std::string& end : {std::string("\n"), std::string()}) {
        SCOPED_TRACE(end.empty() ? "without final newline" : "with final newline");
        write("long.tnx", script + end);
        expect_run("long.tnx", text + "\n" + dashes, "");
    }
}

TEST_F(hostile_input, command_word_beyond_every_buffer_reported) {
    const std::string word(beyond_every_buffer, 'z');
    for (const std::string& end : {std::string("\n"), std::string()}) {
        SCOPED_TRACE(end.empty() ? "without final newline" : "with final newline");
        write("long.tnx", "NUKE\n" + word + end);
        expect_run("long.tnx", "",
                   "Illegal Command " + std::string(word.size(), 'Z') + " on line 2");
    }
}

// Texts that overflow what FIRE has buffered, or any buffer at all, come out after it
// and in order.
TEST_F(hostile_input, long_texts_after_buffered_text_keep_their_order) {
    const std::string shortest = "s";
    const std::string longer(10000, 'm');
    const std::string longest(70000, 'l');
    std::vector<script_case> cases;
    for (const std::string* first : {&shortest, &longer}) {
        for (const std::string* second : {&longer, &longest}) {
            const std::string name =
                "fire_" + std::to_string(first->size()) + "_" + std::to_string(second->size());
            cases.push_back({name,
                             "FIRE \"" + *first + "\"\nFIRE \"" + *second + "\"\nFIRELN\nNUKE\n",
                             *first + *second + "\n" + dashes, ""});
        }
    }
    expect_cases(cases);
}

TEST_F(hostile_input, half_a_million_check_lines) {
    constexpr std::size_t checks = 500000;
    const std::string lines = repeated(checks, "CHECK (x == 0) FIRE \"a\"\n");
    write("checks.tnx", "SIMPLE x\n" + lines + "FIRELN\nNUKE\n");
    expect_run("checks.tnx", std::string(checks, 'a') + "\n" + dashes, "");
    // Each CHECK line also numbers the line it guards.
    write("checks_then_bad.tnx", "SIMPLE x\n" + lines + "BAD\nNUKE\n");
    expect_run("checks_then_bad.tnx", "", "Illegal Command BAD on line 1000002");
}

TEST_F(hostile_input, two_hundred_thousand_variables) {
    constexpr int count = 200000;
    // Each kind in turn, every one assigned.
    const char* const declarations_of_kind[] = {"SIMPLE v", "DECIMAL v", "TEXT v"};
    const char* const values_of_kind[] = {" = 1.5\n", " = 1.5\n", " = \"t\"\n"};
    std::string declarations;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        declarations.append(declarations_of_kind[i % 3]).append(number).append("\nFORCE v");
        declarations.append(number).append(values_of_kind[i % 3]);
    }
    write("many.tnx", declarations + "FIRELN v0\nFIRELN v199999\nFIRELN v199997\nNUKE\n");
    expect_run("many.tnx", "1\n1.5\nt\n" + dashes, "");
    // A failure after all of them releases them all on the way out.
    write("many_then_duplicate.tnx", declarations + "TEXT v12345\nNUKE\n");
    expect_run(
        "many_then_duplicate.tnx", "",
        "Error: Variable has already been declared on line " + std::to_string(2 * count + 1));
}

// Names whose unkeyed hashes all coincide, which would make every table insertion and
// lookup walk one long cluster. The deadline is a hang guard, far above the fraction of a
// second the scripts take; bench/ compares them with random names.
class flooded_names : public hostile_input {
  protected:
    static constexpr std::size_t count = 100000;
    static constexpr auto deadline = std::chrono::seconds(15);

    static const std::vector<std::string>& names() {
        static const std::vector<std::string> all = [] {
            std::vector<std::string> made = tarnix_test::colliding_names(17);
            made.resize(count);
            return made;
        }();
        return all;
    }

    void expect_within_deadline(const std::string& path, const std::string& output) const {
        const process_result result =
            tarnix_test::run_tarnix_within(directory, {path, next_script}, deadline);
        ASSERT_FALSE(result.timed_out) << "still parsing after " << deadline.count() << " s";
        EXPECT_TRUE(same_bytes(result.standard_output, banner(path) + output + next_output));
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.exit_status, 0);
    }
};

TEST_F(flooded_names, variables_are_declared_assigned_and_read) {
    ASSERT_EQ(tarnix::unkeyed_hash(names().front()), tarnix::unkeyed_hash(names().back()));
    std::string script;
    for (const std::string& name : names()) {
        script.append("SIMPLE ").append(name).append("\n");
    }
    std::string output;
    for (std::size_t i = 0; i < count; ++i) {
        script.append("FORCE ").append(names()[i]).append(" = ").append(std::to_string(i));
        script.append("\n");
    }
    for (std::size_t i = 0; i < count; i += 997) {
        script.append("FIRELN ").append(names()[i]).append("\n");
        output.append(std::to_string(i)).append("\n");
    }
    write("variables.tnx", script + "NUKE\n");
    expect_within_deadline("variables.tnx", output + dashes);
}

TEST_F(flooded_names, labels_are_declared_and_reached) {
    // A jump over the first half, then a line printed at every ten-thousandth label.
    std::string script = "TELEPORT " + names()[count / 2] + "\n";
    std::string output;
    for (std::size_t i = 0; i < count; ++i) {
        script.append("LABEL ").append(names()[i]).append("\n");
        if (i % 10000 == 0) {
            script.append("FIRELN \"").append(std::to_string(i)).append("\"\n");
            output.append(i >= count / 2 ? std::to_string(i) + "\n" : "");
        }
    }
    write("labels.tnx", script + "NUKE\n");
    expect_within_deadline("labels.tnx", output + dashes);
}

// More file lines than an int holds; only empty lines, so the kept lines stay few. The
// file has 2 GiB and its run takes a minute, so it runs only when asked for.
TEST_F(hostile_input, file_lines_beyond_the_int_range) {
    if (std::getenv("TARNIX_TEST_HUGE_FILES") == nullptr) {
        GTEST_SKIP() << "writes a file of 2 GiB: set TARNIX_TEST_HUGE_FILES=1 to run it";
    }
    {
        std::ofstream file(directory / "tall.tnx", std::ios::binary);
        const std::string empty_lines(std::size_t{1} << 24, '\n');
        for (int i = 0; i < 129; ++i) {
            file << empty_lines;
        }
        file << "FIRELN \"after\"\nTELEPORT nowhere\nNUKE\n";
    }
    expect_run("tall.tnx", "after\n", "Error: LABEL has not been declared on line 2");
}

// Labels whose unkeyed hashes fill one run of neighbouring slots, then guarded TELEPORTs
// to absent labels hashed to the run's start: no insertion probes far, every lookup would
// walk the run.
TEST_F(flooded_names, lookups_of_absent_labels_beside_one_long_run) {
    const tarnix_test::neighbouring_names crafted =
        tarnix_test::names_in_one_run(std::size_t{1} << 18, 100);
    std::string script = "SIMPLE a\n";
    for (const std::string& name : crafted.run) {
        script.append("LABEL ").append(name).append("\n");
    }
    for (std::size_t i = 0; i < count; ++i) {
        script.append("CHECK (a < 0) TELEPORT ")
            .append(crafted.absent[i % crafted.absent.size()])
            .append("\n");
    }
    write("absent_labels.tnx", script + "FIRELN \"done\"\nNUKE\n");
    expect_within_deadline("absent_labels.tnx", "done\n" + dashes);
}

// A short statement costs little more than its own bytes: two million FIRE lines run
// in at most three times the script's size.
TEST_F(hostile_input, short_statements_need_little_memory) {
#ifdef TARNIX_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
#endif
    if (!tarnix_test::testing_the_built_binary()) {
        GTEST_SKIP() << "another command's memory is not the program's";
    }
    constexpr std::size_t lines = 2000000;
    const std::string script = repeated(lines, "FIRE \"x\"\n") + "NUKE\n";
    write("fires.tnx", script);
    const process_result result = run_then_next("fires.tnx");
    EXPECT_TRUE(same_bytes(result.standard_output,
                           banner("fires.tnx") + std::string(lines, 'x') + dashes + next_output));
    EXPECT_LE(result.peak_resident_bytes, 3 * script.size());
}

TEST_F(hostile_input, memory_exhaustion_is_reported) {
#ifdef TARNIX_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
    if (!tarnix_test::testing_the_built_binary()) {
        GTEST_SKIP() << "the address-space limit would bind the command under test (an "
                        "emulator or a JavaScript engine), not tarnix";
    }
    constexpr std::size_t limit = 32 * mebibyte;
    write("big.tnx", "FIRELN \"" + std::string(2 * limit, 'x') + "\"\nNUKE\n");
    // A script larger than the limit, and one that never ends.
    for (const std::string& path : {std::string("big.tnx"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const process_result result = run_then_next(path, limit);
        // A standard-library exception ends the program: the next script does not run.
        EXPECT_TRUE(
            same_bytes(result.standard_output,
                       banner(path) + "Caught exception in main\nwhat = [std::bad_alloc]\n"));
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.exit_status, 1);
    }
}

// The in-process driver with a harness's own pause and step limit.
class harness_hooks : public testing::Test {
  protected:
    // Runs `text` as the driver does, ending the run after `step_limit` steps; what it
    // printed after the banner.
    std::string run(const std::string& text,
                    std::uint64_t step_limit = std::numeric_limits<std::uint64_t>::max()) {
        tarnix::run_limits limits;
        limits.pause = [this](int seconds) { requested_pauses.push_back(seconds); };
        limits.step_limit = step_limit;
        const tarnix_test::text_run ran = tarnix_test::run_text(text, limits);
        EXPECT_EQ(ran.reported, "");
        return ran.printed.substr(banner("s.tnx").size());
    }

    std::vector<int> requested_pauses;
};

TEST_F(harness_hooks, stun_of_decimal_extremes_asks_for_clamped_pauses) {
    const std::string declare =
        "DECIMAL d\nDECIMAL m\nDECIMAL n\n"
        "ENGAGE d = 1e308 * 10\nENGAGE m = -1e308 * 10\nENGAGE n = d - d\n";
    EXPECT_EQ(run(declare + "STUN d\nSTUN m\nSTUN n\nSTUN 2147483647.5\nNUKE\n"), dashes);
    // Infinity clamps to the int limit before the milliseconds become seconds; NaN is 0.
    // A pause lasts a second more than the seconds asked for, and none for fewer than 0.
    EXPECT_EQ(requested_pauses, (std::vector<int>{2147484, 0, 1, 2147484}));
}

TEST_F(harness_hooks, a_step_limit_ends_a_loop_that_would_run_for_hours) {
    // Two billion passes of the body; a limited run prints a part of them and ends
    // as a run that went to its end, and a larger limit never prints less.
    const std::string spin = "LOOP spin (2147483647 TIMES)\nFIRE \"a\"\nENDLOOP spin\nNUKE\n";
    std::size_t previous = 0;
    for (const std::uint64_t limit : {1, 2, 10, 1000, 100000}) {
        const std::string printed = run(spin, limit);
        ASSERT_GE(printed.size(), dashes.size());
        const std::string passes = printed.substr(0, printed.size() - dashes.size());
        EXPECT_EQ(passes, std::string(passes.size(), 'a')) << "limit " << limit;
        EXPECT_EQ(printed.substr(passes.size()), dashes);
        EXPECT_LE(passes.size(), limit);
        EXPECT_GE(passes.size(), previous);
        previous = passes.size();
    }
    EXPECT_GT(previous, 1000u);
}

}  // namespace
