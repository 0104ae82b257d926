/*
 * Gives plain, non-template entry points to the readers in reading.h, each one instantiated for
 * text_memory::plain. On top of them, guarded_command picks out the command that a CHECK or
 * CHECKFAIL carries, and operand_parts cuts an operand into pieces tagged with their roles. Both
 * switch on the command kind and expect the operand that belongs to that kind. Nothing here keeps
 * state between calls.
 */
#include "tarnix/lexer.h"

#include "reading.h"

namespace tarnix {

command_line split_command(std::string_view line) {
    return reading::split_command<text_memory::plain>(line);
}

const command_info* find_command(std::string_view word) {
    return reading::find_command<text_memory::plain>(word);
}

assignment read_assignment(std::string_view operand) {
    return reading::read_assignment<text_memory::plain>(operand);
}

arithmetic read_arithmetic(std::string_view expression) {
    return reading::read_arithmetic<text_memory::plain>(expression);
}

check_operand read_check(std::string_view operand) {
    return reading::read_check<text_memory::plain>(operand);
}

comparison read_comparison(std::string_view condition) {
    return reading::read_comparison<text_memory::plain>(condition);
}

loop_head read_loop_head(std::string_view operand) {
    return reading::read_loop_head<text_memory::plain>(operand);
}

// A CHECK has to be read to find where its guarded command begins, while the whole operand of a
// CHECKFAIL is the command.
std::string_view guarded_command(command kind, std::string_view operand) {
    switch (kind) {
        case command::check:
            return read_check(operand).guarded;
        case command::checkfail:
            return operand;
        case command::nuke:
        case command::fire:
        case command::fireln:
        case command::stun:
        case command::simple:
        case command::decimal:
        case command::text:
        case command::force:
        case command::engage:
        case command::label:
        case command::teleport:
        case command::loop:
        case command::endloop:
            // Empty, but still pointing into the line: for an operand of 7 characters, substr(7)
            // is the valid empty view just past the last one, so a caller can still work out a
            // position from it.
            return operand.substr(operand.size());
    }
    // Reached only when kind holds no listed enumerator; this view points nowhere.
    return {};
}

// Empty pieces are dropped, so a stored part has at least one character and count moves only when
// one is stored. The parts array needs room for the six that a CHECK can add.
void operand_parts::add(operand_role role, std::string_view text) {
    if (!text.empty()) {
        parts[count++] = {role, text};
    }
}

operand_parts::operand_parts(command kind, std::string_view operand) {
    switch (kind) {
        case command::nuke:
            break;
        case command::fire:
        case command::fireln:
            add(operand_role::printed, operand);
            break;
        case command::stun:
            add(operand_role::pause, operand);
            break;
        case command::simple:
        case command::decimal:
        case command::text:
            add(operand_role::declared_name, operand);
            break;
        case command::force: {
            const assignment read = read_assignment(operand);
            add(operand_role::target, read.target);
            add(operand_role::value, read.value);
            break;
        }
        case command::engage: {
            const assignment read = read_assignment(operand);
            add(operand_role::target, read.target);
            const arithmetic expression = read_arithmetic(read.value);
            // A zero operation marks a value without an operator, which is kept whole as one part.
            if (expression.operation == '\0') {
                add(operand_role::value, read.value);
            } else {
                add(operand_role::left, expression.left);
                add(operand_role::operation, expression.operator_text);
                add(operand_role::right, expression.right);
            }
            break;
        }
        case command::check: {
            const check_operand read = read_check(operand);
            add(operand_role::bracket, read.opening);
            const comparison condition = read_comparison(read.condition);
            // Without a comparison symbol the whole condition goes under the left role, so its
            // text still gets a part.
            if (condition.symbol.empty()) {
                add(operand_role::left, read.condition);
            } else {
                add(operand_role::left, condition.left);
                add(operand_role::operation, condition.symbol);
                add(operand_role::right, condition.right);
            }
            add(operand_role::bracket, read.closing);
            add(operand_role::guarded, read.guarded);
            break;
        }
        case command::checkfail:
            add(operand_role::guarded, operand);
            break;
        case command::label:
        case command::teleport:
            add(operand_role::label_name, operand);
            break;
        case command::loop: {
            const loop_head read = read_loop_head(operand);
            add(operand_role::loop_name, read.name);
            // The brackets are the first and last characters of head: in a head of 5, those at 0
            // and 4. The test must come first, since on an empty head size() - 1 would wrap and
            // substr would throw.
            if (read.bracketed) {
                add(operand_role::bracket, read.head.substr(0, 1));
                add(operand_role::loop_count, read.count);
                add(operand_role::loop_rest, read.rest);
                add(operand_role::bracket, read.head.substr(read.head.size() - 1));
            }
            break;
        }
        case command::endloop:
            add(operand_role::loop_name, operand);
            break;
    }
}

}  // namespace tarnix
