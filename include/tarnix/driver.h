// The driver: runs scripts one after another, each announced by a banner and each in
// a fresh interpreter, and reports what went wrong; the command line's whole job.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tarnix/output.h"
#include "tarnix/run_limits.h"

namespace tarnix {

// The line of dashes around a script's banner, and after a run that went to its end.
inline constexpr std::string_view dashes = "------------------------------\n";

// The banner that announces the script at `path`.
std::string banner(std::string_view path);

// The line on standard error that reports a script error whose message is `message`.
std::string error_report(std::string_view message, std::string_view path);

// Runs the scripts at `paths` in order and returns the exit status: 0 when every
// script ran without error, else 1. A script error is reported on standard error and
// the next script runs; a failed write or any other exception ends it all.
int run_scripts(std::span<const std::string> paths, output& standard_output, output& standard_error,
                const run_limits& limits = {});

// Runs one script given as its text, announced and reported under `name` as a file of
// that name would be; returns the exit status.
int run_script_text(std::string_view name, std::string_view text, output& standard_output,
                    output& standard_error, const run_limits& limits = {});

}  // namespace tarnix
