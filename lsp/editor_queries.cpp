/*
 * Answers an editor's requests about one analysed script by turning the core's spans, findings and
 * commands into protocol JSON. A request's position goes through offset_of to a byte offset, the
 * core is asked what stands at that offset or on that file line, and the spans found go back out
 * through range_of and position_of. No state is kept between calls: each answer is built anew from
 * the `analysis` passed in. Requests for one thing answer null when there is nothing to show,
 * those for a list answer an empty array.
 */
#include "editor_queries.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "tarnix/hover.h"
#include "tarnix/lexer.h"
#include "text_position.h"

namespace tarnix::lsp {

using nlohmann::json;

namespace {

// The uri is the request's own, since each place found lies in the script that was asked about.
json location(const analysis& result, const std::string& uri, byte_span span) {
    return {{"uri", uri}, {"range", range_of(result, span)}};
}

// The protocol's numbers for the kinds used here.
enum symbol_kind { symbol_function = 12, symbol_variable = 13, symbol_namespace = 3 };
enum completion_kind {
    completion_variable = 6,
    completion_keyword = 14,
    completion_reference = 18
};
// The protocol's severities: error, warning, information, hint.
int severity_number(severity level) {
    switch (level) {
        case severity::error:
            return 1;
        case severity::warning:
            return 2;
        case severity::note:
            return 3;
        case severity::hint:
            return 4;
    }
    // Reached only by a value outside the four cases, which then counts as an error.
    return 1;
}

json diagnostic(const analysis& result, const std::string& uri, const finding& found) {
    json each = {{"range", range_of(result, found.span)},
                 {"severity", severity_number(found.level)},
                 {"code", found.name},
                 {"source", "tarnix"},
                 {"message", found.message}};
    if (found.related) {
        // The braces nest an object in an array: the protocol wants a list here, and this one
        // holds a single entry.
        each["relatedInformation"] = {{{"location", location(result, uri, found.related->span)},
                                       {"message", found.related->message}}};
    }
    return each;
}

// A protocol position read from a request, as the position_of of its byte offset; one
// beyond the text is at its end.
std::uint32_t offset_in_range(const analysis& result, const json& at) {
    const position wanted = {at.at("line").get<int>(), at.at("character").get<int>()};
    if (wanted.line >= result.file_line_count()) {
        return static_cast<std::uint32_t>(result.text().size());
    }
    // offset_of can fail here only for a negative line or character, as lines past the text
    // returned above; such a position counts as the start of the text.
    return offset_of(result, wanted).value_or(0);
}

// A hover is read in a small window: a longer text, such as a huge printed one, is cut
// at a character's start, and the cut says so.
constexpr std::size_t longest_hover = 4096;

std::string cut_for_hover(std::string text) {
    if (text.size() <= longest_hover) {
        return text;
    }
    std::size_t end = longest_hover;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. When the first byte to be dropped is
    // one, the end steps back to that character's first byte, so the whole character goes: one in
    // bytes 4095 to 4097 moves the end from 4096 to 4095. text[end] exists because the text is
    // longer than the limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    // Taken before the resize, so that the notice gives the full length. The notice itself comes
    // on top of the limit.
    const std::size_t whole = text.size();
    text.resize(end);
    text += "\n[cut: the whole text is " + std::to_string(whole) + " bytes]";
    return text;
}

// The protocol wants `selected` to lie within `whole`, so a caller must pass spans that keep to
// this. It does not accept an empty name either, hence the text put in its place.
json symbol(const analysis& result, std::string_view name, std::string detail, int kind,
            byte_span whole, byte_span selected) {
    return {{"name", name.empty() ? "(no name)" : name},
            {"detail", std::move(detail)},
            {"kind", kind},
            {"range", range_of(result, whole)},
            {"selectionRange", range_of(result, selected)}};
}

json completion_item(std::string_view label, int kind, std::string_view detail) {
    return {{"label", label}, {"kind", kind}, {"detail", detail}};
}

// What a cursor after `typed` (the line up to it) completes.
enum class completes { commands, guardable_commands, variables, labels, loops, nothing };

// Reads the line from its front, one command per round, until a command decides what fits. With
// "CHECKFAIL TELEPORT " the first round cuts CHECKFAIL off, and the second finds TELEPORT and
// answers labels. Each further round starts behind the word just read, so the text shrinks and the
// loop ends.
completes completion_context(std::string_view typed) {
    // A CHECK's or CHECKFAIL's guarded command is read again as a line of its own.
    for (bool guarded = false;; guarded = true) {
        // The parts must be views into `typed`: the comparison below and the cuts for CHECK and
        // CHECKFAIL find the end of a part by its address.
        const command_line split = split_command(typed);
        // The word is still being typed while no space follows it.
        if (split.word.data() + split.word.size() == typed.data() + typed.size()) {
            return guarded ? completes::guardable_commands : completes::commands;
        }
        const command_info* word = find_command(split.word);
        // After a word that is no command, nothing can be said about what its operand would be.
        if (word == nullptr) {
            return completes::nothing;
        }
        // A `break` in here leaves only the switch and so starts the next round with the shortened
        // `typed`; the other cases return.
        switch (word->kind) {
            case command::check: {
                const check_operand read = read_check(split.operand);
                // Without a closing the CHECK's own operand is still being typed, and variables
                // fit there. Once it is closed, what follows it is the guarded command.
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
            // The declarations and LABEL give a new name, so a list of existing names has nothing
            // to offer them.
            case command::nuke:
            case command::simple:
            case command::decimal:
            case command::text:
            case command::label:
                return completes::nothing;
        }
    }
}

// With `only_guardable` set, the commands that cannot stand behind a CHECK or CHECKFAIL are left
// out.
void add_command_words(json& items, bool only_guardable) {
    for (const command_info& row : command_table) {
        if (row.may_be_guarded || !only_guardable) {
            items.push_back(
                completion_item(row.word, completion_keyword, command_description(row.kind)));
        }
    }
}

// This and is_loop have the signature of declares_variable, so that any of the three can be passed
// to add_names as `wanted`.
bool is_label(command kind) {
    return kind == command::label;
}
bool is_loop(command kind) {
    return kind == command::loop;
}

// The names that commands of a `wanted` kind give, on file lines before `file_line`
// (before_line) or from it on.
void add_names(json& items, const analysis& result, int file_line, bool before_line,
               bool (*wanted)(command)) {
    for (const command_view facts : result.commands()) {
        if (!wanted(facts.kind()) || (facts.file_line() < file_line) != before_line) {
            continue;
        }
        const std::string_view word = info_of(facts.kind()).word;
        if (declares_variable(facts.kind())) {
            items.push_back(
                completion_item(result.text_of(facts.name()), completion_variable, word));
        } else {
            // The line number tells apart entries that share a name.
            items.push_back(completion_item(
                result.text_of(facts.name()), completion_reference,
                std::string(word) + " on line " + std::to_string(facts.file_line())));
        }
    }
}

}  // namespace

json position_of(const analysis& result, std::uint32_t offset) {
    const int file_line = result.file_line_of(offset);
    const std::uint32_t line_start = result.line_start(file_line);
    // The column is counted from the bytes between the line's start and the offset: on a line that
    // begins with é, two bytes in UTF-8, byte offset 2 from the start is character 1.
    return {{"line", file_line - 1},
            {"character",
             protocol::utf16_column(result.file_line_text(file_line), offset - line_start)}};
}

std::optional<std::uint32_t> offset_of(const analysis& result, position at) {
    if (at.line < 0 || at.line >= result.file_line_count() || at.character < 0) {
        return std::nullopt;
    }
    // The check above keeps `at.line` below the line count, so adding 1 cannot overflow.
    const int file_line = at.line + 1;
    return result.line_start(file_line) + static_cast<std::uint32_t>(protocol::byte_column(
                                              result.file_line_text(file_line), at.character));
}

json range_of(const analysis& result, byte_span span) {
    return {{"start", position_of(result, span.begin)}, {"end", position_of(result, span.end)}};
}

json diagnostics(const analysis& result, const std::string& uri) {
    // A list longer than anyone reads would cost more to send and show than the whole
    // check: the rest is counted on the first line.
    constexpr std::size_t most = 1000;
    const std::span<const finding> findings(result.findings());
    json list = json::array();
    // first() must not be asked for more elements than the span has, hence the smaller of the two
    // numbers.
    for (const finding& found : findings.first(std::min(findings.size(), most))) {
        list.push_back(diagnostic(result, uri, found));
    }
    // 1203 findings give 1001 entries, the last one saying that 203 more are not shown. That entry
    // carries no code, as it stands for no single finding.
    if (findings.size() > most) {
        list.push_back(
            {{"range", range_of(result, {0, 0})},
             {"severity", severity_number(severity::note)},
             {"source", "tarnix"},
             {"message", std::to_string(findings.size() - most) +
                             " more findings are not shown; tarnix-check lists them all"}});
    }
    return list;
}

json code_actions(const analysis& result, const std::string& uri, const json& range) {
    const int first = result.file_line_of(offset_in_range(result, range.at("start")));
    const int last = result.file_line_of(offset_in_range(result, range.at("end")));
    json actions = json::array();
    for (const finding& found : result.findings()) {
        // Only the line a finding is reported on is compared. The columns of `range` play no part,
        // so a bare cursor, whose start equals its end, gets the fixes of its whole line.
        if (!found.fix || found.file_line < first || found.file_line > last) {
            continue;
        }
        json edits = json::array();
        for (const text_edit& edit : found.fix->edits) {
            edits.push_back(
                {{"range", range_of(result, edit.range)}, {"newText", edit.replacement}});
        }
        // The diagnostic is built by the same function as the published list, so a client can
        // match the action to the entry it already shows. The edits are keyed by the document's
        // uri.
        actions.push_back({{"title", found.fix->title},
                           {"kind", "quickfix"},
                           {"isPreferred", true},
                           {"diagnostics", {diagnostic(result, uri, found)}},
                           {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
    }
    return actions;
}

json inlay_hints(const analysis& result, const json& range) {
    json hints = json::array();
    // Without execution counts no line has anything to tell, and the answer is an empty list.
    if (!result.executions_counted()) {
        return hints;
    }
    const int first = result.file_line_of(offset_in_range(result, range.at("start")));
    const int last = result.file_line_of(offset_in_range(result, range.at("end")));
    // Both ends are included, so the line on which the range ends gets its hint too. A range whose
    // end lies on an earlier line than its start gives none.
    for (int file_line = first; file_line <= last; ++file_line) {
        const std::string label = runs_text(result, file_line);
        if (label.empty()) {
            continue;
        }
        // The offset just behind the last byte of the line's text, where the hint is drawn. It
        // must still count as part of this line for position_of to give the right place.
        const auto line_end = result.line_start(file_line) +
                              static_cast<std::uint32_t>(result.file_line_text(file_line).size());
        hints.push_back(
            {{"position", position_of(result, line_end)}, {"label", label}, {"paddingLeft", true}});
    }
    return hints;
}

json hover(const analysis& result, position at) {
    const std::optional<std::uint32_t> offset = offset_of(result, at);
    // `tarnix::hover` is the core's function, not this one. A position outside the text has no
    // offset and ends in null, just like one where the core has nothing to show.
    const std::optional<hover_info> shown = offset ? tarnix::hover(result, *offset) : std::nullopt;
    if (!shown) {
        return nullptr;
    }
    // The range covers the full span that the text is about, even when the text itself was cut.
    return {{"contents", {{"kind", "plaintext"}, {"value", cut_for_hover(present(*shown))}}},
            {"range", range_of(result, shown->span)}};
}

json definition(const analysis& result, const std::string& uri, position at) {
    const std::optional<std::uint32_t> offset = offset_of(result, at);
    const std::optional<command_view> facts = offset ? result.command_at(*offset) : std::nullopt;
    if (!facts) {
        return nullptr;
    }
    // On these two commands the cursor may stand anywhere that command_at assigns to them, and the
    // answer is the name of the command they lead to. One without a target gives null, with no
    // search for a variable.
    if (facts->kind() == command::teleport || facts->kind() == command::endloop) {
        const std::optional<command_view> target = facts->target();
        return target ? location(result, uri, target->name()) : json(nullptr);
    }
    // `offset` holds a value here, as `facts` could not have been set without it.
    if (const auto variable = variable_at(result, *offset)) {
        return location(result, uri, variable->state.declaration.name());
    }
    return nullptr;
}

// Builds a flat list in one walk over the commands. A LOOP is entered with a provisional range,
// which its ENDLOOP widens later in the same walk.
json document_symbols(const analysis& result) {
    json symbols = json::array();
    // Holds indexes because they stay valid while later entries make the array grow; references
    // into it would not.
    std::unordered_map<int, std::size_t> open_loops;  // line number -> index in symbols
    for (const command_view facts : result.commands()) {
        const byte_span name_span = facts.name();
        const std::string_view name = result.text_of(name_span);
        if (facts.kind() == command::label) {
            symbols.push_back(symbol(result, name, "LABEL", symbol_function, name_span, name_span));
        } else if (facts.kind() == command::loop) {
            // Must come before the push_back, as the size at this point is the index that the new
            // entry will get.
            open_loops.emplace(facts.line_number(), symbols.size());
            // An unclosed loop spans its own head, name included.
            const byte_span head = {facts.word().begin, std::max(facts.word().end, name_span.end)};
            symbols.push_back(symbol(result, name,
                                     "LOOP, " + std::to_string(facts.loop_count()) + " times",
                                     symbol_namespace, head, name_span));
        } else if (facts.kind() == command::endloop) {
            // The loop's range runs to its first ENDLOOP.
            const std::optional<command_view> loop = facts.target();
            // An ENDLOOP without a target changes nothing. The key is line_number() both here and
            // at the LOOP; mixing it with file_line() could miss the entry.
            const auto open = loop ? open_loops.find(loop->line_number()) : open_loops.end();
            if (open != open_loops.end()) {
                symbols[open->second]["range"]["end"] = position_of(result, name_span.end);
                open_loops.erase(open);
            }
        } else if (declares_variable(facts.kind())) {
            symbols.push_back(symbol(result, name, std::string(info_of(facts.kind()).word),
                                     symbol_variable, name_span, name_span));
        }
    }
    return symbols;
}

json completion(const analysis& result, position at) {
    const std::optional<std::uint32_t> offset = offset_of(result, at);
    json items = json::array();
    if (!offset) {
        return items;
    }
    const int file_line = at.line + 1;
    // Only the text up to the cursor counts; what follows on the line has no influence. offset_of
    // holds the column within the line, so the length never runs past it.
    const std::string_view typed =
        result.file_line_text(file_line).substr(0, *offset - result.line_start(file_line));
    switch (completion_context(typed)) {
        case completes::commands:
            add_command_words(items, false);
            break;
        case completes::guardable_commands:
            add_command_words(items, true);
            break;
        case completes::variables:
            // Only variables declared on an earlier line than the cursor's are offered.
            add_names(items, result, file_line, true, declares_variable);
            break;
        case completes::labels:
            // A TELEPORT only jumps forward.
            add_names(items, result, file_line, false, is_label);
            break;
        case completes::loops:
            // Only the order of lines is checked, so a loop that already has its ENDLOOP is
            // offered as well.
            add_names(items, result, file_line, true, is_loop);
            break;
        case completes::nothing:
            break;
    }
    return items;
}

}  // namespace tarnix::lsp
