/*
 * Builds the records of a parsed script and runs them in one loop. A print record holds an offset
 * into the script or the pool, which text_of turns back into a view when the record runs. run,
 * step and count_runs all go through execute and differ in the two hooks they hand it, one for
 * pauses and one asked about the next index after a record. The program stays unchanged during a
 * run: what moves lives in the caller's run_position, so passing the same position again resumes a
 * stepped run.
 */
#include "program.h"

#include <cstring>
#include <limits>

#include "error.h"
#include "platform.h"

namespace tarnix {

// Spins on the processor clock rather than sleeping; zero or negative seconds return without a
// wait.
void wait_processor_seconds(int seconds) {
    const double start = platform::processor_seconds();
    if (start < 0) {
        return;  // no processor clock to wait on
    }
    for (double elapsed = 0.0; elapsed < seconds;) {
        elapsed = platform::processor_seconds() - start;
    }
}

// `text` must be a view into the script itself, since its offset is the distance between the two
// data pointers.
instruction program::print_of_script_text(std::string_view text, bool newline) {
    return print_record(newline, false, static_cast<std::uint32_t>(text.data() - script.data()),
                        text.size());
}

instruction program::print_record(bool newline, bool in_pool, std::uint32_t offset,
                                  std::size_t length) {
    // A length of exactly long_text (8388607) goes to the table too, because that value in the
    // header marks a table index.
    if (length < instruction::long_text) {
        return instruction::print(newline, in_pool, static_cast<std::uint32_t>(length), offset);
    }
    long_texts.push_back({offset, static_cast<std::uint32_t>(length)});
    return instruction::print(newline, in_pool, instruction::long_text,
                              static_cast<std::uint32_t>(long_texts.size() - 1));
}

// Every printed text lies in the script or the pool, both padded_bytes.
static_assert(padded_bytes::padding >= output::padding, "write_padded copies a whole padding");

namespace {

// No number renders longer: "-2147483648", "-1.23457e-308".
constexpr std::size_t longest_rendering = 16;

}  // namespace

void program::reserve(std::size_t count) {
    records.reserve(count);
    pool.reserve(count * longest_rendering);
}

// Only the records move: jump and end_loop operands that hold indexes keep their old values here.
void program::replace_records(std::size_t first, std::size_t last,
                              std::span<const instruction> added) {
    records.replace(first, last, added);
}

instruction program::print_of_new_text(std::string_view text, bool newline) {
    // Taken before the append, so it is where the new text will start.
    const auto offset = static_cast<std::uint32_t>(pool.size());
    pool.append(text);
    return print_record(newline, true, offset, text.size());
}

template <typename Pause, typename Stops>
step_result program::execute(run_position& position, output& standard_output, const Pause& pause,
                             std::uint64_t steps, const Stops& stop_before) const {
    const instruction* const code = records.data();
    const std::size_t count = records.size();
    // In locals, so that the loop keeps them in registers; written back on the way out.
    std::size_t index = position.index;
    int loop_counter = position.loop_counter;
    const std::uint64_t given = steps;
    // `left`: the steps not taken, the current record's counted when it ran.
    const auto leave = [&](step_result result, std::uint64_t left) {
        // With 10 steps given and `left` 8, records_run grows by 2.
        position = {index, loop_counter, position.records_run + (given - left)};
        return result;
    };
    for (; index < count && steps > 0; --steps) {
        const instruction& current = code[index];
        switch (current.operation()) {
            case opcode::pass:
                ++index;
                break;
            case opcode::nuke:
                // The index stays on the nuke, which is not counted as a step.
                return leave(step_result::ended, steps);
            case opcode::print:
                standard_output.write_padded(text_of(current));
                ++index;
                break;
            case opcode::print_line:
                standard_output.write_padded(text_of(current));
                standard_output.write("\n");
                standard_output.flush();
                ++index;
                break;
            case opcode::pause:
                // What FIRE printed before the pause must be visible during it.
                standard_output.flush();
                // Moved on before the wait, so that an interrupted run resumes after the pause
                // instead of repeating it.
                ++index;
                if (!pause(static_cast<int>(current.value()))) {
                    return leave(step_result::interrupted, steps - 1);
                }
                break;
            case opcode::skip_next:
                // A guard in the last record takes the index to count + 1, so the checks for the
                // end compare with < and >=, not equality.
                index += 2;
                break;
            case opcode::jump:
                index = current.value();
                break;
            case opcode::jump_to_undeclared:
                // Called for its write-back alone, so the position is up to date before the
                // failure is reported.
                leave(step_result::ended, steps);
                fail(error_kind::label_not_declared, static_cast<int>(index + 1), {});
            case opcode::end_loop:
                // The counter stops at the bottom of the int range rather than wrapping.
                if (loop_counter > std::numeric_limits<int>::min()) {
                    --loop_counter;
                }
                // A counter of 3 goes 2, 1, 0 and the body runs three times; one that starts at 0
                // or less runs it once. No record sets the counter again, so a later end_loop
                // finds it used up.
                index = loop_counter <= 0 ? index + 1 : current.value();
                break;
        }
        // Asked only after a record has run, so a run resumed at a stop gets past it.
        if (stop_before(index)) {
            return leave(step_result::at_stop, steps - 1);
        }
    }
    // Reaching the end on the very last step counts as ended, not as out of steps.
    return leave(index >= count ? step_result::ended : step_result::out_of_steps, steps);
}

void program::run(output& standard_output, const run_limits& limits, int loop_counter) const {
    run_position position{0, loop_counter};
    const auto pause = [&](int seconds) {
        limits.pause(seconds);
        return true;
    };
    execute(position, standard_output, pause, limits.step_limit, [](std::size_t) { return false; });
}

bool program::count_runs(std::uint64_t step_limit, int loop_counter,
                         std::span<command_record> commands) const {
    output discarded(output::discard_tag{});
    run_position position{0, loop_counter};
    // The hook sees the index of the record that runs next: the first is counted here.
    if (!commands.empty()) {
        ++commands[0].runs;
    }
    const step_result result = execute(
        position, discarded, [](int) { return true; }, step_limit,
        [commands](std::size_t next) {
            if (next < commands.size()) {
                ++commands[next].runs;
            }
            return false;
        });
    // With three pass records and a limit of 2, the hook has counted record 2 when the steps run
    // out; taking that back leaves runs of 1, 1 and 0.
    if (result == step_result::out_of_steps) {
        --commands[position.index].runs;  // counted as the next to run, which it never did
        return false;
    }
    return true;
}

step_result program::step(run_position& position, output& standard_output,
                          const stepped_pause_function& pause, std::uint64_t steps,
                          std::span<const std::uint8_t> stops) const {
    return execute(position, standard_output, pause, steps, [stops](std::size_t index) {
        // The size check covers both an empty `stops` and an index past the last record.
        return index < stops.size() && stops[index] != 0;
    });
}

}  // namespace tarnix
