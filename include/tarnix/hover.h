// The words a tool shows for a script's lines: what a command is and what the parse made
// of it, a variable's value, how often a line runs; so that the editor server, the
// debugger and the page say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tarnix/analysis.h"

namespace tarnix {

// "WORD operands - synopsis": the command as completion and hover describe it.
std::string command_description(command kind);

// The declared variable that byte `offset` names, outside quotes and the command word:
// an operand the parse read as that variable.
struct variable_reference {
    std::string_view name;
    byte_span span;
    analysis::variable_state state;  // after the line
};
std::optional<variable_reference> variable_at(const analysis& result, std::uint32_t offset);

// What a hover says of a command: what it is, what the parse made of it, and whether
// the CHECK or CHECKFAIL before it lets it run.
struct command_hover {
    std::string description;  // command_description
    std::string outcome;      // command_outcome; empty when there is nothing to say
    bool skipped_by_guard = false;
};

// What a hover says of a variable: its value after the line.
struct variable_hover {
    std::string_view name;       // in the analysis's text, which must outlive it
    std::string_view kind_word;  // the command that declares it: SIMPLE, DECIMAL or TEXT
    std::string value;           // as render gives it: 42, 0.5, "text"
};

// What hovering over a byte shows, as parts, so that a tool shows those it wants; `span`
// is what the hover is about (the command word, or the variable's name as written).
struct hover_info {
    byte_span span;
    std::variant<command_hover, variable_hover> subject;
};

// What a hover says of `command`, wherever over its word it is asked.
command_hover hover_of_command(const analysis& result, const command_view& command);

// What hovering over byte `offset` shows: a variable's value after its line where the
// byte is in an operand the parse read as a variable, else the command's parts; none off
// any command.
std::optional<hover_info> hover(const analysis& result, std::uint32_t offset);

// The sentence a hover adds for a command that its guard skips.
inline constexpr std::string_view skipped_by_guard_text = "Skipped: its guard does not let it run.";

// A hover as one text, as the editor server shows it: the description, then the outcome
// and the skip on lines of their own; or "SIMPLE n = 4 after this line".
std::string present(const hover_info& hover);

// What a command did, in a sentence ("Prints: hi", "x is now 3."); empty when nothing.
std::string command_outcome(const analysis& result, const command_view& command);

// How often the run executes file line `file_line`, as a tool shows it beside the line:
// "runs 3 times", "never runs", and where the dry run's budget ran out first "runs at
// least 3 times" or "not reached while counting"; empty for a line that runs once (or
// at least once), a line without a command, or a script whose run was not counted.
std::string runs_text(const analysis& result, int file_line);

}  // namespace tarnix
