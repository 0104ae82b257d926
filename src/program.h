// A parsed script as a program: one small record per line, run by one loop with one
// switch. Everything a command could work out while parsing is already in its
// record, so running is only printing, waiting and moving the index.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "large_array.h"
#include "padded_bytes.h"
#include "parse_record.h"
#include "tarnix/output.h"
#include "tarnix/run_limits.h"
#include "tarnix/stepped_run.h"

namespace tarnix {

enum class opcode : std::uint8_t {
    pass,                // a line whose work is all done at parse time, or a CHECK that held
    nuke,                // ends the run
    print,               // FIRE: writes its text
    print_line,          // FIRELN: writes its text and a newline, and flushes
    pause,               // STUN: flushes, then waits the whole seconds of its operand
    skip_next,           // a guard whose command does not run
    jump,                // TELEPORT to its label
    jump_to_undeclared,  // TELEPORT to a label that no line declares: fails when reached
    end_loop,            // ENDLOOP: counts down and goes back to the loop's body
};

// One record, eight bytes: a million-line script's program is smaller than its text.
class instruction {
  public:
    // `operand`: the seconds of a pause; the index a jump or an end_loop goes to; the
    // file line of a jump to an undeclared label, for its report; a LOOP's count.
    constexpr instruction(opcode operation = opcode::pass, std::uint32_t operand = 0)
        : header(static_cast<std::uint32_t>(operation)), operand(operand) {}

    // A print record, as program makes them.
    static constexpr instruction print(bool newline, bool in_pool, std::uint32_t length,
                                       std::uint32_t operand) {
        instruction record(newline ? opcode::print_line : opcode::print, operand);
        record.header |= (in_pool ? pool_bit : 0) | (length << length_shift);
        return record;
    }

    opcode operation() const { return static_cast<opcode>(header & 0xff); }
    std::uint32_t value() const { return operand; }
    // The same record with another operand: a text's offset or a target moved.
    constexpr instruction with_value(std::uint32_t moved) const {
        instruction record = *this;
        record.operand = moved;
        return record;
    }
    // print: whether the text is in the pool, and its length (or long_text).
    bool text_in_pool() const { return (header & pool_bit) != 0; }
    std::uint32_t text_length() const { return header >> length_shift; }

    // The length of a text too long for the header: the record's operand then indexes
    // the program's table of long texts.
    static constexpr std::uint32_t long_text = (1u << 23) - 1;

  private:
    static constexpr std::uint32_t pool_bit = 1u << 8;
    static constexpr int length_shift = 9;

    std::uint32_t header;   // opcode, pool bit, text length
    std::uint32_t operand;  // print: the text's offset (or long-text index); else value()
};
static_assert(sizeof(instruction) == 8, "a million-line program must stay smaller than its text");

class program {
  public:
    // Texts of print records lie in `script` unless they are in the pool.
    explicit program(const padded_bytes& script) : script(script.view()) {}

    void append(const instruction& record) { records.push_back(record); }
    // Room for `count` records and their rendered numbers, so that nothing moves while
    // the script is parsed: views of the texts stay valid as long as the program.
    void reserve(std::size_t count);
    std::size_t size() const { return records.size(); }
    instruction& operator[](std::size_t index) { return records[index]; }
    const instruction& operator[](std::size_t index) const { return records[index]; }

    // A print record for `text`, which lies in the script.
    instruction print_of_script_text(std::string_view text, bool newline);
    // A print record for a text made while parsing (a number's rendering), kept in the pool.
    instruction print_of_new_text(std::string_view text, bool newline);

    // The text a print record writes.
    std::string_view text_of(const instruction& record) const {
        const char* base = record.text_in_pool() ? pool.data() : script.data();
        if (record.text_length() == instruction::long_text) {
            const long_text_span& text = long_texts[record.value()];
            return {base + text.offset, text.length};
        }
        return {base + record.value(), record.text_length()};
    }

    // For an incremental parse, which edits the program in place: the script moved or
    // changed its size; records [first, last) replaced by `added`; the records from
    // `count` on dropped; where a long text of the script lies.
    void rebase(const padded_bytes& edited) { script = edited.view(); }
    void replace_records(std::size_t first, std::size_t last, std::span<const instruction> added);
    void keep_first(std::size_t count) { records.resize_for_overwrite(count); }
    struct long_text_span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    long_text_span& long_text_of(const instruction& record) { return long_texts[record.value()]; }

    // Runs from the first record; `loop_counter` is the count the last LOOP line set.
    void run(output& standard_output, const run_limits& limits, int loop_counter) const;

    // Runs at most `steps` records from `position`, which it moves on, for a caller
    // that stops and looks (a debugger). It stops before any record but the first whose
    // entry in `stops` is non-zero; `stops` is empty or holds one entry per record.
    step_result step(run_position& position, output& standard_output,
                     const stepped_pause_function& pause, std::uint64_t steps,
                     std::span<const std::uint8_t> stops) const;

    // Runs as run() does but prints nothing and does not pause, adding one to the `runs`
    // of commands[i] each time record i runs (`commands` holds one per record), for at
    // most `step_limit` steps; false when they ran out before the run ended.
    bool count_runs(std::uint64_t step_limit, int loop_counter,
                    std::span<command_record> commands) const;

  private:
    // The one run loop, shared by run, step and count_runs; the command line's run
    // gives it hooks that compile away.
    template <typename Pause, typename Stops>
    step_result execute(run_position& position, output& standard_output, const Pause& pause,
                        std::uint64_t steps, const Stops& stop_before) const;

    instruction print_record(bool newline, bool in_pool, std::uint32_t offset, std::size_t length);

    std::string_view script;
    large_array<instruction> records;
    padded_bytes pool;  // the renderings of numbers
    large_array<long_text_span> long_texts;
};

}  // namespace tarnix
