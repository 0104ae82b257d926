// The language's traps, found in an analysis: notes on the first error that say its
// likely cause, warnings about lines that do not do what they seem to, and hints
// about names nothing uses.
#include "findings.h"

#include <algorithm>
#include <string>

#include "script_reader.h"
#include "tarnix/lexer.h"
#include "text.h"

namespace tarnix {

namespace {

constexpr finding_rule rules[] = {
    {"parse-error", severity::error,
     "The command line stops the script with this message before anything runs."},
    {"run-error", severity::error,
     "The command line stops the run with this message when it reaches this line."},
    {"dropped-command", severity::warning,
     "A line that holds \"#\" anywhere is dropped whole, also when the \"#\" is inside a "
     "text or after a command."},
    {"crlf-line-ends", severity::warning,
     "The file's lines end in CR LF: the carriage return stays in every line, so commands "
     "and texts carry it."},
    {"value-fixed-in-loop", severity::warning,
     "Values are fixed once, while the script is parsed: a FORCE or ENGAGE in a loop does "
     "not change what a FIRE in the loop prints from one pass to the next."},
    {"loop-count-replaced", severity::warning,
     "All loops share one counter, which every LOOP line sets while the script is parsed: "
     "the run starts with the count of the last LOOP line."},
    {"unreached-line", severity::warning,
     "The run never reaches this line: a TELEPORT jumps over it, or it stands after the "
     "run's end or its error."},
    {"check-without-bracket", severity::warning,
     "The character after CHECK is dropped unread, as if it were the condition's opening "
     "bracket."},
    {"loop-head-shape", severity::warning,
     "A LOOP head's first and last characters are dropped unread, and only the count and "
     "TIMES inside count: anything else there is ignored."},
    {"unused-variable", severity::hint, "A declared variable that no line reads."},
    {"unused-label", severity::hint, "A LABEL that no TELEPORT jumps to."},
    {"carriage-return", severity::note,
     "The failing line ends in a carriage return, which stays part of its command."},
    {"tab-for-space", severity::note, "Only spaces separate words: a tab is part of a word."},
    {"glued-command-word", severity::note,
     "A command word needs a space after it, before its operand."},
    {"unquoted-name", severity::note,
     "An unquoted operand of FIRE or FIRELN must be a declared variable's name; this one is "
     "close to a declared name."},
    {"misspelt-name", severity::note,
     "An undeclared name that differs from a declared one by letter case or one letter."},
    {"exponent-sign", severity::note,
     "ENGAGE takes the sign of a number's exponent for its operator."},
    {"unreadable-file", severity::error, "The file cannot be opened or read."},
};

finding make(std::string_view name, std::string message, int file_line, byte_span span) {
    const finding_rule* kind = finding_rule_named(name);
    return {kind->level, kind->name, std::move(message), file_line, span, {}, {}};
}

std::string line_text(int file_line) {
    return "line " + std::to_string(file_line);
}

std::string quoted(std::string_view text) {
    std::string result = "'";
    return result.append(text).append("'");
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upper_case_letter(x) == upper_case_letter(y);
           });
}

// Whether `typed` is `name` with one slip: another letter case, one letter more, less
// or changed, or two neighbours swapped.
bool one_slip_from(std::string_view typed, std::string_view name) {
    if (typed == name) {
        return false;
    }
    if (equal_ignoring_case(typed, name)) {
        return true;
    }
    const std::size_t shorter = std::min(typed.size(), name.size());
    std::size_t same_front = 0;
    while (same_front < shorter && typed[same_front] == name[same_front]) {
        ++same_front;
    }
    const auto rest_equal = [&](std::size_t typed_from, std::size_t name_from) {
        return typed.substr(std::min(typed_from, typed.size())) ==
               name.substr(std::min(name_from, name.size()));
    };
    const std::size_t i = same_front;
    if (typed.size() == name.size()) {
        const bool swapped = i + 1 < typed.size() && typed[i] == name[i + 1] &&
                             typed[i + 1] == name[i] && rest_equal(i + 2, i + 2);
        return rest_equal(i + 1, i + 1) || swapped;
    }
    if (typed.size() + 1 == name.size()) {
        return rest_equal(i, i + 1);
    }
    if (name.size() + 1 == typed.size()) {
        return rest_equal(i + 1, i);
    }
    return false;
}

// A name a slip away that is worth suggesting: one a person types, without a control
// character (a carriage return left by CR LF line ends is no slip of the hand).
bool suggestible(std::string_view typed, std::string_view name) {
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    return std::none_of(typed.begin(), typed.end(), control) &&
           std::none_of(name.begin(), name.end(), control) && one_slip_from(typed, name);
}

class trap_finder {
  public:
    trap_finder(const script_facts& facts, std::vector<finding>& found)
        : facts(facts), found(found), text(facts.text()) {}

    void find_all();

  private:
    std::string_view text_of(byte_span span) const { return facts.text_of(span); }
    byte_span command_span(std::uint32_t index) const { return facts.span(index); }

    void notes_on_error(const script_error& error, bool crlf);
    void note_near_name(const script_error& error);
    void dropped_commands();
    bool crlf_line_ends();
    // One pass over the records for every check of a line of its own, since a million
    // lines' records are more than the caches hold.
    void line_checks();
    void values_fixed_in_loops();
    void loop_counts_replaced(std::span<const std::uint32_t> loops);
    void unreached_line(std::uint32_t index);
    void check_bracket(std::uint32_t index);
    void loop_head_shape(std::uint32_t index);
    void unused_names(std::span<const std::uint32_t> named, const std::vector<bool>& used);

    const script_facts& facts;
    std::vector<finding>& found;
    std::string_view text;
};

void trap_finder::find_all() {
    const bool crlf = crlf_line_ends();
    if (facts.error()) {
        notes_on_error(*facts.error(), crlf);
    }
    dropped_commands();
    line_checks();
}

void trap_finder::line_checks() {
    const std::span<const command_record> commands = facts.commands();
    const bool runs_known = facts.executions_counted() && !facts.budget_ran_out();
    std::vector<std::uint32_t> loops;
    bool loop_closed = false;
    // By command index: the declarations some line reads, the labels some TELEPORT
    // jumps to; and the declarations and labels themselves.
    std::vector<bool> used(commands.size());
    std::vector<std::uint32_t> named;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        const command_record& each = commands[i];
        facts.for_each_read(
            i, [&used](operand_role, std::uint32_t declaration) { used[declaration] = true; });
        switch (each.kind) {
            case command::fire:
            case command::fireln:
            case command::stun:
                if (runs_known) {
                    unreached_line(i);
                }
                break;
            case command::teleport:
                if (each.named != no_command) {
                    used[each.named] = true;
                }
                if (runs_known) {
                    unreached_line(i);
                }
                break;
            case command::check:
                check_bracket(i);
                break;
            case command::loop:
                loops.push_back(i);
                loop_head_shape(i);
                break;
            case command::endloop:
                loop_closed = true;
                break;
            case command::simple:
            case command::decimal:
            case command::text:
            case command::label:
                named.push_back(i);
                break;
            case command::nuke:
            case command::force:
            case command::engage:
            case command::checkfail:
                break;
        }
    }
    loop_counts_replaced(loops);
    if (loop_closed) {
        values_fixed_in_loops();
    }
    const std::optional<script_error>& error = facts.error();
    // The lines after a parse error were never read, so nothing can be called unused.
    if (!error || error->at_run_time) {
        unused_names(named, used);
    }
}

void trap_finder::notes_on_error(const script_error& error, bool crlf) {
    const related_location at_error{error.file_line, error.span, "the error"};
    const auto add = [&](finding note) {
        note.related = at_error;
        found.push_back(std::move(note));
    };
    const std::string_view line = facts.file_line_text(error.file_line);
    const std::uint32_t line_start = facts.line_start(error.file_line);
    if (!line.empty() && line.back() == '\r') {
        const std::uint32_t at = line_start + static_cast<std::uint32_t>(line.size() - 1);
        finding note = make("carriage-return",
                            "the line ends in a carriage return, which stays part of its "
                            "command: save the file with LF line ends",
                            error.file_line, {at, at + 1});
        // Mending one line of a CR LF file leaves the next failing: the file's own
        // warning mends them all.
        if (!crlf) {
            note.fix = quick_fix{"Remove the carriage return", {{{at, at + 1}, ""}}};
        }
        add(std::move(note));
    }
    const std::string_view command_text = text_of(error.span);
    if (const std::size_t tab = command_text.find('\t'); tab != std::string_view::npos) {
        const std::uint32_t at = error.span.begin + static_cast<std::uint32_t>(tab);
        finding note = make("tab-for-space",
                            "a tab does not separate words, only a space does: the tab is "
                            "part of the word before or after it",
                            error.file_line, {at, at + 1});
        note.fix = quick_fix{"Replace the tab by a space", {{{at, at + 1}, " "}}};
        add(std::move(note));
    }
    const std::string_view word = split_command(command_text).word;
    if (error.kind == error_kind::illegal_command ||
        error.kind == error_kind::illegal_guarded_command) {
        // The longest command word that the rejected word begins with, then no letter.
        const command_info* glued = nullptr;
        for (const command_info& each : command_table) {
            if (word.size() > each.word.size() &&
                equal_ignoring_case(word.substr(0, each.word.size()), each.word) &&
                !is_ascii_letter(word[each.word.size()]) && word[each.word.size()] != '\r' &&
                word[each.word.size()] != '\t' &&
                (glued == nullptr || each.word.size() > glued->word.size())) {
                glued = &each;
            }
        }
        if (glued != nullptr) {
            const std::uint32_t at =
                error.span.begin + static_cast<std::uint32_t>(glued->word.size());
            finding note = make("glued-command-word",
                                "a command word needs a space after it: did you mean " +
                                    quoted(std::string(word.substr(0, glued->word.size())) + " " +
                                           std::string(word.substr(glued->word.size()))) +
                                    "?",
                                error.file_line, {error.span.begin, at});
            note.fix = quick_fix{"Insert a space after the command word", {{{at, at}, " "}}};
            add(std::move(note));
        }
    }
    const command_info* row = find_command(word);
    if (row != nullptr && row->kind == command::engage) {
        // "1e-5 - 1": the first "-" is the operator, so "1e" is the left operand.
        for (std::size_t i = 2; i < command_text.size(); ++i) {
            const char sign = command_text[i];
            const char e = command_text[i - 1];
            const char before = command_text[i - 2];
            if ((sign == '-' || sign == '+') && (e == 'e' || e == 'E') &&
                ((before >= '0' && before <= '9') || before == '.')) {
                const std::uint32_t at = error.span.begin + static_cast<std::uint32_t>(i);
                add(make("exponent-sign",
                         "the exponent's sign is taken as ENGAGE's operator: write the number "
                         "without an exponent, or FORCE it into a DECIMAL variable first",
                         error.file_line, {at, at + 1}));
                break;
            }
        }
    }
    note_near_name(error);
}

void trap_finder::note_near_name(const script_error& error) {
    const std::string_view typed = text_of(error.subject);
    const bool unquoted = error.kind == error_kind::text_not_quoted;
    const bool about_a_name = unquoted || error.kind == error_kind::variable_not_declared ||
                              error.kind == error_kind::expected_number ||
                              error.kind == error_kind::condition_needs_variable;
    if (!about_a_name || typed.empty() || !is_ascii_letter(typed.front()) ||
        facts.declaration_named(typed) != no_command) {
        return;
    }
    if (unquoted) {
        // Only FIRE's and FIRELN's operand may be a name or a quoted text alike.
        const command_info* row = find_command(split_command(text_of(error.span)).word);
        if (row == nullptr || (row->kind != command::fire && row->kind != command::fireln)) {
            return;
        }
    }
    // The parse stopped at the error, so the declarations it recorded are exactly the
    // names declared there.
    std::uint32_t near = no_command;
    for (std::uint32_t i = 0; i < facts.commands().size() && near == no_command; ++i) {
        if (declares_variable(facts.command(i).kind) && suggestible(typed, facts.operand_text(i))) {
            near = i;
        }
    }
    if (near == no_command) {
        return;
    }
    const std::string_view name = facts.operand_text(near);
    finding note =
        unquoted ? make("unquoted-name",
                        "an unquoted text must be a declared name, and " + quoted(typed) +
                            " is none: did you mean " + quoted(name) + "?",
                        error.file_line, error.subject)
                 : make("misspelt-name",
                        quoted(typed) + " is not declared: did you mean " + quoted(name) + "?",
                        error.file_line, error.subject);
    note.related = related_location{static_cast<int>(facts.command(near).file_line),
                                    facts.operand(near), quoted(name) + " is declared here"};
    note.fix = quick_fix{"Change to " + quoted(name), {{error.subject, std::string(name)}}};
    found.push_back(std::move(note));
}

void trap_finder::dropped_commands() {
    for (std::size_t hash = text.find('#'); hash != std::string_view::npos;) {
        const int file_line = facts.file_line_of(static_cast<std::uint32_t>(hash));
        std::string_view line = facts.file_line_text(file_line);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::uint32_t line_start = facts.line_start(file_line);
        const std::size_t first = std::min(line.find_first_not_of(' '), line.size());
        std::size_t word_end = first;
        while (word_end < line.size() && line[word_end] != ' ' && line[word_end] != '#' &&
               line[word_end] != '"' && line[word_end] != '(') {
            ++word_end;
        }
        if (find_command(line.substr(first, word_end - first)) != nullptr) {
            const std::size_t hash_in_line = line.find('#');
            const bool in_text =
                std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(hash_in_line),
                           '"') %
                    2 ==
                1;
            std::string_view shown = line.substr(first);
            while (!shown.empty() && shown.back() == ' ') {
                shown.remove_suffix(1);
            }
            const std::uint32_t begin = line_start + static_cast<std::uint32_t>(first);
            found.push_back(
                make("dropped-command",
                     in_text ? "this line is dropped because it holds \"#\": no text that holds a "
                               "\"#\" can be printed"
                             : "this line is dropped because it holds \"#\", command and all: put "
                               "the comment on a line of its own",
                     file_line, {begin, begin + static_cast<std::uint32_t>(shown.size())}));
        }
        const std::size_t next_line = text.find('\n', hash);
        hash = next_line == std::string_view::npos ? next_line : text.find('#', next_line);
    }
}

bool trap_finder::crlf_line_ends() {
    const std::size_t first = text.find("\r\n");
    if (first == std::string_view::npos) {
        return false;
    }
    const auto at = static_cast<std::uint32_t>(first);
    finding warning = make("crlf-line-ends",
                           "the file's lines end in CR LF, and the carriage return stays part "
                           "of each line: save it with LF line ends",
                           facts.file_line_of(at), {at, at + 1});
    quick_fix strip{"Strip the carriage returns of every line", {}};
    for (std::size_t cr = first; cr != std::string_view::npos; cr = text.find("\r\n", cr + 2)) {
        const auto position = static_cast<std::uint32_t>(cr);
        strip.edits.push_back({{position, position + 1}, ""});
    }
    warning.fix = std::move(strip);
    found.push_back(std::move(warning));
    return true;
}

void trap_finder::values_fixed_in_loops() {
    const std::span<const command_record> commands = facts.commands();
    const std::size_t count = commands.size();
    // A loop's body is the indices strictly between its LOOP and an ENDLOOP that closes
    // it. For index i: the furthest end of a body that starts before i (i is in a body
    // when that lies after i), and the earliest start of a body that ends after i.
    std::vector<std::uint32_t> furthest_end(count + 1, 0);
    std::vector<std::uint32_t> earliest_start(count + 1, UINT32_MAX);
    for (std::uint32_t e = 0; e < count; ++e) {
        if (commands[e].kind == command::endloop && commands[e].named != no_command) {
            const std::uint32_t s = commands[e].named;
            furthest_end[s + 1] = std::max(furthest_end[s + 1], e);
            earliest_start[e] = std::min(earliest_start[e], s);
        }
    }
    for (std::size_t i = 1; i <= count; ++i) {
        furthest_end[i] = std::max(furthest_end[i], furthest_end[i - 1]);
    }
    for (std::size_t i = count; i-- > 0;) {
        earliest_start[i] = std::min(earliest_start[i], earliest_start[i + 1]);
    }
    const auto in_body = [&](std::size_t i) { return furthest_end[i] > i; };
    const auto prints = [](const command_record& each) {
        return each.kind == command::fire || each.kind == command::fireln;
    };
    // The declaration that a FIRE or FIRELN prints, or that a FORCE or ENGAGE sets.
    const auto variable_of = [&](std::uint32_t i) -> std::size_t {
        const command_record& each = commands[i];
        if (prints(each) || sets_variable(each.kind)) {
            return each.named == no_command ? count : each.named;
        }
        return count;
    };
    // By declaration: the last FIRE of it seen, going forward and then backward.
    std::vector<std::uint32_t> fire_seen(count, UINT32_MAX);
    std::vector<std::uint32_t> fire_before(count, UINT32_MAX);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t variable = in_body(i) ? variable_of(i) : count;
        if (variable >= i) {
            continue;
        }
        if (prints(commands[i])) {
            fire_seen[variable] = i;
        } else {
            fire_before[i] = fire_seen[variable];
        }
    }
    std::fill(fire_seen.begin(), fire_seen.end(), UINT32_MAX);
    for (std::uint32_t i = static_cast<std::uint32_t>(count); i-- > 0;) {
        const std::size_t variable = in_body(i) ? variable_of(i) : count;
        if (variable >= i) {
            continue;
        }
        if (prints(commands[i])) {
            fire_seen[variable] = i;
            continue;
        }
        std::uint32_t fire = UINT32_MAX;
        if (fire_seen[variable] < furthest_end[i]) {
            fire = fire_seen[variable];
        } else if (fire_before[i] != UINT32_MAX && fire_before[i] > earliest_start[i + 1]) {
            fire = fire_before[i];
        }
        if (fire == UINT32_MAX) {
            continue;
        }
        const std::string_view name = read_assignment(facts.operand_text(i)).target;
        const command_record& printer = commands[fire];
        const int printer_line = static_cast<int>(printer.file_line);
        finding warning =
            make("value-fixed-in-loop",
                 quoted(name) + " gets its value once, while the script is parsed: the " +
                     std::string(info_of(printer.kind).word) + " on " + line_text(printer_line) +
                     " prints the same value on every pass of the loop",
                 static_cast<int>(commands[i].file_line), command_span(i));
        warning.related =
            related_location{printer_line, command_span(fire), "prints " + quoted(name)};
        found.push_back(std::move(warning));
    }
}

void trap_finder::loop_counts_replaced(std::span<const std::uint32_t> loops) {
    if (loops.size() < 2) {
        return;
    }
    const std::uint32_t last = loops.back();
    const int last_line = static_cast<int>(facts.command(last).file_line);
    for (const std::uint32_t index : loops.first(loops.size() - 1)) {
        finding warning =
            make("loop-count-replaced",
                 "all loops share one counter, which every LOOP line sets while the script is "
                 "parsed: the run starts with the count " +
                     std::to_string(facts.loop_count(last)) + " that the LOOP on " +
                     line_text(last_line) + " sets",
                 static_cast<int>(facts.command(index).file_line), command_span(index));
        warning.related = related_location{last_line, command_span(last), "the last LOOP line"};
        found.push_back(std::move(warning));
    }
}

void trap_finder::unreached_line(std::uint32_t index) {
    const command_record& each = facts.command(index);
    // A guarded command that its CHECK skips is the CHECK's doing, not a trap.
    const bool guarded = (each.flags & command_record::guarded) != 0;
    if (each.runs > 0 || (guarded && facts.command(index - 1).runs > 0)) {
        return;
    }
    found.push_back(make("unreached-line",
                         "the run never reaches this " + std::string(info_of(each.kind).word),
                         static_cast<int>(each.file_line), command_span(index)));
}

void trap_finder::check_bracket(std::uint32_t index) {
    const check_operand read = read_check(facts.operand_text(index));
    if (read.opening.empty() || read.opening == "(") {
        return;
    }
    found.push_back(make("check-without-bracket",
                         "the character after CHECK is dropped unread as the condition's "
                         "opening bracket, and here it is " +
                             quoted(read.opening) + ", not '('",
                         static_cast<int>(facts.command(index).file_line),
                         span_within(text, read.opening)));
}

void trap_finder::loop_head_shape(std::uint32_t index) {
    const loop_head read = read_loop_head(facts.operand_text(index));
    if (read.head.empty()) {
        return;  // a head without brackets is an error, never run
    }
    const std::string_view head = read.head;
    std::string message;
    if (head.front() != '(' || head.back() != ')') {
        message =
            "the LOOP head's first and last characters are dropped unread as its "
            "brackets, and here they are " +
            quoted(head.substr(0, 1)) + " and " + quoted(head.substr(head.size() - 1));
    } else {
        const std::string_view rest = trimmed(read.rest);
        if (equal_ignoring_case(rest, "TIMES")) {
            return;
        }
        message = "only the count and TIMES count in a LOOP head: " + quoted(rest) +
                  " is read as TIMES alone";
    }
    found.push_back(make("loop-head-shape", std::move(message),
                         static_cast<int>(facts.command(index).file_line),
                         span_within(text, head)));
}

void trap_finder::unused_names(std::span<const std::uint32_t> named,
                               const std::vector<bool>& used) {
    for (const std::uint32_t index : named) {
        if (used[index]) {
            continue;
        }
        const command_record& each = facts.command(index);
        const byte_span name = facts.operand(index);
        const std::string_view shown = text_of(name);
        if (each.kind == command::label) {
            found.push_back(make("unused-label", "no TELEPORT jumps to the LABEL " + quoted(shown),
                                 static_cast<int>(each.file_line), name));
        } else {
            found.push_back(make("unused-variable",
                                 quoted(shown) + " is declared but no line reads it",
                                 static_cast<int>(each.file_line), name));
        }
    }
}

}  // namespace

std::string_view severity_name(severity level) {
    switch (level) {
        case severity::error:
            return "error";
        case severity::warning:
            return "warning";
        case severity::note:
            return "note";
        case severity::hint:
            return "hint";
    }
    return {};
}

std::span<const finding_rule> finding_rules() {
    return rules;
}

const finding_rule* finding_rule_named(std::string_view name) {
    for (const finding_rule& each : rules) {
        if (each.name == name) {
            return &each;
        }
    }
    return nullptr;
}

void find_traps(const script_facts& facts, std::vector<finding>& found) {
    trap_finder(facts, found).find_all();
}

}  // namespace tarnix
