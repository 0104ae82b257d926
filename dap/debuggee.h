// One script under the debugger: parsed once with the facts of every line, then run in
// steps by the core's own program. It goes forward (to a breakpoint, one command, out of
// a loop, or until asked to stop) and back (one command, or to the latest stop a forward
// run would have made), exactly, through a run_history. It knows nothing of the
// protocol; the session turns its answers into messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "breakpoint.h"
#include "run_history.h"
#include "tarnix/analysis.h"
#include "tarnix/output.h"
#include "tarnix/stepped_run.h"

namespace tarnix::dap {

// A script read and parsed for the debugger: its run, and what each line fixed.
struct parsed_script {
    std::unique_ptr<analysis> facts;
    std::unique_ptr<stepped_run> run;  // the analysis's own program
};

// Reads and parses the script at `path`. It takes as long as reading the file does (a
// FIFO may never end); a script that cannot run is a script_failure.
parsed_script parse_script(const std::string& path);

struct launch_options {
    bool skip_pauses = false;  // STUN does not wait
};

// Where what the run gives off goes.
struct debuggee_outlets {
    // What the script prints, in chunks of whole UTF-8 characters of at most a MiB,
    // each byte once however often the run goes over it.
    std::function<void(std::string_view text)> output;
    // What logpoints log, one line at a time.
    std::function<void(std::string line)> log;
    // Whether the caller has something to do, so that a STUN's wait gives way.
    std::function<bool()> interrupt_wanted;
};

// Where a record stands in the file.
struct record_site {
    int file_line = 0;      // 1-based
    int column = 1;         // 1-based UTF-16 column of the command word within its line
    std::string_view text;  // from the command word to the end of the line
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

// What the console or a hover is answered: a value and its kind, "holds" or "does not
// hold", or why the text cannot be evaluated.
struct evaluated {
    std::string result;
    std::string_view type;  // SIMPLE, DECIMAL or TEXT; empty for a condition
    std::string error;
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
    debuggee(std::string path, parsed_script script, launch_options options,
             debuggee_outlets outlets);

    debuggee(const debuggee&) = delete;
    debuggee& operator=(const debuggee&) = delete;

    const std::string& path() const { return script_path; }

    // Replaces every breakpoint. One that stays as it was keeps its hit count; a new one
    // counts from where the run stands.
    std::vector<breakpoint_answer> set_breakpoints(const std::vector<breakpoint_request>& wanted);
    // Whether a run-time error stops the run (the default) or ends it.
    void stop_on_run_errors(bool stop) { stops_on_errors = stop; }

    // Prints the banner and starts the run: it stops at once on entry when asked, or
    // before the first record when a breakpoint there acts.
    slice_result start(bool stop_on_entry);

    // From a stop, forward: on until a breakpoint stops it or the run ends; one record;
    // out of the loop the run is in (to the end outside any loop).
    void resume();
    void step_one();
    void step_out();
    // From a stop, back: one record, at once; and back to the latest earlier step at
    // which a forward run would have stopped, or to the start, in slices.
    slice_result step_back();
    void reverse_resume();

    // Stops where the run stands, with reason pause; a STUN's wait is dropped. False
    // when the run is at its end, which the next slice finishes.
    bool pause();
    bool running() const { return run_mode != mode::stopped && !finished; }

    // Runs a bounded slice, short enough for the caller to read requests between slices.
    slice_result run_slice();

    stop_reason last_stop() const { return stop; }
    // The run-time error the run stopped at, or ended with.
    const std::optional<script_error>& run_error() const { return failure; }
    int exit_status() const { return failure ? 1 : 0; }
    bool ended() const { return finished; }

    // Passes on what the output held back (an unfinished UTF-8 character at its end),
    // when the session ends.
    void flush_output();

    // Where the run stands when it is stopped: the record about to run (after a pause
    // in a STUN that was the last record, that STUN).
    record_site current_site() const;
    int loop_counter() const { return run->position().loop_counter; }
    std::uint64_t records_run() const { return run->position().records_run; }
    // Bytes printed so far, the banner included.
    std::uint64_t bytes_printed() const { return printed; }
    // The variables declared by the current file line, in declaration order, with their
    // values after that line; the result of the last CHECK at or above it.
    std::vector<variable_view> variables() const;
    std::optional<bool> last_check_result() const;
    // A declared name, a condition as CHECK reads it, or an expression as ENGAGE reads
    // its right side for a DECIMAL target, with the values after the current line and
    // the loop counter as "loop counter".
    evaluated evaluate(std::string_view text) const;

    // The lines from `first` to `last` that run a command, each at its command word.
    std::vector<record_site> breakpoint_locations(int first, int last) const;

    // What is said of each breakpoint that never stopped the run, at its end.
    std::vector<std::string> unstopped_breakpoints() const;

  private:
    struct placed_breakpoint {
        std::size_t record;
        breakpoint_request request;
        bool condition_varies = false;  // it reads the loop counter: evaluated at each arrival
        std::uint64_t log_from = 0;     // a logpoint logs no step before this one twice
        bool reached = false;
        bool held = false;
        bool stopped = false;
    };
    struct loop_body {
        std::size_t loop;                   // the LOOP's record
        std::vector<std::size_t> endloops;  // the records of its ENDLOOPs, in order
    };
    enum class mode { stopped, continuing, stepping, stepping_out, reversing };

    run_snapshot state() const { return {run->position(), printed}; }
    std::size_t index() const { return run->position().index; }
    void stop_with(stop_reason reason);
    void move_to(const run_snapshot& state);

    // At an arrival going forward: counts it, logs, and says whether a breakpoint stops
    // the run there.
    bool arrive_going_forward();
    // Why the run stops at the record it has come to, in the current mode, if it does.
    std::optional<stop_reason> stop_on_arrival();
    // Counts an arrival at `at` in `counts` (one per breakpoint); whether a breakpoint
    // would stop a forward run there.
    bool count_arrival(const run_snapshot& at, std::vector<std::int64_t>& counts) const;
    bool condition_holds(const placed_breakpoint& breakpoint, const run_snapshot& at) const;
    // Why a condition is refused: CHECK's reason, or that it never holds at its line.
    std::optional<std::string> refusal_of_condition(const breakpoint_request& request) const;
    void log(const placed_breakpoint& breakpoint);
    slice_result search_back();
    bool wait(double seconds);
    slice_result fail(const script_failure& error);

    const loop_body* loop_holding(std::size_t record) const;
    std::optional<variable_view> value_after_current_line(std::string_view name) const;
    std::optional<std::string> printed_form(std::string_view name) const;

    // The output on its way: counted as the run's state, passed on past what was sent.
    void pass_on(std::string_view text);
    void send_whole_characters();

    std::string script_path;
    launch_options options;
    debuggee_outlets outlets;
    std::unique_ptr<analysis> facts;
    std::unique_ptr<stepped_run> run;  // parsed once: the analysis's own program
    // What the Variables view, the Run scope and stepOut look up, made when first asked:
    // a launch does without them.
    struct record_indexes {
        std::vector<std::size_t> declarations;  // records of SIMPLE, DECIMAL and TEXT lines
        std::vector<std::size_t> checks;        // records of CHECK lines, in order
        std::vector<loop_body> loops;           // by the LOOP's record
    };
    const record_indexes& indexes() const;
    mutable std::optional<record_indexes> made_indexes;
    std::unique_ptr<run_history> history;  // from the start

    std::vector<placed_breakpoint> breakpoints;
    std::vector<std::int64_t> hits;       // per breakpoint: the arrivals it counted
    std::vector<std::uint8_t> marks;      // per record: a breakpoint is there
    std::vector<std::uint8_t> out_marks;  // stepping out: marks, and where the loop is left
    std::vector<std::uint8_t> exits;      // stepping out: where the loop is left

    mode run_mode = mode::stopped;
    stop_reason stop = stop_reason::entry;
    bool started = false;
    bool finished = false;
    bool stops_on_errors = true;
    bool at_error = false;  // stopped before the record whose run-time error `failure` is
    std::optional<script_error> failure;
    double pending_wait = 0;  // processor seconds a STUN still has to wait
    std::uint64_t slice_steps = 1;
    stepped_pause_function stun_hook;
    // Going back: where the search has come to, with the hit counts there, and the last
    // step it may stop at.
    run_snapshot search_from;
    std::vector<std::int64_t> search_hits;
    std::uint64_t search_upto = 0;

    std::uint64_t printed = 0;    // by the run, at the step it stands at
    std::uint64_t delivered = 0;  // the furthest the output has been passed on
    std::string held;             // passed on, not yet sent: less than a chunk
    output forward_output{[this](std::string_view text) { pass_on(text); }};
};

}  // namespace tarnix::dap
