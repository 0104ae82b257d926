// What the editor server answers, computed from the core's analysis of a script as
// typed results: positions are byte offsets into the text the analysis read, and
// nothing here knows the protocol. This is the one module of the server that asks the
// analysis anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnix/analysis.h"

namespace tarnix::lsp {

// What a client may choose about the checks.
struct check_settings {
    // Names of findings to leave out; an error cannot be.
    std::vector<std::string> disabled;
};

// Whether `name` names a finding that a client may leave out.
bool is_finding_that_may_be_left_out(std::string_view name);

// The analysis of `text`, which must outlive it.
std::unique_ptr<analysis> analyse(std::string_view text, const check_settings& settings);

struct related_place {
    byte_span span;
    std::string message;
};

struct diagnostic {
    severity level = severity::error;
    std::string_view code;  // empty for the count of those left unshown
    std::string message;
    byte_span span;
    std::optional<related_place> related;
};

// The first error with its notes, then the warnings, notes and hints; the first
// thousand, and a count of the rest.
std::vector<diagnostic> diagnostics(const analysis& result);

struct text_replacement {
    byte_span range;
    std::string replacement;
};

struct code_action {
    std::string title;
    diagnostic fixed;
    // Either the edits, or, for a fix that only gives CR LF line ends as LF, nothing but
    // that wish: a client that can set a document's line ends does so.
    std::vector<text_replacement> edits;
    bool makes_line_ends_lf = false;
};

// The quick fix of each finding on the lines that `range` touches.
std::vector<code_action> code_actions(const analysis& result, byte_span range);

struct inlay_hint {
    std::uint32_t offset = 0;
    std::string label;
};

// How often the run executes each line that `range` touches and that runs more than
// once or never, at the line's end.
std::vector<inlay_hint> inlay_hints(const analysis& result, byte_span range);

struct hover_result {
    std::string text;
    byte_span span;
};

// What hovering over byte `offset` shows, cut to a readable size.
std::optional<hover_result> hover(const analysis& result, std::uint32_t offset);

// Where the label, loop or variable named at `offset` is declared.
std::optional<byte_span> definition(const analysis& result, std::uint32_t offset);

enum class symbol_kind { label, loop, variable };

struct document_symbol {
    std::string name;
    std::string detail;
    symbol_kind kind = symbol_kind::label;
    byte_span whole;     // a loop's spans to its ENDLOOP
    byte_span selected;  // the name
};

std::vector<document_symbol> document_symbols(const analysis& result);

enum class completion_kind { command, variable, label_or_loop };

struct completion_item {
    std::string label;
    completion_kind kind = completion_kind::command;
    std::string detail;
};

// What fits a cursor at `offset`: command words, variables, labels or loops.
std::vector<completion_item> completion(const analysis& result, std::uint32_t offset);

}  // namespace tarnix::lsp
