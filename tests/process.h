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

// Runs the tarnix binary with `arguments` in the working directory `directory`.
// `memory_limit_bytes`, when not 0, caps the child's address space. With `one_stream`,
// standard error goes where standard output goes, so that standard_output shows the
// order of the two.
process_result run_tarnix(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments,
                          unsigned long long memory_limit_bytes = 0, bool one_stream = false);

}  // namespace tarnix_test
