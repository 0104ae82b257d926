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

// How the analysis reads a script's line ends.
struct reading {
    // As the command line reads a file on this system: on Windows each CR LF is then one
    // line end.
    bool as_file = false;
};

// Whether `name` names a finding that a client may leave out.
bool is_finding_that_may_be_left_out(std::string_view name);

// What a document's analysis is asked for, with `settings`.
analysis_options analysis_options_of(const check_settings& settings);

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

// At the end of each line that `range` touches: what the line fixed ("Prints: 3", "n is
// now 2."), when `values` is set, and how often the run executes it when that is more
// than once or never. While the script has an error the lines before it keep their
// values; their counts are not known, since nothing runs.
std::vector<inlay_hint> inlay_hints(const analysis& result, byte_span range, bool values);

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

enum class completion_kind { command, variable, label_or_loop, snippet };

struct completion_item {
    std::string label;
    completion_kind kind = completion_kind::command;
    std::string detail;
    std::string snippet;  // for a snippet: its text, with the protocol's $1 fields
};

// What fits a cursor at `offset`: command words, variables, labels or loops; at a
// line's start also snippets of a loop, a CHECK and a jump.
std::vector<completion_item> completion(const analysis& result, std::uint32_t offset);

// The command whose operands are being typed at `offset`, for its synopsis.
const command_info* command_being_typed(const analysis& result, std::uint32_t offset);

// A name the script declares (a variable, a label, a loop) and every place that names
// it, each marked as giving it its value (a declaration, a FORCE's or ENGAGE's target,
// a LABEL, a LOOP) or reading it.
struct name_place {
    byte_span span;
    bool writes = false;
};
enum class named_kind { variable, label, loop };
struct named_thing {
    named_kind kind = named_kind::variable;
    std::string name;
    byte_span declaration;
    std::vector<name_place> places;  // in the order of the text, the declaration's too
};
// What the name at `offset` names, if it is one that the script declares.
std::optional<named_thing> name_at(const analysis& result, std::uint32_t offset);

// A rename of the name at `offset` to `new_name`: the edits, or why it is refused. It
// is refused for a name the script could not declare, a name already declared, a
// script with an error, and whenever the renamed script, analysed again, would not fix
// the same values, print the same texts or fail with the same first error.
struct rename_result {
    std::vector<text_replacement> edits;
    std::string refusal;  // empty when the rename may be made
};
rename_result rename(const analysis& result, std::uint32_t offset, std::string_view new_name);
// What a rename at `offset` would rename: the name's span, or why none can be.
struct rename_target {
    std::optional<byte_span> span;
    std::string refusal;
};
rename_target prepare_rename(const analysis& result, std::uint32_t offset);

// The colours of a script, from what the parse read: command words (a guarded
// command's too), variables by kind, labels, loops, numbers, texts, operators, and each
// dropped line (one holding "#") as a comment; in the order of the text.
enum class token_kind { keyword, variable, label, loop, number, text, operator_sign, comment };
// Modifiers, as bits: a declaration, and the kind of a variable.
enum token_modifier : unsigned {
    declaration_modifier = 1U << 0U,
    simple_modifier = 1U << 1U,
    decimal_modifier = 1U << 2U,
    text_modifier = 1U << 3U,
};
struct token {
    byte_span span;
    token_kind kind = token_kind::keyword;
    unsigned modifiers = 0;
};
std::vector<token> semantic_tokens(const analysis& result, byte_span range);

// The edits that bring the file lines that `range` touches into the one layout of a
// script, `text` being the text the analysis `result` was made of, read as `read` says;
// every line for a whole document. The edits' ranges are bytes of `text` itself.
std::vector<text_replacement> formatting(const analysis& result, std::string_view text,
                                         std::optional<byte_span> range, reading read);

// Folding: the body of each LOOP to its ENDLOOP, and each run of two or more dropped
// lines.
struct folding_range {
    std::uint32_t first = 0;  // offsets on the first and the last line folded
    std::uint32_t last = 0;
    bool comment = false;
};
std::vector<folding_range> folding_ranges(const analysis& result);

}  // namespace tarnix::lsp
