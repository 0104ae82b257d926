// The answers to an editor's questions about one analysed script, as protocol JSON. The
// core counts file lines from 1 and positions in bytes; the protocol counts lines from
// 0 and columns in UTF-16 units: position_of and offset_of convert, here only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tarnix/analysis.h"

namespace tarnix::lsp {

// A position as the protocol gives it: 0-based line, UTF-16 column.
struct position {
    int line = 0;
    int character = 0;
};

// The protocol position of byte `offset`, and the byte offset of a position (the end
// of its line for a column beyond it; none for a line beyond the text).
nlohmann::json position_of(const analysis& result, std::uint32_t offset);
std::optional<std::uint32_t> offset_of(const analysis& result, position at);
nlohmann::json range_of(const analysis& result, byte_span span);

// publishDiagnostics' list: the first error with its notes, then the warnings, notes
// and hints, each named by its code; the first thousand, and a count of the rest.
nlohmann::json diagnostics(const analysis& result, const std::string& uri);

// codeAction's answer: the quick fix of each finding on the lines of `range` that has
// one (an editor asks with the cursor's position or a selection).
nlohmann::json code_actions(const analysis& result, const std::string& uri,
                            const nlohmann::json& range);

// inlayHint's answer: how often the run executes each line in `range` that runs more
// than once or never.
nlohmann::json inlay_hints(const analysis& result, const nlohmann::json& range);

// Each returns the result of its request: null where there is nothing to show.
nlohmann::json hover(const analysis& result, position at);
nlohmann::json definition(const analysis& result, const std::string& uri, position at);
nlohmann::json document_symbols(const analysis& result);
nlohmann::json completion(const analysis& result, position at);

}  // namespace tarnix::lsp
