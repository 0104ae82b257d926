// The features' typed results turned into the protocol's JSON, with every offset
// turned into a position of the document's lines.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "lsp/document.h"
#include "lsp/editor_features.h"

namespace tarnix::lsp::to_proto {

// initialize's answer: what the server offers, and its name and version.
nlohmann::json initialize_result();

// publishDiagnostics' params: `found` for the document's `version`, or, with none, an
// empty list for a closed document.
nlohmann::json published_diagnostics(const document& text, const std::string& uri,
                                     std::optional<std::int64_t> version,
                                     std::span<const diagnostic> found);
nlohmann::json cleared_diagnostics(const std::string& uri);

// A request of the server's own that asks the client to fetch its inlay hints again.
nlohmann::json inlay_hint_refresh(int id);

// showMessage's and logMessage's params.
enum class message_type { error = 1, warning = 2 };
nlohmann::json message(message_type type, const std::string& text);

nlohmann::json range_of(const document& text, byte_span span);

// `line_ends_command`: the client's command that sets a document's line ends to LF,
// run by a fix that does only that; without it the fix edits.
nlohmann::json code_actions(const document& text, const std::string& uri,
                            std::span<const code_action> actions,
                            const std::optional<std::string>& line_ends_command);
nlohmann::json inlay_hints(const document& text, std::span<const inlay_hint> hints);
nlohmann::json hover(const document& text, const std::optional<hover_result>& shown);
nlohmann::json location(const document& text, const std::string& uri,
                        const std::optional<byte_span>& span);
nlohmann::json document_symbols(const document& text, std::span<const document_symbol> symbols);
nlohmann::json completion(std::span<const completion_item> items);
nlohmann::json signature_help(const command_info* typed);
// references' answer: every place, the declaration's only with `with_declaration`.
nlohmann::json references(const document& text, const std::string& uri,
                          const std::optional<named_thing>& thing, bool with_declaration);
nlohmann::json document_highlights(const document& text, const std::optional<named_thing>& thing);
nlohmann::json prepared_rename(const document& text, byte_span span, std::string_view name);
nlohmann::json rename_edit(const document& text, const std::string& uri,
                           std::span<const text_replacement> edits);
// formatting's and rangeFormatting's answer: edits whose ranges are bytes of the
// client's own text.
nlohmann::json formatting_edits(const document& text, std::span<const text_replacement> edits);
// semanticTokens' answer: the tokens in the protocol's relative encoding.
nlohmann::json semantic_tokens(const document& text, std::span<const token> tokens);
nlohmann::json folding_ranges(const document& text, std::span<const folding_range> ranges);

}  // namespace tarnix::lsp::to_proto
