/*
 * Turns script lines into instructions, evaluating as it goes: variables take their values in text
 * order, and conditions, printed text, pauses and loop counts are settled from the values at that
 * point. parse_script feeds lines to parse_one_line, which finds the command's table row and hands
 * a line_context to its parse function. Every command that parses appends exactly one instruction,
 * so a command's index is also its instruction's index, and labels, loops and jumps rely on that.
 * resolve_jumps has to come after the lines that may declare the labels.
 */
#include "commands.h"

#include <charconv>
#include <cstring>
#include <string>

#include "error.h"
#include "number.h"
#include "operand.h"
#include "operations.h"
#include "positional_state.h"
#include "reading.h"
#include "text.h"

namespace tarnix {

namespace {

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(command_table); ++i) {
            if (static_cast<std::size_t>(command_table[i].kind) != i) {
                return false;
            }
        }
        return true;
    }(),
    "info_of indexes the command table by command");

// The script's bytes are padded: the parse reads them with whole-block loads.
constexpr text_memory script_memory = text_memory::padded;

// Behind a guard, an unknown word and a command that may not be guarded get the same error. This
// does not return, which lets the caller use the table row afterwards without another test.
[[noreturn]] void reject_command(std::string_view word, bool guarded, int line_number) {
    fail(guarded ? error_kind::illegal_guarded_command : error_kind::illegal_command, line_number,
         word, upper_case(word));
}

// What each command's parse function works with. The state is the sequential parse's
// (parse_state), or, for an incremental parse, the state as it stood at one command
// (positional_state.h), which answers the same questions.
template <typename State>
struct line_context {
    State& state;
    std::string_view operand;
    int line_number;
    // The command's record while it is parsed, when the parse keeps one; its side entries
    // go straight to the parse's record once the command can no longer fail.
    command_record* record;

    // Line numbers count commands from 1, while instructions and records are indexed from 0.
    std::uint32_t index() const { return static_cast<std::uint32_t>(line_number - 1); }
    void append(const instruction& record) const { state.code.append(record); }

    // The command index of the declaration of `declared`, a variable of the script.
    std::uint32_t declaration_of(const variable* declared) const {
        return state.declaration_of(declared);
    }
    // The command reads `from` (nullptr: a literal) as its operand `role`; the first read
    // of a command that sets nothing goes into `named`.
    void read(operand_role role, const variable* from) const {
        // A literal leaves no trace in the record.
        if (from == nullptr) {
            return;
        }
        // parse_one_line sets named to no_command, so this is true just for the first variable
        // read. With two variables compared, the left one lands in named and the right one in the
        // reads list, where more_reads tells a reader to look.
        if (record->named == no_command) {
            record->named = declaration_of(from);
            return;
        }
        record->flags |= command_record::more_reads;
        state.record->reads.push_back({index(), declaration_of(from), role});
    }
    // The command sets `target`, which its operands in `first` and `second` may read.
    void set(const variable& target, operand_role first_role, const variable* first,
             operand_role second_role, const variable* second) const {
        // Here named holds the target, so a variable that is read needs another place: a flag bit
        // if it is the target itself, an entry in the reads list otherwise.
        record->named = declaration_of(&target);
        const auto read_beside = [&](operand_role role, const variable* from, std::uint8_t flag) {
            if (from == &target) {
                record->flags |= flag;
            } else if (from != nullptr) {
                record->flags |= command_record::more_reads;
                state.record->reads.push_back({index(), declaration_of(from), role});
            }
        };
        read_beside(first_role, first, command_record::first_reads_target);
        read_beside(second_role, second, command_record::second_reads_target);
        // The value is taken from target as it stands, so callers must assign the result before
        // they call set.
        if (state.record->keeps_values) {
            state.record->values.push_back(kept_value(index(), target));
        }
    }
};

// Gives the stored variable itself, so assigning to the result changes what later lines read. The
// parse goes in text order, so only declarations on earlier lines count.
template <typename State>
variable& declared_variable(line_context<State>& line, std::string_view name) {
    variable* found = line.state.variables.find(name);
    if (found == nullptr) {
        fail(error_kind::variable_not_declared, line.line_number, name);
    }
    return *found;
}

// The sighting is noted in the state, but the parse goes on with the lines that follow.
template <typename State>
void parse_nuke(line_context<State>& line) {
    line.state.nuke_seen = true;
    line.append({opcode::nuke});
}

// The printed text is fixed at parse time, from the value the variable holds at this line. An
// operand that names a variable prints that variable; any other operand that is not empty must
// pass quoted_text.
template <typename State>
void parse_fire(line_context<State>& line, bool newline) {
    auto& code = line.state.code;
    const std::string_view text = line.operand;
    const variable* named = line.state.variables.find(text);
    instruction record;
    // Tested first, so an empty operand prints as it is and never reaches quoted_text.
    if (text.empty()) {
        record = code.print_of_script_text(text, newline);
    } else if (named == nullptr) {
        record = code.print_of_script_text(quoted_text(text, line.line_number), newline);
    } else if (line.record != nullptr && !line.state.record->keeps_values &&
               !std::holds_alternative<text_span>(*named)) {
        // A record without values shows no printed text, so no number is rendered.
        record = code.print_of_script_text(text.substr(0, 0), newline);
    } else if (const int* integer = std::get_if<int>(named)) {
        // The longest 32-bit int, -2147483648, takes 11 characters, so the conversion cannot run
        // out of room and its error code needs no test.
        char digits[16];
        const auto rendered = std::to_chars(digits, digits + sizeof digits, *integer);
        // to_chars writes no terminator, so the length comes from the end pointer: -42 gives 3.
        record = code.print_of_new_text({digits, static_cast<std::size_t>(rendered.ptr - digits)},
                                        newline);
    } else if (const double* decimal = std::get_if<double>(named)) {
        record = code.print_of_new_text(format_decimal(*decimal), newline);
    } else {
        record = code.print_of_script_text(
            line.state.variables.text_of(std::get<text_span>(*named)), newline);
    }
    line.append(record);
    if (line.record != nullptr) {
        line.read(operand_role::printed, named);
    }
}

// An operand that names a variable takes its value, with decimals cut to an int; otherwise it must
// be an integer literal. Declared names begin with a letter, so a numeral cannot be mistaken for
// one.
template <typename Variables>
operand_value<int> read_pause(const Variables& variables, std::string_view operand,
                              int line_number) {
    const variable* named = variables.find(operand);
    int milliseconds = 0;
    if (named == nullptr) {
        milliseconds = integer_from_string(operand, line_number);
    } else if (const int* integer = std::get_if<int>(named)) {
        milliseconds = *integer;
    } else if (const double* decimal = std::get_if<double>(named)) {
        milliseconds = truncate_to_int(*decimal);
    } else {
        fail(error_kind::stun_of_text, line_number, operand);
    }
    // Whole seconds plus one: 0 and 999 give 1, 1000 gives 2, 2500 gives 3. Division rounds toward
    // zero, so -500 also gives 1, while -1000 gives 0. The result is never negative, which
    // parse_stun needs for its cast to unsigned, and adding 1 cannot overflow after the division.
    const int seconds = milliseconds / 1000;
    return {seconds < 0 ? 0 : seconds + 1, named};
}

template <typename State>
void parse_stun(line_context<State>& line) {
    const operand_value<int> pause =
        read_pause(line.state.variables, line.operand, line.line_number);
    line.append({opcode::pause, static_cast<std::uint32_t>(pause.value)});
    if (line.record != nullptr) {
        line.read(operand_role::pause, pause.from);
    }
}

// The type held by initial fixes the variable's kind, which FORCE and ENGAGE later go by. The
// checks run in a set order, so a name with both a space and a leading digit is reported for its
// format.
template <typename State>
void parse_declaration(line_context<State>& line, const variable& initial) {
    const std::string_view name = line.operand;
    if (until_either<script_memory>(name, ' ', '=') != name.size()) {
        fail(error_kind::declaration_format, line.line_number, name);
    }
    // The empty test must stay first, because front() needs at least one character.
    if (name.empty() || !is_ascii_letter(name.front())) {
        fail(error_kind::variable_name_start, line.line_number, name);
    }
    if (!line.state.variables.declare(name, initial)) {
        fail(error_kind::variable_declared, line.line_number, name);
    }
    // A declaration does nothing at run time, yet it takes up an instruction so that later indexes
    // still match their commands.
    line.append({opcode::pass});
    if (line.record != nullptr) {
        line.state.record->declarations.push_back(line.index());
    }
}

// The target's kind decides how the value is read, and each branch assigns that same kind, so a
// variable never changes type. Numeric targets are given only the text of the value and no
// variables, so read stays null for them.
template <typename State>
void parse_force(line_context<State>& line) {
    const assignment parts = reading::read_assignment<script_memory>(line.operand);
    variable& target = declared_variable(line, parts.target);
    const int line_number = line.line_number;
    const variable* read = nullptr;
    switch (kind_of(target)) {
        case variable_kind::simple:
            target = integer_from_string(parts.value, line_number);
            break;
        case variable_kind::decimal:
            target = convert_from_string(parts.value, line_number);
            break;
        case variable_kind::text: {
            // The source is read before the target is overwritten, so a text variable may be
            // assigned to itself; set then marks that with a flag.
            const operand_value<std::string_view> text =
                get_string(parts.value, line.state.variables, line_number);
            target = line.state.variables.span_of(text.value);
            read = text.from;
            break;
        }
    }
    line.append({opcode::pass});
    if (line.record != nullptr) {
        line.set(target, operand_role::value, read, operand_role::value, nullptr);
    }
}

// Arithmetic is done in the target's type, int for a simple target and double for a decimal one. A
// text target is refused before the operands are looked at.
template <typename State>
void parse_engage(line_context<State>& line) {
    const int line_number = line.line_number;
    const assignment parts = reading::read_assignment<script_memory>(line.operand);
    variable& target = declared_variable(line, parts.target);
    if (kind_of(target) == variable_kind::text) {
        fail(error_kind::engage_of_text, line_number, parts.target);
    }
    const auto& variables = line.state.variables;
    const variable* left_from = nullptr;
    const variable* right_from = nullptr;
    if (kind_of(target) == variable_kind::simple) {
        // The whole result is computed before target is assigned, so a target that is also an
        // operand contributes its old value.
        const engaged<int> result =
            engage_result<int, script_memory>(variables, parts.value, line_number);
        target = result.value;
        left_from = result.left;
        right_from = result.right;
    } else {
        const engaged<double> result =
            engage_result<double, script_memory>(variables, parts.value, line_number);
        target = result.value;
        left_from = result.left;
        right_from = result.right;
    }
    line.append({opcode::pass});
    if (line.record != nullptr) {
        line.set(target, operand_role::left, left_from, operand_role::right, right_from);
    }
}

// The condition is decided once, from the variables as they stand at this line. Its reads are
// recorded only after decide_condition has returned, so a failing condition leaves none behind.
template <typename State>
bool condition_holds(line_context<State>& line, std::string_view condition) {
    const decided result =
        decide_condition<script_memory>(line.state.variables, condition, line.line_number);
    if (line.record != nullptr) {
        line.read(operand_role::left, result.left);
        line.read(operand_role::right, result.right);
    }
    return result.holds;
}

// The guarded command is handed back to be parsed whether or not the condition held. It becomes
// the very next instruction, which is what skip_next passes over when the condition failed.
template <typename State>
parsed_line parse_check(line_context<State>& line) {
    const check_operand read = reading::read_check<script_memory>(line.operand);
    const bool held = condition_holds(line, read.condition);
    // Kept for the CHECKFAIL lines that follow, up to the next CHECK.
    line.state.last_check_result = held;
    line.append({held ? opcode::pass : opcode::skip_next});
    return {true, read.guarded};
}

// Depends on the latest CHECK in text order and leaves its result alone, so several CHECKFAIL
// lines can follow one CHECK. The whole operand is the guarded command.
template <typename State>
parsed_line parse_checkfail(line_context<State>& line) {
    line.append({line.state.last_check_result ? opcode::skip_next : opcode::pass});
    return {true, line.operand};
}

// A label is stored with its own command's index, which resolve_jumps later uses as the jump's
// destination.
template <typename State>
void parse_label(line_context<State>& line) {
    if (!line.state.labels.insert(line.operand, static_cast<int>(line.index()))) {
        fail(error_kind::label_declared, line.line_number, line.operand);
    }
    line.append({opcode::pass});
}

template <typename State>
void parse_teleport(line_context<State>& line) {
    // Jumps only go forward: a label already known lies on an earlier line.
    if (line.state.labels.find(line.operand) != nullptr) {
        fail(error_kind::backward_jump, line.line_number, line.operand);
    }
    // The label may still be to come, so the jump is kept as pending and the instruction starts
    // out as jump_to_undeclared. resolve_jumps overwrites it if the label turns up; otherwise it
    // stays.
    line.state.jumps.push_back({line.index(), line.operand});
    // Its file line, for the report when the run reaches it and the label is missing.
    line.append({opcode::jump_to_undeclared, line.state.file_line});
}

// Brackets, count, the word after them and a repeated name are checked in that order, so a line
// with several mistakes reports the first of these. The name is entered only once the rest has
// passed.
template <typename State>
void parse_loop(line_context<State>& line) {
    const loop_head read = reading::read_loop_head<script_memory>(line.operand);
    if (!read.bracketed) {
        fail(error_kind::loop_brackets, line.line_number,
             read.head.empty() ? line.operand : read.head);
    }
    const operand_value<int> count = get_int(read.count, line.state.variables, line.line_number);
    if (!read.says_times) {
        fail(error_kind::loop_times, line.line_number, read.rest.empty() ? read.head : read.rest);
    }
    if (!line.state.loops.insert(read.name, static_cast<int>(line.index()))) {
        fail(error_kind::loop_declared, line.line_number, read.name);
    }
    // The state has one counter, so each LOOP parsed replaces the count of the one before.
    line.state.loop_counter = count.value;
    // The count rides along for the tools; running a LOOP only passes on.
    line.append({opcode::pass, static_cast<std::uint32_t>(count.value)});
    if (line.record != nullptr) {
        line.read(operand_role::loop_count, count.from);
    }
}

// The loop must already be known, so its LOOP stands earlier in the text. For a LOOP at index 4
// the instruction goes back to 5.
template <typename State>
void parse_endloop(line_context<State>& line) {
    const int* found = line.state.loops.find(line.operand);
    if (found == nullptr) {
        fail(error_kind::loop_not_declared, line.line_number, line.operand);
    }
    // Going back to the LOOP record only passes on to its body, so go there directly.
    line.append({opcode::end_loop, static_cast<std::uint32_t>(*found + 1)});
    if (line.record != nullptr) {
        // The record keeps the LOOP's own index, without the 1 added for the instruction, so that
        // it refers to the LOOP command itself.
        line.record->named = static_cast<std::uint32_t>(*found);
    }
}

// Inlined into each copy of the loop: the one without a record then tests no pointer.
template <typename State>
[[gnu::always_inline]] inline parsed_line parse_one_line(State& state, std::string_view line,
                                                         int line_number, bool guarded,
                                                         command_record* record) {
    const command_line split = reading::split_command<script_memory>(line);
    const command_info* row = reading::find_command<script_memory>(split.word);
    if (row == nullptr || (guarded && !row->may_be_guarded)) {
        reject_command(split.word, guarded, line_number);
    }
    // parse_lines reuses one record for all its commands, so the fields are reset here; flags is
    // assigned whole, or bits such as more_reads would carry over from the previous command.
    // file_line is not touched and is left to the caller.
    if (record != nullptr) {
        // An offset from the start of the script, so the line must be a view into state.script.
        record->begin = static_cast<std::uint32_t>(split.word.data() - state.script.data());
        record->named = no_command;
        record->kind = row->kind;
        record->word_length = static_cast<std::uint8_t>(split.word.size());
        record->flags = guarded ? command_record::guarded : 0;
    }
    line_context<State> context{state, split.operand, line_number, record};
    switch (row->kind) {
        case command::nuke:
            parse_nuke(context);
            break;
        case command::fire:
            parse_fire(context, false);
            break;
        case command::fireln:
            parse_fire(context, true);
            break;
        case command::stun:
            parse_stun(context);
            break;
        case command::simple:
            parse_declaration(context, variable{0});
            break;
        case command::decimal:
            parse_declaration(context, variable{0.0});
            break;
        case command::text:
            parse_declaration(context, variable{text_span{}});
            break;
        case command::force:
            parse_force(context);
            break;
        case command::engage:
            parse_engage(context);
            break;
        // The two guards return their own result, which carries the command still to be parsed.
        // The others fall through to the empty result, which guards nothing.
        case command::check:
            return parse_check(context);
        case command::checkfail:
            return parse_checkfail(context);
        case command::label:
            parse_label(context);
            break;
        case command::teleport:
            parse_teleport(context);
            break;
        case command::loop:
            parse_loop(context);
            break;
        case command::endloop:
            parse_endloop(context);
            break;
    }
    return {};
}

// line_number comes in as the number of commands already parsed and is raised before each parse.
// Starting from 0, a CHECK with its guarded command takes numbers 1 and 2, and the next file line
// begins at 3.
template <bool with_record>
void parse_lines(parse_state& state, script_reader& reader, std::string_view& line,
                 int line_number) {
    command_record record;
    while (reader.next(line)) {
        bool guarded = false;
        state.file_line = reader.file_line();
        if constexpr (with_record) {
            record.file_line = state.file_line;
        }
        // A CHECK or CHECKFAIL line's command is the very next line parsed.
        for (;;) {
            ++line_number;
            const parsed_line parsed =
                parse_one_line(state, line, line_number, guarded, with_record ? &record : nullptr);
            if constexpr (with_record) {
                // Pushed only after the parse has returned, so a command that fails leaves no
                // record. A guard's record goes in before its guarded command's, in step with the
                // instructions.
                state.record->commands.push_back(record);
            }
            if (!parsed.guards) {
                break;
            }
            // line is the caller's variable, so during a guarded command it holds that command
            // alone and no longer the whole line.
            line = parsed.guarded_command;
            guarded = true;
        }
    }
}

}  // namespace

// Goes through the same read_pause as the parse, so both give the same seconds for the same
// variables.
int pause_duration(const variable_store& variables, std::string_view operand, int line_number) {
    return read_pause(variables, operand, line_number).value;
}

// commands_before lets a parse start partway: with 10, the first line read is command 11 at index
// 10. The record is tested once here rather than for every command.
void parse_script(parse_state& state, script_reader& reader, std::string_view& line,
                  int commands_before) {
    if (state.record == nullptr) {
        parse_lines<false>(state, reader, line, commands_before);
    } else {
        parse_lines<true>(state, reader, line, commands_before);
    }
}

// The state must stand as it did just before this command. The record is filled in but not added
// to any list, and its file_line is the caller's to set.
parsed_line parse_command_at(positional_state& state, std::string_view line, int line_number,
                             bool guarded, command_record& record) {
    return parse_one_line(state, line, line_number, guarded, &record);
}

// Each jump whose label is now known gets its destination and leaves the list; the ones left still
// lack a label. A TELEPORT at index 3 with its label at 8 becomes a jump to 8. Resolved jumps are
// gone from the list, so a further call only looks at the rest.
void resolve_jumps(parse_state& state) {
    std::erase_if(state.jumps, [&state](const parse_state::pending_jump& jump) {
        const int* target = state.labels.find(jump.label);
        if (target != nullptr) {
            state.code[jump.index] = {opcode::jump, static_cast<std::uint32_t>(*target)};
            if (state.record != nullptr) {
                // The record gets the destination as well, so it names the same command as the
                // instruction.
                state.record->commands[jump.index].named = static_cast<std::uint32_t>(*target);
            }
        }
        return target != nullptr;
    });
}

}  // namespace tarnix
