// One script under the debugger: parsed once with the facts of every line, then run in
// steps by the core's own program, stopping at breakpoints, after a step or when asked.
// It knows nothing of the protocol; the session turns its answers into messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarnix/analysis.h"
#include "tarnix/output.h"
#include "tarnix/stepped_run.h"

namespace tarnix::dap {

struct launch_options {
    bool skip_pauses = false;  // STUN does not wait
};

// Where a record stands in the file.
struct record_site {
    int file_line = 0;      // 1-based
    int column = 1;         // 1-based UTF-16 column of the command word within its line
    std::string_view text;  // from the command word to the end of the line
};

// A breakpoint as asked for, and as it was placed.
struct breakpoint_request {
    int file_line = 0;
    std::string hit_condition;  // "", "N", ">=N" or "%N"
};
struct breakpoint_answer {
    bool verified = false;
    int file_line = 0;
    std::string message;  // why it is not verified
};

// A variable as it stands after a line.
struct variable_view {
    std::string_view name;
    std::string_view kind;  // the word that declared it: SIMPLE, DECIMAL or TEXT
    std::string value;      // as a FIRE would print it; a text in quotes
};

enum class stop_reason { entry, breakpoint, step, pause, exception };

// What a slice of the run ended with.
enum class slice_result {
    running,  // more to run: call run_slice again
    stopped,  // see last_stop()
    ended,    // the run is over: see exit_status()
};

class debuggee {
  public:
    // Reads and parses the script at `path`; a script that cannot run is a
    // script_failure. `interrupt_wanted` tells a waiting STUN that the caller has
    // something to do.
    debuggee(std::string path, launch_options options, std::function<bool()> interrupt_wanted);

    debuggee(const debuggee&) = delete;
    debuggee& operator=(const debuggee&) = delete;

    const std::string& path() const { return script_path; }

    // Replaces every breakpoint; a line's hit count goes on if it keeps its breakpoint.
    std::vector<breakpoint_answer> set_breakpoints(const std::vector<breakpoint_request>& wanted);

    // Starts the run: stops at once on entry when asked, or before the first record
    // when a breakpoint is there.
    slice_result start(bool stop_on_entry);
    // Runs on until a stop (or the run ends); a step runs one record.
    void resume();
    void step_one();
    // Stops where the run stands, with reason pause; a STUN's wait is dropped. False
    // when the run is at its end, which the next slice finishes.
    bool pause();
    bool running() const { return run_mode != mode::stopped && !finished; }

    // Runs a bounded slice of records, short enough for the caller to read requests
    // between slices.
    slice_result run_slice();

    stop_reason last_stop() const { return stop; }
    // The message of the run-time error the last exception stop stands for.
    const std::string& error_message() const { return failure; }
    int exit_status() const { return failure.empty() ? 0 : 1; }
    bool ended() const { return finished; }

    // What the script printed since the last call, cut at the end of a whole UTF-8
    // character.
    std::string take_output();

    // The record about to run, when the run is stopped.
    record_site current_site() const;
    int loop_counter() const { return run->position().loop_counter; }
    // The variables declared by the current file line, in declaration order, with their
    // values after that line; the result of the last CHECK at or above it.
    std::vector<variable_view> variables() const;
    std::optional<variable_view> variable(std::string_view name) const;
    std::optional<bool> last_check_result() const;

  private:
    struct placed_breakpoint {
        std::size_t record;
        breakpoint_request request;
        std::uint64_t hits = 0;
    };
    enum class mode { stopped, continuing, stepping };

    // Counts a hit of the breakpoint at the current record; whether it stops there.
    bool breakpoint_hit();
    bool wait(double seconds);
    void stop_with(stop_reason reason);
    std::optional<variable_view> value_after_current_line(std::string_view name) const;
    std::size_t index() const { return run->position().index; }

    std::string script_path;
    launch_options options;
    std::function<bool()> interrupt_wanted;
    // Parsed once: the run is the analysis's own program.
    std::unique_ptr<analysis> facts;
    std::unique_ptr<stepped_run> run;
    std::vector<std::size_t> declarations;  // records of SIMPLE, DECIMAL and TEXT lines
    std::vector<std::size_t> checks;        // records of CHECK lines, in order

    std::vector<placed_breakpoint> breakpoints;
    std::vector<std::uint8_t> stops;  // one per record: a breakpoint is there

    mode run_mode = mode::stopped;
    stop_reason stop = stop_reason::entry;
    bool finished = false;
    std::string failure;
    double pending_wait = 0;  // processor seconds a STUN still has to wait
    std::uint64_t slice_steps;
    stepped_pause_function stun_hook;
    std::string printed;
    output printed_output{printed};
};

// The length of the longest prefix of `text` that does not end inside a UTF-8
// character, so that output cut there and sent as JSON loses no byte.
std::size_t whole_characters(std::string_view text);

// Whether `hit_condition` is one the debugger understands.
bool valid_hit_condition(std::string_view hit_condition);
// Whether the `hits`-th arrival at a breakpoint with `hit_condition` stops there.
bool hit_condition_met(std::string_view hit_condition, std::uint64_t hits);

}  // namespace tarnix::dap
