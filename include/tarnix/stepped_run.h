// A script run in steps, for a debugger: the program that an analysis's parse made, run a
// number of records at a time, with where it stands and the loop counter readable between
// the steps. Record i is the command of line number i + 1, the analysis's commands()[i].
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tarnix/output.h"
#include "tarnix/script_error.h"

namespace tarnix {

// Where a run that goes in steps stands: the record to run next, the loop counter, and
// how many records it has run since its start, which a debugger that goes back counts
// steps by.
struct run_position {
    std::size_t index = 0;
    int loop_counter = 0;
    std::uint64_t records_run = 0;
};

enum class step_result {
    ended,         // a NUKE ran, or the index left the program
    at_stop,       // before a record that the caller marked
    interrupted,   // the pause hook asked to stop, after its STUN
    out_of_steps,  // the steps given ran without any of the above
};

// A stepped run's STUN: given the pause in whole seconds of processor time (one more than
// the seconds its operand asks for; 0 for none), waits as it sees fit and returns whether
// the run goes on.
using stepped_pause_function = std::function<bool(int seconds)>;

// A script error: what() is the message as the command line's report holds it between
// its brackets; error() has its kind, its lines and the form the tools show
// (tool_message()).
class script_failure : public std::runtime_error {
  public:
    explicit script_failure(script_error error)
        : std::runtime_error(error.message), details(std::move(error)) {}
    const script_error& error() const { return details; }
    // The 1-based file line it stands on; 0 for a file that cannot be read.
    int file_line() const { return details.file_line; }

  private:
    script_error details;
};

// The processor time this process has used, in seconds, on the clock that STUN waits
// on; negative where the system has none. For a caller that waits out a STUN itself.
double stun_clock_seconds();

class analysis;
class interpreter;

class stepped_run {
  public:
    // The run of `parsed`'s own program, which must outlive it. A script that cannot run
    // (a file that cannot be read, a parse error, no NUKE line) is a script_failure.
    explicit stepped_run(const analysis& parsed);
    stepped_run(const stepped_run&) = delete;
    stepped_run& operator=(const stepped_run&) = delete;

    std::size_t record_count() const;
    const run_position& position() const { return at; }
    // Where the run starts, and a return to a place the run stood at before (for a
    // debugger that goes back by running again from there).
    run_position start() const { return first; }
    void go_to(const run_position& position) { at = position; }

    // Runs at most `steps` records and moves the position on. It stops before any
    // record but the first whose entry in `stops` is non-zero (`stops` is empty or holds
    // one entry per record), and after a STUN whose `pause` returns false. A run that
    // ends writes the closing dashes, as the command line's does. A TELEPORT to an
    // undeclared label is a script_failure; the position stays at it.
    step_result step(output& standard_output, const stepped_pause_function& pause,
                     std::uint64_t steps, std::span<const std::uint8_t> stops);

  private:
    interpreter* script;
    run_position first;
    run_position at;
};

}  // namespace tarnix
