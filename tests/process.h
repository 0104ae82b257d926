// Runs the tarnix program as a child process and captures what it writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnix_test {

struct process_result {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;  // -1 when the child did not exit normally (e.g. killed by a signal)
};

// The command that the tests run as tarnix: the built binary, or the words of the
// environment variable TARNIX_TEST_COMMAND (split at spaces), so that the same tests
// run another build (under an emulator or a JavaScript engine, say).
std::vector<std::string> tarnix_command();

// False when TARNIX_TEST_COMMAND names another command; tests of one platform's
// limits (an address-space limit, say) apply only to the built binary.
bool testing_the_built_binary();

// Runs the tarnix command with `arguments` in the working directory `directory`.
// `memory_limit_bytes`, when not 0, caps the child's address space. With `one_stream`,
// standard error goes where standard output goes, so that standard_output shows the
// order of the two.
process_result run_tarnix(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments,
                          unsigned long long memory_limit_bytes = 0, bool one_stream = false);

}  // namespace tarnix_test
