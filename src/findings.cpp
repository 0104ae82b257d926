// The language's traps, found in an analysis: notes on the first error that say its
// likely cause, warnings about lines that do not do what they seem to, and hints
// about names nothing uses.
#include "findings.h"

#include <algorithm>
#include <string>

#include "script_reader.h"
#include "text.h"

namespace tarnix {

namespace {

// Each row gives a rule's name, its level and the text that explains it. make() looks rows up by
// name and copies level and name into the finding, so changing a level here changes every finding
// of that rule. The first row doubles as the fallback of rule().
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
};

// A linear search is enough for a table this small. The names are plain strings that the compiler
// does not check against the table, so a renamed row needs the same change at the calls of make().
const finding_rule& rule(std::string_view name) {
    for (const finding_rule& each : rules) {
        if (each.name == name) {
            return each;
        }
    }
    return rules[0];  // never: every name used here is in the table
}

// Builds a finding with its last two members empty. Callers that can point to a second place or
// offer an edit set `related` and `fix` on the result before they store it.
finding make(std::string_view name, std::string message, int file_line, byte_span span) {
    const finding_rule& kind = rule(name);
    return {kind.level, kind.name, std::move(message), file_line, span, {}, {}};
}

std::string line_text(int file_line) {
    return "line " + std::to_string(file_line);
}

std::string quoted(std::string_view text) {
    std::string result = "'";
    return result.append(text).append("'");
}

// The characters that end a name in an expression. Tab and carriage return are left out on purpose
// of the language's rule that only spaces separate words: they stay part of the token.
bool is_name_end(char c) {
    return c == ' ' || c == '=' || c == '(' || c == ')' || c == '<' || c == '>' || c == '!' ||
           c == '+' || c == '-' || c == '*' || c == '/' || c == '"';
}

// Calls `each` with every run of characters between blanks and operators in `text`,
// outside quotes, with its offset in `text`.
template <typename Each>
void for_each_token(std::string_view text, Each each) {
    // For `=x+"a b"+y` the calls are x at offset 1 and y at offset 9. Quotes toggle the state, so
    // after an unclosed quote no further token is reported. A token holds at least one character,
    // which lets callers use front() without a check.
    bool in_quotes = false;
    std::size_t start = std::string_view::npos;
    // The loop runs one step past the last character, so that a token reaching the end of the text
    // is still reported. The conditions on i == text.size() come first to keep text[i] in range.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size() || in_quotes || is_name_end(text[i]);
        if (end && start != std::string_view::npos) {
            each(text.substr(start, i - start), start);
            start = std::string_view::npos;
        }
        if (i < text.size() && text[i] == '"') {
            in_quotes = !in_quotes;
        } else if (!end && start == std::string_view::npos) {
            start = i;
        }
    }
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

// Finds declarations by name, trying the one found last first: a script mostly reads
// the variable that the lines just before it set.
class declaration_finder {
  public:
    // Keeps a reference to the analysis and a pointer to one of its facts, so the analysis must
    // outlive the finder.
    explicit declaration_finder(const analysis& result) : result(result) {}

    // The declaration likely to be asked for next.
    void expect(const line_facts& declaration) { last = &declaration; }

    // Compares with the remembered declaration before asking the analysis. A name that is not
    // declared returns null and leaves the remembered one in place, so stray words in an
    // expression do not lose it.
    const line_facts* find(std::string_view name) {
        if (last == nullptr || result.text_of(last->name) != name) {
            if (const line_facts* found = result.declaration(name)) {
                last = found;
            } else {
                return nullptr;
            }
        }
        return last;
    }

  private:
    const analysis& result;
    const line_facts* last = nullptr;
};

// Holds the analysis and the caller's list by reference for the length of one search. The checks
// append to `found` and read nothing back from it, so they depend on each other only for the order
// of the findings.
class trap_finder {
  public:
    trap_finder(const analysis& result, std::vector<finding>& found)
        : result(result), found(found) {}

    void find_all();

  private:
    std::string_view text_of(byte_span span) const { return result.text_of(span); }
    std::string_view kept_part(int file_line) const;

    void notes_on_error(const script_error& error);
    void note_near_name(const script_error& error, std::string_view command_text,
                        std::uint32_t command_begin);
    void dropped_commands();
    void crlf_line_ends();
    // One pass over the facts for every check of a line of its own, since a million
    // lines of facts are more than the caches hold.
    void line_checks();
    void values_fixed_in_loops();
    void loop_counts_replaced(std::span<const std::uint32_t> loops);
    void unreached_line(std::size_t index);
    void check_bracket(const line_facts& each);
    void loop_head(const line_facts& each);
    void unused_names(std::span<const std::uint32_t> named, const std::vector<bool>& used);

    const analysis& result;
    std::vector<finding>& found;
};

// A file line without the carriage return at its end.
std::string_view trap_finder::kept_part(int file_line) const {
    std::string_view line = result.file_line_text(file_line);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The findings come out grouped by check, not sorted by line: first the notes on the error, then
// the two scans of the raw text, then the checks on the facts. A caller that needs line order has
// to sort them.
void trap_finder::find_all() {
    if (result.error()) {
        notes_on_error(*result.error());
    }
    dropped_commands();
    crlf_line_ends();
    line_checks();
}

void trap_finder::line_checks() {
    const std::span<const line_facts> facts = result.facts();
    // A count of zero runs means "not reached" only when the runs were counted and the run was not
    // cut short by its budget. Otherwise a line with no runs might just not have had its turn, and
    // unreached_line() is not called.
    const bool runs_known = result.executions_counted() && !result.budget_ran_out();
    std::vector<std::uint32_t> loops;
    bool loop_closed = false;
    // By index in the facts: the declarations some line reads, the labels some
    // TELEPORT names; and the declarations and labels themselves.
    std::vector<bool> used(facts.size());
    std::vector<std::uint32_t> named;
    declaration_finder declarations(result);
    // Turns a pointer into an index by subtraction, which is valid only for a pointer into this
    // same facts array. Null, for a name that is not declared, is ignored.
    const auto mark = [&](const line_facts* name) {
        if (name != nullptr) {
            used[static_cast<std::size_t>(name - facts.data())] = true;
        }
    };
    // Looks up the tokens that start with a letter, so numbers cost no lookup. A token inside
    // quotes is not seen, and a text that merely mentions a variable does not count as reading it.
    const auto read_tokens = [&](std::string_view text) {
        for_each_token(text, [&](std::string_view token, std::size_t) {
            if (is_ascii_letter(token.front())) {
                mark(declarations.find(token));
            }
        });
    };
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const line_facts& each = facts[i];
        const std::string_view operand = text_of(each.operand);
        switch (each.kind) {
            case command::fire:
            case command::fireln:
            case command::stun:
                // The facts already hold the index of the declaration this line uses, so no lookup
                // by name is needed.
                if (each.variable != line_facts::no_variable) {
                    used[each.variable] = true;
                }
                if (runs_known) {
                    unreached_line(i);
                }
                break;
            case command::teleport:
                mark(result.label(text_of(each.name)));
                if (runs_known) {
                    unreached_line(i);
                }
                break;
            case command::force:
            case command::engage:
                // Sets the remembered declaration before the expression is read, so that in
                // `ENGAGE x = x + 1` the x on the right is found without a search.
                if (each.variable != line_facts::no_variable) {
                    declarations.expect(facts[each.variable]);
                }
                // Only the part from the "=" on counts as reading: in `FORCE x = y`, y is marked
                // and x is not. Without a "=" the position is npos, and std::min turns it into an
                // empty text where substr would throw.
                read_tokens(operand.substr(std::min(operand.find('='), operand.size())));
                break;
            case command::check:
                // The condition ends at the first ")". Without one, find gives npos and the whole
                // operand is read.
                read_tokens(operand.substr(0, operand.find(')')));
                check_bracket(each);
                break;
            case command::loop:
                // The operand's first word is skipped and the names are looked for in the head
                // after the first space. As above, std::min makes the text empty when there is no
                // space.
                read_tokens(operand.substr(std::min(operand.find(' '), operand.size())));
                loops.push_back(static_cast<std::uint32_t>(i));
                loop_head(each);
                break;
            case command::endloop:
                loop_closed = true;
                break;
            // Declarations and labels are only collected here, because a line further down may
            // still read or name them. unused_names() judges them after the loop.
            case command::simple:
            case command::decimal:
            case command::text:
            case command::label:
                named.push_back(static_cast<std::uint32_t>(i));
                break;
            case command::nuke:
            case command::checkfail:
                break;
        }
    }
    // This check needs the last LOOP line, which is known only when every fact has been seen.
    loop_counts_replaced(loops);
    // The search through loop bodies makes several passes and allocates four arrays of about the
    // facts' size, so a script without an ENDLOOP skips it.
    if (loop_closed) {
        values_fixed_in_loops();
    }
    const std::optional<script_error>& error = result.error();
    // The lines after a parse error were never read, so nothing can be called unused.
    if (!error || error->at_run_time) {
        unused_names(named, used);
    }
}

void trap_finder::notes_on_error(const script_error& error) {
    // The notes added through `add` point back to the error's own span, so that a reader can get
    // from the cause to the message it explains.
    const related_location at_error{error.file_line, error.span, "the error"};
    const auto add = [&](finding note) {
        note.related = at_error;
        found.push_back(std::move(note));
    };
    // This is the raw line with its carriage return still on, unlike kept_part(), since the
    // carriage return is what the first note looks for.
    const std::string_view line = result.file_line_text(error.file_line);
    const std::uint32_t line_start = result.line_start(error.file_line);
    if (!line.empty() && line.back() == '\r') {
        const std::uint32_t at = line_start + static_cast<std::uint32_t>(line.size() - 1);
        finding note = make("carriage-return",
                            "the line ends in a carriage return, which stays part of its "
                            "command: save the file with LF line ends",
                            error.file_line, {at, at + 1});
        note.fix = text_edit{{at, at + 1}, "", "Remove the carriage return"};
        add(std::move(note));
    }
    const std::string_view command_text = text_of(error.span);
    // Only the first tab of the command gets a note and an edit; further tabs show up once that
    // one is replaced and the script is analysed again.
    if (const std::size_t tab = command_text.find('\t'); tab != std::string_view::npos) {
        const std::uint32_t at = error.span.begin + static_cast<std::uint32_t>(tab);
        finding note = make("tab-for-space",
                            "a tab does not separate words, only a space does: the tab is "
                            "part of the word before or after it",
                            error.file_line, {at, at + 1});
        note.fix = text_edit{{at, at + 1}, " ", "Replace the tab by a space"};
        add(std::move(note));
    }
    const std::string_view word = command_text.substr(0, command_text.find(' '));
    // This test and those in note_near_name() match the start of the message text. Rewording a
    // message where it is raised silently turns its notes off, so both places must change
    // together.
    if (error.message.starts_with("Illegal Command")) {
        // The longest command word that the rejected word begins with, then no letter.
        const command_info* glued = nullptr;
        for (const command_info& each : command_table) {
            // For `FIRE"hi"` the word FIRE fits and a quote follows, so a space is proposed after
            // four characters. For `FIRELN"hi"` FIRE is refused because the letter L follows, and
            // FIRELN fits. A carriage return or tab after the word is left out because the notes
            // above cover it.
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
            // The edit's span is empty, begin and end both at the end of the command word, so it
            // inserts a space and replaces nothing.
            note.fix = text_edit{{at, at}, " ", "Insert a space after the command word"};
            add(std::move(note));
        }
    }
    if (equal_ignoring_case(word, "ENGAGE")) {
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
    note_near_name(error, command_text, error.span.begin);
}

// Suggests a declared name close to one that the failing command uses. It works on two kinds of
// error: an unquoted text of FIRE or FIRELN, where the whole operand is the name, and messages
// about a variable or an expected item, where each token of the operand is tried.
void trap_finder::note_near_name(const script_error& error, std::string_view command_text,
                                 std::uint32_t command_begin) {
    // The parse stopped at the error, so the declarations in the facts are exactly the
    // names declared there.
    std::vector<const line_facts*> declared;
    for (const line_facts& facts : result.facts()) {
        if (facts.kind == command::simple || facts.kind == command::decimal ||
            facts.kind == command::text) {
            declared.push_back(&facts);
        }
    }
    const auto near_name = [&](std::string_view typed) -> const line_facts* {
        if (typed.empty() || !is_ascii_letter(typed.front())) {
            return nullptr;
        }
        const line_facts* near = nullptr;
        // The search goes on after a near name is found, because a later declaration may match
        // exactly, and then the typed name is no slip and null is returned. Among several near
        // names the earliest declared one wins.
        for (const line_facts* each : declared) {
            const std::string_view name = text_of(each->name);
            if (name == typed) {
                return nullptr;  // declared: no slip
            }
            if (near == nullptr && one_slip_from(typed, name)) {
                near = each;
            }
        }
        return near;
    };
    const std::size_t space = command_text.find(' ');
    // A command without a space has no operand, and so no name to check.
    if (space == std::string_view::npos) {
        return;
    }
    const std::string_view word = command_text.substr(0, space);
    const bool fire = equal_ignoring_case(word, "FIRE") || equal_ignoring_case(word, "FIRELN");
    // Unlike the `add` of notes_on_error(), this one relates the note to the declaration it
    // suggests. `offset` counts from the start of the command and is moved by command_begin to a
    // position in the whole text, where the edit replaces just the typed name.
    const auto add = [&](std::string_view name, std::string_view typed, std::size_t offset,
                         const line_facts* declaration, std::string message) {
        const std::uint32_t at = command_begin + static_cast<std::uint32_t>(offset);
        finding note = make(name, std::move(message), error.file_line,
                            {at, at + static_cast<std::uint32_t>(typed.size())});
        note.related = related_location{declaration->file_line, declaration->name,
                                        quoted(text_of(declaration->name)) + " is declared here"};
        note.fix = text_edit{note.span, std::string(text_of(declaration->name)),
                             "Change to " + quoted(text_of(declaration->name))};
        found.push_back(std::move(note));
    };
    if (fire && error.message.starts_with("Error: TEXT must be surrounded")) {
        const std::string_view operand = trimmed(command_text.substr(space));
        // Subtracting the pointers gives the operand's offset. This relies on trimmed() returning
        // a view into the same characters, not a copy.
        const std::size_t offset = static_cast<std::size_t>(operand.data() - command_text.data());
        if (const line_facts* declaration = near_name(operand)) {
            add("unquoted-name", operand, offset, declaration,
                "an unquoted text must be a declared name, and " + quoted(operand) +
                    " is none: did you mean " + quoted(text_of(declaration->name)) + "?");
        }
        // The operand was meant as one name, so it is not split into tokens below even when no
        // declared name is close to it.
        return;
    }
    const bool about_a_name = error.message.starts_with("Error: Variable has not been declared") ||
                              error.message.starts_with("Error: Expected");
    if (!about_a_name) {
        return;
    }
    // for_each_token() has no way to stop early, so the flag makes it pass over the tokens after
    // the first suggestion.
    bool noted = false;
    for_each_token(command_text.substr(space), [&](std::string_view token, std::size_t offset) {
        if (noted) {
            return;
        }
        if (const line_facts* declaration = near_name(token)) {
            noted = true;
            // The tokens are cut from the text that starts at the first space, so `space` is added
            // back. In `FORCE x = cuont` the space is at 5 and the token at 5 after it, which puts
            // the name at 10 in the command.
            add("misspelt-name", token, space + offset, declaration,
                quoted(token) + " is not declared: did you mean " +
                    quoted(text_of(declaration->name)) + "?");
        }
    });
}

// Works on the raw text, going from one "#" to the next. A line is reported only when its first
// word is a command word, so an ordinary comment line gives no warning.
void trap_finder::dropped_commands() {
    const std::string_view text = result.text();
    for (std::size_t hash = text.find('#'); hash != std::string_view::npos;) {
        const int file_line = result.file_line_of(static_cast<std::uint32_t>(hash));
        const std::string_view line = kept_part(file_line);
        const std::uint32_t line_start = result.line_start(file_line);
        const std::size_t first = std::min(line.find_first_not_of(' '), line.size());
        std::size_t word_end = first;
        // The word also ends at a "#", a quote or a bracket, so that `FIRE#note` and `FIRE"a#b"`
        // are still recognised as commands.
        while (word_end < line.size() && line[word_end] != ' ' && line[word_end] != '#' &&
               line[word_end] != '"' && line[word_end] != '(') {
            ++word_end;
        }
        const std::string_view word = line.substr(first, word_end - first);
        const bool command_word = std::any_of(
            std::begin(command_table), std::end(command_table),
            [word](const command_info& each) { return equal_ignoring_case(word, each.word); });
        if (command_word) {
            const std::size_t hash_in_line = line.find('#');
            // An odd number of quotes before the first "#" means that it stands inside a text.
            // `FIRE "a#b"` has one quote before it, while `FIRE "a" # note` has two, and the
            // message differs accordingly.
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
        // Continues after the end of this line, so a line with several "#" is handled once. On the
        // last line npos is passed on and ends the loop.
        const std::size_t next_line = text.find('\n', hash);
        hash = next_line == std::string_view::npos ? next_line : text.find('#', next_line);
    }
}

// Gives one warning for the whole file, placed at its first CR LF, instead of one for each line.
void trap_finder::crlf_line_ends() {
    const std::string_view text = result.text();
    const std::size_t first = text.find("\r\n");
    if (first == std::string_view::npos) {
        return;
    }
    const auto at = static_cast<std::uint32_t>(first);
    finding warning = make("crlf-line-ends",
                           "the file's lines end in CR LF, and the carriage return stays part "
                           "of each line: save it with LF line ends",
                           result.file_line_of(at), {at, at + 1});
    // The line ends are joined in place on a copy, because the analysis keeps its own text. The
    // returned length is what remains, and resize cuts off the rest.
    std::string without(text);
    without.resize(join_crlf_line_ends(without.data(), without.size()));
    // One edit replaces the entire text, so its span must cover the original size, not the
    // shortened one.
    warning.fix = text_edit{{0, static_cast<std::uint32_t>(text.size())},
                            std::move(without),
                            "Strip the carriage returns of every line"};
    found.push_back(std::move(warning));
}

// Warns about a FORCE or ENGAGE that shares a loop body with a FIRE or FIRELN of the same
// variable. Comparing every pair would be quadratic, so the bodies are first condensed into two
// arrays, and one pass in each direction then finds the nearest FIRE.
void trap_finder::values_fixed_in_loops() {
    const std::span<const line_facts> facts = result.facts();
    const std::size_t count = facts.size();
    // A loop's body is the indices strictly between its LOOP and an ENDLOOP that closes
    // it. For index i: the furthest end of a body that starts before i (i is in a body
    // when that lies after i), and the earliest start of a body that ends after i.
    std::vector<std::uint32_t> furthest_end(count + 1, 0);
    std::vector<std::uint32_t> earliest_start(count + 1, UINT32_MAX);
    for (std::size_t e = 0; e < count; ++e) {
        if (facts[e].kind == command::endloop && facts[e].target_line > 0) {
            // target_line counts from one, so the index of the LOOP is one less; an ENDLOOP whose
            // target_line is not above zero is left out. With a LOOP at index 2 and its ENDLOOP at
            // 6, furthest_end[3] becomes 6 and earliest_start[6] becomes 2.
            const auto s = static_cast<std::uint32_t>(facts[e].target_line - 1);
            furthest_end[s + 1] = std::max(furthest_end[s + 1], static_cast<std::uint32_t>(e));
            earliest_start[e] = std::min(earliest_start[e], s);
        }
    }
    // Carries the maximum forward, so that an entry covers all bodies that start before it. In the
    // example, indices 3 to 5 get 6 and are in the body, while index 6 also gets 6 and is not,
    // since the end must lie after it.
    for (std::size_t i = 1; i <= count; ++i) {
        furthest_end[i] = std::max(furthest_end[i], furthest_end[i - 1]);
    }
    // Carries the minimum backward, so that entry i covers the bodies ending at i or later.
    // Reading entry i + 1 therefore gives those that end strictly after i.
    for (std::size_t i = count; i-- > 0;) {
        earliest_start[i] = std::min(earliest_start[i], earliest_start[i + 1]);
    }
    const auto in_body = [&](std::size_t i) { return furthest_end[i] > i; };
    // The declaration that a FIRE or FIRELN prints, or that a FORCE or ENGAGE sets.
    // The declaration that a FIRE or FIRELN prints, or that a FORCE or ENGAGE sets.
    const auto variable_of = [&](const line_facts& each) -> std::size_t {
        const bool prints_or_sets = each.kind == command::fire || each.kind == command::fireln ||
                                    each.kind == command::force || each.kind == command::engage;
        // `count` stands for "no variable", as it is no valid index.
        return prints_or_sets && each.variable != line_facts::no_variable ? each.variable : count;
    };
    const auto prints = [](const line_facts& each) {
        return each.kind == command::fire || each.kind == command::fireln;
    };
    // By declaration: the last FIRE of it seen, going forward and then backward.
    std::vector<std::uint32_t> fire_seen(count, UINT32_MAX);
    std::vector<std::uint32_t> fire_before(count, UINT32_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t variable = in_body(i) ? variable_of(facts[i]) : count;
        // One test drops every line of no interest: `count` is above any i, and a declaration that
        // does not stand before the line is passed over too. What is left is a valid index into
        // fire_seen.
        if (variable >= i) {
            continue;
        }
        if (prints(facts[i])) {
            fire_seen[variable] = static_cast<std::uint32_t>(i);
        } else {
            // Remembers the nearest earlier FIRE for each line that sets the variable. Whether
            // both lie in one body is decided in the second pass.
            fire_before[i] = fire_seen[variable];
        }
    }
    // The array is reused for the other direction, so the positions of the first pass must be
    // cleared, or a FIRE before the line would be taken for one after it.
    std::fill(fire_seen.begin(), fire_seen.end(), UINT32_MAX);
    // Going backward, fire_seen holds the nearest later FIRE. The warnings are added in this order
    // too, the last line first.
    for (std::size_t i = count; i-- > 0;) {
        const std::size_t variable = in_body(i) ? variable_of(facts[i]) : count;
        if (variable >= i) {
            continue;
        }
        const line_facts& each = facts[i];
        if (prints(each)) {
            fire_seen[variable] = static_cast<std::uint32_t>(i);
            continue;
        }
        std::uint32_t fire = UINT32_MAX;
        // A later FIRE shares a body when it lies before the furthest end; an earlier one when it
        // lies after the earliest start of a body ending after i. Checking the nearest is enough,
        // since one further away can be in a shared body only if the nearest is too. UINT32_MAX
        // fails both tests.
        if (fire_seen[variable] < furthest_end[i]) {
            fire = fire_seen[variable];
        } else if (fire_before[i] != UINT32_MAX && fire_before[i] > earliest_start[i + 1]) {
            fire = fire_before[i];
        }
        if (fire == UINT32_MAX) {
            continue;
        }
        const std::string_view name = text_of(each.name);
        const line_facts& printer = facts[fire];
        finding warning = make(
            "value-fixed-in-loop",
            quoted(name) + " gets its value once, while the script is parsed: the " +
                std::string(info_of(printer.kind).word) + " on " + line_text(printer.file_line) +
                " prints the same value on every pass of the loop",
            each.file_line, {each.word.begin, each.operand.end});
        warning.related = related_location{
            printer.file_line, {printer.word.begin, printer.operand.end}, "prints " + quoted(name)};
        found.push_back(std::move(warning));
    }
}

void trap_finder::loop_counts_replaced(std::span<const std::uint32_t> loops) {
    // With a single LOOP, or none, no count is replaced.
    if (loops.size() < 2) {
        return;
    }
    const line_facts& last = result.facts()[loops.back()];
    // Every LOOP but the last is reported, even when its count equals the last one. With counts 3
    // and then 5, the first LOOP gets a warning that the run starts with 5.
    for (const std::uint32_t index : loops.first(loops.size() - 1)) {
        const line_facts& each = result.facts()[index];
        finding warning =
            make("loop-count-replaced",
                 "all loops share one counter, which every LOOP line sets while the script is "
                 "parsed: the run starts with the count " +
                     std::to_string(last.loop_count) + " that the LOOP on " +
                     line_text(last.file_line) + " sets",
                 each.file_line, {each.word.begin, each.operand.end});
        warning.related = related_location{
            last.file_line, {last.word.begin, last.operand.end}, "the last LOOP line"};
        found.push_back(std::move(warning));
    }
}

void trap_finder::unreached_line(std::size_t index) {
    const std::span<const line_facts> facts = result.facts();
    const line_facts& each = facts[index];
    // A guarded command that its CHECK skips is the CHECK's doing, not a trap.
    if (each.runs > 0 || (each.guarded && facts[index - 1].runs > 0)) {
        return;
    }
    found.push_back(make("unreached-line",
                         "the run never reaches this " + std::string(info_of(each.kind).word),
                         each.file_line, {each.word.begin, each.operand.end}));
}

void trap_finder::check_bracket(const line_facts& each) {
    // An empty operand has no first character to look at, so its size is tested before front().
    if (each.operand.size() == 0 || text_of(each.operand).front() == '(') {
        return;
    }
    const std::uint32_t at = each.operand.begin;
    found.push_back(make("check-without-bracket",
                         "the character after CHECK is dropped unread as the condition's "
                         "opening bracket, and here it is " +
                             quoted(text_of({at, at + 1})) + ", not '('",
                         each.file_line, {at, at + 1}));
}

void trap_finder::loop_head(const line_facts& each) {
    const std::string_view operand = text_of(each.operand);
    const std::size_t space = operand.find(' ');
    if (space == std::string_view::npos) {
        return;  // a head without brackets is an error, never run
    }
    const std::string_view head = operand.substr(space + 1);
    const auto head_begin = each.operand.begin + static_cast<std::uint32_t>(space + 1);
    const byte_span head_span{head_begin, each.operand.end};
    std::string message;
    // Past this test the head begins with "(" and ends with ")", so it has at least two characters
    // and head.size() - 2 below cannot wrap around.
    if (head.front() != '(' || head.back() != ')') {
        message =
            "the LOOP head's first and last characters are dropped unread as its "
            "brackets, and here they are " +
            quoted(head.substr(0, 1)) + " and " + quoted(head.substr(head.size() - 1));
    } else {
        // For "(3 TIMES)" the inside is "3 TIMES" and the rest after the count is "TIMES", which
        // passes in any letter case. For "(3 X TIMES)" the rest is "X TIMES" and is reported, and
        // so is "(3)", whose rest is empty.
        const std::string_view inside = trimmed(head.substr(1, head.size() - 2));
        const std::size_t count_end = inside.find(' ');
        const std::string_view rest =
            count_end == std::string_view::npos ? "" : trimmed(inside.substr(count_end + 1));
        if (equal_ignoring_case(rest, "TIMES")) {
            return;
        }
        message = "only the count and TIMES count in a LOOP head: " + quoted(rest) +
                  " is read as TIMES alone";
    }
    found.push_back(make("loop-head-shape", std::move(message), each.file_line, head_span));
}

void trap_finder::unused_names(std::span<const std::uint32_t> named,
                               const std::vector<bool>& used) {
    // `used` has one entry for each fact and is read by the same index. A variable that FORCE or
    // ENGAGE sets but no line reads is still reported, because line_checks() does not mark the
    // target of an assignment.
    for (const std::uint32_t index : named) {
        if (used[index]) {
            continue;
        }
        const line_facts& each = result.facts()[index];
        const std::string_view name = text_of(each.name);
        if (each.kind == command::label) {
            found.push_back(make("unused-label", "no TELEPORT jumps to the LABEL " + quoted(name),
                                 each.file_line, each.name));
        } else {
            found.push_back(make("unused-variable",
                                 quoted(name) + " is declared but no line reads it", each.file_line,
                                 each.name));
        }
    }
}

}  // namespace

// The span points into the constant table of this file, so it stays valid for the whole program.
std::span<const finding_rule> finding_rules() {
    return rules;
}

// Appends to `found` and keeps what it already holds. The searching object lives only for this
// call, so the references in it cannot outlast the arguments.
void find_traps(const analysis& result, std::vector<finding>& found) {
    trap_finder(result, found).find_all();
}

}  // namespace tarnix
