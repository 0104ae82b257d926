/*
 * Maps each command kind to its upper-case word in one switch; the views point at string literals,
 * so they stay valid for the whole run.
 */
#include "line_facts.h"

namespace tarnix {

std::string_view command_word(command kind) {
    switch (kind) {
        case command::nuke:
            return "NUKE";
        case command::fire:
            return "FIRE";
        case command::fireln:
            return "FIRELN";
        case command::stun:
            return "STUN";
        case command::simple:
            return "SIMPLE";
        case command::decimal:
            return "DECIMAL";
        case command::text:
            return "TEXT";
        case command::force:
            return "FORCE";
        case command::engage:
            return "ENGAGE";
        case command::check:
            return "CHECK";
        case command::checkfail:
            return "CHECKFAIL";
        case command::label:
            return "LABEL";
        case command::teleport:
            return "TELEPORT";
        case command::loop:
            return "LOOP";
        case command::endloop:
            return "ENDLOOP";
    }
    // Reached only by a value outside the cases above, which gives an empty view. With no default
    // label, compilers can warn when a new kind lacks its case.
    return {};
}

}  // namespace tarnix
