#include "findings.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "tarnix/lexer.h"
#include "text.h"

namespace tarnix {

namespace {

finding make(std::string_view name, std::string message, int file_line, byte_span span) {
    const finding_rule* kind = finding_rule_named(name);
    return {kind->level, kind->name, std::move(message), file_line, span, {}, {}};
}

// The notes that are their fix ("did you mean ..."): one whose fix does not hold says
// nothing true, and goes with it.
constexpr std::array<std::string_view, 7> suggestions = {
    "tab-for-space", "glued-command-word", "misspelt-command", "unquoted-name",
    "misspelt-name", "misspelt-label",     "misspelt-loop",
};

// A fix of one edit; out of line, as every note that has one makes it.
quick_fix one_edit(std::string title, byte_span range, std::string replacement) {
    quick_fix fix{std::move(title), {}};
    fix.edits.push_back({range, std::move(replacement)});
    return fix;
}

bool is_suggestion(std::string_view name) {
    return std::find(suggestions.begin(), suggestions.end(), name) != suggestions.end();
}

// The parts one after another. Messages are made of several, and one call for them keeps
// the code small where it is compiled for the page.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

std::string line_text(std::uint32_t file_line) {
    return joined({"line ", std::to_string(file_line)});
}

std::string quoted(std::string_view text) {
    return joined({"'", text, "'"});
}

// The sizes are compared first because std::equal gets no end for `b` and would otherwise read
// past it.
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
    // Any number of letters may differ in case here. The comparisons below are exact, so a name
    // with both a case difference and another slip is not matched.
    if (equal_ignoring_case(typed, name)) {
        return true;
    }
    // The names are compared up to the first difference, and then the rest after skipping the slip
    // must be equal. Typing "cont" for "count" stops at index 2, and skipping one letter of the
    // name leaves "nt" on both sides.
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
    // Equal lengths mean a changed letter or a swap. "cuont" for "count" differs at index 1, the
    // two letters there are crossed, and "nt" follows in both. Two different names of one letter
    // count as one slip too, since nothing is left to compare after it.
    if (typed.size() == name.size()) {
        const bool swapped = i + 1 < typed.size() && typed[i] == name[i + 1] &&
                             typed[i + 1] == name[i] && rest_equal(i + 2, i + 2);
        return rest_equal(i + 1, i + 1) || swapped;
    }
    if (typed.size() + 1 == name.size()) {
        return rest_equal(i, i + 1);
    }
    // One letter too many: "couunt" against "count" differs at index 3, and skipping that letter
    // of the typed name leaves "nt" in both.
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
    int file_line_of_command(std::uint32_t index) const {
        return static_cast<int>(facts.command(index).file_line);
    }

    // Notes on the first error, each pointing back to it.
    void notes_on_error(const script_error& error, bool crlf);
    // Adds a note on `error`, pointing back to it; the reference is for its fix, at once.
    finding& add_note(const script_error& error, std::string_view rule, std::string message,
                      byte_span span);
    void language_line(const script_error& error);
    void carriage_return(const script_error& error, bool crlf);
    void tab_for_space(const script_error& error);
    void line_of_spaces(const script_error& error);
    void loop_head_space(const script_error& error);
    void command_word_slips(const script_error& error);
    void exponent_sign(const script_error& error);
    void near_variable(const script_error& error);
    void near_label(const script_error& error);
    void near_loop(const script_error& error);
    void suggest(const script_error& error, std::string_view rule, std::string message,
                 std::uint32_t near, byte_span near_name, std::string replacement);

    void dropped_commands();
    bool crlf_line_ends();
    // One pass over the records for every check of a line of its own, since a million
    // lines' records are more than the caches hold.
    void line_checks();
    void loop_passes();
    // A line of a loop that reads what another of its lines sets (`setter` sets
    // `variable`), or an ENGAGE that reads what it sets itself (no setter).
    struct loop_trap {
        std::uint32_t index = no_command;
        std::uint32_t setter = no_command;
        std::uint32_t variable = no_command;
    };
    loop_trap fixed_read(std::uint32_t index, std::uint32_t body_begin,
                         std::uint32_t body_end) const;
    finding value_fixed(const loop_trap& read) const;
    finding computed_once(std::uint32_t index) const;
    void loop_counts_replaced();
    // Out of line, so that the pass over the records keeps what it needs in registers.
    [[gnu::noinline]] void unreached_line(std::uint32_t index);  // of a command that never ran
    [[gnu::noinline]] void check_bracket(std::uint32_t index);
    [[gnu::noinline]] void loop_head_shape(std::uint32_t index);
    [[gnu::noinline]] void unused_label(std::uint32_t index);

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
    // The lines after a parse error were never read, so nothing can be called unused.
    const std::optional<script_error>& error = facts.error();
    const bool names_final = !error || error->at_run_time;
    // By command index: the declarations some line reads, the labels some TELEPORT
    // jumps to.
    std::vector<bool> used(commands.size());
    for (const extra_read& read : facts.extra_reads()) {
        used[read.declaration] = true;
    }
    const auto read = [&used](std::uint32_t declaration) {
        if (declaration != no_command) {
            used[declaration] = true;
        }
    };
    std::uint32_t loops = 0;
    bool loop_closed = false;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        const command_record& each = commands[i];
        // The cases look at the record alone, and call out only for what may be a trap.
        switch (each.kind) {
            case command::fire:
            case command::fireln:
            case command::stun:
                read(each.named);
                if (runs_known && each.runs == 0) {
                    unreached_line(i);
                }
                break;
            case command::force:
            case command::engage:
                if ((each.flags & (command_record::first_reads_target |
                                   command_record::second_reads_target)) != 0) {
                    read(each.named);
                }
                break;
            case command::teleport:
                read(each.named);  // the LABEL it jumps to
                if (runs_known && each.runs == 0) {
                    unreached_line(i);
                }
                break;
            case command::check: {
                read(each.named);
                // The operand of every CHECK that parsed starts after the word's space.
                const std::uint32_t bracket = each.begin + each.word_length + 1;
                if (bracket >= text.size() || text[bracket] != '(') {
                    check_bracket(i);
                }
                break;
            }
            case command::loop:
                read(each.named);
                ++loops;
                loop_head_shape(i);
                break;
            case command::endloop:
                loop_closed = true;
                break;
            case command::label:
                // Jumps go forward only: every TELEPORT to this LABEL stands above it.
                if (names_final && !used[i]) {
                    unused_label(i);
                }
                break;
            case command::nuke:
            case command::simple:
            case command::decimal:
            case command::text:
            case command::checkfail:
                break;
        }
    }
    if (loops > 1) {
        loop_counts_replaced();
    }
    // "Runs at least twice" needs the counts.
    if (loop_closed && facts.executions_counted()) {
        loop_passes();
    }
    if (names_final) {
        for (const std::uint32_t declaration : facts.declarations()) {
            if (!used[declaration]) {
                const byte_span name = facts.operand(declaration);
                found.push_back(
                    make("unused-variable",
                         joined({quoted(text_of(name)), " is declared but no line reads it"}),
                         file_line_of_command(declaration), name));
            }
        }
    }
}

finding& trap_finder::add_note(const script_error& error, std::string_view rule,
                               std::string message, byte_span span) {
    found.push_back(make(rule, std::move(message), error.file_line, span));
    found.back().related = related_location{error.file_line, error.span, "the error"};
    return found.back();
}

void trap_finder::notes_on_error(const script_error& error, bool crlf) {
    language_line(error);
    carriage_return(error, crlf);
    tab_for_space(error);
    line_of_spaces(error);
    loop_head_space(error);
    command_word_slips(error);
    exponent_sign(error);
    near_variable(error);
    near_label(error);
    near_loop(error);
}

void trap_finder::language_line(const script_error& error) {
    if (error.line_number == 0 || error.line_number == error.file_line) {
        return;
    }
    add_note(error, "language-line",
             joined({"tarnix reports this as line ", std::to_string(error.line_number),
                     ": comment and blank lines are not counted, and a CHECK line counts twice"}),
             error.span);
}

void trap_finder::carriage_return(const script_error& error, bool crlf) {
    const std::string_view line = facts.file_line_text(error.file_line);
    if (line.empty() || line.back() != '\r') {
        return;
    }
    const std::uint32_t at =
        facts.line_start(error.file_line) + static_cast<std::uint32_t>(line.size() - 1);
    finding& note = add_note(error, "carriage-return",
                             "the line ends in a carriage return, which stays part of its "
                             "command: save the file with LF line ends",
                             {at, at + 1});
    // Mending one line of a CR LF file leaves the next failing: the file's own warning
    // mends them all.
    if (!crlf) {
        note.fix = one_edit("Remove the carriage return", {at, at + 1}, "");
    }
}

void trap_finder::tab_for_space(const script_error& error) {
    const std::string_view command_text = text_of(error.span);
    if (command_text.find('\t') == std::string_view::npos ||
        command_text.find_first_not_of(" \t") == std::string_view::npos) {
        return;
    }
    // Each tab outside quotes; whether a space there reads otherwise, the proof of the
    // fix decides: it parses the script with the spaces.
    quick_fix spaces{"Replace the tab by a space", {}};
    bool in_quotes = false;
    for (std::size_t i = 0; i < command_text.size(); ++i) {
        if (command_text[i] == '"') {
            in_quotes = !in_quotes;
        } else if (command_text[i] == '\t' && !in_quotes) {
            const std::uint32_t at = error.span.begin + static_cast<std::uint32_t>(i);
            spaces.edits.push_back({{at, at + 1}, " "});
        }
    }
    if (spaces.edits.empty()) {
        return;
    }
    if (spaces.edits.size() > 1) {
        spaces.title = "Replace the tabs by spaces";
    }
    add_note(error, "tab-for-space",
             "a tab does not separate words, only a space does: the tab is part of the word "
             "before or after it",
             spaces.edits.front().range)
        .fix = std::move(spaces);
}

void trap_finder::line_of_spaces(const script_error& error) {
    const std::string_view line = facts.file_line_text(error.file_line);
    if (error.kind != error_kind::illegal_command || line.empty() ||
        line.find_first_not_of(' ') != std::string_view::npos) {
        return;
    }
    const std::uint32_t begin = facts.line_start(error.file_line);
    const byte_span spaces{begin, begin + static_cast<std::uint32_t>(line.size())};
    add_note(error, "line-of-spaces",
             "this line holds only spaces: it is kept, unlike an empty line, and a line without "
             "a command word is an illegal command",
             spaces)
        .fix = one_edit("Make the line empty", spaces, "");
}

void trap_finder::loop_head_space(const script_error& error) {
    if (error.kind != error_kind::expected_number) {
        return;
    }
    const command_line line = split_command(text_of(error.span));
    const command_info* row = find_command(line.word);
    if (row == nullptr || row->kind != command::loop) {
        return;
    }
    const loop_head read = read_loop_head(line.operand);
    const std::size_t bracket = read.head.find_first_not_of(' ');
    if (read.head.empty() || read.head.front() != ' ' || bracket == std::string_view::npos ||
        read.head[bracket] != '(') {
        return;
    }
    const byte_span head = span_within(text, read.head);
    const byte_span extra{head.begin, head.begin + static_cast<std::uint32_t>(bracket)};
    add_note(error, "loop-head-space",
             joined({"the second space before the LOOP head is dropped as its opening bracket, "
                     "so the count is read from ",
                     quoted(read.count), ": leave one space between the name and '('"}),
             extra)
        .fix = one_edit("Leave one space before the head", extra, "");
}

void trap_finder::command_word_slips(const script_error& error) {
    const bool guarded = error.kind == error_kind::illegal_guarded_command;
    if (error.kind != error_kind::illegal_command && !guarded) {
        return;
    }
    // The rejected word is what the error is about.
    const std::string_view word = text_of(error.subject);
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
            error.subject.begin + static_cast<std::uint32_t>(glued->word.size());
        add_note(error, "glued-command-word",
                 joined({"a command word needs a space after it: did you mean ",
                         quoted(joined({word.substr(0, glued->word.size()), " ",
                                        word.substr(glued->word.size())})),
                         "?"}),
                 {error.subject.begin, at})
            .fix = one_edit("Insert a space after the command word", {at, at}, " ");
        return;
    }
    // Command words are letters only, so a slip of one is compared in upper case.
    const std::string typed = upper_case(word);
    for (const command_info& each : command_table) {
        if ((each.may_be_guarded || !guarded) && suggestible(typed, each.word)) {
            add_note(error, "misspelt-command",
                     joined({quoted(word), " is no command word: did you mean ", each.word, "?"}),
                     error.subject)
                .fix =
                one_edit(joined({"Change to ", each.word}), error.subject, std::string(each.word));
            return;
        }
    }
}

void trap_finder::exponent_sign(const script_error& error) {
    const std::string_view command_text = text_of(error.span);
    const command_info* row = find_command(split_command(command_text).word);
    if (row == nullptr || row->kind != command::engage) {
        return;
    }
    // "1e-5 - 1": the first "-" is the operator, so "1e" is the left operand.
    for (std::size_t i = 2; i < command_text.size(); ++i) {
        const char sign = command_text[i];
        const char e = command_text[i - 1];
        const char before = command_text[i - 2];
        if ((sign == '-' || sign == '+') && (e == 'e' || e == 'E') &&
            ((before >= '0' && before <= '9') || before == '.')) {
            const std::uint32_t at = error.span.begin + static_cast<std::uint32_t>(i);
            add_note(error, "exponent-sign",
                     "the exponent's sign is taken as ENGAGE's operator: write the number "
                     "without an exponent, or FORCE it into a DECIMAL variable first",
                     {at, at + 1});
            return;
        }
    }
}

void trap_finder::suggest(const script_error& error, std::string_view rule, std::string message,
                          std::uint32_t near, byte_span near_name, std::string replacement) {
    finding& note = add_note(error, rule, std::move(message), error.subject);
    const std::string shown = quoted(text_of(near_name));
    note.related = related_location{file_line_of_command(near), near_name,
                                    joined({shown, " is declared here"})};
    note.fix = one_edit(joined({"Change to ", shown}), error.subject, std::move(replacement));
}

void trap_finder::near_variable(const script_error& error) {
    const std::string_view typed = text_of(error.subject);
    const bool unquoted = error.kind == error_kind::text_not_quoted;
    const bool about_a_name = unquoted || error.kind == error_kind::variable_not_declared ||
                              error.kind == error_kind::expected_number ||
                              error.kind == error_kind::condition_needs_variable;
    if (!about_a_name || typed.empty() || !is_ascii_letter(typed.front()) ||
        facts.declaration_named(typed) != no_command) {
        return;
    }
    // FIRE's and FIRELN's operand may be a name or a quoted text alike; elsewhere (a TEXT
    // FORCE's value, a CHECK's right side) an unquoted operand is a name that is missing.
    const command_info* row = find_command(split_command(text_of(error.span)).word);
    const bool printed =
        unquoted && row != nullptr && (row->kind == command::fire || row->kind == command::fireln);
    // The parse stopped at the error, so the declarations it recorded are exactly the
    // names declared there.
    const std::span<const std::uint32_t> declarations = facts.declarations();
    const auto near = std::find_if(
        declarations.begin(), declarations.end(),
        [&](std::uint32_t each) { return suggestible(typed, facts.operand_text(each)); });
    if (near == declarations.end()) {
        return;
    }
    const byte_span name = facts.operand(*near);
    const std::string shown = quoted(text_of(name));
    suggest(error, printed ? "unquoted-name" : "misspelt-name",
            printed ? joined({"an unquoted text must be a declared name, and ", quoted(typed),
                              " is none: did you mean ", shown, "?"})
                    : joined({quoted(typed), " is not declared: did you mean ", shown, "?"}),
            *near, name, std::string(text_of(name)));
}

void trap_finder::near_label(const script_error& error) {
    if (error.kind != error_kind::label_not_declared) {
        return;
    }
    const std::string_view typed = text_of(error.subject);
    const std::span<const command_record> commands = facts.commands();
    // Jumps go forward only: a LABEL above would be a jump back.
    for (auto i = static_cast<std::uint32_t>(error.line_number); i < commands.size(); ++i) {
        if (commands[i].kind == command::label && suggestible(typed, facts.operand_text(i))) {
            const byte_span name = facts.operand(i);
            suggest(error, "misspelt-label",
                    joined({"no LABEL ", quoted(typed), " stands below: did you mean ",
                            quoted(text_of(name)), "?"}),
                    i, name, std::string(text_of(name)));
            return;
        }
    }
}

void trap_finder::near_loop(const script_error& error) {
    if (error.kind != error_kind::loop_not_declared) {
        return;
    }
    const std::string_view typed = text_of(error.subject);
    const std::span<const command_record> commands = facts.commands();
    // The parse stopped at the ENDLOOP: every LOOP it recorded stands above.
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        if (commands[i].kind != command::loop) {
            continue;
        }
        const std::string_view name = read_loop_head(facts.operand_text(i)).name;
        if (suggestible(typed, name)) {
            suggest(error, "misspelt-loop",
                    joined({"no LOOP ", quoted(typed), " stands above: did you mean ", quoted(name),
                            "?"}),
                    i, span_within(text, name), std::string(name));
            return;
        }
    }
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

// The commands between the first LOOP that an ENDLOOP closes and the last ENDLOOP hold
// every loop body; a body is the commands strictly between a LOOP and an ENDLOOP of it.
// A line that runs twice or more in a body, and reads a variable that another command of
// that body sets, reads the value fixed at parse time on every pass.
void trap_finder::loop_passes() {
    const std::span<const command_record> commands = facts.commands();
    std::uint32_t first = UINT32_MAX;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        if (commands[i].kind == command::endloop && commands[i].named != no_command) {
            first = std::min(first, commands[i].named);
            last = i;
        }
    }
    if (first == UINT32_MAX) {
        return;
    }
    const std::size_t count = last - first + 1;
    // For the command at first + k: the furthest end of a body that starts before it, and
    // the earliest start of a body that ends after it. It lies in a body when the first is
    // after it; then every body it lies in lies between the two.
    std::vector<std::uint32_t> furthest_end(count + 1, 0);
    std::vector<std::uint32_t> earliest_start(count + 1, UINT32_MAX);
    for (std::uint32_t i = first; i <= last; ++i) {
        const command_record& each = commands[i];
        if (each.kind == command::endloop && each.named != no_command) {
            const std::size_t start = each.named - first;
            furthest_end[start + 1] = std::max(furthest_end[start + 1], i);
            // Stored one before the ENDLOOP, so that the body counts for what lies before it.
            const std::size_t before_end = i - first - 1;
            earliest_start[before_end] = std::min(earliest_start[before_end], each.named);
        }
    }
    for (std::size_t k = 1; k <= count; ++k) {
        furthest_end[k] = std::max(furthest_end[k], furthest_end[k - 1]);
    }
    for (std::size_t k = count; k-- > 0;) {
        earliest_start[k] = std::min(earliest_start[k], earliest_start[k + 1]);
    }
    // One finding a file line, and there computed-once-in-loop before value-fixed-in-loop.
    loop_trap of_line;
    const auto flush = [&] {
        if (of_line.index != no_command) {
            found.push_back(of_line.setter == no_command ? computed_once(of_line.index)
                                                         : value_fixed(of_line));
            of_line = {};
        }
    };
    for (std::uint32_t i = first; i <= last; ++i) {
        const command_record& each = commands[i];
        if (of_line.index != no_command &&
            facts.command(of_line.index).file_line != each.file_line) {
            flush();
        }
        const std::uint32_t body_end = furthest_end[i - first];
        if (body_end <= i || each.runs < 2) {
            continue;
        }
        const bool reads_its_own = (each.flags & (command_record::first_reads_target |
                                                  command_record::second_reads_target)) != 0;
        if (each.kind == command::engage && reads_its_own) {
            if (of_line.index == no_command || of_line.setter != no_command) {
                of_line = {i, no_command, no_command};
            }
        } else if (of_line.index == no_command) {
            of_line = fixed_read(i, earliest_start[i - first], body_end);
        }
    }
    flush();
}

finding trap_finder::computed_once(std::uint32_t index) const {
    const std::string_view name = facts.operand_text(facts.command(index).named);
    return make("computed-once-in-loop",
                joined({"this ENGAGE computes once, while the script is parsed, not on every "
                        "pass of the loop: ",
                        quoted(name), " keeps the one value it gives"}),
                file_line_of_command(index), command_span(index));
}

trap_finder::loop_trap trap_finder::fixed_read(std::uint32_t index, std::uint32_t body_begin,
                                               std::uint32_t body_end) const {
    switch (facts.command(index).kind) {
        case command::fire:
        case command::fireln:
        case command::check:
        case command::stun:
        case command::engage:
        case command::force:
            break;
        case command::nuke:
        case command::simple:
        case command::decimal:
        case command::text:
        case command::checkfail:
        case command::label:
        case command::teleport:
        case command::loop:  // its count counts once, when the script is parsed
        case command::endloop:
            return {};
    }
    // Another FORCE or ENGAGE strictly between body_begin and body_end: the last that sets
    // the variable above the ENDLOOP's line, or, where that is this command, above its line.
    const auto in_body = [&](std::uint32_t setter) {
        return setter != no_command && setter > body_begin &&
               sets_variable(facts.command(setter).kind);
    };
    const int end_line = file_line_of_command(body_end);
    loop_trap found_read;
    facts.for_each_read(index, [&](operand_role, std::uint32_t declaration) {
        std::uint32_t setter = facts.last_set(declaration, end_line - 1);
        if (setter == index) {
            setter = facts.last_set(declaration, file_line_of_command(index) - 1);
        }
        if (found_read.index == no_command && in_body(setter)) {
            found_read = {index, setter, declaration};
        }
    });
    return found_read;
}

finding trap_finder::value_fixed(const loop_trap& read) const {
    std::string_view does;
    const command kind = facts.command(read.index).kind;
    switch (kind) {
        case command::fire:
        case command::fireln:
            does = " prints the same value on every pass";
            break;
        case command::check:
            does = " decides its condition once, with the same value, for every pass";
            break;
        case command::stun:
            does = " pauses as long on every pass";
            break;
        case command::engage:
            does = " computes with the same value on every pass";
            break;
        case command::force:
            does = " gives the same value on every pass";
            break;
        case command::nuke:
        case command::simple:
        case command::decimal:
        case command::text:
        case command::checkfail:
        case command::label:
        case command::teleport:
        case command::loop:
        case command::endloop:
            break;  // none reads a value a loop fixes
    }
    const std::string name = quoted(facts.operand_text(read.variable));
    finding warning =
        make("value-fixed-in-loop",
             joined({name, " is set on ", line_text(facts.command(read.setter).file_line),
                     " in this loop, but values are fixed while the script is parsed: this ",
                     info_of(kind).word, does}),
             file_line_of_command(read.index), command_span(read.index));
    warning.related = related_location{file_line_of_command(read.setter), command_span(read.setter),
                                       joined({"sets ", name})};
    return warning;
}

void trap_finder::loop_counts_replaced() {
    const std::span<const command_record> commands = facts.commands();
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        last = commands[i].kind == command::loop ? i : last;
    }
    const std::uint32_t last_line = facts.command(last).file_line;
    for (std::uint32_t index = 0; index < last; ++index) {
        if (commands[index].kind != command::loop) {
            continue;
        }
        constexpr std::string_view shared =
            "all loops share one counter, which every LOOP line sets while the script is "
            "parsed: the run starts with the count ";
        finding warning = make("loop-count-replaced",
                               joined({shared, std::to_string(facts.loop_count(last)),
                                       " that the LOOP on ", line_text(last_line), " sets"}),
                               file_line_of_command(index), command_span(index));
        warning.related =
            related_location{static_cast<int>(last_line), command_span(last), "the last LOOP line"};
        found.push_back(std::move(warning));
    }
}

void trap_finder::unreached_line(std::uint32_t index) {
    const command_record& each = facts.command(index);
    // A guarded command that its CHECK skips is the CHECK's doing, not a trap.
    const bool guarded = (each.flags & command_record::guarded) != 0;
    if (guarded && facts.command(index - 1).runs > 0) {
        return;
    }
    found.push_back(make("unreached-line",
                         joined({"the run never reaches this ", info_of(each.kind).word}),
                         static_cast<int>(each.file_line), command_span(index)));
}

void trap_finder::unused_label(std::uint32_t index) {
    const byte_span name = facts.operand(index);
    found.push_back(make("unused-label",
                         joined({"no TELEPORT jumps to the LABEL ", quoted(text_of(name))}),
                         file_line_of_command(index), name));
}

void trap_finder::check_bracket(std::uint32_t index) {
    const byte_span operand = facts.operand(index);
    if (operand.empty() || text[operand.begin] == '(') {
        return;  // the shape every CHECK should have, at the cost of one byte's look
    }
    const check_operand read = read_check(text_of(operand));
    if (read.opening.empty()) {
        return;
    }
    found.push_back(make("check-without-bracket",
                         joined({"the character after CHECK is dropped unread as the "
                                 "condition's opening bracket, and here it is ",
                                 quoted(read.opening), ", not '('"}),
                         file_line_of_command(index), span_within(text, read.opening)));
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
            joined({"the LOOP head's first and last characters are dropped unread as its "
                    "brackets, and here they are ",
                    quoted(head.substr(0, 1)), " and ", quoted(head.substr(head.size() - 1))});
    } else {
        const std::string_view rest = trimmed(read.rest);
        if (equal_ignoring_case(rest, "TIMES")) {
            return;
        }
        message = joined({"only the count and TIMES count in a LOOP head: ", quoted(rest),
                          " is read as TIMES alone"});
    }
    found.push_back(make("loop-head-shape", std::move(message), file_line_of_command(index),
                         span_within(text, head)));
}

// Whether the script that a fix makes goes further. A note explains the error, so its
// fix must take the script past it or to another; a warning's fix mends something else,
// and must only bring no error the script did not have, nor one further up. Every run
// comes after the whole parse, so a run-time error is further than any parse error.
bool goes_further(const finding& fixed, const std::optional<script_error>& before,
                  const std::optional<script_error>& after) {
    if (!after) {
        return true;
    }
    if (!before) {
        return false;
    }
    if (fixed.level != severity::note) {
        return after->at_run_time != before->at_run_time ? after->at_run_time
                                                         : after->file_line >= before->file_line;
    }
    return after->message != before->message || after->file_line != before->file_line ||
           after->at_run_time != before->at_run_time;
}

// The text with the fix's edits made, in one pass: a CR LF file's fix has an edit a line.
std::string mended_text(std::string_view text, const quick_fix& fix) {
    std::string mended;
    mended.reserve(text.size());
    std::uint32_t copied = 0;
    for (const text_edit& edit : fix.edits) {
        mended.append(text.substr(copied, edit.range.begin - copied)).append(edit.replacement);
        copied = edit.range.end;
    }
    return mended.append(text.substr(copied));
}

bool fix_holds(const script_facts& facts, const finding& fixed, const trap_options& options) {
    const std::string mended = mended_text(facts.text(), *fixed.fix);
    if (mended.size() >= UINT32_MAX) {
        return false;  // no script of that size is read
    }
    const std::unique_ptr<script_facts> after =
        script_facts::of_text(mended, {.keep_values = false,
                                       .count_runs = facts.executions_counted(),
                                       .step_budget = options.step_budget});
    if (!goes_further(fixed, facts.error(), after->error())) {
        return false;
    }
    std::vector<finding> again;
    trap_finder(*after, again).find_all();
    return std::none_of(again.begin(), again.end(), [&fixed](const finding& each) {
        return each.name == fixed.name && each.file_line == fixed.file_line &&
               each.message == fixed.message;
    });
}

}  // namespace

void find_traps(const script_facts& facts, std::vector<finding>& found,
                const trap_options& options) {
    const auto first = static_cast<std::ptrdiff_t>(found.size());
    trap_finder(facts, found).find_all();
    auto kept = found.begin() + first;
    for (auto each = kept; each != found.end(); ++each) {
        if (each->fix && !fix_holds(facts, *each, options)) {
            if (is_suggestion(each->name)) {
                continue;
            }
            each->fix.reset();
        }
        if (kept != each) {
            *kept = std::move(*each);
        }
        ++kept;
    }
    found.erase(kept, found.end());
}

}  // namespace tarnix
