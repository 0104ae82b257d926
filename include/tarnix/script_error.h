// The errors a script can raise: one kind per message, one table of the messages, and
// the first error of a script as the tools report it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnix {

// The bytes [begin, end) of a script's text.
struct byte_span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;

    std::uint32_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
    friend bool operator==(const byte_span&, const byte_span&) = default;
};

// Every error a script can raise, in the order of error_texts in src/error.cpp.
enum class error_kind : std::uint8_t {
    cannot_open_file,          // the path follows the text; no line number
    no_nuke,                   // no line number
    illegal_command,           // the command word follows the text
    illegal_guarded_command,   // the command word follows the text
    declaration_format,        // a space or "=" in a declared name
    variable_name_start,       // a declared name not starting with a letter
    variable_declared,         // declared twice
    variable_not_declared,     // FORCE's or ENGAGE's target
    expected_number,           // neither a SIMPLE or DECIMAL variable nor a number
    expected_simple,           // a variable of another kind where SIMPLE is needed
    expected_decimal,          // a variable of another kind where DECIMAL is needed
    expected_text,             // a variable of another kind where TEXT is needed
    text_not_quoted,           // neither a TEXT variable nor a quoted text
    stun_of_text,              // STUN of a TEXT variable
    engage_of_text,            // ENGAGE into a TEXT variable
    illegal_engage,            // no operator in ENGAGE's expression
    divide_by_zero,            // ENGAGE's divisor is zero
    illegal_condition,         // no operator in CHECK's condition
    condition_needs_variable,  // CHECK's left operand is no variable
    label_declared,            // LABEL declared twice
    backward_jump,             // TELEPORT to an earlier LABEL
    label_not_declared,        // TELEPORT reached whose LABEL no line declares (at run time)
    loop_brackets,             // a LOOP head without both brackets
    loop_times,                // a LOOP head without TIMES
    loop_declared,             // LOOP declared twice
    loop_not_declared,         // ENDLOOP of no earlier LOOP
};

// The command line's text of an error of `kind`, before what follows it (a command word,
// a path) and " on line N".
std::string_view error_text(error_kind kind);

// A script's first error, as the command line reports it and as the tools show it.
struct script_error {
    error_kind kind = error_kind::illegal_command;
    // Exactly as the command line's report holds it between its brackets: the error's
    // text, what follows it, and " on line N".
    std::string message;
    int line_number = 0;  // the N of " on line N"; 0 for the errors that name no line
    int file_line = 0;    // 1-based, counting every line of the file
    byte_span span;       // the failing command; empty at the end for a missing NUKE
    // The operand the error is about (a name, a number, a LOOP head) when it has one.
    byte_span subject;
    bool at_run_time = false;

    // The message as a tool shows it beside the line: without a leading "Error: " and
    // without the trailing " on line N", which counts lines otherwise than an editor.
    std::string tool_message() const;
};

}  // namespace tarnix
