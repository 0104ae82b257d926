// How a line is read: its command word, its operand and each command's operand taken
// apart, exactly as the parse reads them (the parse calls the same code). Every part is
// a view into the text given, so a tool finds its place by the view's position. Only the
// space character is a blank.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnix/command_table.h"
#include "tarnix/script_error.h"

namespace tarnix {

// Where `part`, a view that a reading gave of `text`, stands in it.
inline byte_span span_within(std::string_view text, std::string_view part) {
    const auto begin = static_cast<std::uint32_t>(part.data() - text.data());
    return {begin, begin + static_cast<std::uint32_t>(part.size())};
}

// Whether the reader keeps a line of the file (given without its newline) for the parse,
// or drops it: an empty line, or one that holds "#" anywhere, quotes or not.
enum class line_reading { kept, dropped_empty, dropped_for_hash };
line_reading reading_of_line(std::string_view line);

// A line split into the command word (its first space-delimited word, once the line is
// trimmed) and the operand (the rest, trimmed).
struct command_line {
    std::string_view word;
    std::string_view operand;
};
command_line split_command(std::string_view line);

// The row of a command word in any letter case, or nullptr.
const command_info* find_command(std::string_view word);

// FORCE's and ENGAGE's operand: the target before the first "=" and the value after it,
// both trimmed; without "=" the whole operand is the target and the value is empty.
struct assignment {
    std::string_view target;
    std::string_view value;
};
assignment read_assignment(std::string_view operand);

// ENGAGE's expression: the first of "*", "/", "+" and "-" that occurs anywhere is its
// operation, split at its first occurrence after the first character (an operator
// character in front is the left operand's sign).
struct arithmetic {
    char operation = '\0';  // none when the expression has no place to split
    std::string_view operator_text;
    std::string_view left;  // trimmed
    std::string_view right;
};
arithmetic read_arithmetic(std::string_view expression);

// CHECK's operand: the character in front is dropped unread as the opening bracket, the
// condition runs to the first ")", and the guarded command follows it.
struct check_operand {
    std::string_view opening;    // the character read as the opening bracket
    std::string_view condition;  // trimmed
    std::string_view closing;    // the first ")", empty when there is none
    std::string_view guarded;    // trimmed
};
check_operand read_check(std::string_view operand);

// CHECK's condition: the first of "<", ">", "==", "!=" that occurs anywhere is its
// comparison, split at the first occurrence of its first character.
struct comparison {
    std::string_view symbol;  // empty when the condition holds no comparison
    std::string_view left;    // trimmed
    std::string_view right;
};
comparison read_comparison(std::string_view condition);

// LOOP's operand: the name up to the first space, and the head after it, whose first and
// last characters are dropped unread as its brackets.
struct loop_head {
    std::string_view name;
    std::string_view head;
    bool bracketed = false;   // the head holds both "(" and ")"
    std::string_view count;   // bracketed: the word that gives the count
    std::string_view rest;    // bracketed: what follows the count inside the brackets
    bool says_times = false;  // "TIMES" in any letter case stands in the rest
};
loop_head read_loop_head(std::string_view operand);

// The command that a CHECK or CHECKFAIL line guards, from its operand; empty otherwise.
std::string_view guarded_command(command kind, std::string_view operand);

// What each piece of an operand is, for a tool that colours, renames or explains it.
enum class operand_role : std::uint8_t {
    declared_name,  // the name a SIMPLE, DECIMAL or TEXT line declares
    target,         // the variable a FORCE or ENGAGE sets
    value,          // FORCE's value: a number, a quoted text or a TEXT variable
    printed,        // FIRE's and FIRELN's operand: a quoted text or a variable
    pause,          // STUN's operand: milliseconds or a variable
    left,           // an operand of ENGAGE's expression or CHECK's condition
    right,
    operation,   // ENGAGE's operator, CHECK's comparison
    bracket,     // what CHECK and LOOP read as their brackets
    guarded,     // the command a CHECK or CHECKFAIL guards: a command line of its own
    label_name,  // a LABEL's or TELEPORT's label
    loop_name,   // a LOOP's or ENDLOOP's loop
    loop_count,  // the count word of a LOOP head
    loop_rest,   // what follows the count in a LOOP head (TIMES, and anything else)
};

struct operand_part {
    operand_role role;
    std::string_view text;
};

// The pieces of a command's operand in the order they stand, empty ones left out; what a
// piece names (a variable or a literal) is the parse's to say.
class operand_parts {
  public:
    operand_parts(command kind, std::string_view operand);

    const operand_part* begin() const { return parts.data(); }
    const operand_part* end() const { return parts.data() + count; }
    std::size_t size() const { return count; }

  private:
    void add(operand_role role, std::string_view text);

    std::array<operand_part, 7> parts{};
    std::size_t count = 0;
};

}  // namespace tarnix
