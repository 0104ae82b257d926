// tarnix-check [options] FILE...: reports each script's first error, as tarnix would
// report it, and the warnings and notes about the language's traps, without running
// anything.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "tarnix/analysis.h"

namespace {

constexpr std::string_view usage_text =
    "usage: tarnix-check [options] FILE...\n"
    "Reports each script's first error and the warnings about the language's traps.\n"
    "\n"
    "  --format=gcc|json|sarif  lines FILE:LINE:COLUMN: severity: message [name] (the\n"
    "                           default), one JSON document, or SARIF 2.1.0\n"
    "  --warnings-as-errors     exit with status 1 when there is any warning\n"
    "  --disable NAME           leave out the warnings or notes called NAME\n"
    "  --help                   show this and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "Exit status: 0 no error, 1 an error (or a warning with --warnings-as-errors),\n"
    "2 a usage error.\n";

enum class format { gcc, json, sarif };

struct options {
    format chosen = format::gcc;
    bool warnings_as_errors = false;
    // A checker shows no values: the parse keeps none.
    tarnix::analysis_options analysis{.keep_values = false};
    std::vector<std::string> paths;
};

int usage_error(std::string_view problem) {
    std::cerr << "tarnix-check: " << problem << "\n" << usage_text;
    return 2;
}

// Whether NAME names a finding that may be left out.
bool may_disable(std::string_view name) {
    const auto rules = tarnix::finding_rules();
    return std::any_of(rules.begin(), rules.end(), [name](const tarnix::finding_rule& rule) {
        return rule.name == name && rule.level != tarnix::severity::error;
    });
}

// Reads the command line into `read`; returns an exit status when it ends the program.
std::optional<int> parse_options(int argc, char** argv, options& read) {
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (only_files || argument.empty() || argument.front() != '-' || argument == "-") {
            read.paths.emplace_back(argument);
        } else if (argument == "--") {
            only_files = true;
        } else if (argument == "--help") {
            std::cout << usage_text;
            return 0;
        } else if (argument == "--version") {
            std::cout << "tarnix-check " << TARNIX_VERSION << "\n";
            return 0;
        } else if (argument == "--warnings-as-errors") {
            read.warnings_as_errors = true;
        } else if (argument.starts_with("--format=")) {
            const std::string_view name = argument.substr(9);
            if (name == "gcc") {
                read.chosen = format::gcc;
            } else if (name == "json") {
                read.chosen = format::json;
            } else if (name == "sarif") {
                read.chosen = format::sarif;
            } else {
                return usage_error("unknown format '" + std::string(name) + "'");
            }
        } else if (argument == "--disable" || argument.starts_with("--disable=")) {
            std::string_view name;
            if (argument == "--disable") {
                if (i + 1 == argc) {
                    return usage_error("--disable needs the name of a warning");
                }
                name = argv[++i];
            } else {
                name = argument.substr(10);
            }
            if (!may_disable(name)) {
                return usage_error("no warning or note is called '" + std::string(name) + "'");
            }
            read.analysis.disabled.emplace_back(name);
        } else {
            return usage_error("unknown option '" + std::string(argument) + "'");
        }
    }
    if (read.paths.empty()) {
        return usage_error("no file to check");
    }
    return std::nullopt;
}

// A file that cannot be checked for want of memory, as one finding at its start.
tarnix::check::checked_file unreadable(const std::string& path, std::string message) {
    tarnix::finding found;
    found.name = tarnix::finding_rule_named("unreadable-file")->name;
    found.message = std::move(message);
    found.file_line = 1;
    return {path, {{std::move(found), {}, {}, {}, {}, 1, 1}}};
}

tarnix::check::checked_file check_file(const std::string& path,
                                       const tarnix::analysis_options& options) {
    try {
        // A file that cannot be read is an analysis whose error says so, as tarnix does.
        return tarnix::check::locate(path, tarnix::analysis::of_file(path, options));
    } catch (const std::exception& error) {
        // A file larger than 4 GiB, or memory that ran out: the next file may still do.
        return unreadable(path, "Cannot check file: " + path + " (" + error.what() + ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    options read;
    if (const std::optional<int> status = parse_options(argc, argv, read)) {
        return *status;
    }
    std::vector<tarnix::check::checked_file> files;
    for (const std::string& path : read.paths) {
        files.push_back(check_file(path, read.analysis));
    }
    bool failed = false;
    for (const tarnix::check::checked_file& file : files) {
        for (const tarnix::check::located_finding& each : file.findings) {
            failed |= each.found.level == tarnix::severity::error ||
                      (read.warnings_as_errors && each.found.level == tarnix::severity::warning);
        }
    }
    switch (read.chosen) {
        case format::gcc:
            std::cout << tarnix::check::gcc_lines(files);
            break;
        case format::json:
            std::cout << tarnix::check::json_report(files);
            break;
        case format::sarif:
            std::cout << tarnix::check::sarif_report(files, TARNIX_VERSION);
            break;
    }
    std::cout.flush();
    return !std::cout ? 2 : failed ? 1 : 0;
}
