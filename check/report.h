// The checker's findings of one or more files, in the three forms it prints: lines as
// compilers write them, JSON, and SARIF.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tarnix/analysis.h"

namespace tarnix::check {

// Where a byte of a file stands, for a reader of lines: 1-based line, and 1-based
// column in bytes.
struct place {
    int line = 1;
    int column = 1;
};

// One finding of one file, with its places worked out.
struct located_finding {
    finding found;
    place start;
    place end;
    place related;  // when found.related is set
    struct placed_edit {
        place start;
        place end;
    };
    std::vector<placed_edit> fix;  // where each edit of found.fix stands
    // The same columns in Unicode code points, as SARIF counts them.
    int start_code_point = 1;
    int end_code_point = 1;
    // The error's message as the command line reports it, which found.message shortens.
    std::string cli_message = {};
};

struct checked_file {
    std::string path;  // "<stdin>" for standard input
    std::vector<located_finding> findings;
    bool is_standard_input = false;
};

// Locates every finding of `result` in its text.
checked_file locate(std::string path, const analysis& result);

// "FILE:LINE:COLUMN: error|warning|note: message [name]", one line per finding, with the
// control characters of FILE and message escaped.
std::string gcc_lines(const std::vector<checked_file>& files);
std::string json_report(const std::vector<checked_file>& files);
// Paths inside `current_directory` are given relative to it (empty when it is unknown).
std::string sarif_report(const std::vector<checked_file>& files, std::string_view version,
                         const std::filesystem::path& current_directory);

}  // namespace tarnix::check
