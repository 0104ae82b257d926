// Breakpoints as a client asks for them: the rules of their hit counts, the messages of
// logpoints, and what is said of those that never stopped a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::dap {

struct breakpoint_request {
    int file_line = 0;
    std::string condition;
    std::string hit_condition;  // "", "N", ">=N" or "%N"
    std::string log_message;    // a logpoint's message; empty for a breakpoint that stops

    bool logpoint() const { return !log_message.empty(); }
    bool conditional() const { return condition.find_first_not_of(' ') != std::string::npos; }
    friend bool operator==(const breakpoint_request&, const breakpoint_request&) = default;
};

// Whether `hit_condition` is one the debugger understands.
bool valid_hit_condition(std::string_view hit_condition);
// Whether the `hits`-th counted arrival at a breakpoint with `hit_condition` is one it
// acts on. A count below 1 is an arrival before the breakpoint was set, which going back
// past that point un-counts: none acts there.
bool hit_condition_met(std::string_view hit_condition, std::int64_t hits);

// A logpoint's `message` as it is logged: each {name} replaced by what `value_of` gives
// for the name, {{ and }} standing for braces; a name that `value_of` does not know stays
// as written.
std::string expand_log_message(
    std::string_view message,
    const std::function<std::optional<std::string>(std::string_view name)>& value_of);

// How far a run got with a breakpoint at which it never stopped.
enum class unstopped { never_reached, condition_never_held, hit_count_never_held };

// One line of the report at the end of a run: "line 9: never reached".
std::string describe_unstopped(const breakpoint_request& request, unstopped how);

}  // namespace tarnix::dap
