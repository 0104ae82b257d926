// tarnix-check [options] FILE...: reports each script's first error, as tarnix would
// report it, and the warnings and notes about the language's traps, without running
// anything.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "report.h"
#include "tarnix/analysis.h"
#include "tarnix/output.h"
#include "tarnix/standard_streams.h"

namespace {

constexpr std::string_view usage_text =
    "usage: tarnix-check [options] FILE...\n"
    "Reports each script's first error and the warnings about the language's traps.\n"
    "\n"
    "  --format gcc|json|sarif  lines FILE:LINE:COLUMN: severity: message [name] (the\n"
    "                           default), one JSON document, or SARIF 2.1.0\n"
    "  --warnings-as-errors     exit with status 1 when there is any warning\n"
    "  --disable NAME           leave out the warnings or notes called NAME\n"
    "  --explain NAME           explain the finding NAME, with an example, and exit\n"
    "  --help                   show this and exit\n"
    "  --version                show the version and exit\n"
    "A FILE of - is standard input, named <stdin>; after --, every argument is a file.\n"
    "\n"
    "Exit status: 0 no error, 1 an error (or a warning with --warnings-as-errors),\n"
    "2 a usage error or a failed write.\n";

enum class format { gcc, json, sarif };

// A file to check, or standard input.
struct source {
    std::string path;
    bool is_standard_input = false;
};

struct options {
    format chosen = format::gcc;
    bool warnings_as_errors = false;
    // A checker shows no values: the parse keeps none.
    tarnix::analysis_options analysis{.keep_values = false};
    std::vector<source> sources;
};

// Hands back the exit status, so that parse_options can end with one return statement that both
// reports the problem and stops the program.
int usage_error(std::string_view problem) {
    std::cerr << "tarnix-check: " << problem << "\n" << usage_text;
    return 2;
}

// Writes `text` to standard output; a failed write is reported and gives status 2.
std::optional<int> write_out(std::string_view text) {
    try {
        tarnix::output standard_output(1);
        standard_output.write(text);
        standard_output.flush();
        return std::nullopt;
    } catch (const tarnix::write_error& error) {
        std::cerr << "tarnix-check: " << error.what() << "\n";
        return 2;
    }
}

// Why `name` cannot be left out, or none when it can.
std::optional<std::string> why_not_disabled(std::string_view name) {
    const tarnix::finding_rule* rule = tarnix::finding_rule_named(name);
    if (!rule) {
        return "no warning or note is called '" + std::string(name) + "'";
    }
    if (rule->level == tarnix::severity::error) {
        return std::string(name) + " is an error, and errors cannot be left out";
    }
    return std::nullopt;
}

std::optional<format> format_named(std::string_view name) {
    if (name == "gcc") {
        return format::gcc;
    }
    if (name == "json") {
        return format::json;
    }
    if (name == "sarif") {
        return format::sarif;
    }
    return std::nullopt;
}

// Reads the command line into `read`; returns an exit status when it ends the program.
std::optional<int> parse_options(int argc, char** argv, options& read) {
    bool only_files = false;
    bool reads_standard_input = false;
    // The value of an option given as "--name=value" or as "--name value".
    const auto value_of = [&](int& i, std::string_view name) -> std::optional<std::string_view> {
        const std::string_view argument = argv[i];
        if (argument.size() > name.size() && argument[name.size()] == '=') {
            return argument.substr(name.size() + 1);
        }
        if (i + 1 == argc) {
            return std::nullopt;
        }
        return argv[++i];
    };
    const auto is_option = [](std::string_view argument, std::string_view name) {
        return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-" && !only_files) {
            if (reads_standard_input) {
                return usage_error("standard input (-) can be checked only once");
            }
            reads_standard_input = true;
            read.sources.push_back({"<stdin>", true});
        } else if (only_files || argument.empty() || argument.front() != '-') {
            read.sources.push_back({std::string(argument), false});
        } else if (argument == "--") {
            only_files = true;
        } else if (argument == "--help") {
            return write_out(usage_text).value_or(0);
        } else if (argument == "--version") {
            return write_out("tarnix-check " TARNIX_VERSION "\n").value_or(0);
        } else if (is_option(argument, "--explain")) {
            const std::optional<std::string_view> name = value_of(i, "--explain");
            if (!name) {
                return usage_error("--explain needs the name of a finding");
            }
            const tarnix::finding_rule* rule = tarnix::finding_rule_named(*name);
            if (rule == nullptr) {
                return usage_error("no finding is called '" + std::string(*name) + "'");
            }
            return write_out(tarnix::long_explanation(*rule)).value_or(0);
        } else if (argument == "--warnings-as-errors") {
            read.warnings_as_errors = true;
        } else if (is_option(argument, "--format")) {
            const std::optional<std::string_view> name = value_of(i, "--format");
            if (!name) {
                return usage_error("--format needs gcc, json or sarif");
            }
            const std::optional<format> chosen = format_named(*name);
            if (!chosen) {
                return usage_error("unknown format '" + std::string(*name) + "'");
            }
            read.chosen = *chosen;
        } else if (is_option(argument, "--disable")) {
            const std::optional<std::string_view> name = value_of(i, "--disable");
            if (!name) {
                return usage_error("--disable needs the name of a warning");
            }
            if (const std::optional<std::string> problem = why_not_disabled(*name)) {
                return usage_error(*problem);
            }
            read.analysis.disabled.emplace_back(*name);
        } else {
            return usage_error("unknown option '" + std::string(argument) + "'");
        }
    }
    if (read.sources.empty()) {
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

// Standard input is a script as a file is, with the line ends of this system's files.
tarnix::analysis_options as_a_file(tarnix::analysis_options options) {
    options.read_as_file = true;
    return options;
}

// Standard input, read to its end and analysed as the command line reads a file.
tarnix::check::checked_file check_standard_input(const tarnix::analysis_options& options) {
    const std::string name = "<stdin>";
    tarnix::check::checked_file checked;
    try {
        std::string text;
        char block[1 << 16];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) {
            text.append(block, got);
        }
        checked = std::ferror(stdin)
                      ? unreadable(name, "Cannot read standard input (" +
                                             std::generic_category().message(errno) + ")")
                      : tarnix::check::locate(name, tarnix::analysis(text, as_a_file(options)));
    } catch (const std::exception& error) {
        // More than 4 GiB, or memory that ran out, as for a file.
        checked =
            unreadable(name, "Cannot check standard input (" + std::string(error.what()) + ")");
    }
    checked.is_standard_input = true;
    return checked;
}

}  // namespace

int main(int argc, char** argv) {
    tarnix::platform::use_binary_standard_streams();
    options read;
    if (const std::optional<int> status = parse_options(argc, argv, read)) {
        return *status;
    }
    std::vector<tarnix::check::checked_file> files;
    for (const source& each : read.sources) {
        files.push_back(each.is_standard_input ? check_standard_input(read.analysis)
                                               : check_file(each.path, read.analysis));
    }
    bool failed = false;
    for (const tarnix::check::checked_file& file : files) {
        for (const tarnix::check::located_finding& each : file.findings) {
            failed |= each.found.level == tarnix::severity::error ||
                      (read.warnings_as_errors && each.found.level == tarnix::severity::warning);
        }
    }
    std::string report;
    switch (read.chosen) {
        case format::gcc:
            report = tarnix::check::gcc_lines(files);
            break;
        case format::json:
            report = tarnix::check::json_report(files);
            break;
        case format::sarif: {
            std::error_code unknown;
            const std::filesystem::path current = std::filesystem::current_path(unknown);
            report = tarnix::check::sarif_report(files, TARNIX_VERSION, current);
            break;
        }
    }
    return write_out(report).value_or(failed ? 1 : 0);
}
