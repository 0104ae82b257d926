// tarnix-fmt [--check] [--diff] FILE...: rewrites each script in the one layout, proved
// to do what the script as written does.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "tarnix/format.h"
#include "tarnix/output.h"
#include "tarnix/standard_streams.h"
#include "tarnix/terminal_text.h"
#include "unified_diff.h"

namespace {

constexpr std::string_view usage_text =
    "usage: tarnix-fmt [--check] [--diff] FILE...\n"
    "Rewrites each script in place in the one layout; - reads standard input and\n"
    "writes standard output.\n"
    "\n"
    "  --check    change nothing; name each file that would change, and exit with\n"
    "             status 1 if any would\n"
    "  --diff     change nothing; print the changes as a unified diff\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file would change (--check) or cannot be read or written,\n"
    "2 a usage error.\n";

constexpr std::string_view standard_input_name = "<stdin>";

// A file to format: a path, or standard input for a "-" before any "--".
struct source {
    std::string path;
    bool standard_input = false;
};

struct options {
    bool check = false;
    bool diff = false;
    std::vector<source> files;
};

// The formatter's streams: every byte of a script passes through unchanged, and a write
// that fails throws tarnix::write_error, which ends the program.
struct streams {
    tarnix::output standard_output{1};
    tarnix::output standard_error{2};
};

// A path as a message shows it, so that a name holding a newline cannot make a line of
// its own.
std::string shown(std::string_view path) {
    return tarnix::terminal_text(path);
}

int usage_error(streams& out, std::string_view problem) {
    out.standard_error.write("tarnix-fmt: " + std::string(problem) + "\n");
    out.standard_error.write(usage_text);
    return 2;
}

// Reads the command line into `read`; returns an exit status when it ends the program.
std::optional<int> parse_options(int argc, char** argv, options& read, streams& out) {
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (only_files || argument.empty() || argument.front() != '-' || argument == "-") {
            read.files.push_back({std::string(argument), !only_files && argument == "-"});
        } else if (argument == "--") {
            only_files = true;
        } else if (argument == "--check") {
            read.check = true;
        } else if (argument == "--diff") {
            read.diff = true;
        } else if (argument == "--help") {
            out.standard_output.write(usage_text);
            return 0;
        } else if (argument == "--version") {
            out.standard_output.write("tarnix-fmt " TARNIX_VERSION "\n");
            return 0;
        } else {
            return usage_error(out, "unknown option '" + shown(argument) + "'");
        }
    }
    if (read.files.empty()) {
        return usage_error(out, "no file to format");
    }
    return std::nullopt;
}

// Formats one file, or standard input; returns whether all went well and, with
// --check, nothing would change.
bool format_one(const source& file, const options& chosen, streams& out) {
    const std::string& path = file.path;
    const bool from_standard_input = file.standard_input;
    const std::string name = from_standard_input ? std::string(standard_input_name) : shown(path);
    const auto problem = [&](std::string_view what, std::string_view why) {
        out.standard_error.write("tarnix-fmt: cannot " + std::string(what) + " " + name + ": " +
                                 std::string(why) + "\n");
        return false;
    };
    const tarnix::fmt::read_result read =
        from_standard_input ? tarnix::fmt::read_stream(stdin) : tarnix::fmt::read_file(path);
    if (!read.problem.empty()) {
        return problem("read", read.problem);
    }
    std::string formatted;
    try {
        formatted = tarnix::format_script(read.text, {.read_as_file = true});
    } catch (const std::exception& error) {
        // A script larger than 4 GiB, or memory that ran out: the next file may still do.
        return problem("format", error.what());
    }
    const bool changes = formatted != read.text;
    if (chosen.diff) {
        out.standard_output.write(tarnix::fmt::unified_diff(name, read.text, formatted));
    }
    if (chosen.check) {
        if (changes) {
            out.standard_error.write("tarnix-fmt: would reformat " + name + "\n");
        }
        return !changes;
    }
    if (chosen.diff) {
        return true;
    }
    if (from_standard_input) {
        out.standard_output.write(formatted);
        return true;
    }
    if (changes) {
        if (const std::optional<std::string> failure = tarnix::fmt::replace_file(path, formatted)) {
            return problem("write", *failure);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tarnix::platform::use_binary_standard_streams();
    streams out;
    try {
        options chosen;
        if (const std::optional<int> status = parse_options(argc, argv, chosen, out)) {
            out.standard_output.flush();
            out.standard_error.flush();
            return *status;
        }
        bool all_well = true;
        for (const source& file : chosen.files) {
            all_well &= format_one(file, chosen, out);
            // A diff of a file shows before the next file's messages.
            out.standard_output.flush();
            out.standard_error.flush();
        }
        return all_well ? 0 : 1;
    } catch (const tarnix::write_error& error) {
        // Standard output or error is gone or full: say so where that may still reach.
        std::fprintf(stderr, "tarnix-fmt: %s\n", error.what());
        return 1;
    }
}
