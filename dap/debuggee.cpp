#include "debuggee.h"

#include <algorithm>
#include <charconv>

#include "tarnix/hover.h"
#include "tarnix/utf8.h"

namespace tarnix::dap {

namespace {

// Slices grow while the script prints little and shrink while it prints much, so that
// the output waiting to be sent stays small whatever a loop prints.
constexpr std::uint64_t first_slice = 1 << 16;
constexpr std::uint64_t largest_slice = 1 << 20;
constexpr std::size_t much_output = 1 << 20;

struct hit_rule {
    enum { equal, at_least, every } kind;
    std::uint64_t count;
};

// Spaces may stand anywhere in a hit count, as clients let people type it.
std::string without_spaces(std::string_view text) {
    std::string kept(text);
    std::erase(kept, ' ');
    return kept;
}

std::optional<hit_rule> parse_hit_condition(std::string_view written) {
    const std::string whole = without_spaces(written);
    std::string_view text = whole;
    hit_rule rule{hit_rule::equal, 0};
    if (text.starts_with(">=")) {
        rule.kind = hit_rule::at_least;
        text.remove_prefix(2);
    } else if (text.starts_with("%")) {
        rule.kind = hit_rule::every;
        text.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rule.count);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        rule.count == 0) {
        return std::nullopt;
    }
    return rule;
}

}  // namespace

std::size_t whole_characters(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: the character starts further back
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

bool valid_hit_condition(std::string_view hit_condition) {
    return without_spaces(hit_condition).empty() || parse_hit_condition(hit_condition).has_value();
}

bool hit_condition_met(std::string_view hit_condition, std::uint64_t hits) {
    if (without_spaces(hit_condition).empty()) {
        return true;
    }
    const std::optional<hit_rule> rule = parse_hit_condition(hit_condition);
    if (!rule) {
        return false;
    }
    switch (rule->kind) {
        case hit_rule::equal:
            return hits == rule->count;
        case hit_rule::at_least:
            return hits >= rule->count;
        case hit_rule::every:
            return hits % rule->count == 0;
    }
    return false;
}

debuggee::debuggee(std::string path, launch_options options, std::function<bool()> interrupt_wanted)
    : script_path(std::move(path)),
      options(options),
      interrupt_wanted(std::move(interrupt_wanted)),
      facts(std::make_unique<analysis>(analysis::of_file(
          script_path, analysis_options{.find_traps = false, .count_runs = false}))),
      run(std::make_unique<stepped_run>(*facts)),
      slice_steps(first_slice),
      // A STUN ends the slice, so that what the script printed before it is sent; its
      // wait is the next slice's, where a request can cut in.
      stun_hook([this](int seconds) {
          if (this->options.skip_pauses || seconds == 0) {
              return true;
          }
          pending_wait = seconds;
          return false;
      }) {
    for (const command_view parsed : facts->commands()) {
        if (parsed.kind() == command::check) {
            checks.push_back(parsed.index());
        } else if (declares_variable(parsed.kind())) {
            declarations.push_back(parsed.index());
        }
    }
    stops.assign(run->record_count(), 0);
}

record_site debuggee::current_site() const {
    const command_view line = facts->commands()[index()];
    const std::string_view whole_line = facts->file_line_text(line.file_line());
    const std::uint32_t start = facts->line_start(line.file_line());
    // Clients count columns in UTF-16 units, as editors do.
    return {line.file_line(),
            1 + static_cast<int>(tarnix::utf16_units_before(whole_line, line.word().begin - start)),
            whole_line.substr(line.word().begin - start)};
}

std::vector<breakpoint_answer> debuggee::set_breakpoints(
    const std::vector<breakpoint_request>& wanted) {
    std::vector<placed_breakpoint> placed;
    std::vector<breakpoint_answer> answers;
    for (const breakpoint_request& request : wanted) {
        breakpoint_answer answer{false, request.file_line, {}};
        const command_range on_line = facts->commands_on(request.file_line);
        if (request.file_line < 1 || request.file_line > facts->file_line_count()) {
            answer.message = "The script has no line " + std::to_string(request.file_line) +
                             ": it has " + std::to_string(facts->file_line_count());
        } else if (on_line.empty()) {
            answer.message =
                facts->file_line_text(request.file_line).find('#') != std::string_view::npos
                    ? "A line holding # is dropped when the script is read: it runs nothing"
                    : "A blank line runs nothing";
        } else if (!valid_hit_condition(request.hit_condition)) {
            answer.message = "A hit count is N, >=N or %N, with N a whole number above 0";
        } else {
            // A CHECK line's breakpoint stops before the CHECK, not again before the
            // command it guards.
            const std::size_t record = on_line.front().index();
            answer.verified = true;
            placed_breakpoint breakpoint{record, request, 0};
            for (const placed_breakpoint& old : breakpoints) {
                if (old.record == record && old.request.hit_condition == request.hit_condition) {
                    breakpoint.hits = old.hits;
                }
            }
            placed.push_back(std::move(breakpoint));
        }
        answers.push_back(std::move(answer));
    }
    breakpoints = std::move(placed);
    std::fill(stops.begin(), stops.end(), 0);
    for (const placed_breakpoint& breakpoint : breakpoints) {
        stops[breakpoint.record] = 1;
    }
    return answers;
}

bool debuggee::breakpoint_hit() {
    bool stopping = false;
    for (placed_breakpoint& breakpoint : breakpoints) {
        if (breakpoint.record == index()) {
            ++breakpoint.hits;
            stopping =
                hit_condition_met(breakpoint.request.hit_condition, breakpoint.hits) || stopping;
        }
    }
    return stopping;
}

void debuggee::stop_with(stop_reason reason) {
    stop = reason;
    run_mode = mode::stopped;
}

slice_result debuggee::start(bool stop_on_entry) {
    if (stop_on_entry) {
        stop_with(stop_reason::entry);
        return slice_result::stopped;
    }
    if (stops[index()] != 0 && breakpoint_hit()) {
        stop_with(stop_reason::breakpoint);
        return slice_result::stopped;
    }
    run_mode = mode::continuing;
    return slice_result::running;
}

void debuggee::resume() {
    run_mode = mode::continuing;
}

void debuggee::step_one() {
    run_mode = mode::stepping;
}

bool debuggee::pause() {
    if (finished || index() >= run->record_count()) {
        return false;  // the run is at its end and finishes in the next slice
    }
    pending_wait = 0;
    stop_with(stop_reason::pause);
    return true;
}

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
        if (interrupt_wanted()) {
            pending_wait = seconds - elapsed;
            return false;
        }
    }
}

slice_result debuggee::run_slice() {
    if (finished) {
        return slice_result::ended;
    }
    if (run_mode == mode::stopped) {
        return slice_result::stopped;
    }
    if (stop == stop_reason::exception) {
        finished = true;  // a run that failed goes no further
        return slice_result::ended;
    }
    const bool stepping = run_mode == mode::stepping;
    if (pending_wait > 0) {
        if (!wait(pending_wait)) {
            return slice_result::running;
        }
        if (stepping) {
            stop_with(stop_reason::step);  // the step was the STUN
            return slice_result::stopped;
        }
    }
    step_result result = step_result::ended;
    try {
        result = run->step(printed_output, stun_hook, stepping ? 1 : slice_steps, stops);
    } catch (const script_failure& error) {
        printed_output.flush();
        failure = error.what();
        stop_with(stop_reason::exception);
        return slice_result::stopped;
    }
    printed_output.flush();
    if (printed.size() > much_output) {
        slice_steps = std::max<std::uint64_t>(1, slice_steps / 2);
    } else if (slice_steps < largest_slice) {
        slice_steps *= 2;
    }
    switch (result) {
        case step_result::ended:
            finished = true;
            return slice_result::ended;
        case step_result::interrupted:
            return slice_result::running;  // the STUN's wait goes on in the next slice
        case step_result::at_stop:
            if (breakpoint_hit() && !stepping) {
                stop_with(stop_reason::breakpoint);
                return slice_result::stopped;
            }
            break;
        case step_result::out_of_steps:
            break;
    }
    if (stepping) {
        stop_with(stop_reason::step);
        return slice_result::stopped;
    }
    return slice_result::running;
}

std::string debuggee::take_output() {
    const std::size_t whole = finished ? printed.size() : whole_characters(printed);
    std::string taken = printed.substr(0, whole);
    printed.erase(0, whole);
    return taken;
}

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

std::vector<variable_view> debuggee::variables() const {
    std::vector<variable_view> views;
    const int file_line = current_site().file_line;
    for (const std::size_t record : declarations) {
        const command_view declaration = facts->commands()[record];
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

std::optional<variable_view> debuggee::variable(std::string_view name) const {
    return value_after_current_line(name);
}

std::optional<bool> debuggee::last_check_result() const {
    const auto after = std::upper_bound(checks.begin(), checks.end(), index());
    if (after == checks.begin()) {
        return std::nullopt;
    }
    return facts->commands()[*std::prev(after)].condition_held();
}

}  // namespace tarnix::dap
