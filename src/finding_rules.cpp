// The kinds of findings: one row each, with its one-line explanation. Each kind's long
// explanation stands beside it, in finding_explanations.cpp.
#include "tarnix/finding.h"

namespace tarnix {

namespace {

// Holds the fixed table of finding kinds and the lookups over it, so that a kind's name, severity
// and one-line explanation are written down in one place. The code that finds traps passes only a
// rule name: finding_rule_named() turns it into a row, and the finding takes its level and name
// from there. The table is constant and lives as long as the program, so the span, pointers and
// views handed out stay valid without an owner. Row order matters, as finding_explanations()
// follows it: a row added, moved or removed here needs the same change there.
constexpr finding_rule rules[] = {
    {.name = "parse-error",
     .level = severity::error,
     .explanation = "The command line stops the script with this message before anything runs."},
    {.name = "run-error",
     .level = severity::error,
     .explanation = "The command line stops the run with this message when it reaches this line."},
    {.name = "unreadable-file",
     .level = severity::error,
     .explanation = "The file cannot be opened or read."},
    {.name = "dropped-command",
     .level = severity::warning,
     .explanation = "A line that holds \"#\" anywhere is dropped whole, also when the \"#\" is "
                    "inside a text or after a command."},
    {.name = "crlf-line-ends",
     .level = severity::warning,
     .explanation = "The file's lines end in CR LF: the carriage return stays in every line, so "
                    "commands and texts carry it."},
    {.name = "value-fixed-in-loop",
     .level = severity::warning,
     .explanation = "A line in a loop that runs more than once reads a variable that another "
                    "line of the loop sets: values are fixed once, while the script is parsed, so "
                    "it reads the same value on every pass."},
    {.name = "computed-once-in-loop",
     .level = severity::warning,
     .explanation = "An ENGAGE in a loop that runs more than once reads the variable it sets: "
                    "it computes once, while the script is parsed, so a running total or a "
                    "countdown does not move."},
    {.name = "loop-count-replaced",
     .level = severity::warning,
     .explanation = "All loops share one counter, which every LOOP line sets while the script is "
                    "parsed: the run starts with the count of the last LOOP line."},
    {.name = "unreached-line",
     .level = severity::warning,
     .explanation = "The run never reaches this line: a TELEPORT jumps over it, or it stands "
                    "after the run's end or its error."},
    {.name = "check-without-bracket",
     .level = severity::warning,
     .explanation = "The character after CHECK is dropped unread, as if it were the condition's "
                    "opening bracket."},
    {.name = "loop-head-shape",
     .level = severity::warning,
     .explanation = "A LOOP head's first and last characters are dropped unread, and only the "
                    "count and TIMES inside count: anything else there is ignored."},
    {.name = "unused-variable",
     .level = severity::hint,
     .explanation = "A declared variable that no line reads."},
    {.name = "unused-label",
     .level = severity::hint,
     .explanation = "A LABEL that no TELEPORT jumps to."},
    {.name = "language-line",
     .level = severity::note,
     .explanation = "The command line counts lines otherwise than the file does: the line "
                    "number in its message is not the file's line."},
    {.name = "carriage-return",
     .level = severity::note,
     .explanation = "The failing line ends in a carriage return, which stays part of its command."},
    {.name = "tab-for-space",
     .level = severity::note,
     .explanation = "Only spaces separate words: a tab is part of a word."},
    {.name = "line-of-spaces",
     .level = severity::note,
     .explanation = "A line of spaces is kept, unlike an empty line, and has no command word."},
    {.name = "loop-head-space",
     .level = severity::note,
     .explanation = "More than one space between a LOOP's name and its head: the second space is "
                    "dropped as the head's opening bracket."},
    {.name = "glued-command-word",
     .level = severity::note,
     .explanation = "A command word needs a space after it, before its operand."},
    {.name = "misspelt-command",
     .level = severity::note,
     .explanation = "An unknown command word that is one slip from a command word."},
    {.name = "unquoted-name",
     .level = severity::note,
     .explanation = "An unquoted operand of FIRE or FIRELN must be a declared variable's name; "
                    "this one is close to a declared name."},
    {.name = "misspelt-name",
     .level = severity::note,
     .explanation = "An undeclared name that differs from a declared one by letter case or one "
                    "letter."},
    {.name = "misspelt-label",
     .level = severity::note,
     .explanation = "A TELEPORT's label that no line declares is one slip from a LABEL further "
                    "down."},
    {.name = "misspelt-loop",
     .level = severity::note,
     .explanation = "An ENDLOOP's name that no LOOP above declares is one slip from one that "
                    "does."},
    {.name = "exponent-sign",
     .level = severity::note,
     .explanation = "ENGAGE takes the sign of a number's exponent for its operator."},
};

}  // namespace

// Maps a level to a lower-case word; the views point at string literals, so a caller may keep
// them.
std::string_view severity_name(severity level) {
    // Without a default case, a compiler that checks switches over enums can warn when a new
    // severity has no word here.
    switch (level) {
        case severity::error:
            return "error";
        case severity::warning:
            return "warning";
        case severity::note:
            return "note";
        case severity::hint:
            return "hint";
    }
    // Reached only by a value that matches no case, such as an integer cast to severity: the
    // caller then gets an empty view.
    return {};
}

// Gives a view of the whole table without copying it, in the order the rows are written.
std::span<const finding_rule> finding_rules() {
    return rules;
}

// Looks a row up by its exact name, letter case included: "unused-label" gives the row with level
// hint, "Unused-Label" gives null. make() in findings.cpp reads the level straight from the
// result, so every name passed to it must have a row here. Renaming a row means changing those
// calls too, and the list of suggestions there if it holds the name.
const finding_rule* finding_rule_named(std::string_view name) {
    // Bound by reference, since the address of the row is returned: a copy would be gone once the
    // loop ends. Names must be unique, because the first match wins and a later row of the same
    // name would never be found.
    for (const finding_rule& each : rules) {
        if (each.name == name) {
            return &each;
        }
    }
    // No row has this name; a caller that takes names from elsewhere has to test for null.
    return nullptr;
}

}  // namespace tarnix
