/*
 * Runs an already parsed script in slices: construction refuses a script whose parse failed and
 * takes its start position, and step() hands the kept position to the interpreter. Both report
 * failure by throwing script_failure. The interpreter is held by pointer, reached through the
 * analysis, which must therefore outlive the run.
 */
#include "tarnix/stepped_run.h"

#include "error.h"
#include "interpreter.h"
#include "platform.h"
#include "script_facts.h"
#include "tarnix/analysis.h"
#include "tarnix/driver.h"

namespace tarnix {

double stun_clock_seconds() {
    return platform::processor_seconds();
}

stepped_run::stepped_run(const analysis& parsed) : script(&parsed.facts().parsed_interpreter()) {
    // An at_run_time error does not stop construction: the statements before it can still run, and
    // step() throws if the run reaches it.
    if (const std::optional<script_error>& error = parsed.error(); error && !error->at_run_time) {
        script_error failure = *error;
        if (failure.kind == error_kind::cannot_open_file) {
            failure.file_line = 0;  // no line of a file that was not read
        }
        throw script_failure(std::move(failure));
    }
    first = script->start_position();
    at = first;
}

std::size_t stepped_run::record_count() const {
    return script->record_count();
}

step_result stepped_run::step(output& standard_output, const stepped_pause_function& pause,
                              std::uint64_t steps, std::span<const std::uint8_t> stops) {
    try {
        const step_result result = script->run_steps(at, standard_output, pause, steps, stops);
        if (result == step_result::ended) {
            standard_output.write(dashes);
            standard_output.flush();
        }
        return result;
    } catch (const interpreter_exception& error) {
        script_error failure;
        failure.kind = error.kind();
        failure.message = error.message();
        failure.line_number = error.line_number();
        // Comment and blank lines count here but not in line_number, so the two can differ.
        failure.file_line = script->error_file_line();
        failure.at_run_time = true;
        throw script_failure(std::move(failure));
    }
}

}  // namespace tarnix
