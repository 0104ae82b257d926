/*
 * Runs a script in slices, so that a client's requests can cut in, and moves it forwards and
 * backwards. After start, the calls that resume, step or reverse mostly just set run_mode;
 * repeated calls of run_slice then do the work until one returns stopped or ended, and stop_with
 * closes each stop. Going back means replaying from a checkpoint of the history, so start must
 * come before any movement. Positions, hit counts and the count of printed bytes are moved back
 * together, while `delivered` is not, which keeps output from being sent twice. Values of
 * variables come from the analysis of the text, by line.
 */
#include "debuggee.h"

#include <algorithm>
#include <iterator>

#include "tarnix/driver.h"
#include "tarnix/evaluate.h"
#include "tarnix/lexer.h"
#include "tarnix/utf8.h"

namespace tarnix::dap {

namespace {

// Slices double while the script prints little and halve while it prints much, so that
// a request waits for no more than about a MiB of output.
constexpr std::uint64_t largest_slice = 1 << 20;
// Counted in bytes, whereas largest_slice counts steps.
constexpr std::uint64_t much_output = 1 << 20;
// The output goes out in chunks of at most this many bytes, whatever a line prints.
constexpr std::size_t output_chunk = 1 << 20;

}  // namespace

// The run is built from the analysis, so the analysis comes first. Both are held by pointer:
// moving them into a debuggee leaves the analysis at the address the run was given.
parsed_script parse_script(const std::string& path) {
    parsed_script script;
    script.facts = std::make_unique<analysis>(
        analysis::of_file(path, analysis_options{.find_traps = false, .count_runs = false}));
    script.run = std::make_unique<stepped_run>(*script.facts);
    return script;
}

debuggee::debuggee(std::string path, parsed_script script, launch_options options,
                   debuggee_outlets outlets)
    : script_path(std::move(path)),
      options(options),
      outlets(std::move(outlets)),
      facts(std::move(script.facts)),
      run(std::move(script.run)),
      // A STUN ends the slice, so that what the script printed before it is sent; its
      // wait is the next slice's, where a request can cut in.
      stun_hook([this](int seconds) {
          // `options` alone would name the constructor's parameter, which is gone when the hook
          // runs; `this->` reaches the member.
          if (this->options.skip_pauses || seconds == 0) {
              return true;
          }
          pending_wait = seconds;
          return false;
      }) {
    // One byte per record, nonzero where a breakpoint stands. There is no entry for the position
    // after the last record, so check index() before reading here when the run may be at its end.
    marks.assign(run->record_count(), 0);
}

// Built on first use and then kept. Checks and declarations are gathered in the order of the
// commands, which last_check_result needs for its binary search and variables for leaving its loop
// early.
const debuggee::record_indexes& debuggee::indexes() const {
    if (made_indexes) {
        return *made_indexes;
    }
    record_indexes& made = made_indexes.emplace();
    // Each ENDLOOP with its LOOP, then grouped by the LOOP, ENDLOOPs in line order.
    std::vector<std::pair<std::size_t, std::size_t>> closings;
    for (const command_view parsed : facts->commands()) {
        if (parsed.kind() == command::check) {
            made.checks.push_back(parsed.index());
        } else if (declares_variable(parsed.kind())) {
            made.declarations.push_back(parsed.index());
        } else if (parsed.kind() == command::endloop) {
            closings.emplace_back(parsed.target()->index(), parsed.index());
        }
    }
    // The sort must be stable to keep the ENDLOOPs of one LOOP in line order, since
    // endloops.back() is taken as the loop's end. Pairs (2,5), (4,6), (2,9) become (2,5), (2,9),
    // (4,6): LOOP 2 with 5 and 9, LOOP 4 with 6.
    std::stable_sort(closings.begin(), closings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [loop, endloop] : closings) {
        if (made.loops.empty() || made.loops.back().loop != loop) {
            made.loops.push_back({loop, {}});
        }
        made.loops.back().endloops.push_back(endloop);
    }
    return made;
}

// A run past its last record is shown at that last record. A word's begin is an offset in the
// whole text, so the line's start is taken off before columns are counted: a word after four
// spaces stands in column 5.
record_site debuggee::current_site() const {
    const command_view line = facts->commands()[std::min(index(), run->record_count() - 1)];
    const std::string_view whole_line = facts->file_line_text(line.file_line());
    const std::uint32_t start = facts->line_start(line.file_line());
    // Clients count columns in UTF-16 units, as editors do.
    return {line.file_line(),
            1 + static_cast<int>(utf16_units_before(whole_line, line.word().begin - start)),
            whole_line.substr(line.word().begin - start)};
}

// The range is cut to the lines the file has, and each line with commands gives one site, at its
// first command, which is also where set_breakpoints places a breakpoint.
std::vector<record_site> debuggee::breakpoint_locations(int first, int last) const {
    std::vector<record_site> sites;
    for (int file_line = std::max(first, 1); file_line <= std::min(last, facts->file_line_count());
         ++file_line) {
        const command_range on_line = facts->commands_on(file_line);
        if (!on_line.empty()) {
            const std::string_view whole_line = facts->file_line_text(file_line);
            const std::uint32_t start = on_line.front().word().begin - facts->line_start(file_line);
            sites.push_back({file_line, 1 + static_cast<int>(utf16_units_before(whole_line, start)),
                             whole_line.substr(start)});
        }
    }
    return sites;
}

// Replaces the whole set and gives one answer per request, in the order of `wanted`, refused ones
// included. `breakpoints` and `hits` are parallel: entry i of one belongs to entry i of the other,
// so they must be exchanged together.
std::vector<breakpoint_answer> debuggee::set_breakpoints(
    const std::vector<breakpoint_request>& wanted) {
    // A file's last line, empty after its final newline, is no line to an editor.
    const int line_count = facts->file_line_count() - (facts->text().ends_with('\n') ? 1 : 0);
    std::vector<placed_breakpoint> placed;
    std::vector<std::int64_t> counts;
    std::vector<breakpoint_answer> answers;
    for (const breakpoint_request& request : wanted) {
        breakpoint_answer answer{false, request.file_line, {}};
        const command_range on_line = facts->commands_on(request.file_line);
        if (request.file_line < 1 || request.file_line > facts->file_line_count()) {
            answer.message = "The script has no line " + std::to_string(request.file_line) +
                             ": it has " + std::to_string(line_count) +
                             (line_count == 1 ? " line" : " lines");
        } else if (on_line.empty()) {
            answer.message =
                reading_of_line(facts->file_line_text(request.file_line)) ==
                        line_reading::dropped_for_hash
                    ? "A line holding # is dropped when the script is read: it runs nothing"
                    : "A blank line runs nothing";
        } else if (!valid_hit_condition(request.hit_condition)) {
            answer.message = "A hit count is N, >=N or %N, with N a whole number above 0";
        } else if (const std::optional<std::string> refusal = refusal_of_condition(request)) {
            answer.message = *refusal;
        } else {
            // A CHECK line's breakpoint stops before the CHECK, not again before the
            // command it guards.
            const std::size_t record = on_line.front().index();
            answer.verified = true;
            placed_breakpoint breakpoint{record, request};
            breakpoint.condition_varies =
                request.conditional() &&
                evaluate_condition(*facts, {request.file_line, loop_counter()}, request.condition)
                    .reads_loop_counter;
            // A logpoint set during the run keeps silent about the steps already run: with
            // records_run() at 10 it speaks from step 11, even if the client goes back and runs
            // them again.
            breakpoint.log_from = started ? records_run() + 1 : 0;
            std::int64_t count = 0;
            // An unchanged breakpoint keeps its hit count, its log_from and its notes of having
            // been reached, held or stopped. Without this, adding one breakpoint would restart the
            // counts of all the others in the file.
            for (std::size_t old = 0; old < breakpoints.size(); ++old) {
                if (breakpoints[old].record == record && breakpoints[old].request == request) {
                    breakpoint = breakpoints[old];
                    count = hits[old];
                }
            }
            placed.push_back(std::move(breakpoint));
            counts.push_back(count);
        }
        answers.push_back(std::move(answer));
    }
    breakpoints = std::move(placed);
    hits = std::move(counts);
    std::fill(marks.begin(), marks.end(), 0);
    for (const placed_breakpoint& breakpoint : breakpoints) {
        marks[breakpoint.record] = 1;
    }
    // `exits` is filled only during a step out, whose slices run on out_marks; without the refresh
    // a breakpoint set meanwhile would go unseen until the next stop.
    if (!exits.empty()) {
        std::transform(marks.begin(), marks.end(), exits.begin(), out_marks.begin(),
                       [](std::uint8_t mark, std::uint8_t exit) { return mark | exit; });
    }
    return answers;
}

// Gives the reason why a condition cannot be used, or nothing when it can. One that reads the loop
// counter is let through even if false now, since it may hold on another round.
std::optional<std::string> debuggee::refusal_of_condition(const breakpoint_request& request) const {
    if (!request.conditional()) {
        return std::nullopt;
    }
    const evaluation checked =
        evaluate_condition(*facts, {request.file_line, loop_counter()}, request.condition);
    if (checked.error) {
        return checked.error->tool_message();
    }
    if (checked.reads_loop_counter || std::get<bool>(checked.result)) {
        return std::nullopt;
    }
    // Without the loop counter nothing in it changes at this line: it never holds there.
    std::string values;
    // Names the variables that decide the comparison, as in "A is 5, B is 7 on this line: the
    // condition never holds". A side that is no known variable is left out, and a name standing on
    // both sides is given once.
    const comparison sides = read_comparison(request.condition);
    for (const std::string_view side : {sides.left, sides.right}) {
        const std::optional<analysis::variable_state> state =
            facts->variable_after(side, request.file_line);
        if (state && (values.empty() || side != sides.left)) {
            values.append(values.empty() ? "" : ", ").append(side).append(" is ");
            values.append(render(*facts, state->value));
        }
    }
    return values.empty() ? "The condition never holds on this line"
                          : values + " on this line: the condition never holds";
}

// The loop counter is that of the snapshot `at`, not of the run's present state, so the same test
// serves steps met in a replay. A condition that fails to evaluate counts as not holding.
bool debuggee::condition_holds(const placed_breakpoint& breakpoint, const run_snapshot& at) const {
    if (!breakpoint.condition_varies) {
        return true;  // one that never holds is not placed
    }
    const evaluation result =
        evaluate_condition(*facts, {breakpoint.request.file_line, at.position.loop_counter},
                           breakpoint.request.condition);
    return !result.error && std::get<bool>(result.result);
}

// The counting half of arrive_going_forward, for searches over steps already run: it works on the
// caller's counts, logs nothing and leaves the breakpoints' notes alone. It must not return at the
// first stop, or the counts of other breakpoints on the same record would fall behind.
bool debuggee::count_arrival(const run_snapshot& at, std::vector<std::int64_t>& counts) const {
    bool stops = false;
    for (std::size_t i = 0; i < breakpoints.size(); ++i) {
        const placed_breakpoint& breakpoint = breakpoints[i];
        if (breakpoint.record == at.position.index && condition_holds(breakpoint, at)) {
            ++counts[i];
            stops = (!breakpoint.request.logpoint() &&
                     hit_condition_met(breakpoint.request.hit_condition, counts[i])) ||
                    stops;
        }
    }
    return stops;
}

// Takes in one arrival at the current record and tells whether a breakpoint stops there. A count
// rises only when the condition holds, so hit counts number the arrivals that satisfied it. Call
// it once per arrival, as each call counts again.
bool debuggee::arrive_going_forward() {
    const run_snapshot at = state();
    bool stops = false;
    for (std::size_t i = 0; i < breakpoints.size(); ++i) {
        placed_breakpoint& breakpoint = breakpoints[i];
        if (breakpoint.record != at.position.index) {
            continue;
        }
        breakpoint.reached = true;
        if (!condition_holds(breakpoint, at)) {
            continue;
        }
        breakpoint.held = true;
        if (!hit_condition_met(breakpoint.request.hit_condition, ++hits[i])) {
            continue;
        }
        if (!breakpoint.request.logpoint()) {
            breakpoint.stopped = true;
            stops = true;
        } else if (at.step() >= breakpoint.log_from) {
            log(breakpoint);
            // Passing this step again after going back logs nothing: a message logged at step 12
            // sets this to 13.
            breakpoint.log_from = at.step() + 1;
        }
    }
    return stops;
}

void debuggee::log(const placed_breakpoint& breakpoint) {
    send_whole_characters();  // what the script printed before comes first
    outlets.log(expand_log_message(breakpoint.request.log_message,
                                   [this](std::string_view name) -> std::optional<std::string> {
                                       if (name == loop_counter_name) {
                                           return std::to_string(loop_counter());
                                       }
                                       return printed_form(name);
                                   }) +
                "\n");
}

// The arrival is counted before any reason is chosen, so that stepping onto a breakpoint still
// raises its count and a logpoint there still speaks. A single step is always reported as a step;
// during a step out a breakpoint comes before the exit. index() must be a record, not the end.
std::optional<stop_reason> debuggee::stop_on_arrival() {
    const bool at_exit = run_mode == mode::stepping_out && exits[index()] != 0;
    const bool at_breakpoint = marks[index()] != 0 && arrive_going_forward();
    if (run_mode == mode::stepping) {
        return stop_reason::step;
    }
    if (at_breakpoint) {
        return stop_reason::breakpoint;
    }
    if (at_exit) {
        return stop_reason::step;
    }
    return std::nullopt;
}

// Clearing `exits` ends a step out, and zeroing pending_wait drops what was left of a STUN that a
// pause cut short. The position must be final by now, as the history notes it.
void debuggee::stop_with(stop_reason reason) {
    stop = reason;
    run_mode = mode::stopped;
    pending_wait = 0;
    exits.clear();
    if (history) {
        history->note(state());
    }
}

// `printed` goes back with the position, so that pass_on can tell which bytes of the coming output
// the client already has.
void debuggee::move_to(const run_snapshot& to) {
    run->go_to(to.position);
    printed = to.printed;
}

slice_result debuggee::start(bool stop_on_entry) {
    // The banner goes out first, so `printed` already counts its bytes when the history is given
    // its first state.
    pass_on(banner(script_path));
    send_whole_characters();
    history = std::make_unique<run_history>(*run, state());
    started = true;
    // Evaluated even when the entry stop is wanted, since a breakpoint on the first record must
    // count this arrival; the stop is then reported as the entry.
    const bool at_breakpoint = marks[index()] != 0 && arrive_going_forward();
    if (stop_on_entry || at_breakpoint) {
        stop_with(stop_on_entry ? stop_reason::entry : stop_reason::breakpoint);
        return slice_result::stopped;
    }
    run_mode = mode::continuing;
    return slice_result::running;
}

void debuggee::resume() {
    run_mode = mode::continuing;
}

// Sets only the mode: the next run_slice runs one record. If that is a STUN that waits, the step
// ends in a later slice, when the wait is over.
void debuggee::step_one() {
    run_mode = mode::stepping;
}

// Of the loops whose span from LOOP to last ENDLOOP holds the record, the one that starts last is
// the innermost. With loops 2 to 9 and 4 to 6, record 5 gives the loop at 4 and record 7 the one
// at 2.
const debuggee::loop_body* debuggee::loop_holding(std::size_t record) const {
    const loop_body* innermost = nullptr;
    for (const loop_body& body : indexes().loops) {
        if (body.loop <= record && record <= body.endloops.back() &&
            (innermost == nullptr || body.loop > innermost->loop)) {
            innermost = &body;
        }
    }
    return innermost;
}

void debuggee::step_out() {
    const loop_body* body = loop_holding(index());
    if (body == nullptr) {
        resume();  // outside any loop: on to the end
        return;
    }
    // The loop is left where an ENDLOOP of it falls through, and where a jump from its
    // body lands outside it (a TELEPORT past it, the ENDLOOP of a loop around it).
    const std::size_t first = body->loop;
    const std::size_t last = body->endloops.back();
    const auto outside = [first, last](std::size_t record) {
        return record < first || record > last;
    };
    exits.assign(run->record_count(), 0);
    for (std::size_t record = first; record <= last; ++record) {
        const command_view line = facts->commands()[record];
        const std::optional<command_view> target = line.target();
        if (line.kind() == command::endloop) {
            // When the loop's last ENDLOOP is also the script's last record there is no record to
            // mark, and the run simply ends.
            if (target->index() == first && record + 1 < exits.size()) {
                exits[record + 1] = 1;  // where it falls through
            } else if (target->index() != first && outside(target->index() + 1)) {
                exits[target->index() + 1] = 1;
            }
        } else if (line.kind() == command::teleport && target && outside(target->index())) {
            exits[target->index()] = 1;
        }
    }
    // The exits are joined with the breakpoints, so a breakpoint inside the loop still stops the
    // run on its way out.
    out_marks.resize(marks.size());
    std::transform(marks.begin(), marks.end(), exits.begin(), out_marks.begin(),
                   [](std::uint8_t mark, std::uint8_t exit) { return mark | exit; });
    run_mode = mode::stepping_out;
}

// The run is replayed from an earlier checkpoint up to one step before the present: from step 130,
// perhaps from 100 to 129. Breakpoints passed in the replay are not asked. The error is cleared
// because the run now stands before it.
slice_result debuggee::step_back() {
    at_error = false;
    failure.reset();
    const run_snapshot present = state();
    if (present.step() == 0) {
        stop_with(stop_reason::entry);
        return slice_result::stopped;
    }
    // The arrival here is the last one each breakpoint here counted.
    for (std::size_t i = 0; i < breakpoints.size(); ++i) {
        if (breakpoints[i].record == present.position.index &&
            condition_holds(breakpoints[i], present)) {
            // Undone while the run still stands here; going forward again then gives this arrival
            // the same number. The arrival at the step gone back to stays counted.
            --hits[i];
        }
    }
    const run_snapshot from = history->checkpoint_before(present.step() - 1);
    move_to(history->replay(from, present.step() - 1));
    stop_with(stop_reason::step);
    return slice_result::stopped;
}

void debuggee::reverse_resume() {
    at_error = false;
    failure.reset();
    search_from = state();
    search_hits = hits;
    // One step before the present, so that the search does not find the stop it starts from. At
    // step 0 nothing is subtracted, as the unsigned step would wrap around.
    search_upto = search_from.step() - std::min<std::uint64_t>(1, search_from.step());
    run_mode = mode::reversing;
}

slice_result debuggee::search_back() {
    // One stretch between two checkpoints per slice, from the latest: counting its
    // arrivals gives the hit counts at its start; running it again from there with those
    // finds the last step in it at which a forward run stops.
    const run_snapshot end = search_from;
    if (end.step() == 0) {
        move_to(end);
        stop_with(stop_reason::entry);
        return slice_result::stopped;
    }
    const run_snapshot from = history->checkpoint_before(end.step() - 1);
    std::vector<std::int64_t> counts(breakpoints.size(), 0);
    history->replay(from, end.step(), marks,
                    [this, &counts](const run_snapshot& at) { count_arrival(at, counts); });
    // Suppose a breakpoint has 7 hits at the end of the stretch and 3 of them fall inside it: it
    // had 4 at the start. The second replay then counts 5, 6, 7, and a hit count of %5 acts at the
    // fifth.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = search_hits[i] - counts[i];
    }
    std::vector<std::int64_t> walking = counts;
    std::optional<run_snapshot> latest;
    std::vector<std::int64_t> latest_hits;
    history->replay(from, search_upto, marks, [&](const run_snapshot& at) {
        if (count_arrival(at, walking)) {
            // Each later stop overwrites the one before, so the last in the stretch remains, along
            // with the counts as they stood on arrival there.
            latest = at;
            latest_hits = walking;
        }
    });
    if (latest) {
        move_to(*latest);
        hits = std::move(latest_hits);
        stop_with(stop_reason::breakpoint);
        return slice_result::stopped;
    }
    // Nothing stopped in this stretch. Its start becomes the end of the next one, with the counts
    // worked out for it, and is itself still to be judged, hence from.step() without the minus
    // one.
    search_from = from;
    search_hits = counts;
    search_upto = from.step();
    if (from.step() > 0) {
        return slice_result::running;
    }
    // The start is a stop of a forward run when a breakpoint there acts.
    move_to(from);
    hits = counts;
    bool at_breakpoint = false;
    // The counts already include the arrival at the start, so they are tested as they are and not
    // raised. Logpoints never stop a run, backwards either.
    for (std::size_t i = 0; i < breakpoints.size(); ++i) {
        at_breakpoint =
            at_breakpoint ||
            (breakpoints[i].record == from.position.index && !breakpoints[i].request.logpoint() &&
             condition_holds(breakpoints[i], from) &&
             hit_condition_met(breakpoints[i].request.hit_condition, hits[i]));
    }
    stop_with(at_breakpoint ? stop_reason::breakpoint : stop_reason::entry);
    return slice_result::stopped;
}

// Returns false when there is nothing left to pause. A final STUN still waiting can be paused,
// although no record follows it.
bool debuggee::pause() {
    if (finished || (index() >= run->record_count() && pending_wait <= 0)) {
        return false;  // the run is at its end and finishes in the next slice
    }
    if (run_mode == mode::reversing) {
        // A search cut short stops where it has got to: at the checkpoint that ends the next
        // stretch, with the hit counts belonging to it.
        move_to(search_from);
        hits = search_hits;
    }
    stop_with(stop_reason::pause);
    return true;
}

// With stops_on_errors the run stops once at the error, where the client can look around or go
// back; going on from there makes run_slice end it. Otherwise it ends at once.
slice_result debuggee::fail(const script_failure& error) {
    forward_output.flush();
    failure = error.error();
    if (stops_on_errors) {
        at_error = true;
        stop_with(stop_reason::exception);
        return slice_result::stopped;
    }
    finished = true;
    return slice_result::ended;
}

// Does one piece of work in the current mode. `running` asks for another call; `stopped` and
// `ended` are returned again on further calls until a request changes the mode, or for good once
// finished.
slice_result debuggee::run_slice() {
    if (finished) {
        return slice_result::ended;
    }
    if (run_mode == mode::stopped) {
        return slice_result::stopped;
    }
    if (run_mode == mode::reversing) {
        return search_back();
    }
    if (at_error) {
        finished = true;  // a run that failed goes no further
        return slice_result::ended;
    }
    if (pending_wait > 0) {
        if (!wait(pending_wait)) {
            return slice_result::running;
        }
        // The STUN is over; the run has come to the record after it, which the program
        // did not look at. After a final STUN the next slice ends the run.
        if (index() < run->record_count()) {
            if (const std::optional<stop_reason> reason = stop_on_arrival()) {
                stop_with(*reason);
                return slice_result::stopped;
            }
        }
    }
    const std::span<const std::uint8_t> active =
        run_mode == mode::stepping_out ? std::span<const std::uint8_t>(out_marks) : marks;
    const std::uint64_t before = printed;
    step_result result = step_result::ended;
    try {
        result = run->step(forward_output, stun_hook, run_mode == mode::stepping ? 1 : slice_steps,
                           active);
    } catch (const script_failure& error) {
        return fail(error);
    }
    forward_output.flush();
    // A slice of 4096 steps that prints 3 MiB is followed by one of 2048. The floor of 1 keeps the
    // run moving even when single steps print that much.
    if (printed - before > much_output) {
        slice_steps = std::max<std::uint64_t>(1, slice_steps / 2);
    } else if (slice_steps < largest_slice) {
        slice_steps *= 2;
    }
    switch (result) {
        case step_result::ended:
            finished = true;
            flush_output();
            return slice_result::ended;
        case step_result::interrupted:
            send_whole_characters();
            return slice_result::running;  // the STUN's wait goes on in the next slice
        case step_result::at_stop:
            // A marked record need not stop the run: the condition may not hold, the hit count may
            // not be met, or only a logpoint may stand there. The run then goes on in the next
            // slice.
            if (const std::optional<stop_reason> reason = stop_on_arrival()) {
                stop_with(*reason);
                send_whole_characters();
                return slice_result::stopped;
            }
            break;
        case step_result::out_of_steps:
            break;
    }
    send_whole_characters();
    // While stepping, only out_of_steps comes this far, since stop_on_arrival gives a reason in
    // that mode whatever stands on the record.
    if (run_mode == mode::stepping) {
        stop_with(stop_reason::step);
        return slice_result::stopped;
    }
    history->note(state());
    return slice_result::running;
}

// Returns true once the time is over. Interrupted after 4 of 10 seconds, it leaves 6 in
// pending_wait for a later slice. It polls without sleeping, so interrupt_wanted is called over
// and over and should be quick.
bool debuggee::wait(double seconds) {
    pending_wait = seconds;
    const double start = stun_clock_seconds();
    if (start < 0) {
        pending_wait = 0;  // no processor clock to wait on
        return true;
    }
    for (;;) {
        const double elapsed = stun_clock_seconds() - start;
        if (elapsed >= seconds) {
            pending_wait = 0;
            return true;
        }
        if (outlets.interrupt_wanted()) {
            pending_wait = seconds - elapsed;
            return false;
        }
    }
}

// Counts all the text but passes on only what the client has not had. With `printed` at 100 and
// `delivered` at 130, a text of 50 bytes loses its first 30; the other 20 are sent and both counts
// become 150.
void debuggee::pass_on(std::string_view text) {
    const std::uint64_t before = printed;
    printed += text.size();
    if (printed <= delivered) {
        return;  // sent when the run went over these steps before
    }
    text.remove_prefix(delivered > before ? delivered - before : 0);
    delivered = printed;
    while (!text.empty()) {
        // `held` is always shorter than a chunk here, because a full one is sent at once and
        // leaves at most the bytes of an unfinished character. So each round takes at least one
        // byte.
        const std::size_t taken = std::min(text.size(), output_chunk - held.size());
        held.append(text.substr(0, taken));
        text.remove_prefix(taken);
        if (held.size() == output_chunk) {
            send_whole_characters();
        }
    }
}

// A character whose bytes are split between two prints stays in `held` until the rest arrives, so
// the client gets no half characters during the run.
void debuggee::send_whole_characters() {
    const std::size_t whole = complete_characters(held).size();
    if (whole > 0) {
        outlets.output(std::string_view(held).substr(0, whole));
        held.erase(0, whole);
    }
}

void debuggee::flush_output() {
    forward_output.flush();
    send_whole_characters();
    if (!held.empty()) {
        outlets.output(held);  // an unfinished character: the client shows U+FFFD
        held.clear();
    }
}

// The value is the one the whole line leaves behind, taken from the analysis and not from the run,
// so it needs no undoing after a move backwards.
std::optional<variable_view> debuggee::value_after_current_line(std::string_view name) const {
    const std::optional<analysis::variable_state> state =
        facts->variable_after(name, current_site().file_line);
    if (!state) {
        return std::nullopt;  // declared on a later line
    }
    // The command that declares a variable is spelt as its kind.
    return variable_view{name, info_of(state->declaration.kind()).word,
                         render(*facts, state->value)};
}

std::optional<std::string> debuggee::printed_form(std::string_view name) const {
    const std::optional<analysis::variable_state> state =
        facts->variable_after(name, current_site().file_line);
    if (!state) {
        return std::nullopt;
    }
    if (const byte_span* text = std::get_if<byte_span>(&state->value)) {
        return std::string(facts->text_of(*text));  // as FIRE prints it, without quotes
    }
    return render(*facts, state->value);
}

std::vector<variable_view> debuggee::variables() const {
    std::vector<variable_view> views;
    const int file_line = current_site().file_line;
    for (const std::size_t record : indexes().declarations) {
        const command_view declaration = facts->commands()[record];
        // Declarations are in line order, so the first one below the current line ends the list.
        // Those on the line itself are included.
        if (declaration.file_line() > file_line) {
            break;
        }
        // A name declared twice fails the parse, so each declaration is a variable.
        if (std::optional<variable_view> view =
                value_after_current_line(facts->text_of(declaration.name()))) {
            views.push_back(std::move(*view));
        }
    }
    return views;
}

evaluated debuggee::evaluate(std::string_view text) const {
    const int file_line = current_site().file_line;
    const evaluation found = tarnix::evaluate(*facts, {file_line, loop_counter()}, text);
    if (found.error) {
        // The text is looked up as a name to give a more useful message than the evaluator's: the
        // variable exists, but only further down.
        if (const std::optional<command_view> later = facts->declaration(text);
            later && later->file_line() > file_line) {
            return {{},
                    {},
                    std::string(text) + " is declared on line " +
                        std::to_string(later->file_line()) + ", after this one"};
        }
        return {{}, {}, found.error->tool_message()};
    }
    if (const bool* holds = std::get_if<bool>(&found.result)) {
        return {*holds ? "holds" : "does not hold", {}, {}};
    }
    const held_value& value = std::get<held_value>(found.result);
    // A value carries no type word of its own, so the command that declares its kind lends one,
    // matching the types that variables() shows.
    const command kind = std::holds_alternative<int>(value)      ? command::simple
                         : std::holds_alternative<double>(value) ? command::decimal
                                                                 : command::text;
    return {render(*facts, value), info_of(kind).word, {}};
}

std::optional<bool> debuggee::last_check_result() const {
    const std::vector<std::size_t>& checks = indexes().checks;
    // Finds the first CHECK after the current record and steps back one. With CHECKs at 3, 8 and
    // 12, record 8 gives the one at 8, and record 2 gives none. Nearness is by place in the
    // script, not by order of running.
    const auto after = std::upper_bound(checks.begin(), checks.end(), index());
    if (after == checks.begin()) {
        return std::nullopt;
    }
    return facts->commands()[*std::prev(after)].condition_held();
}

std::vector<std::string> debuggee::unstopped_breakpoints() const {
    std::vector<std::string> report;
    for (const placed_breakpoint& breakpoint : breakpoints) {
        if (breakpoint.request.logpoint() || breakpoint.stopped) {
            continue;
        }
        // Told by how far it got: the first of reached and held that is missing gives the reason,
        // and with both present only the hit count is left to blame.
        report.push_back(describe_unstopped(breakpoint.request,
                                            !breakpoint.reached ? unstopped::never_reached
                                            : !breakpoint.held  ? unstopped::condition_never_held
                                                                : unstopped::hit_count_never_held));
    }
    return report;
}

}  // namespace tarnix::dap
