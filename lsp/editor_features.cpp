#include "editor_features.h"

#include <algorithm>
#include <unordered_map>

namespace tarnix::lsp {

namespace {

bool declares_variable(command kind) {
    return kind == command::simple || kind == command::decimal || kind == command::text;
}

diagnostic diagnostic_of(const finding& found) {
    diagnostic each{found.level, found.name, found.message, found.span, std::nullopt};
    if (found.related) {
        each.related = related_place{found.related->span, found.related->message};
    }
    return each;
}

// Whether a fix does no more than give CR LF line ends as LF: the whole file's, or the
// carriage return before a LF at the end of a failing line.
bool only_makes_line_ends_lf(const analysis& result, const finding& found) {
    if (found.name == "crlf-line-ends") {
        return true;
    }
    const std::string_view text = result.text();
    return found.name == "carriage-return" && found.fix->range.end < text.size() &&
           text[found.fix->range.end] == '\n';
}

// The file lines of the analysis that `range` touches.
struct file_lines {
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
    std::size_t end = longest_hover;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    const std::size_t whole = text.size();
    text.resize(end);
    text += "\n[cut: the whole text is " + std::to_string(whole) + " bytes]";
    return text;
}

// The command that `word` spells in any letter case, if any.
const command_info* command_named(std::string_view word) {
    const auto found = std::find_if(
        std::begin(command_table), std::end(command_table), [word](const command_info& row) {
            return std::equal(
                word.begin(), word.end(), row.word.begin(), row.word.end(),
                [](char typed, char upper) {
                    return (typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed) == upper;
                });
        });
    return found == std::end(command_table) ? nullptr : &*found;
}

// What a cursor after `typed` (the line up to it) completes.
enum class completes { commands, guardable_commands, variables, labels, loops, nothing };

completes completion_context(std::string_view typed) {
    // A CHECK's or CHECKFAIL's guarded command is read again as a line of its own.
    for (bool guarded = false;; guarded = true) {
        typed.remove_prefix(std::min(typed.find_first_not_of(' '), typed.size()));
        const std::size_t space = typed.find(' ');
        if (space == std::string_view::npos) {
            return guarded ? completes::guardable_commands : completes::commands;
        }
        const command_info* word = command_named(typed.substr(0, space));
        const std::string_view rest = typed.substr(space + 1);
        if (word == nullptr) {
            return completes::nothing;
        }
        switch (word->kind) {
            case command::check: {
                const std::size_t closing = rest.find(')');
                if (closing == std::string_view::npos) {
                    return completes::variables;
                }
                typed = rest.substr(closing + 1);
                break;
            }
            case command::checkfail:
                typed = rest;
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
        if (row.may_be_guarded || !only_guardable) {
            items.push_back(
                {std::string(row.word), completion_kind::command, command_description(row.kind)});
        }
    }
}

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
    for (const line_facts& facts : result.facts()) {
        if (!wanted(facts.kind) || (facts.file_line < file_line) != before_line) {
            continue;
        }
        const std::string_view word = info_of(facts.kind).word;
        std::string name(result.text_of(facts.name));
        if (declares_variable(facts.kind)) {
            items.push_back({std::move(name), completion_kind::variable, std::string(word)});
        } else {
            items.push_back({std::move(name), completion_kind::label_or_loop,
                             std::string(word) + " on line " + std::to_string(facts.file_line)});
        }
    }
}

}  // namespace

bool is_finding_that_may_be_left_out(std::string_view name) {
    const std::span<const finding_rule> rules = finding_rules();
    return std::any_of(rules.begin(), rules.end(), [name](const finding_rule& rule) {
        return rule.level != severity::error && rule.name == name;
    });
}

std::unique_ptr<analysis> analyse(std::string_view text, const check_settings& settings) {
    analysis_options options;
    options.disabled = settings.disabled;
    return std::make_unique<analysis>(text, options);
}

std::vector<diagnostic> diagnostics(const analysis& result) {
    // A list longer than anyone reads would cost more to send and show than the whole
    // check: the rest is counted on the first line.
    constexpr std::size_t most = 1000;
    const std::span<const finding> findings(result.findings());
    std::vector<diagnostic> list;
    for (const finding& found : findings.first(std::min(findings.size(), most))) {
        list.push_back(diagnostic_of(found));
    }
    if (findings.size() > most) {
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
        if (!found.fix || found.file_line < lines.first || found.file_line > lines.last) {
            continue;
        }
        actions.push_back({found.fix->title,
                           diagnostic_of(found),
                           {{found.fix->range, found.fix->replacement}},
                           only_makes_line_ends_lf(result, found)});
    }
    return actions;
}

std::vector<inlay_hint> inlay_hints(const analysis& result, byte_span range) {
    std::vector<inlay_hint> hints;
    if (!result.executions_counted()) {
        return hints;
    }
    const file_lines lines = lines_of(result, range);
    for (int file_line = lines.first; file_line <= lines.last; ++file_line) {
        std::string label = runs_text(result, file_line);
        if (label.empty()) {
            continue;
        }
        const auto line_end = result.line_start(file_line) +
                              static_cast<std::uint32_t>(result.file_line_text(file_line).size());
        hints.push_back({line_end, std::move(label)});
    }
    return hints;
}

std::optional<hover_result> hover(const analysis& result, std::uint32_t offset) {
    std::optional<hover_text> shown = tarnix::hover(result, offset);
    if (!shown) {
        return std::nullopt;
    }
    return hover_result{cut_for_hover(std::move(shown->text)), shown->span};
}

std::optional<byte_span> definition(const analysis& result, std::uint32_t offset) {
    const line_facts* facts = command_at(result, offset);
    if (facts == nullptr) {
        return std::nullopt;
    }
    if (facts->kind == command::teleport) {
        const line_facts* label = result.label(result.text_of(facts->name));
        return label != nullptr ? std::optional(label->name) : std::nullopt;
    }
    if (facts->kind == command::endloop) {
        const line_facts* loop = result.command_numbered(facts->target_line);
        return loop != nullptr ? std::optional(loop->name) : std::nullopt;
    }
    if (const auto variable = variable_at(result, offset)) {
        return variable->state.declaration->name;
    }
    return std::nullopt;
}

std::vector<document_symbol> document_symbols(const analysis& result) {
    std::vector<document_symbol> symbols;
    std::unordered_map<int, std::size_t> open_loops;  // line number -> index in symbols
    for (const line_facts& facts : result.facts()) {
        const std::string_view name = result.text_of(facts.name);
        std::string shown = name.empty() ? "(no name)" : std::string(name);
        if (facts.kind == command::label) {
            symbols.push_back(
                {std::move(shown), "LABEL", symbol_kind::label, facts.name, facts.name});
        } else if (facts.kind == command::loop) {
            open_loops.emplace(facts.line_number, symbols.size());
            // An unclosed loop spans its own head, name included.
            const byte_span head = {facts.word.begin, std::max(facts.word.end, facts.name.end)};
            symbols.push_back({std::move(shown),
                               "LOOP, " + std::to_string(facts.loop_count) + " times",
                               symbol_kind::loop, head, facts.name});
        } else if (facts.kind == command::endloop) {
            // The loop's range runs to its first ENDLOOP.
            const auto open = open_loops.find(facts.target_line);
            if (open != open_loops.end()) {
                symbols[open->second].whole.end = facts.name.end;
                open_loops.erase(open);
            }
        } else if (declares_variable(facts.kind)) {
            symbols.push_back({std::move(shown), std::string(info_of(facts.kind).word),
                               symbol_kind::variable, facts.name, facts.name});
        }
    }
    return symbols;
}

std::vector<completion_item> completion(const analysis& result, std::uint32_t offset) {
    std::vector<completion_item> items;
    const int file_line = result.file_line_of(offset);
    const std::string_view typed =
        result.file_line_text(file_line).substr(0, offset - result.line_start(file_line));
    switch (completion_context(typed)) {
        case completes::commands:
            add_command_words(items, false);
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

}  // namespace tarnix::lsp
