/*
 * Decides when a breakpoint acts and what a logpoint says, from the text a client typed. A hit
 * count is parsed afresh at each call and nothing is kept between calls, so the caller holds the
 * number of hits. One that is neither blank nor well formed acts at no arrival;
 * valid_hit_condition tells the caller so beforehand.
 */
#include "breakpoint.h"

#include <algorithm>
#include <charconv>

namespace tarnix::dap {

namespace {

struct hit_rule {
    enum { equal, at_least, every } kind;
    std::int64_t count;
};

// Spaces may stand anywhere in a hit count, as clients let people type it.
std::string without_spaces(std::string_view text) {
    std::string kept(text);
    std::erase(kept, ' ');
    return kept;
}

// The whole text must be used up, so "3x" gives nothing, while "> = 1 0" reads as at_least 10.
// Counts of 0 or less are refused as well: with `every`, a 0 would make hit_condition_met divide
// by zero.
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
        rule.count <= 0) {
        return std::nullopt;
    }
    return rule;
}

}  // namespace

bool valid_hit_condition(std::string_view hit_condition) {
    return without_spaces(hit_condition).empty() || parse_hit_condition(hit_condition).has_value();
}

bool hit_condition_met(std::string_view hit_condition, std::int64_t hits) {
    if (hits < 1) {
        return false;
    }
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

// With x worth 5, "{{x}} is {x}" becomes "{x} is 5". Values go straight to the result and are not
// scanned, so braces inside them stay as they are.
std::string expand_log_message(
    std::string_view message,
    const std::function<std::optional<std::string>(std::string_view name)>& value_of) {
    std::string logged;
    while (!message.empty()) {
        if (message.starts_with("{{") || message.starts_with("}}")) {
            logged += message.front();
            message.remove_prefix(2);
            continue;
        }
        const std::size_t close = message.find('}');
        if (message.front() == '{' && close != std::string_view::npos) {
            const std::string_view name = message.substr(1, close - 1);
            if (const std::optional<std::string> value = value_of(name)) {
                logged += *value;
                message.remove_prefix(close + 1);
                continue;
            }
        }
        // Of an unknown name only the { is copied here, and the scan goes on right behind it: in
        // "{a{x}" the name "a{x" is unknown, yet {x} is still replaced.
        logged += message.front();
        message.remove_prefix(1);
    }
    return logged;
}

std::string describe_unstopped(const breakpoint_request& request, unstopped how) {
    std::string line = "line " + std::to_string(request.file_line) + ": ";
    switch (how) {
        case unstopped::never_reached:
            return line + "never reached";
        case unstopped::condition_never_held:
            return line + "reached, but its condition " + request.condition + " never held";
        case unstopped::hit_count_never_held:
            return line + "reached, but its hit count " + request.hit_condition + " never held";
    }
    return line;
}

}  // namespace tarnix::dap
