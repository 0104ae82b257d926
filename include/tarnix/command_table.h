// The language's commands: the one list that the dispatcher, completion, hover, the
// editor grammar and the page's highlighter all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    std::string_view word;  // in upper case; scripts may write it in any letter case
    command kind;
    // Commands that are all parse-time work, and those that change what later lines
    // see, may not be guarded by a CHECK or CHECKFAIL.
    bool may_be_guarded;
    std::string_view operands;  // what follows the word, as a reader would write it
    std::string_view synopsis;  // what the command does, in one line
};

// One row per command, in the order of `command`.
inline constexpr command_info command_table[] = {
    {"NUKE", command::nuke, true, "", "ends the run."},
    {"FIRE", command::fire, true, "text",
     "prints a quoted text or a variable's value, without ending the line."},
    {"FIRELN", command::fireln, true, "text",
     "prints a quoted text or a variable's value and ends the line."},
    {"STUN", command::stun, true, "milliseconds",
     "pauses for whole seconds of processor time, plus one."},
    {"SIMPLE", command::simple, false, "name",
     "declares a whole-number variable that starts at 0."},
    {"DECIMAL", command::decimal, false, "name",
     "declares a floating-point variable that starts at 0."},
    {"TEXT", command::text, false, "name", "declares a text variable that starts empty."},
    {"FORCE", command::force, false, "name = value", "gives a declared variable a new value."},
    {"ENGAGE", command::engage, true, "name = left op right",
     "computes one +, -, * or / into a number variable."},
    {"CHECK", command::check, false, "(left op right) command",
     "runs the command only when the condition holds."},
    {"CHECKFAIL", command::checkfail, false, "command",
     "runs the command only when the last CHECK did not hold."},
    {"LABEL", command::label, false, "name", "marks the place a TELEPORT further up jumps to."},
    {"TELEPORT", command::teleport, true, "name", "jumps forward to the LABEL of that name."},
    {"LOOP", command::loop, false, "name (count TIMES)", "starts a counted loop."},
    {"ENDLOOP", command::endloop, false, "name",
     "goes back to the start of the loop's body while the count lasts."},
};

constexpr const command_info& info_of(command kind) {
    return command_table[static_cast<std::size_t>(kind)];
}

// "WORD operands - synopsis": the command as completion and hover describe it.
std::string command_description(command kind);

}  // namespace tarnix
