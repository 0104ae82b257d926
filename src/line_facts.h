// What the parse pass knows about each line, for a caller that wants to show it (an
// editor server, a playground). The parse hands every line's facts to a listener as
// it goes; with no listener it only tests a pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tarnix/command_table.h"
#include "variable.h"

namespace tarnix {

// A file line as the tools count them, in an int; the command line never shows one, so
// a file of more than 2^31 - 1 lines still runs right, though a tool would misplace it.
inline int tool_line(std::uint32_t file_line) {
    return static_cast<int>(file_line);
}

struct parse_facts {
    int line_number = 0;   // as messages count lines: kept lines plus guarded commands
    int file_line = 0;     // 1-based, counting every line of the file
    bool guarded = false;  // the command that the CHECK or CHECKFAIL before it guards
    command kind = command::nuke;
    std::string_view text;     // the line (for a guarded command, the command alone)
    std::string_view word;     // the command word
    std::string_view operand;  // the text after the command word, trimmed
    // The variable a declaration, FORCE or ENGAGE set, and its value after the line;
    // the name of a LABEL, a LOOP, or the label a TELEPORT names; the loop an ENDLOOP
    // closes.
    std::string_view name;
    std::optional<variable_value> value;
    std::string_view printed;     // what a FIRE or FIRELN prints (FIRELN adds a newline)
    int pause_seconds = 0;        // STUN: the pause lasts this many seconds plus one
    bool condition_held = false;  // CHECK: its condition; CHECKFAIL: the last CHECK's
    bool guarded_runs = false;    // CHECK and CHECKFAIL: whether their command runs
    int loop_count = 0;           // LOOP: the count it sets
    int target_line = 0;          // ENDLOOP: the line number of its LOOP
};

class line_listener {
  public:
    virtual ~line_listener() = default;
    virtual void on_line(const parse_facts& facts) = 0;
};

}  // namespace tarnix
