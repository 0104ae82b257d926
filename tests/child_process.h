// Runs the tarnix program as a child process and captures what it writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnix_test {

struct process_result {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;    // -1 when the child did not exit normally (e.g. killed by a signal)
    int signal = 0;          // the signal that ended the child, if one did
    bool timed_out = false;  // killed for running past its deadline
    double processor_seconds = 0;  // user and system time the child used
    std::size_t peak_resident_bytes = 0;
    // For a child writing into a pipe: whether it was still running when the reader
    // had read the text it awaited.
    bool running_when_awaited_text_was_read = false;
};

// The command that the tests run as tarnix: the built binary, or the words of the
// environment variable TARNIX_TEST_COMMAND (split at spaces), so that the same tests
// run another build (under an emulator or a JavaScript engine, say).
std::vector<std::string> tarnix_command();

// False when TARNIX_TEST_COMMAND names another command; tests of one platform's
// limits (an address-space limit, say) apply only to the built binary.
bool testing_the_built_binary();

// Whether the command runs a Windows program (one of its words names a .exe), which
// reads its scripts as Windows text files are read.
bool testing_a_windows_program();

// Runs the tarnix command with `arguments` in the working directory `directory`.
// `memory_limit_bytes`, when not 0, caps the child's address space. With `one_stream`,
// standard error goes where standard output goes, so that standard_output shows the
// order of the two.
process_result run_tarnix(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments,
                          unsigned long long memory_limit_bytes = 0, bool one_stream = false);

// The runs below put one of the child's streams somewhere hostile and capture the
// other; a child still running at `deadline` is killed (timed_out is then set).
constexpr std::chrono::seconds default_deadline{20};

// Standard output opened on `path` for writing (/dev/full, say).
process_result run_tarnix_with_output_to(const std::filesystem::path& directory,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& path);

// Standard error opened on `path` for writing.
process_result run_tarnix_with_error_to(const std::filesystem::path& directory,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& path);

// Standard output closed, as by the shell's >&-.
process_result run_tarnix_with_output_closed(const std::filesystem::path& directory,
                                             const std::vector<std::string>& arguments);

// Standard output into a pipe whose reader takes `bytes_read` bytes and then closes its
// end; with 0 the pipe has no reader from the start. The child ignores SIGPIPE when
// `ignore_broken_pipe_signal`, and otherwise has the signal's default action. standard_output holds
// what was read.
process_result run_tarnix_into_leaving_reader(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    std::size_t bytes_read, bool ignore_broken_pipe_signal,
    std::chrono::steady_clock::duration deadline = default_deadline);

// Standard output into a pipe set non-blocking, read in small pieces with pauses, so
// that the child finds it full again and again. standard_output holds what was read.
process_result run_tarnix_into_slow_nonblocking_pipe(const std::filesystem::path& directory,
                                                     const std::vector<std::string>& arguments);

// Runs `processes` children at once, each with `arguments`, standard output and standard
// error of all of them appending to one file; returns that file's contents. Fails the
// calling test when a child does not exit normally.
std::string run_tarnix_side_by_side(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments, int processes);

// A child that must end before `deadline`: standard output and error captured.
process_result run_tarnix_within(const std::filesystem::path& directory,
                                 const std::vector<std::string>& arguments,
                                 std::chrono::steady_clock::duration deadline);

// Standard output into a pipe, read until what has arrived ends with `awaited`; the
// reader notes whether the child still runs then, and ends it if so. standard_output
// holds everything read.
process_result run_tarnix_into_pipe(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments,
                                    const std::string& awaited);

}  // namespace tarnix_test
