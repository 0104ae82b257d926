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

    // The command index of the declaration of `declared`, a variable of `variables`.
    std::uint32_t declaration_of(const variable* declared) const {
        return record->declarations[variables.ordinal_of(declared)];
    }
    // The script moved or changed its size (an incremental parse edits it in place).
    void rebase(const padded_bytes& edited) {
        script = edited.view();
        variables.rebase(script);
        labels.rebase(script);
        loops.rebase(script);
        code.rebase(edited);
    }
};

// What parsing one line left to do: the command that a CHECK or CHECKFAIL guards, which
// is parsed as the very next line.
struct parsed_line {
    bool guards = false;
    std::string_view guarded_command;
};

// Parses every line that `reader` gives into `state.code`, and into `state.record` when
// it is set, after the `commands_before` commands parsed already. `line` is the line being
// parsed, for the report of an error thrown.
void parse_script(parse_state& state, script_reader& reader, std::string_view& line,
                  int commands_before = 0);

class positional_state;

// Parses `line`, line number `line_number` (guarded: the command a CHECK or CHECKFAIL
// guards), into `record` and the records of `state`, by the same code as parse_script.
parsed_line parse_command_at(positional_state& state, std::string_view line, int line_number,
                             bool guarded, command_record& record);

// Points every TELEPORT at its label, once all labels are known; keeps in `jumps`
// only those whose label no line declares.
void resolve_jumps(parse_state& state);

// How long STUN's operand (milliseconds, as a literal or a SIMPLE or DECIMAL variable)
// pauses, in whole seconds: the seconds it asks for, truncated toward zero, plus one,
// since the wait ends once more than that many have passed; no pause for fewer than 0.
int pause_duration(const variable_store& variables, std::string_view operand, int line_number);

}  // namespace tarnix
