// The program's standard streams when they cannot simply take what it writes: a full
// device, a closed descriptor, a pipe whose reader has gone, a non-blocking pipe read
// slowly, and several processes appending to one file. Also what a reader sees of a
// script that is still running.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "expected_output.h"

namespace {

namespace fs = std::filesystem;
using tarnix_test::banner;
using tarnix_test::dashes;
using tarnix_test::process_result;

std::string write_error(int error_number) {
    return std::string("tarnix: write error: ") + std::strerror(error_number) + "\n";
}

const std::string bad_report = tarnix_test::report("Illegal Command BAD on line 1", "bad.tnx");

// A line of 1000 bytes printed two billion times: hours of output.
const std::string spin_line(999, 'x');
const std::string spin_script =
    "LOOP spin (2147483647 TIMES)\nFIRELN \"" + spin_line + "\"\nENDLOOP spin\nNUKE\n";

class streams : public testing::Test {
  protected:
    void SetUp() override {
        if (!tarnix_test::testing_the_built_binary()) {
            GTEST_SKIP() << "another command's streams are not the program's own";
        }
        std::string pattern = (fs::temp_directory_path() / "tarnix-streams-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        write("hello.tnx", "FIRELN \"hello\"\nNUKE\n");
        write("bad.tnx", "BAD\nNUKE\n");
        write("spin.tnx", spin_script);
    }

    void TearDown() override {
        if (!directory.empty()) {
            fs::remove_all(directory);
        }
    }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }

    // The run stopped at its first failed write: one line on standard error, status 1,
    // and bad.tnx, which comes next, never ran (its report would follow).
    static void expect_stopped_by(const process_result& result, int error_number) {
        EXPECT_FALSE(result.timed_out) << "ran on after the write failed";
        EXPECT_EQ(result.standard_error, write_error(error_number));
        EXPECT_EQ(result.exit_status, 1);
    }

    fs::path directory;
};

TEST_F(streams, a_full_device_stops_the_run_with_a_write_error) {
    expect_stopped_by(
        tarnix_test::run_tarnix_with_output_to(directory, {"hello.tnx", "bad.tnx"}, "/dev/full"),
        ENOSPC);
    expect_stopped_by(
        tarnix_test::run_tarnix_with_output_to(directory, {"spin.tnx", "bad.tnx"}, "/dev/full"),
        ENOSPC);
}

TEST_F(streams, a_closed_standard_output_stops_the_run_with_a_write_error) {
    expect_stopped_by(
        tarnix_test::run_tarnix_with_output_closed(directory, {"hello.tnx", "bad.tnx"}), EBADF);
}

TEST_F(streams, a_report_that_cannot_be_written_stops_the_run) {
    const process_result result =
        tarnix_test::run_tarnix_with_error_to(directory, {"bad.tnx", "hello.tnx"}, "/dev/full");
    EXPECT_EQ(result.standard_output, banner("bad.tnx")) << "hello.tnx must not run";
    EXPECT_EQ(result.exit_status, 1);
}

TEST_F(streams, a_pipe_without_reader_stops_the_run_when_its_signal_is_ignored) {
    expect_stopped_by(
        tarnix_test::run_tarnix_into_leaving_reader(directory, {"hello.tnx", "bad.tnx"}, 0,
                                                    /*ignore_broken_pipe_signal=*/true),
        EPIPE);
}

TEST_F(streams, a_reader_that_leaves_part_way_stops_a_long_loop) {
    const std::size_t taken = std::size_t{256} * 1024;
    const process_result result = tarnix_test::run_tarnix_into_leaving_reader(
        directory, {"spin.tnx", "bad.tnx"}, taken, /*ignore_broken_pipe_signal=*/true,
        std::chrono::seconds(10));
    expect_stopped_by(result, EPIPE);
    ASSERT_EQ(result.standard_output.size(), taken);
    EXPECT_EQ(result.standard_output.substr(0, banner("spin.tnx").size() + 1000),
              banner("spin.tnx") + spin_line + "\n");
}

TEST_F(streams, the_broken_pipe_signal_still_ends_the_program_by_default) {
    for (const std::size_t taken : {std::size_t{0}, std::size_t{100000}}) {
        SCOPED_TRACE(taken);
        const process_result result = tarnix_test::run_tarnix_into_leaving_reader(
            directory, {"spin.tnx", "bad.tnx"}, taken, /*ignore_broken_pipe_signal=*/false,
            std::chrono::seconds(10));
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.standard_error, "");
    }
}

TEST_F(streams, a_non_blocking_pipe_loses_nothing) {
    // Four MiB of short lines in a loop, then one text larger than any buffer.
    const std::string line(1023, 'l');
    const std::string big(std::size_t{3} * 1024 * 1024, 'b');
    write("large.tnx", "LOOP many (4096 TIMES)\nFIRELN \"" + line + "\"\nENDLOOP many\nFIRELN \"" +
                           big + "\"\nNUKE\n");
    std::string expected = banner("large.tnx");
    for (int i = 0; i < 4096; ++i) {
        expected += line + "\n";
    }
    expected += big + "\n" + dashes + banner("hello.tnx") + "hello\n" + dashes;
    const process_result result =
        tarnix_test::run_tarnix_into_slow_nonblocking_pipe(directory, {"large.tnx", "hello.tnx"});
    EXPECT_EQ(result.standard_output.size(), expected.size());
    EXPECT_TRUE(result.standard_output == expected) << "the bytes differ";
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.exit_status, 0);
}

// Each banner and each report comes out whole, in one write, so that processes that
// append to one log never break each other's lines.
TEST_F(streams, side_by_side_runs_keep_their_lines_whole) {
    constexpr int processes = 8;
    constexpr int scripts = 500;
    const std::vector<std::string> arguments(scripts, "bad.tnx");
    const std::string log = tarnix_test::run_tarnix_side_by_side(directory, arguments, processes);
    std::istringstream lines(log);
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);) {
        read.push_back(line + "\n");
    }
    ASSERT_EQ(read.size(), std::size_t{processes} * scripts * 4);
    int banners = 0;
    int reports = 0;
    int broken = 0;
    for (std::size_t i = 0; i < read.size();) {
        if (read[i] == bad_report) {
            ++reports;
            ++i;
        } else if (i + 2 < read.size() &&
                   read[i] + read[i + 1] + read[i + 2] == banner("bad.tnx")) {
            ++banners;
            i += 3;
        } else {
            ++broken;
            ++i;
        }
    }
    EXPECT_EQ(broken, 0) << "lines that are neither a whole banner nor a whole report";
    EXPECT_EQ(banners, processes * scripts);
    EXPECT_EQ(reports, processes * scripts);
}

// FIRELN's line reaches a pipe at once, while the script goes on (here with a loop of
// two billion passes that print nothing).
TEST_F(streams, a_line_reaches_a_pipe_while_the_script_runs_on) {
    write("busy.tnx",
          "FIRELN \"before\"\nLOOP busy (2147483647 TIMES)\nLABEL l\nENDLOOP busy\nNUKE\n");
    const std::string before = banner("busy.tnx") + "before\n";
    const process_result result =
        tarnix_test::run_tarnix_into_pipe(directory, {"busy.tnx"}, before);
    EXPECT_TRUE(result.running_when_awaited_text_was_read);
    EXPECT_EQ(result.standard_output, before);
}

// A real pause: STUN 1000 waits one second and one more, in processor time, and what
// came before it is out before it starts.
TEST_F(streams, a_pause_costs_its_processor_time) {
    write("pause.tnx", "FIRE \"before\"\nSTUN 1000\nFIRELN \"after\"\nNUKE\n");
    const process_result result = tarnix_test::run_tarnix(directory, {"pause.tnx"});
    EXPECT_EQ(result.standard_output, banner("pause.tnx") + "beforeafter\n" + dashes);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_GE(result.processor_seconds, 1.9);
    EXPECT_LT(result.processor_seconds, 3.5);
}

}  // namespace
