#include "lsp/editor_features.h"

#include <algorithm>
#include <unordered_map>

#include "tarnix/hover.h"
#include "tarnix/lexer.h"

namespace tarnix::lsp {

namespace {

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
    return std::all_of(fix.edits.begin(), fix.edits.end(), [text](const text_edit& edit) {
        return edit.range.size() == 1 && edit.replacement.empty() &&
               text[edit.range.begin] == '\r' && edit.range.end < text.size() &&
               text[edit.range.end] == '\n';
    });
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

// What a cursor after `typed` (the line up to it) completes.
enum class completes { commands, guardable_commands, variables, labels, loops, nothing };

completes completion_context(std::string_view typed) {
    // A CHECK's or CHECKFAIL's guarded command is read again as a line of its own.
    for (bool guarded = false;; guarded = true) {
        const command_line split = split_command(typed);
        // The word is still being typed while no space follows it.
        if (split.word.data() + split.word.size() == typed.data() + typed.size()) {
            return guarded ? completes::guardable_commands : completes::commands;
        }
        const command_info* word = find_command(split.word);
        if (word == nullptr) {
            return completes::nothing;
        }
        switch (word->kind) {
            case command::check: {
                const check_operand read = read_check(split.operand);
                if (read.closing.empty()) {
                    return completes::variables;
                }
                typed = typed.substr(static_cast<std::size_t>(read.closing.data() +
                                                              read.closing.size() - typed.data()));
                break;
            }
            case command::checkfail:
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
    for (const command_view each : result.commands()) {
        if (!wanted(each.kind()) || (each.file_line() < file_line) != before_line) {
            continue;
        }
        const std::string_view word = info_of(each.kind()).word;
        std::string name(result.text_of(each.name()));
        if (declares_variable(each.kind())) {
            items.push_back({std::move(name), completion_kind::variable, std::string(word)});
        } else {
            items.push_back({std::move(name), completion_kind::label_or_loop,
                             std::string(word) + " on line " + std::to_string(each.file_line())});
        }
    }
}

}  // namespace

bool is_finding_that_may_be_left_out(std::string_view name) {
    const finding_rule* rule = finding_rule_named(name);
    return rule != nullptr && rule->level != severity::error;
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
        std::vector<text_replacement> edits;
        for (const text_edit& edit : found.fix->edits) {
            edits.push_back({edit.range, edit.replacement});
        }
        actions.push_back({found.fix->title, diagnostic_of(found), std::move(edits),
                           only_makes_line_ends_lf(result, *found.fix)});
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
    const std::optional<command_view> command = result.command_at(offset);
    if (!command) {
        return std::nullopt;
    }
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
