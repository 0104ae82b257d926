// The words a tool shows for a line: what its command is and what the parse made of
// it, so that the editor server and the page say the same.
#include <algorithm>
#include <string>

#include "number.h"
#include "tarnix/analysis.h"
#include "text.h"

namespace tarnix {

namespace {

// The end counts as inside, so a cursor just behind the last character still hits the word: a span
// from 4 to 8 contains offset 8.
bool contains(byte_span span, std::uint32_t offset) {
    return offset >= span.begin && offset <= span.end;
}

// Gives the line's number in digits; the member of analysis with the same name is used below for
// the line's text.
std::string file_line_text(int file_line) {
    return std::to_string(file_line);
}

// Comparison signs and parentheses end a word too, but arithmetic signs do not: a+b is one word
// here and two under is_operator_or_blank.
bool is_blank_or_quote(char c) {
    return c == ' ' || c == '=' || c == '(' || c == ')' || c == '<' || c == '>' || c == '!' ||
           c == '"';
}
bool is_operator_or_blank(char c) {
    return is_blank_or_quote(c) || c == '+' || c == '-' || c == '*' || c == '/';
}

// The run of characters around `column` of `line` that `ends` does not stop.
std::pair<std::size_t, std::size_t> run_around(std::string_view line, std::size_t column,
                                               bool (*ends)(char)) {
    // Starting with an empty run at the clamped column and growing it both ways lets a cursor just
    // behind a word find it: in "ab cd", column 2 gives "ab". Between two stopping characters the
    // run stays empty.
    std::size_t begin = std::min(column, line.size());
    std::size_t end = begin;
    while (begin > 0 && !ends(line[begin - 1])) {
        --begin;
    }
    while (end < line.size() && !ends(line[end])) {
        ++end;
    }
    return {begin, end};
}

// An odd number of quotes before the column means a text is open. In FIRE "ab" the opening quote
// at column 5 counts as outside and the closing one at column 8 as inside. The column must not
// exceed the line's length.
bool inside_quotes(std::string_view line, std::size_t column) {
    return std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(column), '"') % 2 ==
           1;
}

// Whether the offset is on the label or loop name that the command carries.
bool on_label_or_loop_name(const line_facts& facts, std::uint32_t offset) {
    const bool names_one = facts.kind == command::label || facts.kind == command::teleport ||
                           facts.kind == command::loop || facts.kind == command::endloop;
    // The size test is needed because contains accepts the end offset, so an empty span would
    // match at its own start.
    return names_one && facts.name.size() > 0 && contains(facts.name, offset);
}

bool guard_skips(const analysis& result, const line_facts& facts) {
    // A guard is the command numbered just before the one it guards, though both can stand on the
    // same file line. Whether the guarded command runs is read from the guard's facts.
    const line_facts* guard = result.command_numbered(facts.line_number - 1);
    return facts.guarded && guard != nullptr && !guard->guarded_runs;
}

}  // namespace

const line_facts* command_at(const analysis& result, std::uint32_t offset) {
    // An offset equal to the text's size is accepted, so a cursor at the very end still finds a
    // command.
    if (offset > result.text().size()) {
        return nullptr;
    }
    const std::span<const line_facts> commands = result.facts_on(result.file_line_of(offset));
    if (commands.empty()) {
        return nullptr;
    }
    // A line with two commands holds a guard and the command it guards. Everything before the
    // second command's word, the guard's condition and the blanks included, belongs to the guard.
    if (commands.size() > 1 && offset >= commands[1].word.begin) {
        return &commands[1];
    }
    return &commands.front();
}

std::optional<variable_reference> variable_at(const analysis& result, std::uint32_t offset) {
    const line_facts* facts = command_at(result, offset);
    // The command word and label or loop names are ruled out first, or a variable spelt the same
    // would be reported for them.
    if (facts == nullptr || contains(facts->word, offset) ||
        on_label_or_loop_name(*facts, offset)) {
        return std::nullopt;
    }
    const int file_line = facts->file_line;
    const std::string_view line = result.file_line_text(file_line);
    const std::uint32_t line_start = result.line_start(file_line);
    // The offset may lie past the line's text, at its line break, so the column is clamped;
    // inside_quotes forms an iterator from it and must stay within the line.
    const std::size_t column = std::min<std::size_t>(offset - line_start, line.size());
    if (inside_quotes(line, column)) {
        return std::nullopt;
    }
    // A whole word, or, in an expression such as a+b, the part between operators.
    for (bool (*ends)(char) : {is_blank_or_quote, is_operator_or_blank}) {
        // With the cursor on b in a+b, the first round looks up "a+b" and, if that is no variable,
        // the second looks up "b". Trying the longer word first lets a name that contains an
        // operator sign win.
        const auto [begin, end] = run_around(line, column, ends);
        const std::string_view name = line.substr(begin, end - begin);
        if (name.empty()) {
            continue;
        }
        if (const auto state = result.variable_after(name, file_line)) {
            // Begin and end are columns in the line; adding line_start turns them into offsets in
            // the whole text.
            return variable_reference{name,
                                      {line_start + static_cast<std::uint32_t>(begin),
                                       line_start + static_cast<std::uint32_t>(end)},
                                      *state};
        }
    }
    return std::nullopt;
}

std::string render(const analysis& result, const held_value& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        return std::to_string(*integer);
    }
    if (const double* decimal = std::get_if<double>(&value)) {
        return format_decimal(*decimal);
    }
    // A text value is held as a span of the script, so it must be rendered with the analysis it
    // came from. A value of none of the three kinds gives an empty string.
    if (const byte_span* text = std::get_if<byte_span>(&value)) {
        std::string quoted = "\"";
        return quoted.append(result.text_of(*text)).append("\"");
    }
    return {};
}

// An empty result means there is nothing to add, and hover then leaves the second line out.
std::string command_outcome(const analysis& result, const line_facts& facts) {
    switch (facts.kind) {
        case command::fire:
            return "Prints: " + std::string(result.printed(facts));
        case command::fireln:
            return "Prints the line: " + std::string(result.printed(facts));
        case command::stun:
            // The shown pause is one more than the stored number: 0 reads as 1 s and 2 as 3 s,
            // while a negative number means no pause.
            return facts.pause_seconds < 0
                       ? "No pause."
                       : "Pauses for " + std::to_string(facts.pause_seconds + 1) +
                             " s of processor time.";
        case command::check:
            return facts.condition_held ? "The condition held: the guarded command runs."
                                        : "The condition did not hold: the guarded command is "
                                          "skipped.";
        case command::checkfail:
            // The sense is the reverse of CHECK: the guarded command runs when the last condition
            // failed.
            return facts.guarded_runs ? "The last CHECK did not hold: the guarded command runs."
                                      : "The last CHECK held: the guarded command is skipped.";
        case command::loop:
            return "Sets the loop count to " + std::to_string(facts.loop_count) + ".";
        case command::endloop: {
            // target_line numbers commands, not lines of the file, so the LOOP's facts are fetched
            // to show its file line.
            const line_facts* loop = result.command_numbered(facts.target_line);
            return "Closes the LOOP on line " +
                   (loop != nullptr ? file_line_text(loop->file_line) : "?") + ".";
        }
        case command::teleport: {
            const line_facts* label = result.label(result.text_of(facts.name));
            return label != nullptr
                       ? "Jumps to the LABEL on line " + file_line_text(label->file_line) + "."
                       : "No LABEL has this name: the run fails if it gets here.";
        }
        case command::simple:
        case command::decimal:
        case command::text:
        case command::force:
        case command::engage: {
            const std::string_view name = result.text_of(facts.name);
            // The state is taken after this line, so the text shows the value the command leaves
            // behind. Without a state for the name there is no outcome.
            if (const auto state = result.variable_after(name, facts.file_line)) {
                return std::string(name) + " is now " + render(result, state->last_set->value) +
                       ".";
            }
            return {};
        }
        // With no default case, a compiler that warns about unhandled enumerators points here when
        // a command is added.
        case command::nuke:
        case command::label:
            return {};
    }
    return {};
}

std::optional<hover_text> hover(const analysis& result, std::uint32_t offset) {
    const line_facts* facts = command_at(result, offset);
    if (facts == nullptr) {
        return std::nullopt;
    }
    // A variable under the cursor takes precedence over the command's description; variable_at
    // gives none on the command's word, so the description stays reachable there.
    if (const auto variable = variable_at(result, offset)) {
        // The span is the whole word around the name, as far as blanks and quotes.
        const std::string_view line = result.file_line_text(facts->file_line);
        const std::uint32_t line_start = result.line_start(facts->file_line);
        // For a+b with the cursor on b, the text speaks of b but the span covers all of a+b.
        // run_around clamps the column itself.
        const auto [begin, end] = run_around(line, offset - line_start, is_blank_or_quote);
        return hover_text{std::string(info_of(variable->state.declaration->kind).word) + " " +
                              std::string(variable->name) + " = " +
                              render(result, variable->state.last_set->value) + " after this line",
                          {line_start + static_cast<std::uint32_t>(begin),
                           line_start + static_cast<std::uint32_t>(end)}};
    }
    std::string text = command_description(facts->kind);
    if (const std::string outcome = command_outcome(result, *facts); !outcome.empty()) {
        text += "\n" + outcome;
    }
    // The outcome above is worded as if the command ran, so a command its guard holds back needs
    // this note.
    if (guard_skips(result, *facts)) {
        text += "\nSkipped: its guard does not let it run.";
    }
    // The span is the command's word, even when the cursor is elsewhere on the line.
    return hover_text{std::move(text), facts->word};
}

// An empty string means nothing worth showing: no counts, no command on the line, or exactly one
// run.
std::string runs_text(const analysis& result, int file_line) {
    if (!result.executions_counted() || result.facts_on(file_line).empty()) {
        return {};
    }
    const std::uint32_t runs = result.runs_of_line(file_line);
    // This case must come before the plain counts, since a cut-off count is only a lower bound: 7
    // reads as "runs at least 7 times" here but "runs 7 times" after a complete count.
    if (result.budget_ran_out()) {
        // The counts are what the steps taken reached, and a line not reached may run.
        if (runs == 0) {
            return "not reached while counting";
        }
        return runs == 1 ? std::string() : "runs at least " + std::to_string(runs) + " times";
    }
    if (runs == 0) {
        return "never runs";
    }
    return runs == 1 ? std::string() : "runs " + std::to_string(runs) + " times";
}

}  // namespace tarnix
