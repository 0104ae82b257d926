// What a check of a script finds: its first error, and the warnings, notes and hints
// about the language's traps, each with where it stands and, where one is sure, the
// edits that mend it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnix/script_error.h"

namespace tarnix {

enum class severity : std::uint8_t { error, warning, note, hint };

// "error", "warning", "note" or "hint".
std::string_view severity_name(severity level);

struct related_location {
    int file_line = 0;
    byte_span span;
    std::string message;
};

// Replacing the bytes of `range` by `replacement`.
struct text_edit {
    byte_span range;
    std::string replacement;
};

// The edits that mend what a finding reports, in the order of the text, none overlapping.
struct quick_fix {
    std::string title;  // what the mend does, as an editor offers it
    std::vector<text_edit> edits;
};

struct finding {
    severity level = severity::error;
    std::string_view name;  // stable, to silence a kind by: "dropped-command", ...
    std::string message;    // as the tools show it beside the line
    int file_line = 0;
    byte_span span;
    std::optional<related_location> related;
    std::optional<quick_fix> fix;
};

// A kind of finding, for a checker's rules and its help.
struct finding_rule {
    std::string_view name;
    severity level;
    std::string_view explanation;  // one line
};

// Every kind of finding; those of error severity cannot be silenced.
std::span<const finding_rule> finding_rules();
// The kind called `name`, or nullptr.
const finding_rule* finding_rule_named(std::string_view name);

// The long explanation of a kind of finding, in Markdown (a terminal shows it as plain
// text): what it means, an example and what that prints, how to mend it and how to
// silence it. The warnings reference (docs/warnings.md) is these texts one after another.
std::string long_explanation(const finding_rule& rule);

}  // namespace tarnix
