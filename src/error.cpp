/*
 * Builds the messages of script errors and shortens them for tools. Code that meets an error calls
 * fail with a kind, a line and the operand concerned; fail joins the kind's text, the detail and
 * the line suffix, and throws the result. tool_message takes the prefix and that suffix off again,
 * so it depends on the form create_e_message gives.
 */
#include "error.h"

#include <array>

namespace tarnix {

namespace {

// In the order of error_kind.
constexpr std::array<std::string_view, 26> error_texts = {
    "Cannot open file: ",
    "Error: unexpected end of script.  No NUKE statement.",
    "Illegal Command ",
    "Illegal Command in CHECK(FAIL) statement ",
    "Error in variable declaration format",
    "Error: Variables can only start with A-Z or a-z",
    "Error: Variable has already been declared",
    "Error: Variable has not been declared",
    "Error: Expected SIMPLE or DECIMAL variable",
    "Error: Expected SIMPLE variable",
    "Error: Expected DECIMAL variable",
    "Error: Expected TEXT variable",
    "Error: TEXT must be surrounded by \"'s",
    "Error in STUN syntax, cannot use TEXT variable",
    "Error: Cannot use ENGAGE with TEXT variables",
    "Error: Illegal ENGAGE operation",
    "Error: Cannot divide by ZERO",
    "Error: Illegal CHECK condition",
    "Error: Expected variable in CHECK statement",
    "Error: LABEL already declared",
    "Error: INFINITE LOOP!",
    "Error: LABEL has not been declared",
    "Error in LOOP declaration format: missing brackets",
    "Error in LOOP declaration format: TIMES missing",
    "Error: LOOP already declared",
    "Error: LOOP has not yet been declared",
};
static_assert(error_texts.size() == static_cast<std::size_t>(error_kind::loop_not_declared) + 1,
              "one text for every error kind");

constexpr std::string_view error_prefix = "Error: ";

}  // namespace

std::string_view error_text(error_kind kind) {
    return error_texts[static_cast<std::size_t>(kind)];
}

std::string script_error::tool_message() const {
    std::string_view shown = message;
    // Only kinds whose own text opens with the exact prefix lose it: "Error: Cannot divide by
    // ZERO" becomes "Cannot divide by ZERO", while "Error in STUN syntax" keeps its first word.
    if (shown.starts_with(error_prefix) && error_text(kind).starts_with(error_prefix)) {
        shown.remove_prefix(error_prefix.size());
    }
    if (line_number > 0) {
        // " on line N" is the last thing every message that names a line holds.
        const std::size_t suffix = create_e_message("", line_number).size();
        shown.remove_suffix(std::min(suffix, shown.size()));
    }
    return std::string(shown);
}

std::string create_e_message(std::string message, int line_number) {
    message += " on line ";
    message += std::to_string(line_number);
    return message;
}

void fail(error_kind kind, int line_number, std::string_view subject, std::string_view detail) {
    std::string message(error_text(kind));
    message.append(detail);
    throw interpreter_exception(kind, create_e_message(std::move(message), line_number),
                                line_number, subject);
}

}  // namespace tarnix
