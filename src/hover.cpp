// The words a tool shows for a line: what its command is and what the parse made of
// it, as parts and presented once, so that the editor server and the page say the same.
#include "tarnix/hover.h"

#include <string>
#include <variant>

#include "tarnix/lexer.h"

namespace tarnix {

namespace {

// Both ends count, so a cursor just after the last character is still on the span: for a word at
// [4, 8), offsets 4 to 8 all match. Two spans that touch share one offset, and the one tested
// first gets it.
bool contains(byte_span span, std::uint32_t offset) {
    return offset >= span.begin && offset <= span.end;
}

bool guard_skips(const analysis& result, const command_view& command) {
    if (!command.guarded()) {
        return false;
    }
    // A guarded command is numbered right after its guard, so the guard is the command one number
    // lower. If no command has that number, nothing is reported as skipped.
    const std::optional<command_view> guard = result.command_numbered(command.line_number() - 1);
    return guard && !guard->guard_lets_run();
}

}  // namespace

std::string command_description(command kind) {
    const command_info& info = info_of(kind);
    std::string description(info.word);
    // Without operands the dash follows the word directly, so no doubled space is left between
    // them.
    if (!info.operands.empty()) {
        description.append(" ").append(info.operands);
    }
    return description.append(" - ").append(info.synopsis);
}

std::optional<variable_reference> variable_at(const analysis& result, std::uint32_t offset) {
    const std::optional<command_view> command = result.command_at(offset);
    // The word is ruled out first, with the same inclusive test, so an offset right after it
    // belongs to the command and not to an operand.
    if (!command || contains(command->word(), offset)) {
        return std::nullopt;
    }
    const byte_span operand = command->operand();
    const std::string_view text = result.text();
    const command_reads reads = command->reads();
    const std::optional<command_view> set = command->declaration();
    for (const operand_part& part : operand_parts(command->kind(), result.text_of(operand))) {
        // The part is a view into the script's own text, which is what lets it be turned back into
        // byte offsets; a copy of the operand could not be placed this way.
        const byte_span span = span_within(text, part.text);
        if (!contains(span, offset)) {
            continue;
        }
        // The variable the parse read or set as this part, if any.
        std::optional<command_view> declaration;
        if (set &&
            (part.role == operand_role::target || part.role == operand_role::declared_name)) {
            declaration = set;
        }
        // A read with this part's role takes precedence: its declaration replaces the one the
        // command sets, if both were found.
        for (const variable_read& read : reads) {
            if (read.role == part.role) {
                declaration = command_view(result, read.declaration);
            }
        }
        // A part that stands for no variable does not end the search, since the offset may also
        // touch the part that follows.
        if (!declaration) {
            continue;
        }
        const std::string_view name = result.text_of(declaration->name());
        // The value is the one held after the whole file line, which is what present() tells the
        // reader. If there is none, the search goes on with the next part.
        if (const auto state = result.variable_after(name, command->file_line())) {
            return variable_reference{name, span, *state};
        }
    }
    return std::nullopt;
}

std::string command_outcome(const analysis& result, const command_view& command) {
    switch (command.kind()) {
        case command::fire:
            return "Prints: " + std::string(command.printed());
        case command::fireln:
            return "Prints the line: " + std::string(command.printed());
        case command::stun:
            return command.pause_seconds() == 0
                       ? "No pause."
                       : "Pauses for " + std::to_string(command.pause_seconds()) +
                             " s of processor time.";
        case command::check:
            return command.condition_held()
                       ? "The condition held: the guarded command runs."
                       : "The condition did not hold: the guarded command is skipped.";
        case command::checkfail:
            return command.guard_lets_run()
                       ? "The last CHECK did not hold: the guarded command runs."
                       : "The last CHECK held: the guarded command is skipped.";
        case command::loop:
            return "Sets the loop count to " + std::to_string(command.loop_count()) + ".";
        case command::endloop: {
            const std::optional<command_view> loop = command.target();
            return "Closes the LOOP on line " +
                   (loop ? std::to_string(loop->file_line()) : std::string("?")) + ".";
        }
        case command::teleport: {
            const std::optional<command_view> label = command.target();
            return label ? "Jumps to the LABEL on line " + std::to_string(label->file_line()) + "."
                         : "No LABEL has this name: the run fails if it gets here.";
        }
        case command::simple:
        case command::decimal:
        case command::text:
        case command::force:
        case command::engage: {
            const held_value value = command.value();
            // With no value held the outcome is empty, and present() then leaves the line out
            // instead of showing a blank one.
            if (std::holds_alternative<std::monostate>(value)) {
                return {};
            }
            return std::string(result.text_of(command.name())) + " is now " +
                   render(result, value) + ".";
        }
        case command::nuke:
        case command::label:
            return {};
    }
    return {};
}

// The outcome and the guard's verdict are kept apart: a command that its guard skips still shows
// what the parse made of it, and present() adds the note about the skip below.
command_hover hover_of_command(const analysis& result, const command_view& command) {
    return {command_description(command.kind()), command_outcome(result, command),
            guard_skips(result, command)};
}

std::optional<hover_info> hover(const analysis& result, std::uint32_t offset) {
    const std::optional<command_view> command = result.command_at(offset);
    if (!command) {
        return std::nullopt;
    }
    // A variable under the offset wins. Anywhere else on the command the answer covers the
    // command's word, even when the offset lies in an operand.
    if (const auto variable = variable_at(result, offset)) {
        return hover_info{
            variable->span,
            variable_hover{variable->name, info_of(variable->state.declaration.kind()).word,
                           render(result, variable->state.value)}};
    }
    return hover_info{command->word(), hover_of_command(result, *command)};
}

std::string present(const hover_info& hover) {
    if (const auto* variable = std::get_if<variable_hover>(&hover.subject)) {
        std::string text(variable->kind_word);
        return text.append(" ")
            .append(variable->name)
            .append(" = ")
            .append(variable->value)
            .append(" after this line");
    }
    const auto& command = std::get<command_hover>(hover.subject);
    std::string text = command.description;
    if (!command.outcome.empty()) {
        text.append("\n").append(command.outcome);
    }
    if (command.skipped_by_guard) {
        text.append("\n").append(skipped_by_guard_text);
    }
    return text;
}

std::string runs_text(const analysis& result, int file_line) {
    // A line without commands gets no text, not a claim that it never runs, and the same goes for
    // a script whose runs were not counted.
    if (!result.executions_counted() || result.commands_on(file_line).empty()) {
        return {};
    }
    const std::uint32_t runs = result.runs_of_line(file_line);
    if (result.budget_ran_out()) {
        // The counts are what the steps taken reached, and a line not reached may run.
        if (runs == 0) {
            return "not reached while counting";
        }
        // One run is the ordinary case and gets no words: 1 gives an empty text, 3 gives "runs at
        // least 3 times".
        return runs == 1 ? std::string() : "runs at least " + std::to_string(runs) + " times";
    }
    // The count is complete here, so zero does mean that the line is not run.
    if (runs == 0) {
        return "never runs";
    }
    return runs == 1 ? std::string() : "runs " + std::to_string(runs) + " times";
}

}  // namespace tarnix
