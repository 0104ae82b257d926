// The commands: the dispatcher, and for each command its parse-time work (in
// commands.cpp), which leaves one record in the program (its run-time case is in
// program.cpp).
//
// To add a command: a row in `command_table` and an entry in `command`
// (tarnix/command_table.h), a parse function in commands.cpp beside the others, an
// opcode and its case in program.cpp when it does something at run time, and rows in
// the script tests; HACKING.md lists the rest.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "line_facts.h"
#include "name_table.h"
#include "program.h"
#include "script_reader.h"
#include "variable.h"

namespace tarnix {

// The line index (from 0) of each LABEL and each LOOP, by name.
using label_table = name_table<int>;
using loop_table = name_table<int>;

// Everything the lines of one script share while it is parsed.
struct parse_state {
    explicit parse_state(const padded_bytes& script)
        : variables(script.view()), labels(script.view()), loops(script.view()), code(script) {}

    variable_store variables;
    label_table labels;
    loop_table loops;
    program code;
    std::uint32_t file_line = 0;  // of the line being parsed, counting every line of the file
    int loop_counter = 0;         // the one counter all loops share; the last LOOP line sets it
    bool nuke_seen = false;
    bool last_check_result = false;
    // TELEPORTs whose label may come on a later line, in line order. When the parse
    // ends, those whose label turned up are resolved and left out: the rest are the
    // only records that can fail at run time.
    struct pending_jump {
        std::uint32_t index;
        std::string_view label;
    };
    std::vector<pending_jump> jumps;
};

// Parses one line into one record of `state.code`. `guarded` is true for the command a
// CHECK or CHECKFAIL guards. A CHECK or CHECKFAIL line returns the command it guards,
// which is parsed as the very next line. `facts`, when not null, receives what the
// line fixed.
struct parsed_line {
    bool guards = false;
    std::string_view guarded_command;
};
parsed_line parse_line(parse_state& state, std::string_view line, int line_number, bool guarded,
                       parse_facts* facts);

// Parses every line that `reader` gives into `state.code`, handing each line's facts to
// `listener` unless it is null. `line` is the line being parsed, for the report of an
// error thrown.
void parse_script(parse_state& state, script_reader& reader, line_listener* listener,
                  std::string_view& line);

// Points every TELEPORT at its label, once all labels are known; keeps in `jumps`
// only those whose label no line declares.
void resolve_jumps(parse_state& state);

// The whole seconds of the pause that STUN's operand (milliseconds, as a literal or a
// SIMPLE or DECIMAL variable) asks for, truncated toward zero.
int pause_seconds(const variable_store& variables, std::string_view operand, int line_number);

}  // namespace tarnix
