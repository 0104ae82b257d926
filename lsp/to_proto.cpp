/*
 * Each function here builds the JSON for one answer or notification from a feature's result and
 * keeps nothing between calls. Byte spans become line and column through the document passed in,
 * so a span must have been computed on that same document. Edits take a different way: the
 * document turns each into a range and its new text together, and both are sent as a pair. Where
 * nothing was found, single results become null and lists become an empty array. Enumerators are
 * turned into the protocol's numbers by small switches or, where the values already agree, by a
 * cast.
 */
#include "lsp/to_proto.h"

#include <nlohmann/json.hpp>

namespace tarnix::lsp::to_proto {

using nlohmann::json;

namespace {

// With this kind of sync the client sends only the changed ranges after opening a document, so the
// server has to apply them to its own copy in order.
constexpr int incremental_document_sync = 2;

json position_json(position at) {
    return {{"line", at.line}, {"character", at.character}};
}

// For ranges that are already positions, as edit_of returns them; byte spans go through range_of.
json range_json(const range& replaced) {
    return {{"start", position_json(replaced.start)}, {"end", position_json(replaced.end)}};
}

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
    // Reached only by a value that is none of the enumerators. With no default in the switch, a
    // compiler can still warn when a new severity is not handled.
    return 1;
}

// These are the protocol's SymbolKind numbers, a different table from the completion kinds below:
// a variable is 13 here and 6 there.
int symbol_number(symbol_kind kind) {
    switch (kind) {
        case symbol_kind::label:
            return 12;  // function
        case symbol_kind::loop:
            return 3;  // namespace
        case symbol_kind::variable:
            return 13;
    }
    return 13;
}

int completion_number(completion_kind kind) {
    switch (kind) {
        case completion_kind::command:
            return 14;  // keyword
        case completion_kind::variable:
            return 6;
        case completion_kind::label_or_loop:
            return 18;  // reference
        case completion_kind::snippet:
            return 15;
    }
    return 14;
}

json diagnostic_json(const document& text, const std::string& uri, const diagnostic& found) {
    json each = {{"range", range_of(text, found.span)},
                 {"severity", severity_number(found.level)},
                 {"source", "tarnix"},
                 {"message", found.message}};
    // An empty code is left out altogether, since a client would show an empty string as a code.
    if (!found.code.empty()) {
        each["code"] = found.code;
    }
    if (found.related) {
        // The library reads a brace list as an object when each element is a pair starting with a
        // string, and as an array otherwise. The outermost braces thus make an array holding one
        // object, which the protocol wants here; dropping a pair would send the bare object.
        each["relatedInformation"] = {{{"location", location(text, uri, found.related->span)},
                                       {"message", found.related->message}}};
    }
    return each;
}

// A client sends requests only for what is announced here. The legend gives names to the bare
// numbers semantic_tokens sends: a type is an index, so 4 is "number", and modifiers are bits, so
// "simple" with "decimal" is 2 + 4 = 6. Reordering either list without its enum would recolour
// tokens with no error.
json capabilities() {
    return {
        {"textDocumentSync", {{"openClose", true}, {"change", incremental_document_sync}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {" ", "("}}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"inlayHintProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"foldingRangeProvider", true},
        {"documentFormattingProvider", true},
        {"documentRangeFormattingProvider", true},
        {"signatureHelpProvider", {{"triggerCharacters", {" ", "("}}}},
        {"semanticTokensProvider",
         {{"legend",
           // In the order of token_kind and of token_modifier's bits.
           {{"tokenTypes",
             {"keyword", "variable", "label", "namespace", "number", "string", "operator",
              "comment"}},
            {"tokenModifiers", {"declaration", "simple", "decimal", "text"}}}},
          {"full", true},
          {"range", true}}},
    };
}

}  // namespace

json initialize_result() {
    return {{"capabilities", capabilities()},
            {"serverInfo", {{"name", "tarnix-lsp"}, {"version", TARNIX_VERSION}}}};
}

// The protocol's range end is exclusive and span.end is passed on as it is, so spans must be
// half-open: bytes 4 to 7 of an ASCII first line give characters 4 and 7, which cover three
// characters.
json range_of(const document& text, byte_span span) {
    return {{"start", position_json(text.position_of(span.begin))},
            {"end", position_json(text.position_of(span.end))}};
}

json published_diagnostics(const document& text, const std::string& uri,
                           std::optional<std::int64_t> version, std::span<const diagnostic> found) {
    // Started as an array because a default json is null, and a document without findings must
    // still send a list.
    json list = json::array();
    for (const diagnostic& each : found) {
        list.push_back(diagnostic_json(text, uri, each));
    }
    json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
    if (version) {
        params["version"] = *version;
    }
    return params;
}

// A client replaces all it shows for a uri with each new list, so the empty one removes the old
// marks.
json cleared_diagnostics(const std::string& uri) {
    return {{"uri", uri}, {"diagnostics", json::array()}};
}

// A whole request, envelope included, where the other functions give only params or a result. The
// client's response carries the same id, so it must differ from those of the server's other open
// requests.
json inlay_hint_refresh(int id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "workspace/inlayHint/refresh"}};
}

// The cast is the whole conversion: message_type's values are the protocol's own numbers and must
// stay so.
json message(message_type type, const std::string& text) {
    return {{"type", static_cast<int>(type)}, {"message", text}};
}

json code_actions(const document& text, const std::string& uri,
                  std::span<const code_action> actions,
                  const std::optional<std::string>& line_ends_command) {
    json answer = json::array();
    for (const code_action& action : actions) {
        // The diagnostic is built by the same function as the published ones, so the client can
        // match the fix to the mark it already shows.
        json each = {{"kind", "quickfix"},
                     {"isPreferred", true},
                     {"diagnostics", {diagnostic_json(text, uri, action.fixed)}}};
        // Both conditions are needed: without a client command, an action that sets line ends
        // falls to the branch below and is sent with its edits.
        if (action.makes_line_ends_lf && line_ends_command) {
            // No text edit can change a line end there: the client's command does.
            const std::string title = "Save the file with LF line ends";
            each["title"] = title;
            each["command"] = {
                {"title", title}, {"command", *line_ends_command}, {"arguments", {uri}}};
        } else {
            json edits = json::array();
            for (const text_replacement& edit : action.edits) {
                // The range and the new text both come from edit_of's result; sending
                // edit.replacement with the converted range could mix two different edits.
                const text_edit_in_positions in_positions =
                    text.edit_of(edit.range.begin, edit.range.end, edit.replacement);
                edits.push_back({{"range", range_json(in_positions.replaced)},
                                 {"newText", in_positions.new_text}});
            }
            each["title"] = action.title;
            // The client applies all edits of one list against the text as it was before any of
            // them, so their ranges must not overlap or allow for one another's shifts.
            each["edit"] = {{"changes", {{uri, std::move(edits)}}}};
        }
        answer.push_back(std::move(each));
    }
    return answer;
}

// The padding asks the client for a gap before the label, so labels need no leading space.
json inlay_hints(const document& text, std::span<const inlay_hint> hints) {
    json answer = json::array();
    for (const inlay_hint& hint : hints) {
        answer.push_back({{"position", position_json(text.position_of(hint.offset))},
                          {"label", hint.label},
                          {"paddingLeft", true}});
    }
    return answer;
}

// Sent as plain text so that characters with a meaning in Markdown show as they are.
json hover(const document& text, const std::optional<hover_result>& shown) {
    if (!shown) {
        return nullptr;
    }
    return {{"contents", {{"kind", "plaintext"}, {"value", shown->text}}},
            {"range", range_of(text, shown->span)}};
}

json location(const document& text, const std::string& uri, const std::optional<byte_span>& span) {
    if (!span) {
        return nullptr;
    }
    return {{"uri", uri}, {"range", range_of(text, *span)}};
}

// The list is flat, without children. The protocol requires selectionRange to lie inside range, so
// symbol.selected must be within symbol.whole.
json document_symbols(const document& text, std::span<const document_symbol> symbols) {
    json answer = json::array();
    for (const document_symbol& symbol : symbols) {
        answer.push_back({{"name", symbol.name},
                          {"detail", symbol.detail},
                          {"kind", symbol_number(symbol.kind)},
                          {"range", range_of(text, symbol.whole)},
                          {"selectionRange", range_of(text, symbol.selected)}});
    }
    return answer;
}

json completion(std::span<const completion_item> items) {
    constexpr int snippet_format = 2;
    json answer = json::array();
    for (const completion_item& item : items) {
        json each = {
            {"label", item.label}, {"kind", completion_number(item.kind)}, {"detail", item.detail}};
        // Other items carry no insertText, and the client then inserts the label. The format makes
        // the client expand a snippet's placeholders; without it they would be typed in literally.
        if (item.kind == completion_kind::snippet) {
            each["insertText"] = item.snippet;
            each["insertTextFormat"] = snippet_format;
        }
        answer.push_back(std::move(each));
    }
    return answer;
}

json signature_help(const command_info* typed) {
    if (typed == nullptr) {
        return nullptr;
    }
    std::string label(typed->word);
    // The space is added only with operands, so a command that takes none has no trailing blank in
    // its label.
    if (!typed->operands.empty()) {
        label.append(" ").append(typed->operands);
    }
    return {{"signatures", {{{"label", label}, {"documentation", typed->synopsis}}}},
            {"activeSignature", 0}};
}

json references(const document& text, const std::string& uri,
                const std::optional<named_thing>& thing, bool with_declaration) {
    json answer = json::array();
    if (!thing) {
        return answer;
    }
    for (const name_place& place : thing->places) {
        // The declaration is recognised by its span alone, so it must equal the place's span byte
        // for byte; otherwise it would be listed even when the client asked to leave it out.
        if (with_declaration || place.span != thing->declaration) {
            answer.push_back(location(text, uri, place.span));
        }
    }
    return answer;
}

json document_highlights(const document& text, const std::optional<named_thing>& thing) {
    constexpr int read_kind = 2;
    constexpr int write_kind = 3;
    json answer = json::array();
    if (!thing) {
        return answer;
    }
    for (const name_place& place : thing->places) {
        answer.push_back({{"range", range_of(text, place.span)},
                          {"kind", place.writes ? write_kind : read_kind}});
    }
    return answer;
}

// The client fills its rename box with `name`, not with the text the range covers, so the two may
// differ.
json prepared_rename(const document& text, byte_span span, std::string_view name) {
    return {{"range", range_of(text, span)}, {"placeholder", name}};
}

// All edits go under the one uri, so a rename never reaches beyond this document.
json rename_edit(const document& text, const std::string& uri,
                 std::span<const text_replacement> edits) {
    json changes = json::array();
    for (const text_replacement& edit : edits) {
        const text_edit_in_positions in_positions =
            text.edit_of(edit.range.begin, edit.range.end, edit.replacement);
        changes.push_back(
            {{"range", range_json(in_positions.replaced)}, {"newText", in_positions.new_text}});
    }
    return {{"changes", {{uri, std::move(changes)}}}};
}

json formatting_edits(const document& text, std::span<const text_replacement> edits) {
    json answer = json::array();
    for (const text_replacement& edit : edits) {
        // These offsets count bytes of the client's text, so edit_of, which the other edits use,
        // would be the wrong conversion here.
        const text_edit_in_positions in_positions =
            text.edit_of_client_bytes(edit.range.begin, edit.range.end, edit.replacement);
        answer.push_back(
            {{"range", range_json(in_positions.replaced)}, {"newText", in_positions.new_text}});
    }
    return answer;
}

json semantic_tokens(const document& text, std::span<const token> tokens) {
    // Each token as five numbers: its line less the last token's, its start less the last
    // token's when on the same line, its length, its type and its modifiers. A token
    // cannot span lines: one that runs over a line end (a lone CR, for the protocol)
    // keeps to its first line.
    json data = json::array();
    position last;
    for (const token& each : tokens) {
        const position start = text.position_of(each.span.begin);
        const position end = text.position_of(each.span.end);
        const int length = (end.line == start.line ? end.character : text.line_length(start.line)) -
                           start.character;
        // Skipping before `last` is set matters: the client never sees this token, so the next one
        // must be counted from the last token sent.
        if (length <= 0) {
            continue;
        }
        data.push_back(start.line - last.line);
        data.push_back(start.line == last.line ? start.character - last.character
                                               : start.character);
        data.push_back(length);
        data.push_back(static_cast<int>(each.kind));
        data.push_back(each.modifiers);
        last = start;
    }
    return {{"data", std::move(data)}};
}

json folding_ranges(const document& text, std::span<const folding_range> ranges) {
    json answer = json::array();
    for (const folding_range& range : ranges) {
        const int first = text.position_of(range.first).line;
        // A loop folds its body and leaves its ENDLOOP in sight; a run of comments folds
        // to its last line.
        const int last = text.position_of(range.last).line - (range.comment ? 0 : 1);
        if (last <= first) {
            continue;
        }
        json each = {{"startLine", first}, {"endLine", last}};
        // The protocol has no kind for loops, so theirs is left out; the comment kind lets a
        // client fold all comments at once.
        if (range.comment) {
            each["kind"] = "comment";
        }
        answer.push_back(std::move(each));
    }
    return answer;
}

}  // namespace tarnix::lsp::to_proto
