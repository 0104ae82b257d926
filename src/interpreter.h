// One interpreter runs one script: it reads the script, parses every kept line into
// one record of a program (the dispatcher in commands.h picks the command by its
// word), then runs the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "error.h"
#include "padded_bytes.h"
#include "parse_record.h"
#include "program.h"
#include "script_reader.h"
#include "tarnix/output.h"

namespace tarnix {

// A file line as the tools count them, in an int; the command line never shows one, so
// a file of more than 2^31 - 1 lines still runs right, though a tool would misplace it.
inline int tool_line(std::uint32_t file_line) {
    return static_cast<int>(file_line);
}

struct interpreter_options {
    run_limits limits;
    // Receives the parse's record of every command, when set.
    parse_record* record = nullptr;
};

class interpreter {
  public:
    // Reads the script file; a file that cannot be opened or read is an
    // interpreter_exception "Cannot open file: " + path.
    struct script_file {
        std::string path;
    };
    // A script given as its text.
    struct script_text {
        std::string_view text;
    };
    interpreter(const script_file& file, interpreter_options options = {});
    interpreter(const script_text& text, interpreter_options options = {});
    // A script whose bytes the caller has read already.
    explicit interpreter(padded_bytes script, interpreter_options options = {});

    // Views into the script stay with the object, so it stays where it was made.
    interpreter(const interpreter&) = delete;
    interpreter& operator=(const interpreter&) = delete;

    // Has the parse write its record of every command into `record`, before parse().
    void set_record(parse_record* record) { options.record = record; }

    // The parse pass: every line, in order, becomes a record of the program.
    void parse();

    // The run pass: "Error: unexpected end of script.  No NUKE statement." when no
    // NUKE line was parsed; then the program, written to `standard_output` (the driver
    // adds the closing dashes, as it writes the banner).
    void run(output& standard_output);

    // For a caller that runs the program in steps (a debugger), after the parse: where
    // its run starts (throws as run() does when no NUKE line was parsed), and a stretch
    // of the run from `position` (see program::step), whose failure is noted as run()
    // notes it.
    run_position start_position();
    step_result run_steps(run_position& position, output& standard_output,
                          const stepped_pause_function& pause, std::uint64_t steps,
                          std::span<const std::uint8_t> stops);
    std::size_t record_count() const { return state.code.size(); }

    // The run as run() would make it, printing nothing and not pausing, for at most
    // `step_limit` steps: adds one to the runs of commands[i] each time line number i + 1
    // runs (`commands` holds one per parsed line number). Throws as run() does; returns
    // false when the steps ran out before the run ended.
    bool count_runs(std::uint64_t step_limit, std::span<command_record> commands);

    // Whether the parse saw a NUKE line, that is whether run() can start.
    bool nuke_seen() const { return state.nuke_seen; }

    // The 1-based line of the file where the error that parse() or run() threw stands:
    // the line parsed last, the CHECK's line for a guarded command, the failing
    // TELEPORT's line, or the file's last line for a missing NUKE.
    int error_file_line() const { return line_of_error; }
    // The text of the line (or the guarded command) that parse() failed on.
    std::string_view error_line_text() const { return text_of_error; }

    std::string_view script() const { return script_bytes; }
    const parse_state& parsed() const { return state; }

  private:
    // Edits the script and the parse in place.
    friend class incremental_parse;

    void parse_lines();
    // Notes the file line of an error that the run threw.
    void note_run_error(const interpreter_exception& error);

    padded_bytes bytes;
    std::string_view script_bytes;
    interpreter_options options;
    script_reader reader;
    parse_state state;
    int line_of_error = 0;
    std::string_view text_of_error;
};

}  // namespace tarnix
