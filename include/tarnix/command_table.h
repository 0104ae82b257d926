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
    std::string_view word{};  // in upper case; scripts may write it in any letter case
    command kind{};
    // Commands that are all parse-time work, and those that change what later lines
    // see, may not be guarded by a CHECK or CHECKFAIL.
    bool may_be_guarded = false;
    std::string_view operands{};     // what follows the word, as a reader would write it
    std::string_view synopsis{};     // what the command does, in one line
    bool declares_variable = false;  // SIMPLE, DECIMAL, TEXT
    bool sets_variable = false;      // gives a declared variable a new value
    bool reads_variable = false;     // an operand may name a variable whose value it takes
    bool names_label = false;        // its operand is a label's name
    bool names_loop = false;         // its operand starts with a loop's name
};

// One row per command, in the order of `command`.
inline constexpr command_info command_table[] = {
    {.word = "NUKE", .kind = command::nuke, .may_be_guarded = true, .synopsis = "ends the run."},
    {.word = "FIRE",
     .kind = command::fire,
     .may_be_guarded = true,
     .operands = "text",
     .synopsis = "prints a quoted text or a variable's value, without ending the line.",
     .reads_variable = true},
    {.word = "FIRELN",
     .kind = command::fireln,
     .may_be_guarded = true,
     .operands = "text",
     .synopsis = "prints a quoted text or a variable's value and ends the line.",
     .reads_variable = true},
    {.word = "STUN",
     .kind = command::stun,
     .may_be_guarded = true,
     .operands = "milliseconds",
     .synopsis = "pauses for whole seconds of processor time, plus one.",
     .reads_variable = true},
    {.word = "SIMPLE",
     .kind = command::simple,
     .operands = "name",
     .synopsis = "declares a whole-number variable that starts at 0.",
     .declares_variable = true},
    {.word = "DECIMAL",
     .kind = command::decimal,
     .operands = "name",
     .synopsis = "declares a floating-point variable that starts at 0.",
     .declares_variable = true},
    {.word = "TEXT",
     .kind = command::text,
     .operands = "name",
     .synopsis = "declares a text variable that starts empty.",
     .declares_variable = true},
    {.word = "FORCE",
     .kind = command::force,
     .operands = "name = value",
     .synopsis = "gives a declared variable a new value.",
     .sets_variable = true,
     .reads_variable = true},
    {.word = "ENGAGE",
     .kind = command::engage,
     .may_be_guarded = true,
     .operands = "name = left op right",
     .synopsis = "computes one +, -, * or / into a number variable.",
     .sets_variable = true,
     .reads_variable = true},
    {.word = "CHECK",
     .kind = command::check,
     .operands = "(left op right) command",
     .synopsis = "runs the command only when the condition holds.",
     .reads_variable = true},
    {.word = "CHECKFAIL",
     .kind = command::checkfail,
     .operands = "command",
     .synopsis = "runs the command only when the last CHECK did not hold."},
    {.word = "LABEL",
     .kind = command::label,
     .operands = "name",
     .synopsis = "marks the place a TELEPORT further up jumps to.",
     .names_label = true},
    {.word = "TELEPORT",
     .kind = command::teleport,
     .may_be_guarded = true,
     .operands = "name",
     .synopsis = "jumps forward to the LABEL of that name.",
     .names_label = true},
    {.word = "LOOP",
     .kind = command::loop,
     .operands = "name (count TIMES)",
     .synopsis = "starts a counted loop.",
     .reads_variable = true,
     .names_loop = true},
    {.word = "ENDLOOP",
     .kind = command::endloop,
     .operands = "name",
     .synopsis = "goes back to the start of the loop's body while the count lasts.",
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
