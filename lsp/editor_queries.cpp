#include "editor_queries.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>

#include "commands.h"
#include "text.h"

namespace tarnix::lsp {

using nlohmann::json;

namespace {

// The protocol's numbers for the kinds used here.
enum symbol_kind { symbol_function = 12, symbol_variable = 13, symbol_namespace = 3 };
enum completion_kind {
    completion_variable = 6,
    completion_keyword = 14,
    completion_reference = 18
};
constexpr int severity_error = 1;

constexpr std::array all_commands = {
    command::nuke,      command::fire,  command::fireln,   command::stun,   command::simple,
    command::decimal,   command::text,  command::force,    command::engage, command::check,
    command::checkfail, command::label, command::teleport, command::loop,   command::endloop,
};

// The commands that a CHECK or CHECKFAIL may guard.
constexpr std::array guardable_commands = {
    command::nuke, command::fire,     command::fireln,
    command::stun, command::teleport, command::engage,
};

json position_json(const script_analysis& analysis, int file_line, std::size_t byte) {
    return {{"line", file_line},
            {"character", utf16_column(analysis.lines().line(file_line), byte)}};
}

bool contains(const line_span& span, std::size_t byte) {
    return byte >= span.begin && byte <= span.end;
}

std::string render(const held_value& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        return std::to_string(*integer);
    }
    if (const double* decimal = std::get_if<double>(&value)) {
        return format_decimal(*decimal);
    }
    return "\"" + std::get<std::string>(value) + "\"";
}

// 0-based file line, as the file's own numbering shows it.
std::string file_line_text(int file_line) {
    return std::to_string(file_line + 1);
}

// The file line and byte column of a request's position, when the line exists.
struct byte_position {
    int file_line;
    std::size_t column;
};
std::optional<byte_position> locate(const script_analysis& analysis, position at) {
    if (at.line < 0 || at.line >= analysis.lines().line_count() || at.character < 0) {
        return std::nullopt;
    }
    return byte_position{at.line, byte_column(analysis.lines().line(at.line), at.character)};
}

// The command of a line that the column falls in: the guarded command from its word on.
const command_site* command_at(const script_analysis& analysis, byte_position at) {
    const std::vector<const command_site*> commands = analysis.commands_on(at.file_line);
    if (commands.empty()) {
        return nullptr;
    }
    if (commands.size() > 1 && at.column >= commands[1]->word.begin) {
        return commands[1];
    }
    return commands.front();
}

bool is_blank_or_quote(char c) {
    return c == ' ' || c == '=' || c == '(' || c == ')' || c == '<' || c == '>' || c == '!' ||
           c == '"';
}
bool is_operator_or_blank(char c) {
    return is_blank_or_quote(c) || c == '+' || c == '-' || c == '*' || c == '/';
}

// The run of characters around `column` that `ends` does not stop.
line_span run_around(std::string_view line, byte_position at, bool (*ends)(char)) {
    std::size_t begin = std::min(at.column, line.size());
    std::size_t end = begin;
    while (begin > 0 && !ends(line[begin - 1])) {
        --begin;
    }
    while (end < line.size() && !ends(line[end])) {
        ++end;
    }
    return {at.file_line, begin, end};
}

bool inside_quotes(std::string_view line, std::size_t column) {
    return std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(column), '"') % 2 ==
           1;
}

// Whether the position is on the label or loop name that the command carries; a
// nameless command's name span is its word.
bool on_label_or_loop_name(const command_site& site, std::size_t column) {
    const bool names_one = site.kind == command::label || site.kind == command::teleport ||
                           site.kind == command::loop || site.kind == command::endloop;
    return names_one && site.name.begin != site.word.begin && contains(site.name, column);
}

struct variable_reference {
    std::string name;
    script_analysis::variable_state state;
};

// The declared variable that the position names: a whole word, or, in an expression
// such as a+b, the part between operators.
std::optional<variable_reference> variable_at(const script_analysis& analysis, byte_position at,
                                              const command_site& site) {
    const std::string_view line = analysis.lines().line(at.file_line);
    if (inside_quotes(line, std::min(at.column, line.size())) ||
        on_label_or_loop_name(site, at.column)) {
        return std::nullopt;
    }
    for (bool (*ends)(char) : {is_blank_or_quote, is_operator_or_blank}) {
        const line_span word = run_around(line, at, ends);
        const std::string name(line.substr(word.begin, word.end - word.begin));
        if (name.empty()) {
            continue;
        }
        if (auto state = analysis.variable_after(name, at.file_line)) {
            return variable_reference{name, *state};
        }
    }
    return std::nullopt;
}

std::string line_of_site(const script_analysis& analysis, int line_number) {
    const command_site* site = analysis.command_numbered(line_number);
    return site != nullptr ? file_line_text(site->word.file_line) : "?";
}

// What the parse worked out for the command, in a sentence; empty when nothing.
std::string command_outcome(const script_analysis& analysis, const command_site& site) {
    switch (site.kind) {
        case command::fire:
            return "Prints: " + site.printed;
        case command::fireln:
            return "Prints the line: " + site.printed;
        case command::stun:
            return site.pause_seconds < 0 ? "No pause."
                                          : "Pauses for " + std::to_string(site.pause_seconds + 1) +
                                                " s of processor time.";
        case command::check:
            return site.condition_held ? "The condition held: the guarded command runs."
                                       : "The condition did not hold: the guarded command is "
                                         "skipped.";
        case command::checkfail:
            return site.guarded_runs ? "The last CHECK did not hold: the guarded command runs."
                                     : "The last CHECK held: the guarded command is skipped.";
        case command::loop:
            return "Sets the loop count to " + std::to_string(site.loop_count) + ".";
        case command::endloop:
            return "Closes the LOOP on line " + line_of_site(analysis, site.target_line) + ".";
        case command::teleport: {
            const command_site* label = analysis.label(site.name_text);
            return label != nullptr
                       ? "Jumps to the LABEL on line " + file_line_text(label->word.file_line) + "."
                       : "No LABEL has this name: the run fails if it gets here.";
        }
        case command::simple:
        case command::decimal:
        case command::text:
        case command::force:
        case command::engage:
            if (auto state = analysis.variable_after(site.name_text, site.word.file_line)) {
                return site.name_text + " is now " + render(*state->value) + ".";
            }
            return {};
        case command::nuke:
        case command::label:
            return {};
    }
    return {};
}

bool guard_skips(const script_analysis& analysis, const command_site& site) {
    const command_site* guard = analysis.command_numbered(site.line_number - 1);
    return site.guarded && guard != nullptr && !guard->guarded_runs;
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

json plain_hover(std::string text, const script_analysis& analysis, const line_span& span) {
    text = cut_for_hover(std::move(text));
    return {{"contents", {{"kind", "plaintext"}, {"value", std::move(text)}}},
            {"range", range_of(analysis, span)}};
}

json location(const script_analysis& analysis, const std::string& uri, const line_span& span) {
    return {{"uri", uri}, {"range", range_of(analysis, span)}};
}

json symbol(const script_analysis& analysis, const std::string& name, std::string detail, int kind,
            const line_span& whole, const line_span& selected) {
    return {{"name", name.empty() ? "(no name)" : name},
            {"detail", std::move(detail)},
            {"kind", kind},
            {"range", range_of(analysis, whole)},
            {"selectionRange", range_of(analysis, selected)}};
}

json completion_item(std::string_view label, int kind, std::string_view detail) {
    return {{"label", label}, {"kind", kind}, {"detail", detail}};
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
        const std::string word = upper_case(typed.substr(0, space));
        const std::string_view rest = typed.substr(space + 1);
        if (word == "CHECK") {
            const std::size_t closing = rest.find(')');
            if (closing == std::string_view::npos) {
                return completes::variables;
            }
            typed = rest.substr(closing + 1);
        } else if (word == "CHECKFAIL") {
            typed = rest;
        } else if (word == "TELEPORT") {
            return completes::labels;
        } else if (word == "ENDLOOP") {
            return completes::loops;
        } else if (word == "FIRE" || word == "FIRELN" || word == "STUN" || word == "FORCE" ||
                   word == "ENGAGE" || word == "LOOP") {
            return completes::variables;
        } else {
            return completes::nothing;
        }
    }
}

void add_command_words(json& items, bool only_guardable) {
    const auto add = [&items](command kind) {
        items.push_back(
            completion_item(info_of(kind).word, completion_keyword, command_description(kind)));
    };
    if (only_guardable) {
        std::for_each(guardable_commands.begin(), guardable_commands.end(), add);
    } else {
        std::for_each(all_commands.begin(), all_commands.end(), add);
    }
}

// Names declared on lines before `file_line` (before_line) or after it.
void add_names(json& items, const script_analysis& analysis, command kind, int file_line,
               bool before_line) {
    for (const command_site& site : analysis.commands()) {
        const bool before = site.word.file_line < file_line;
        if (site.kind == kind && before == before_line) {
            items.push_back(completion_item(site.name_text, completion_reference,
                                            std::string(info_of(kind).word) + " on line " +
                                                file_line_text(site.word.file_line)));
        }
    }
}

void add_variables(json& items, const script_analysis& analysis, int file_line) {
    for (const auto& [name, history] : analysis.variables()) {
        if (analysis.commands()[history.declaration].word.file_line < file_line) {
            items.push_back(completion_item(name, completion_variable, kind_name(history.kind)));
        }
    }
}

}  // namespace

json range_of(const script_analysis& analysis, const line_span& span) {
    return {{"start", position_json(analysis, span.file_line, span.begin)},
            {"end", position_json(analysis, span.file_line, span.end)}};
}

json diagnostics(const script_analysis& analysis) {
    json list = json::array();
    if (const std::optional<script_error>& error = analysis.error()) {
        list.push_back({{"range", range_of(analysis, error->where)},
                        {"severity", severity_error},
                        {"source", "tarnix"},
                        {"message", error->message}});
    }
    return list;
}

json hover(const script_analysis& analysis, position at) {
    const std::optional<byte_position> where = locate(analysis, at);
    const command_site* site = where ? command_at(analysis, *where) : nullptr;
    if (site == nullptr) {
        return nullptr;
    }
    if (!contains(site->word, where->column)) {
        if (auto variable = variable_at(analysis, *where, *site)) {
            const line_span span =
                run_around(analysis.lines().line(where->file_line), *where, is_blank_or_quote);
            return plain_hover(std::string(kind_name(variable->state.history->kind)) + " " +
                                   variable->name + " = " + render(*variable->state.value) +
                                   " after this line",
                               analysis, span);
        }
    }
    std::string text(command_description(site->kind));
    if (const std::string outcome = command_outcome(analysis, *site); !outcome.empty()) {
        text += "\n" + outcome;
    }
    if (guard_skips(analysis, *site)) {
        text += "\nSkipped: its guard does not let it run.";
    }
    return plain_hover(std::move(text), analysis, site->word);
}

json definition(const script_analysis& analysis, const std::string& uri, position at) {
    const std::optional<byte_position> where = locate(analysis, at);
    const command_site* site = where ? command_at(analysis, *where) : nullptr;
    if (site == nullptr) {
        return nullptr;
    }
    if (site->kind == command::teleport) {
        const command_site* label = analysis.label(site->name_text);
        return label != nullptr ? location(analysis, uri, label->name) : json(nullptr);
    }
    if (site->kind == command::endloop) {
        const command_site* loop = analysis.command_numbered(site->target_line);
        return loop != nullptr ? location(analysis, uri, loop->name) : json(nullptr);
    }
    if (auto variable = variable_at(analysis, *where, *site)) {
        return location(analysis, uri,
                        analysis.commands()[variable->state.history->declaration].name);
    }
    return nullptr;
}

json document_symbols(const script_analysis& analysis) {
    json symbols = json::array();
    std::unordered_map<int, std::size_t> open_loops;  // line number -> index in symbols
    for (const command_site& site : analysis.commands()) {
        if (site.kind == command::label) {
            symbols.push_back(
                symbol(analysis, site.name_text, "LABEL", symbol_function, site.name, site.name));
        } else if (site.kind == command::loop) {
            open_loops.emplace(site.line_number, symbols.size());
            // An unclosed loop spans its own head, name included.
            const line_span head = {site.word.file_line, site.word.begin,
                                    std::max(site.word.end, site.name.end)};
            symbols.push_back(symbol(analysis, site.name_text,
                                     "LOOP, " + std::to_string(site.loop_count) + " times",
                                     symbol_namespace, head, site.name));
        } else if (site.kind == command::endloop) {
            // The loop's range runs to its first ENDLOOP.
            const auto open = open_loops.find(site.target_line);
            if (open != open_loops.end()) {
                symbols[open->second]["range"]["end"] = range_of(analysis, site.name)["end"];
                open_loops.erase(open);
            }
        } else if (site.kind == command::simple || site.kind == command::decimal ||
                   site.kind == command::text) {
            symbols.push_back(symbol(analysis, site.name_text, std::string(info_of(site.kind).word),
                                     symbol_variable, site.name, site.name));
        }
    }
    return symbols;
}

json completion(const script_analysis& analysis, position at) {
    const std::optional<byte_position> where = locate(analysis, at);
    json items = json::array();
    if (!where) {
        return items;
    }
    const std::string_view typed = analysis.lines().line(where->file_line).substr(0, where->column);
    switch (completion_context(typed)) {
        case completes::commands:
            add_command_words(items, false);
            break;
        case completes::guardable_commands:
            add_command_words(items, true);
            break;
        case completes::variables:
            add_variables(items, analysis, where->file_line);
            break;
        case completes::labels:
            // A TELEPORT only jumps forward.
            add_names(items, analysis, command::label, where->file_line, false);
            break;
        case completes::loops:
            add_names(items, analysis, command::loop, where->file_line, true);
            break;
        case completes::nothing:
            break;
    }
    return items;
}

}  // namespace tarnix::lsp
