#include "interpreter.h"

#include <algorithm>
#include <cstring>

#include "error.h"
#include "script_reader.h"

namespace tarnix {

namespace {

// The script's bytes, followed by output::padding zero bytes that are not part of it.
large_array<char> copy_of(std::string_view text) {
    large_array<char> copy;
    copy.resize_for_overwrite(text.size() + output::padding);
    if (!text.empty()) {
        std::memcpy(copy.data(), text.data(), text.size());
    }
    std::memset(copy.data() + text.size(), 0, output::padding);
    return copy;
}

// Room for the records of a whole script, without a pass over it: every line that
// parses takes at least five bytes ("NUKE" and its newline), and a line that guards a
// command at least ten for its two records. Pages that stay unused cost nothing.
std::size_t most_records(std::string_view script) {
    return script.size() / 5 + 1;
}

}  // namespace

interpreter::interpreter(const script_file& file, interpreter_options options)
    : bytes(read_script_file(file.path, output::padding)),
      script_bytes(bytes.data(), bytes.size() - output::padding),
      options(std::move(options)),
      reader(script_bytes),
      state(script_bytes) {}

interpreter::interpreter(const script_text& text, interpreter_options options)
    : bytes(copy_of(text.text)),
      script_bytes(bytes.data(), bytes.size() - output::padding),
      options(std::move(options)),
      reader(script_bytes),
      state(script_bytes) {}

void interpreter::parse() {
    try {
        parse_lines();
    } catch (const interpreter_exception&) {
        line_of_error = reader.file_line();
        throw;
    }
    resolve_jumps(state);
    state.code.close_pool();
}

void interpreter::parse_lines() {
    state.code.reserve(most_records(script_bytes));
    line_facts facts;
    line_facts* const wanted = options.listener != nullptr ? &facts : nullptr;
    int line_number = 0;
    std::string_view line;
    while (reader.next(line)) {
        bool guarded = false;
        state.file_line = reader.file_line();
        // A CHECK or CHECKFAIL line's command is the very next line parsed.
        for (;;) {
            ++line_number;
            if (wanted != nullptr) {
                facts = line_facts{};
                facts.line_number = line_number;
                facts.file_line = state.file_line;
                facts.guarded = guarded;
            }
            const parsed_line parsed = parse_line(state, line, line_number, guarded, wanted);
            if (wanted != nullptr) {
                options.listener->on_line(facts);
            }
            if (!parsed.guards) {
                break;
            }
            line = parsed.guarded_command;
            guarded = true;
        }
    }
}

run_position interpreter::start_position() {
    if (!state.nuke_seen) {
        // The whole file was read: its last line, and an empty file has one.
        line_of_error = std::max(1, reader.file_line());
        throw interpreter_exception("Error: unexpected end of script.  No NUKE statement.");
    }
    return {0, state.loop_counter};
}

void interpreter::run(output& standard_output) {
    const run_position start = start_position();
    try {
        state.code.run(standard_output, options.limits, start.loop_counter);
    } catch (const interpreter_exception& error) {
        line_of_error = file_line_of_jump(error.line_number());
        standard_output.flush();  // what was printed before the failure stays printed
        throw;
    }
    standard_output.write(dashes);
    standard_output.write("\n");
    standard_output.flush();
}

int interpreter::file_line_of_jump(int line_number) const {
    const auto jump = std::lower_bound(state.jumps.begin(), state.jumps.end(), line_number - 1,
                                       [](const parse_state::pending_jump& each, int index) {
                                           return static_cast<int>(each.index) < index;
                                       });
    return jump == state.jumps.end() ? 0 : jump->file_line;
}

std::optional<int> interpreter::label_line(std::string_view name) const {
    if (const int* index = state.labels.find(name)) {
        return *index + 1;
    }
    return std::nullopt;
}

std::optional<int> interpreter::loop_line(std::string_view name) const {
    if (const int* index = state.loops.find(name)) {
        return *index + 1;
    }
    return std::nullopt;
}

}  // namespace tarnix
