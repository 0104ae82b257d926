/*
 * Turns a finished analysis of one script into what an editor shows or applies: diagnostics and
 * fixes, hints, hovers, completions, symbols, renames, colours, formatting and folds. The
 * functions take the analysis as const and keep no state between calls, so they can run in any
 * order. Places are byte offsets into the analysed text; a requested range is widened by lines_of
 * to whole file lines, counted from 1. Most answers walk the analysis's commands, but completion
 * and command_being_typed split the raw line up to the cursor again. Renaming runs in steps:
 * prepare_rename finds the name, rename edits a copy of the text, analyses that copy and gives up
 * the edits if the two analyses differ.
 */
#include "lsp/editor_features.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "tarnix/format.h"
#include "tarnix/hover.h"
#include "tarnix/lexer.h"
#include "tarnix/utf8.h"

namespace tarnix::lsp {

namespace {

// Both diagnostics and code_actions build through here, so the diagnostic attached to a fix has
// the same fields as the one in the list.
diagnostic diagnostic_of(const finding& found) {
    diagnostic each{found.level, found.name, found.message, found.span, std::nullopt};
    if (found.related) {
        each.related = related_place{found.related->span, found.related->message};
    }
    return each;
}

// Whether a fix does no more than give CR LF line ends as LF: each of its edits removes
// a carriage return that a LF follows.
bool only_makes_line_ends_lf(const analysis& result, const quick_fix& fix) {
    const std::string_view text = result.text();
    // The length test comes first: with one byte in the range, range.end is the very next byte,
    // and it is compared with the text's size before it is read. In "a\r\nb" an edit of {1, 2} to
    // nothing passes; a carriage return that ends the text does not. A fix without edits passes
    // too, as all_of holds for an empty list.
    return std::all_of(fix.edits.begin(), fix.edits.end(), [text](const text_edit& edit) {
        return edit.range.size() == 1 && edit.replacement.empty() &&
               text[edit.range.begin] == '\r' && edit.range.end < text.size() &&
               text[edit.range.end] == '\n';
    });
}

// The file lines of the analysis that `range` touches.
struct file_lines {
    // Both ends are inclusive, so callers loop with <= and a range within one line gives first ==
    // last.
    int first = 0;
    int last = 0;
};
file_lines lines_of(const analysis& result, byte_span range) {
    return {result.file_line_of(range.begin), result.file_line_of(range.end)};
}

// A hover is read in a small window: a longer text, such as a huge printed one, is cut
// at a character's start, and the cut says so.
constexpr std::size_t longest_hover = 4096;

std::string cut_for_hover(std::string text) {
    if (text.size() <= longest_hover) {
        return text;
    }
    // Taken before the resize, because the note gives the full length. A text of 5000 ASCII bytes
    // keeps its first 4096 and then says 5000; the note itself comes on top of the limit.
    const std::size_t whole = text.size();
    text.resize(cut_at_character(text, longest_hover).size());
    text += "\n[cut: the whole text is " + std::to_string(whole) + " bytes]";
    return text;
}

// What a cursor after `typed` (the line up to it) completes.
enum class completes { commands, guardable_commands, variables, labels, loops, nothing };

// Strips guards from the front until the command under the cursor is left. For "CHECK (x < 3)
// TELEPORT " the first pass drops everything through the closing bracket, and the second finds
// TELEPORT followed by a space and answers labels. command_being_typed walks a line the same way,
// so a change to how guards are stripped belongs in both.
completes completion_context(std::string_view typed) {
    // A CHECK's or CHECKFAIL's guarded command is read again as a line of its own.
    for (bool guarded = false;; guarded = true) {
        // The word and the operand are views into `typed`, which is what makes the pointer
        // comparisons and subtractions below valid. They must not be replaced by copies.
        const command_line split = split_command(typed);
        // The word is still being typed while no space follows it.
        if (split.word.empty() ||
            split.word.data() + split.word.size() == typed.data() + typed.size()) {
            return guarded ? completes::guardable_commands : completes::commands;
        }
        const command_info* word = find_command(split.word);
        if (word == nullptr) {
            return completes::nothing;
        }
        // Just the two guards leave the switch by break, and both have shortened `typed` by then,
        // so the loop comes to an end. The other kinds return.
        switch (word->kind) {
            case command::check: {
                const check_operand read = read_check(split.operand);
                // No closing bracket yet means that the cursor is still inside the condition,
                // where variables are compared.
                if (read.closing.empty()) {
                    return completes::variables;
                }
                // The distance from the start of `typed` to just past the closing part is the
                // number of bytes to drop; what remains is the guarded command.
                typed = typed.substr(static_cast<std::size_t>(read.closing.data() +
                                                              read.closing.size() - typed.data()));
                break;
            }
            case command::checkfail:
                // CHECKFAIL has no condition of its own, so dropping the word alone brings the
                // guarded command to the front.
                typed = typed.substr(
                    static_cast<std::size_t>(split.word.data() + split.word.size() - typed.data()));
                break;
            case command::teleport:
                return completes::labels;
            case command::endloop:
                return completes::loops;
            case command::fire:
            case command::fireln:
            case command::stun:
            case command::force:
            case command::engage:
            case command::loop:
                return completes::variables;
            case command::nuke:
            case command::simple:
            case command::decimal:
            case command::text:
            case command::label:
                return completes::nothing;
        }
    }
}

void add_command_words(std::vector<completion_item>& items, bool only_guardable) {
    for (const command_info& row : command_table) {
        // After a guard the rows that may not be guarded are left out; at a line's start every row
        // of the table is offered.
        if (row.may_be_guarded || !only_guardable) {
            items.push_back({std::string(row.word),
                             completion_kind::command,
                             command_description(row.kind),
                             {}});
        }
    }
}

// This and is_loop exist as named functions so that completion can hand them to add_names as a
// function pointer, just as it does declares_variable.
bool is_label(command kind) {
    return kind == command::label;
}
bool is_loop(command kind) {
    return kind == command::loop;
}

// The names that commands of a `wanted` kind give, on file lines before `file_line`
// (before_line) or from it on.
void add_names(std::vector<completion_item>& items, const analysis& result, int file_line,
               bool before_line, bool (*wanted)(command)) {
    for (const command_view each : result.commands()) {
        if (!wanted(each.kind()) || (each.file_line() < file_line) != before_line) {
            continue;
        }
        const std::string_view word = info_of(each.kind()).word;
        std::string name(result.text_of(each.name()));
        if (declares_variable(each.kind())) {
            items.push_back({std::move(name), completion_kind::variable, std::string(word), {}});
        } else {
            items.push_back({std::move(name),
                             completion_kind::label_or_loop,
                             std::string(word) + " on line " + std::to_string(each.file_line()),
                             {}});
        }
    }
}

// A value hint is read beside its line: a long text is cut at a character's start, and
// what would break the line shows as a space.
constexpr std::size_t longest_value_hint = 60;

std::string one_line(std::string text) {
    // Final newlines go before the length is measured, so they neither use up the limit nor turn
    // into trailing spaces.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (text.size() > longest_value_hint) {
        // The ellipsis is added after the cut, so a shortened hint can be a few bytes longer than
        // the limit.
        text.resize(cut_at_character(text, longest_value_hint).size());
        text += "\u2026";
    }
    // Replacing byte by byte cannot damage a longer character, since in UTF-8 the bytes of a
    // multi-byte character all lie above the ASCII range.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

// Whether a line's outcome is worth a hint: what it prints, the value it leaves, its
// pause; a command that its guard skips does nothing.
bool shows_outcome(command kind) {
    return declares_variable(kind) || sets_variable(kind) || kind == command::fire ||
           kind == command::fireln || kind == command::stun;
}

bool starts_loop(const analysis& result, int file_line) {
    const command_range commands = result.commands_on(file_line);
    return std::any_of(commands.begin(), commands.end(),
                       [](const command_view& each) { return each.kind() == command::loop; });
}

// What the commands of file line `file_line` fixed, in command_outcome's words.
std::string outcome_of_line(const analysis& result, int file_line) {
    std::string outcome;
    // Holds the answer of the latest guard met on this line. The commands are visited in order, so
    // a guard has been read before the command that it governs.
    bool guard_lets_run = true;
    for (const command_view each : result.commands_on(file_line)) {
        // A guard gives no outcome of its own; it just decides whether the guarded commands after
        // it are reported.
        if (each.kind() == command::check || each.kind() == command::checkfail) {
            guard_lets_run = each.guard_lets_run();
            continue;
        }
        // The guard's answer matters to a guarded command alone; an unguarded one is reported
        // whatever the flag says.
        if (!shows_outcome(each.kind()) || (each.guarded() && !guard_lets_run)) {
            continue;
        }
        std::string said = command_outcome(result, each);
        if (!said.empty()) {
            // Several outcomes on one line are parted by a space, and an empty one adds neither
            // text nor space.
            if (!outcome.empty()) {
                outcome += ' ';
            }
            outcome += one_line(std::move(said));
        }
    }
    return outcome;
}

// The snippets offered at a line's start: a construct whose parts stand on lines of
// their own, with its names typed once.
void add_snippets(std::vector<completion_item>& items) {
    // In the snippet syntax of the protocol, repeating ${1:...} mirrors what is typed at the first
    // stop, which keeps the LOOP and ENDLOOP names equal. $0 is where the cursor ends up, here
    // between the two lines.
    items.push_back({"LOOP \u2026 ENDLOOP", completion_kind::snippet,
                     "a counted loop and the ENDLOOP that closes it",
                     "LOOP ${1:name} (${2:3} TIMES)\n$0\nENDLOOP ${1:name}"});
    // The second stop, written between bars, is a list of choices, so the comparison is picked and
    // not typed.
    items.push_back({"CHECK (\u2026)", completion_kind::snippet,
                     "a command that runs only when the condition holds",
                     "CHECK (${1:x} ${2|<,>,==,!=|} ${3:1}) $0"});
    items.push_back({"TELEPORT \u2026 LABEL", completion_kind::snippet,
                     "a jump forward over the lines between, to its LABEL",
                     "TELEPORT ${1:name}\n$0\nLABEL ${1:name}"});
}

// The piece of `each`'s operand that plays `role`, if any.
std::optional<byte_span> part_playing(const analysis& result, const command_view& each,
                                      operand_role role) {
    // Operand parts are views into the analysed text, and span_within turns such a view back into
    // offsets there. The operand must therefore be passed as text_of gives it, not as a copied
    // string. The first part with the role wins.
    for (const operand_part& part : operand_parts(each.kind(), result.text_of(each.operand()))) {
        if (part.role == role) {
            return span_within(result.text(), part.text);
        }
    }
    return std::nullopt;
}

// Closed at both ends, unlike a plain byte range: a cursor just behind a name still belongs to it.
// The span {4, 7} holds the offsets 4 to 7.
bool holds(byte_span span, std::uint32_t offset) {
    return span.begin <= offset && offset <= span.end;
}

// A line that the reader drops for its "#": no command came of it.
bool is_dropped_line(const analysis& result, int file_line) {
    // Judged from the line's raw text, since the analysis has no command to ask about it.
    return reading_of_line(result.file_line_text(file_line)) == line_reading::dropped_for_hash;
}

// The result is a bit set that callers may join with declaration_modifier by "|"; a kind that
// declares none of the three sorts of variable gives 0.
unsigned kind_modifier(command kind) {
    if (kind == command::simple) {
        return simple_modifier;
    }
    if (kind == command::decimal) {
        return decimal_modifier;
    }
    return kind == command::text ? text_modifier : 0U;
}

void add_tokens_of(const analysis& result, const command_view& each, std::vector<token>& tokens) {
    tokens.push_back({each.word(), token_kind::keyword, 0});
    const command_reads reads = each.reads();
    // Finds the variable read that the analysis recorded for a role. The pointer leads into
    // `reads`, so it must not outlive this function; null means that the operand was not read from
    // a variable.
    const auto read_as = [&reads](operand_role role) -> const variable_read* {
        const auto found =
            std::find_if(reads.begin(), reads.end(),
                         [role](const variable_read& read) { return read.role == role; });
        return found == reads.end() ? nullptr : found;
    };
    for (const operand_part& part : operand_parts(each.kind(), result.text_of(each.operand()))) {
        const byte_span span = span_within(result.text(), part.text);
        switch (part.role) {
            case operand_role::declared_name:
                tokens.push_back({span, token_kind::variable,
                                  declaration_modifier | kind_modifier(each.kind())});
                break;
            case operand_role::target: {
                // A target whose declaration is not known is still coloured as a variable, but
                // without a modifier for its kind.
                const std::optional<command_view> declared = each.declaration();
                tokens.push_back(
                    {span, token_kind::variable, declared ? kind_modifier(declared->kind()) : 0U});
                break;
            }
            case operand_role::value:
            case operand_role::printed:
            case operand_role::pause:
            case operand_role::left:
            case operand_role::right:
            case operand_role::loop_count:
                if (const variable_read* read = read_as(part.role)) {
                    // A read stores its declaration as a command index, so a view made from that
                    // index gives the kind of the declaring command.
                    tokens.push_back(
                        {span, token_kind::variable,
                         kind_modifier(command_view(result, read->declaration).kind())});
                } else {
                    // Not a variable, so it is taken as a literal, and its first byte settles
                    // which: a double quote makes it text, all else a number. This relies on the
                    // part holding at least one byte.
                    tokens.push_back(
                        {span, part.text.front() == '"' ? token_kind::text : token_kind::number,
                         0});
                }
                break;
            case operand_role::operation:
                tokens.push_back({span, token_kind::operator_sign, 0});
                break;
            case operand_role::label_name:
                tokens.push_back({span, token_kind::label,
                                  each.kind() == command::label ? declaration_modifier : 0U});
                break;
            case operand_role::loop_name:
                tokens.push_back({span, token_kind::loop,
                                  each.kind() == command::loop ? declaration_modifier : 0U});
                break;
            case operand_role::loop_rest:
                tokens.push_back({span, token_kind::keyword, 0});
                break;
            case operand_role::bracket:
            case operand_role::guarded:  // a command of its own, coloured as one
                break;
        }
    }
}

// Whether a name may stand in a script as a declared one: the errors a declaration
// would give, and what would break the line it stands on.
std::string refusal_of_name(named_kind kind, std::string_view name) {
    if (name.empty()) {
        return "A name cannot be empty.";
    }
    const bool breaks_line = std::any_of(name.begin(), name.end(), [](char c) {
        // The cast matters where char is signed: the bytes of a non-ASCII character would be
        // negative there, fall below 0x20 and be refused as control characters.
        return c == ' ' || c == '=' || c == '#' || static_cast<unsigned char>(c) < 0x20;
    });
    if (breaks_line) {
        return "A name cannot hold a space, \"=\", \"#\" or a control character.";
    }
    // Compares with ASCII ranges, so the answer does not depend on the locale and an accented
    // letter does not count.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (kind == named_kind::variable && !letter(name.front())) {
        return "A variable's name must start with a letter.";
    }
    return {};
}

// Each kind is looked up by itself, so a label may take a name that a variable already has.
bool is_declared(const analysis& result, named_kind kind, std::string_view name) {
    switch (kind) {
        case named_kind::variable:
            return result.declaration(name).has_value();
        case named_kind::label:
            return result.label(name).has_value();
        case named_kind::loop:
            return result.loop(name).has_value();
    }
    return false;
}

std::string_view kind_word(named_kind kind) {
    switch (kind) {
        case named_kind::variable:
            return "variable";
        case named_kind::label:
            return "label";
        case named_kind::loop:
            return "loop";
    }
    return "name";
}

// To be called when the analysis has an error; it is dereferenced here without a test.
std::string refusal_for_error(const analysis& result) {
    return "The script has an error on line " + std::to_string(result.error()->file_line) + " (" +
           result.error()->tool_message() + "): mend it before renaming.";
}

// Where the renamed script parts from the original, if anywhere: its first error, and
// each command's value and printed text.
std::string difference_after_rename(const analysis& before, const analysis& after) {
    const std::optional<script_error>& error_before = before.error();
    const std::optional<script_error>& error_after = after.error();
    // A script may have failed before the change as long as it fails in the same way: same kind of
    // error, same line. The second half is reached with both errors present or both absent, so
    // testing one is enough.
    if (error_before.has_value() != error_after.has_value() ||
        (error_before && (error_before->kind != error_after->kind ||
                          error_before->line_number != error_after->line_number))) {
        return error_after ? "the renamed script would fail on line " +
                                 std::to_string(error_after->file_line) + " (" +
                                 error_after->tool_message() + ")"
                           : "the renamed script would fail otherwise";
    }
    const command_range commands_before = before.commands();
    const command_range commands_after = after.commands();
    // Must come before the loop, which uses one index for both lists.
    if (commands_before.size() != commands_after.size()) {
        return "the renamed script would not be read as the same commands";
    }
    for (std::size_t each = 0; each < commands_before.size(); ++each) {
        const command_view old_command = commands_before[each];
        const command_view new_command = commands_after[each];
        // Each value is rendered with the analysis that it came from, and the resulting texts are
        // compared, not the value objects of two different analyses.
        if (old_command.kind() != new_command.kind() ||
            render(before, old_command.value()) != render(after, new_command.value()) ||
            old_command.printed() != new_command.printed()) {
            return "line " + std::to_string(old_command.file_line()) +
                   " would not fix the same value or print the same text";
        }
    }
    return {};
}

}  // namespace

bool is_finding_that_may_be_left_out(std::string_view name) {
    const finding_rule* rule = finding_rule_named(name);
    // A name that no rule has is refused as well, so a misspelt setting does not pass as a finding
    // that can be disabled.
    return rule != nullptr && rule->level != severity::error;
}

analysis_options analysis_options_of(const check_settings& settings) {
    analysis_options options;
    // The other options keep their defaults, trap finding included; rename is the one place here
    // that changes it.
    options.disabled = settings.disabled;
    return options;
}

std::vector<diagnostic> diagnostics(const analysis& result) {
    // A list longer than anyone reads would cost more to send and show than the whole
    // check: the rest is counted on the first line.
    constexpr std::size_t most = 1000;
    const std::span<const finding> findings(result.findings());
    std::vector<diagnostic> list;
    // The count is capped with min because first() requires that it be no larger than the span.
    for (const finding& found : findings.first(std::min(findings.size(), most))) {
        list.push_back(diagnostic_of(found));
    }
    if (findings.size() > most) {
        // With 1250 findings the list has 1001 entries, the last one saying that 250 are not
        // shown. Its span {0, 0} puts it at the start of the text, and its name is empty because
        // no rule stands behind it.
        list.push_back({severity::note,
                        {},
                        std::to_string(findings.size() - most) +
                            " more findings are not shown; tarnix-check lists them all",
                        {0, 0},
                        std::nullopt});
    }
    return list;
}

std::vector<code_action> code_actions(const analysis& result, byte_span range) {
    const file_lines lines = lines_of(result, range);
    std::vector<code_action> actions;
    for (const finding& found : result.findings()) {
        // Matches by line, not by byte, so a cursor anywhere on the line gets the fix. All
        // findings are searched, including those past the limit that diagnostics sets to its list.
        if (!found.fix || found.file_line < lines.first || found.file_line > lines.last) {
            continue;
        }
        std::vector<text_replacement> edits;
        for (const text_edit& edit : found.fix->edits) {
            edits.push_back({edit.range, edit.replacement});
        }
        actions.push_back({found.fix->title, diagnostic_of(found), std::move(edits),
                           only_makes_line_ends_lf(result, *found.fix)});
    }
    return actions;
}

std::vector<inlay_hint> inlay_hints(const analysis& result, byte_span range, bool values) {
    std::vector<inlay_hint> hints;
    const file_lines lines = lines_of(result, range);
    for (int file_line = lines.first; file_line <= lines.last; ++file_line) {
        const auto line_end = result.line_start(file_line) +
                              static_cast<std::uint32_t>(result.file_line_text(file_line).size());
        // `values` switches off the outcomes alone; the run counts below are given either way.
        if (values) {
            std::string outcome = outcome_of_line(result, file_line);
            if (!outcome.empty()) {
                // Pushed before the run count, which sits at the same offset, so the value comes
                // first in the list.
                hints.push_back({line_end, std::move(outcome)});
            }
        }
        std::string runs = runs_text(result, file_line);
        if (!runs.empty()) {
            // The explanation needs three things at once: no counts, an error to blame and a LOOP
            // on this line. Other lines stay without a hint.
            hints.push_back({line_end, std::move(runs)});
        } else if (!result.executions_counted() && result.error() &&
                   starts_loop(result, file_line)) {
            // Where the counts would matter most, say why there are none.
            hints.push_back({line_end, "runs not counted: the script has an error on line " +
                                           std::to_string(result.error()->file_line)});
        }
    }
    return hints;
}

std::optional<hover_result> hover(const analysis& result, std::uint32_t offset) {
    // The qualification is needed: it picks the function of the outer namespace over this one,
    // which takes the same arguments.
    const std::optional<hover_info> shown = tarnix::hover(result, offset);
    if (!shown) {
        return std::nullopt;
    }
    return hover_result{cut_for_hover(present(*shown)), shown->span};
}

std::optional<byte_span> definition(const analysis& result, std::uint32_t offset) {
    const std::optional<command_view> command = result.command_at(offset);
    if (!command) {
        return std::nullopt;
    }
    // For these two the whole command leads to its target, wherever on it the cursor stands. A
    // variable, by contrast, must be under the cursor. A target that was not found gives no place
    // at all.
    if (command->kind() == command::teleport || command->kind() == command::endloop) {
        const std::optional<command_view> target = command->target();
        return target ? std::optional(target->name()) : std::nullopt;
    }
    if (const auto variable = variable_at(result, offset)) {
        return variable->state.declaration.name();
    }
    return std::nullopt;
}

std::vector<document_symbol> document_symbols(const analysis& result) {
    std::vector<document_symbol> symbols;
    std::unordered_map<int, std::size_t> open_loops;  // line number -> index in symbols
    for (const command_view each : result.commands()) {
        const byte_span name = each.name();
        std::string shown = name.size() == 0 ? "(no name)" : std::string(result.text_of(name));
        if (each.kind() == command::label) {
            symbols.push_back({std::move(shown), "LABEL", symbol_kind::label, name, name});
        } else if (each.kind() == command::loop) {
            // Recorded before the push, while size() is still the index that the new symbol will
            // get. An index is kept and not a pointer, because the vector may move its elements as
            // it grows.
            open_loops.emplace(each.line_number(), symbols.size());
            // An unclosed loop spans its own head, name included.
            const byte_span head = {each.word().begin, std::max(each.word().end, name.end)};
            symbols.push_back({std::move(shown),
                               "LOOP, " + std::to_string(each.loop_count()) + " times",
                               symbol_kind::loop, head, name});
        } else if (each.kind() == command::endloop) {
            // The loop's range runs to its first ENDLOOP.
            const std::optional<command_view> loop = each.target();
            const auto open = loop ? open_loops.find(loop->line_number()) : open_loops.end();
            if (open != open_loops.end()) {
                // Stretches the loop's range from its own head to the end of the ENDLOOP's name,
                // then forgets the loop, so a second ENDLOOP for it changes nothing.
                symbols[open->second].whole.end = name.end;
                open_loops.erase(open);
            }
        } else if (declares_variable(each.kind())) {
            symbols.push_back({std::move(shown), std::string(info_of(each.kind()).word),
                               symbol_kind::variable, name, name});
        }
    }
    return symbols;
}

std::vector<completion_item> completion(const analysis& result, std::uint32_t offset) {
    std::vector<completion_item> items;
    const int file_line = result.file_line_of(offset);
    // Text behind the cursor is cut off, so completion in the middle of a line depends on what
    // stands before it.
    const std::string_view typed =
        result.file_line_text(file_line).substr(0, offset - result.line_start(file_line));
    switch (completion_context(typed)) {
        case completes::commands:
            add_command_words(items, false);
            add_snippets(items);
            break;
        case completes::guardable_commands:
            add_command_words(items, true);
            break;
        case completes::variables:
            add_names(items, result, file_line, true, declares_variable);
            break;
        case completes::labels:
            // A TELEPORT only jumps forward.
            add_names(items, result, file_line, false, is_label);
            break;
        case completes::loops:
            add_names(items, result, file_line, true, is_loop);
            break;
        case completes::nothing:
            break;
    }
    return items;
}

// Gives the row of the command whose operand holds the cursor. "CHECK (x <" gives CHECK, "CHECK (x
// < 3) LOOP a" gives LOOP, and "LOOP" without a space after it gives null.
const command_info* command_being_typed(const analysis& result, std::uint32_t offset) {
    const int file_line = result.file_line_of(offset);
    std::string_view typed =
        result.file_line_text(file_line).substr(0, offset - result.line_start(file_line));
    for (;;) {
        const command_line split = split_command(typed);
        if (split.word.empty() ||
            split.word.data() + split.word.size() == typed.data() + typed.size()) {
            return nullptr;  // no word yet, or the word itself is being typed
        }
        const command_info* word = find_command(split.word);
        if (word == nullptr) {
            return nullptr;
        }
        // Measured while the word still points into the current `typed`, before a branch below
        // shortens it.
        const std::size_t after_word =
            static_cast<std::size_t>(split.word.data() + split.word.size() - typed.data());
        if (word->kind == command::check) {
            const check_operand read = read_check(split.operand);
            if (read.closing.empty()) {
                return word;  // the condition is being typed
            }
            typed = typed.substr(
                static_cast<std::size_t>(read.closing.data() + read.closing.size() - typed.data()));
        } else if (word->kind == command::checkfail) {
            typed = typed.substr(after_word);
        } else {
            return word;
        }
    }
}

// Works in two steps: it finds the declaring command of the name under the cursor, then walks all
// commands and collects each place tied to that declaration. Matching is by the declaration's
// index and not by spelling, so a label and a variable with equal names stay apart.
std::optional<named_thing> name_at(const analysis& result, std::uint32_t offset) {
    const std::optional<command_view> at = result.command_at(offset);
    if (!at) {
        return std::nullopt;
    }
    std::optional<command_view> declared;
    named_kind kind = named_kind::variable;
    // The cursor must be on the name itself. Elsewhere on such a command, as on a LOOP's count,
    // the search goes on to variables.
    if (names_label_or_loop(at->kind()) && holds(at->name(), offset)) {
        kind = info_of(at->kind()).names_label ? named_kind::label : named_kind::loop;
        const bool is_declaration = at->kind() == command::label || at->kind() == command::loop;
        // An ENDLOOP or TELEPORT without a target leaves this empty, and then there is nothing to
        // name.
        declared = is_declaration ? at : at->target();
    } else if (const auto variable = variable_at(result, offset)) {
        declared = variable->state.declaration;
    }
    if (!declared) {
        return std::nullopt;
    }
    named_thing thing{kind, std::string(result.text_of(declared->name())), declared->name(), {}};
    const std::uint32_t declaration = declared->index();
    for (const command_view each : result.commands()) {
        switch (kind) {
            case named_kind::variable: {
                const std::optional<command_view> set = each.declaration();
                if (set && set->index() == declaration) {
                    // True marks a place where the command declares or sets the variable, false
                    // one where it is read. One command can add both, when it sets a variable from
                    // its own value.
                    thing.places.push_back({each.name(), true});
                }
                for (const variable_read& read : each.reads()) {
                    if (read.declaration == declaration) {
                        if (const auto span = part_playing(result, each, read.role)) {
                            thing.places.push_back({*span, false});
                        }
                    }
                }
                break;
            }
            case named_kind::label:
            case named_kind::loop: {
                const std::optional<command_view> target = each.target();
                if (each.index() == declaration) {
                    thing.places.push_back({each.name(), true});
                } else if (target && target->index() == declaration) {
                    thing.places.push_back({each.name(), false});
                }
                break;
            }
        }
    }
    // A command's name is pushed before its reads, which need not be their order in the text.
    // rename depends on ascending places, because it walks them backwards.
    std::sort(thing.places.begin(), thing.places.end(),
              [](const name_place& a, const name_place& b) { return a.span.begin < b.span.begin; });
    return thing;
}

rename_target prepare_rename(const analysis& result, std::uint32_t offset) {
    // Any error in the script stops a rename, even one far from the name, and this is tested
    // before the cursor is looked at.
    if (result.error()) {
        return {std::nullopt, refusal_for_error(result)};
    }
    const std::optional<named_thing> thing = name_at(result, offset);
    if (!thing) {
        return {std::nullopt, "Only a variable, a label or a loop can be renamed."};
    }
    const auto place =
        std::find_if(thing->places.begin(), thing->places.end(),
                     [offset](const name_place& each) { return holds(each.span, offset); });
    // Selects the occurrence under the cursor, so the editor opens its box there; the declaration
    // stands in when no collected place holds the offset.
    return {place == thing->places.end() ? thing->declaration : place->span, {}};
}

rename_result rename(const analysis& result, std::uint32_t offset, std::string_view new_name) {
    // Checked again here, so a rename that was not preceded by prepare_rename meets the same
    // refusals.
    const rename_target target = prepare_rename(result, offset);
    if (!target.span) {
        return {{}, target.refusal};
    }
    // The dereference holds because prepare_rename gives a span just when name_at found something
    // for the same offset.
    const named_thing thing = *name_at(result, offset);
    // No edits and no refusal. This has to come before is_declared, which would find the thing
    // itself and report its own name as taken.
    if (new_name == thing.name) {
        return {};
    }
    if (std::string refusal = refusal_of_name(thing.kind, new_name); !refusal.empty()) {
        return {{}, std::move(refusal)};
    }
    if (is_declared(result, thing.kind, new_name)) {
        return {{},
                "A " + std::string(kind_word(thing.kind)) + " named " + std::string(new_name) +
                    " is already declared."};
    }
    rename_result renamed;
    std::string text(result.text());
    // From the last place back, so that each offset still holds.
    for (auto place = thing.places.rbegin(); place != thing.places.rend(); ++place) {
        // With places at 5 and 20 and x renamed to count, the one at 20 is replaced first. The
        // other way round, the text would have grown by 4 bytes and offset 20 would be wrong.
        text.replace(place->span.begin, place->span.size(), new_name);
    }
    for (const name_place& place : thing.places) {
        // The edits keep the offsets of the original text, which is what the editor still holds;
        // the changed copy serves the comparison alone.
        renamed.edits.push_back({place.span, std::string(new_name)});
    }
    analysis_options options;
    // The comparison looks at errors, commands, values and printed text, so the search for traps
    // would be work for nothing.
    options.find_traps = false;
    const analysis after(text, options);
    if (std::string difference = difference_after_rename(result, after); !difference.empty()) {
        return {{},
                "Renaming " + thing.name + " to " + std::string(new_name) +
                    " would change what the script does: " + difference + "."};
    }
    return renamed;
}

std::vector<token> semantic_tokens(const analysis& result, byte_span range) {
    std::vector<token> tokens;
    const file_lines lines = lines_of(result, range);
    for (int file_line = lines.first; file_line <= lines.last; ++file_line) {
        if (is_dropped_line(result, file_line)) {
            const std::uint32_t start = result.line_start(file_line);
            std::string_view line = result.file_line_text(file_line);
            // The carriage return of a CR LF line end is kept out of the comment's token.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            tokens.push_back(
                {{start, start + static_cast<std::uint32_t>(line.size())}, token_kind::comment, 0});
            continue;
        }
        // Marks where this line's tokens begin, so that just they are sorted; earlier lines are
        // already in place, and the whole list stays in text order.
        const std::size_t first_of_line = tokens.size();
        for (const command_view each : result.commands_on(file_line)) {
            add_tokens_of(result, each, tokens);
        }
        std::sort(tokens.begin() + static_cast<std::ptrdiff_t>(first_of_line), tokens.end(),
                  [](const token& a, const token& b) { return a.span.begin < b.span.begin; });
    }
    return tokens;
}

std::vector<text_replacement> formatting(const analysis& result, std::string_view text,
                                         std::optional<byte_span> range, reading read) {
    // Without a range these limits take in every line, as file lines count from 1.
    int first = 1;
    int last = std::numeric_limits<int>::max();
    if (range) {
        // The analysis serves to turn the range into lines, while the edits are made from `text`;
        // the two must agree on where the lines are.
        const file_lines lines = lines_of(result, *range);
        first = lines.first;
        last = lines.last;
    }
    std::vector<text_replacement> edits;
    for (text_edit& edit : format_edits(text, first, last, {read.as_file})) {
        edits.push_back({edit.range, std::move(edit.replacement)});
    }
    return edits;
}

std::vector<folding_range> folding_ranges(const analysis& result) {
    std::vector<folding_range> ranges;
    std::unordered_map<std::uint32_t, std::size_t> open_loops;  // LOOP's index -> in ranges
    for (const command_view each : result.commands()) {
        if (each.kind() == command::loop) {
            open_loops.emplace(each.index(), ranges.size());
            // Start and end are equal until an ENDLOOP is found, which is the mark that the
            // clean-up after the loop goes by.
            ranges.push_back({each.word().begin, each.word().begin, false});
        } else if (each.kind() == command::endloop) {
            const std::optional<command_view> loop = each.target();
            const auto open = loop ? open_loops.find(loop->index()) : open_loops.end();
            if (open != open_loops.end()) {
                ranges[open->second].last = each.word().begin;
                open_loops.erase(open);
            }
        }
    }
    // A LOOP without an ENDLOOP folds nothing.
    std::erase_if(ranges, [](const folding_range& range) { return range.first == range.last; });
    // The header has no step, because the body moves on by the length of the run that it found.
    for (int file_line = 1; file_line <= result.file_line_count();) {
        int last = file_line;
        while (last <= result.file_line_count() && is_dropped_line(result, last)) {
            ++last;
        }
        if (last - file_line >= 2) {
            ranges.push_back({result.line_start(file_line), result.line_start(last - 1), true});
        }
        // On an ordinary line `last` has not moved, so the + 1 is what keeps the loop going; after
        // a run it resumes at the first line behind it.
        file_line = std::max(last, file_line + 1);
    }
    return ranges;
}

}  // namespace tarnix::lsp
