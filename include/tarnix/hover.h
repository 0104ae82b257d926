// The words a tool shows for a script's lines: what a command is and what the parse made
// of it, a variable's value, how often a line runs; so that the editor server, the
// debugger and the page say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What hovering over byte `offset` shows: the command's description and what the parse
// made of it, or a variable's value after that line; none off any command.
struct hover_text {
    std::string text;
    byte_span span;
};
std::optional<hover_text> hover(const analysis& result, std::uint32_t offset);

// What a command did, in a sentence ("Prints: hi", "x is now 3."); empty when nothing.
std::string command_outcome(const analysis& result, const command_view& command);

// How often the run executes file line `file_line`, as a tool shows it beside the line:
// "runs 3 times", "never runs", and where the dry run's budget ran out first "runs at
// least 3 times" or "not reached while counting"; empty for a line that runs once (or
// at least once), a line without a command, or a script whose run was not counted.
std::string runs_text(const analysis& result, int file_line);

}  // namespace tarnix
