// The answers to an editor's questions about one analysed script, as protocol JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "analysis.h"

namespace tarnix::lsp {

// A position as the protocol gives it: 0-based line, UTF-16 column.
struct position {
    int line = 0;
    int character = 0;
};

nlohmann::json range_of(const script_analysis& analysis, const line_span& span);

// publishDiagnostics' list: the first error, or nothing for a clean script.
nlohmann::json diagnostics(const script_analysis& analysis);

// Each returns the result of its request: null where there is nothing to show.
nlohmann::json hover(const script_analysis& analysis, position at);
nlohmann::json definition(const script_analysis& analysis, const std::string& uri, position at);
nlohmann::json document_symbols(const script_analysis& analysis);
nlohmann::json completion(const script_analysis& analysis, position at);

}  // namespace tarnix::lsp
