// What the parse read of each command, written by the parse itself when a tool asks for
// it (the analysis): one 20-byte record per parsed command, indexed by line number - 1
// as the program's records are, and side arrays for the few commands that carry more.
// The program keeps what running needs (a FIRE's text, a STUN's pause, a LOOP's count,
// where a TELEPORT or ENDLOOP goes, whether a guard lets its command run); the record
// keeps where each command stands and which declarations it names.
#pragma once

#include <cstdint>
#include <cstring>
#include <variant>

#include "large_array.h"
#include "tarnix/command_table.h"
#include "tarnix/lexer.h"
#include "variable.h"

namespace tarnix {

inline constexpr std::uint32_t no_command = UINT32_MAX;

// A command runs from its word to the end of its line, blanks at the end left out (a
// guarded command's line is its CHECK's), so its end is not kept.
struct command_record {
    std::uint32_t file_line = 0;  // 1-based
    std::uint32_t begin = 0;      // the command word's first byte in the script
    // The declaration (its command's index) of the variable that the command sets (FORCE,
    // ENGAGE), or else reads first (FIRE, FIRELN, STUN, CHECK's left operand, LOOP's
    // count); the LABEL a TELEPORT jumps to; the LOOP an ENDLOOP closes; else no_command.
    std::uint32_t named = no_command;
    std::uint32_t runs = 0;  // how often the dry run ran it
    command kind = command::nuke;
    std::uint8_t word_length = 0;
    std::uint8_t flags = 0;

    static constexpr std::uint8_t guarded = 1;  // the command a CHECK or CHECKFAIL guards
    // A FORCE's value or an ENGAGE's left operand, or an ENGAGE's right operand, reads
    // the variable the command sets.
    static constexpr std::uint8_t first_reads_target = 2;
    static constexpr std::uint8_t second_reads_target = 4;
    static constexpr std::uint8_t more_reads = 8;  // further reads stand in the side array
};
static_assert(sizeof(command_record) == 20, "a million commands' records stay within 20 MB");

// A read beyond what `named` and the flags say: a CHECK's right operand, a FORCE's TEXT
// value, an ENGAGE's operand that is not its target.
struct extra_read {
    std::uint32_t command;
    std::uint32_t declaration;
    operand_role role;
};

// The value a FORCE or ENGAGE left in its variable, whose kind its declaration gives: an
// int, a double's bits, or a text's offset and length.
struct set_value {
    std::uint32_t command;
    std::uint32_t low;
    std::uint32_t high;
};

// The kind of variable a declaration of `kind` (SIMPLE, DECIMAL, TEXT) declares.
constexpr variable_kind declared_kind(command kind) {
    return kind == command::decimal ? variable_kind::decimal
           : kind == command::text  ? variable_kind::text
                                    : variable_kind::simple;
}

// A value as it is kept, and back, given the kind that its declaration gives it.
inline set_value kept_value(std::uint32_t command, const variable& value) {
    set_value kept{command, 0, 0};
    if (const text_span* text = std::get_if<text_span>(&value)) {
        kept.low = text->offset;
        kept.high = text->length;
    } else if (const double* decimal = std::get_if<double>(&value)) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, decimal, sizeof bits);
        kept.low = static_cast<std::uint32_t>(bits);
        kept.high = static_cast<std::uint32_t>(bits >> 32);
    } else {
        kept.low = static_cast<std::uint32_t>(std::get<int>(value));
    }
    return kept;
}

inline variable value_of(const set_value& kept, variable_kind kind) {
    switch (kind) {
        case variable_kind::simple:
            return static_cast<int>(kept.low);
        case variable_kind::decimal: {
            const std::uint64_t bits = (std::uint64_t{kept.high} << 32) | kept.low;
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case variable_kind::text:
            return text_span{kept.low, kept.high};
    }
    return 0;
}

struct parse_record {
    explicit parse_record(bool keeps_values) : keeps_values(keeps_values) {}

    large_array<command_record> commands;
    large_array<extra_read> reads;            // in command order
    large_array<set_value> values;            // in command order, when values are kept
    large_array<std::uint32_t> declarations;  // by the order variables were declared in
    bool keeps_values;
};

}  // namespace tarnix
