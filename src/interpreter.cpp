#include "interpreter.h"

#include <algorithm>
#include <cstring>

#include "script_reader.h"

namespace tarnix {

namespace {

// Room for the records of a whole script, without a pass over it: every line that
// parses takes at least five bytes ("NUKE" and its newline), and a line that guards a
// command at least ten for its two records. Pages that stay unused cost nothing.
std::size_t most_records(std::string_view script) {
    return script.size() / 5 + 1;
}

}  // namespace

interpreter::interpreter(const script_file& file, interpreter_options options)
    : bytes(read_script_file(file.path)),
      script_bytes(bytes.view()),
      options(std::move(options)),
      reader(bytes),
      state(bytes) {}

interpreter::interpreter(const script_text& text, interpreter_options options)
    : interpreter(padded_bytes::copy_of(text.text), std::move(options)) {}

interpreter::interpreter(padded_bytes script, interpreter_options options)
    : bytes(std::move(script)),
      script_bytes(bytes.view()),
      options(std::move(options)),
      reader(bytes),
      state(bytes) {}

void interpreter::parse() {
    parse_lines();
    resolve_jumps(state);
}

void interpreter::parse_lines() {
    state.code.reserve(most_records(script_bytes));
    state.record = options.record;
    if (state.record != nullptr) {
        state.record->commands.reserve(most_records(script_bytes));
    }
    std::string_view line;
    try {
        parse_script(state, reader, line);
    } catch (const interpreter_exception&) {
        line_of_error = tool_line(reader.file_line());
        text_of_error = line;
        throw;
    }
}

run_position interpreter::start_position() {
    if (!state.nuke_seen) {
        // The whole file was read: its last line, and an empty file has one.
        line_of_error = tool_line(std::max<std::uint32_t>(1, reader.file_line()));
        throw interpreter_exception(error_kind::no_nuke,
                                    std::string(error_text(error_kind::no_nuke)));
    }
    return {0, state.loop_counter};
}

void interpreter::note_run_error(const interpreter_exception& error) {
    // Only a jump to an undeclared label fails at run time, and its record holds its
    // file line.
    line_of_error = tool_line(state.code[error.line_number() - 1].value());
}

void interpreter::run(output& standard_output) {
    const run_position start = start_position();
    try {
        state.code.run(standard_output, options.limits, start.loop_counter);
    } catch (const interpreter_exception& error) {
        note_run_error(error);
        standard_output.flush();  // what was printed before the failure stays printed
        throw;
    }
    standard_output.flush();
}

step_result interpreter::run_steps(run_position& position, output& standard_output,
                                   const stepped_pause_function& pause, std::uint64_t steps,
                                   std::span<const std::uint8_t> stops) {
    try {
        return state.code.step(position, standard_output, pause, steps, stops);
    } catch (const interpreter_exception& error) {
        note_run_error(error);
        standard_output.flush();  // what was printed before the failure stays printed
        throw;
    }
}

bool interpreter::count_runs(std::uint64_t step_limit, std::span<command_record> commands) {
    const run_position start = start_position();
    try {
        return state.code.count_runs(step_limit, start.loop_counter, commands);
    } catch (const interpreter_exception& error) {
        note_run_error(error);
        throw;
    }
}

}  // namespace tarnix
