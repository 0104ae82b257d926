#include "tarnix/stepped_run.h"

#include "error.h"
#include "interpreter.h"
#include "platform.h"
#include "tarnix/driver.h"

namespace tarnix {

double stun_clock_seconds() {
    return platform::processor_seconds();
}

stepped_run::stepped_run(const std::string& path) {
    try {
        script = std::make_unique<interpreter>(interpreter::script_file{path});
    } catch (const interpreter_exception& error) {
        throw script_failure(error.message(), 0);
    }
    try {
        script->parse();
        at = script->start_position();
    } catch (const interpreter_exception& error) {
        throw script_failure(error.message(), script->error_file_line());
    }
}

stepped_run::~stepped_run() = default;

std::string_view stepped_run::text() const {
    return script->script();
}

std::size_t stepped_run::record_count() const {
    return script->record_count();
}

void stepped_run::move_to(const run_position& position) {
    if (position.index > record_count()) {
        throw std::out_of_range("stepped_run::move_to: no such record");
    }
    at = position;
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
        throw script_failure(error.message(), script->error_file_line());
    }
}

}  // namespace tarnix
