// The commands: the dispatcher, and for each command its parse-time work (in
// commands.cpp), which leaves one record in the program (its run-time case is in
// program.cpp) and, when a tool asks, one in the parse's record (parse_record.h).
//
// To add a command: a row in `command_table` and an entry in `command`
// (tarnix/command_table.h), a parse function in commands.cpp beside the others, an
// opcode and its case in program.cpp when it does something at run time, and rows in
// the script tests; HACKING.md lists the rest.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "name_table.h"
#include "parse_record.h"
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
        : script(script.view()),
          variables(script.view()),
          labels(script.view()),
          loops(script.view()),
          code(script) {}

    std::string_view script;
    variable_store variables;
    label_table labels;
    loop_table loops;
    program code;
    parse_record* record = nullptr;  // written as the lines are parsed, when set
    std::uint32_t file_line = 0;     // of the line being parsed, counting every line of the file
    int loop_counter = 0;            // the one counter all loops share; the last LOOP line sets it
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

// Parses every line that `reader` gives into `state.code`, and into `state.record` when
// it is set. `line` is the line being parsed, for the report of an error thrown.
void parse_script(parse_state& state, script_reader& reader, std::string_view& line);

// Points every TELEPORT at its label, once all labels are known; keeps in `jumps`
// only those whose label no line declares.
void resolve_jumps(parse_state& state);

// How long STUN's operand (milliseconds, as a literal or a SIMPLE or DECIMAL variable)
// pauses, in whole seconds: the seconds it asks for, truncated toward zero, plus one,
// since the wait ends once more than that many have passed; no pause for fewer than 0.
int pause_duration(const variable_store& variables, std::string_view operand, int line_number);

}  // namespace tarnix
