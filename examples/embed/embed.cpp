// A C++ program that embeds tarnix: it asks the analysis what a script does, then runs
// the script with its output passed on as it comes, its pauses counted rather than
// waited for, and a bound on its steps. docs/embedding.md explains each part.
//
//   embed SCRIPT
#include <tarnix/analysis.h>
#include <tarnix/driver.h>
#include <tarnix/output.h>
#include <tarnix/run_limits.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: embed SCRIPT\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    if (!file.is_open() || file.bad()) {
        std::cerr << "embed: cannot read " << argv[1] << "\n";
        return 2;
    }

    // What the script does, without running it: its first error as tarnix reports it,
    // and every finding (the error, its notes, the warnings about traps).
    const tarnix::analysis facts(text);
    if (facts.error()) {
        std::cout << "first error: " << facts.error()->message << "\n";
    }
    for (const tarnix::finding& each : facts.findings()) {
        std::cout << "line " << each.file_line << ": " << tarnix::severity_name(each.level) << ": "
                  << each.message << " [" << each.name << "]\n";
    }

    // The run: what it prints goes on at once (a flush per FIRELN and before each
    // STUN), its report of a script error is kept, its pauses are only added up, and
    // a script that would loop for long is cut off after a million steps.
    tarnix::output printed([](std::string_view part) { std::cout << part << std::flush; });
    std::string report;
    tarnix::output errors(report);
    int paused_seconds = 0;
    tarnix::run_limits limits;
    // The hook is given the length of the pause in whole seconds.
    limits.pause = [&paused_seconds](int seconds) { paused_seconds += seconds; };
    limits.step_limit = 1'000'000;
    const int status = tarnix::run_script_text(argv[1], text, printed, errors, limits);
    errors.flush();

    std::cout << "exit status " << status << ", " << paused_seconds << " s of pauses skipped\n";
    if (!report.empty()) {
        std::cout << "report: " << report;
    }
    return status;
}
