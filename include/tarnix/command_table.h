// The language's commands: the one list that the dispatcher, completion, hover, the
// editor grammar and the page's highlighter all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnix {

enum class command : std::uint8_t {
    nuke,
    fire,
    fireln,
    stun,
    simple,
    decimal,
    text,
    force,
    engage,
    check,
    checkfail,
    label,
    teleport,
    loop,
    endloop,
};

struct command_info {
    std::string_view word{};      // in upper case; scripts may write it in any letter case
    std::string_view operands{};  // what follows the word, as a reader would write it
    std::string_view synopsis{};  // what the command does, in one line
    command kind{};
    // Commands that are all parse-time work, and those that change what later lines
    // see, may not be guarded by a CHECK or CHECKFAIL.
    bool may_be_guarded = false;
    bool declares_variable = false;  // SIMPLE, DECIMAL, TEXT
    bool sets_variable = false;      // gives a declared variable a new value
    bool reads_variable = false;     // an operand may name a variable whose value it takes
    bool names_label = false;        // its operand is a label's name
    bool names_loop = false;         // its operand starts with a loop's name
};

// One row per command, in the order of `command`.
inline constexpr command_info command_table[] = {
    {.word = "NUKE", .synopsis = "ends the run.", .kind = command::nuke, .may_be_guarded = true},
    {.word = "FIRE",
     .operands = "text",
     .synopsis = "prints a quoted text or a variable's value, without ending the line.",
     .kind = command::fire,
     .may_be_guarded = true,
     .reads_variable = true},
    {.word = "FIRELN",
     .operands = "text",
     .synopsis = "prints a quoted text or a variable's value and ends the line.",
     .kind = command::fireln,
     .may_be_guarded = true,
     .reads_variable = true},
    {.word = "STUN",
     .operands = "milliseconds",
     .synopsis = "pauses for whole seconds of processor time, plus one.",
     .kind = command::stun,
     .may_be_guarded = true,
     .reads_variable = true},
    {.word = "SIMPLE",
     .operands = "name",
     .synopsis = "declares a whole-number variable that starts at 0.",
     .kind = command::simple,
     .declares_variable = true},
    {.word = "DECIMAL",
     .operands = "name",
     .synopsis = "declares a floating-point variable that starts at 0.",
     .kind = command::decimal,
     .declares_variable = true},
    {.word = "TEXT",
     .operands = "name",
     .synopsis = "declares a text variable that starts empty.",
     .kind = command::text,
     .declares_variable = true},
    {.word = "FORCE",
     .operands = "name = value",
     .synopsis = "gives a declared variable a new value.",
     .kind = command::force,
     .sets_variable = true,
     .reads_variable = true},
    {.word = "ENGAGE",
     .operands = "name = left op right",
     .synopsis = "computes one +, -, * or / into a number variable.",
     .kind = command::engage,
     .may_be_guarded = true,
     .sets_variable = true,
     .reads_variable = true},
    {.word = "CHECK",
     .operands = "(left op right) command",
     .synopsis = "runs the command only when the condition holds.",
     .kind = command::check,
     .reads_variable = true},
    {.word = "CHECKFAIL",
     .operands = "command",
     .synopsis = "runs the command only when the last CHECK did not hold.",
     .kind = command::checkfail},
    {.word = "LABEL",
     .operands = "name",
     .synopsis = "marks the place a TELEPORT further up jumps to.",
     .kind = command::label,
     .names_label = true},
    {.word = "TELEPORT",
     .operands = "name",
     .synopsis = "jumps forward to the LABEL of that name.",
     .kind = command::teleport,
     .may_be_guarded = true,
     .names_label = true},
    {.word = "LOOP",
     .operands = "name (count TIMES)",
     .synopsis = "starts a counted loop.",
     .kind = command::loop,
     .reads_variable = true,
     .names_loop = true},
    {.word = "ENDLOOP",
     .operands = "name",
     .synopsis = "goes back to the start of the loop's body while the count lasts.",
     .kind = command::endloop,
     .names_loop = true},
};

constexpr const command_info& info_of(command kind) {
    return command_table[static_cast<std::size_t>(kind)];
}

constexpr bool declares_variable(command kind) {
    return info_of(kind).declares_variable;
}
constexpr bool sets_variable(command kind) {
    return info_of(kind).sets_variable;
}
constexpr bool reads_variable(command kind) {
    return info_of(kind).reads_variable;
}
constexpr bool names_label_or_loop(command kind) {
    return info_of(kind).names_label || info_of(kind).names_loop;
}

}  // namespace tarnix
