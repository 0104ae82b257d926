// The one reading of a line, which the parse calls on the script's padded bytes and
// tarnix/lexer.h offers tools for texts of their own: inline, since the parse reads every
// line through it, and for either memory a text may lie in (byte_search.h).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_search.h"
#include "tarnix/lexer.h"
#include "text.h"

namespace tarnix::reading {

constexpr std::size_t longest_keyword = 9;

// Keywords are letters only, and a byte ORed with 0x20 is a given lower-case letter
// exactly when it is that letter in either case: so folding every byte so matches a
// word in any letter case, and nothing else.
constexpr char folded(char c) {
    return static_cast<char>(c | 0x20);
}

// Up to eight bytes of a word, folded, as one little-endian number.
constexpr std::uint64_t folded_eight(std::string_view word) {
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < word.size() && i < 8; ++i) {
        packed |= std::uint64_t{static_cast<unsigned char>(folded(word[i]))} << (8 * i);
    }
    return packed;
}

// The same from one load where the word lies in padded bytes, which allow eight bytes to
// be read from its start whatever its length.
template <text_memory memory>
std::uint64_t loaded_folded_eight(std::string_view word) {
    if constexpr (memory == text_memory::plain) {
        return folded_eight(word);
    } else {
        std::uint64_t packed = 0;
        std::memcpy(&packed, word.data(), sizeof packed);
        if constexpr (std::endian::native == std::endian::big) {
            packed = __builtin_bswap64(packed);
        }
        const std::uint64_t kept =
            word.size() >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * word.size())) - 1;
        return (packed | 0x2020202020202020u) & kept;
    }
}

// The keywords in 64 slots, placed by a multiplicative hash of their folded first
// eight bytes, with a multiplier searched for at compile time so that no two share a
// slot: matching a word is then one multiplication and one comparison.
struct keyword {
    std::uint64_t first_eight = 0;
    char ninth = 0;
    std::size_t length = 0;  // 0: an empty slot
    command kind = command::nuke;
};
constexpr std::size_t keyword_slot_bits = 6;

constexpr std::size_t keyword_slot(std::uint64_t first_eight, std::uint64_t multiplier) {
    return static_cast<std::size_t>((first_eight * multiplier) >> (64 - keyword_slot_bits));
}

constexpr std::uint64_t keyword_multiplier = [] {
    std::array<std::uint64_t, std::size(command_table)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = folded_eight(command_table[i].word);
    }
    // Odd multipliers from a linear congruential sequence, until one keeps them apart.
    for (std::uint64_t state = 1;; state = state * 6364136223846793005u + 1442695040888963407u) {
        const std::uint64_t multiplier = state | 1;
        std::uint64_t taken = 0;
        bool apart = true;
        for (const std::uint64_t key : keys) {
            const std::uint64_t bit = std::uint64_t{1} << keyword_slot(key, multiplier);
            apart = apart && (taken & bit) == 0;
            taken |= bit;
        }
        if (apart) {
            return multiplier;
        }
    }
}();

constexpr auto keyword_slots = [] {
    std::array<keyword, std::size_t{1} << keyword_slot_bits> slots{};
    for (const command_info& row : command_table) {
        const std::uint64_t first_eight = folded_eight(row.word);
        slots[keyword_slot(first_eight, keyword_multiplier)] = {
            first_eight, row.word.size() > 8 ? folded(row.word[8]) : '\0', row.word.size(),
            row.kind};
    }
    return slots;
}();

// Inlined: the parse matches every line's word.
template <text_memory memory>
[[gnu::always_inline]] inline const command_info* find_command(std::string_view word) {
    if (word.empty() || word.size() > longest_keyword) {
        return nullptr;
    }
    const std::uint64_t first_eight = loaded_folded_eight<memory>(word);
    const keyword& candidate = keyword_slots[keyword_slot(first_eight, keyword_multiplier)];
    const char ninth = word.size() > 8 ? folded(word[8]) : '\0';
    if (candidate.length != word.size() || candidate.first_eight != first_eight ||
        candidate.ninth != ninth) {
        return nullptr;
    }
    return &info_of(candidate.kind);
}

template <text_memory memory>
[[gnu::always_inline]] inline command_line split_command(std::string_view line) {
    const std::string_view command_text = trimmed(line);
    const std::string_view word = command_text.substr(0, until_byte<memory>(command_text, ' '));
    return {word, trimmed(command_text.substr(word.size()))};
}

struct split_text {
    std::string_view before;
    std::string_view after;
};

// Splits at `position`, skipping `width` characters there; both halves trimmed.
inline split_text split_at(std::string_view text, std::size_t position, std::size_t width) {
    return {trimmed(text.substr(0, position)), trimmed(text.substr(position + width))};
}

// Text up to the first space, and the text after that space.
template <text_memory memory>
split_text split_at_first_space(std::string_view text) {
    const std::size_t space = until_byte<memory>(text, ' ');
    if (space == text.size()) {
        return {text, {}};
    }
    return {text.substr(0, space), text.substr(space + 1)};
}

template <text_memory memory>
assignment read_assignment(std::string_view operand) {
    const std::size_t equals = until_byte<memory>(operand, '=');
    if (equals == operand.size()) {
        return {trimmed(operand), operand.substr(operand.size())};
    }
    const split_text parts = split_at(operand, equals, 1);
    return {parts.before, parts.after};
}

// The first of "*", "/", "+", "-" that occurs anywhere, or 0 when none does.
template <text_memory memory>
char engage_operator(std::string_view expression) {
    constexpr char operators[] = {'*', '/', '+', '-'};
    std::uint32_t seen = 0;
    for (std::size_t start = 0; start < expression.size(); start += search_step) {
        const byte_block block = byte_block::of<memory>(expression, start);
        for (std::uint32_t i = 0; i < 4; ++i) {
            seen |= std::uint32_t{block.matches(operators[i]) != 0} << i;
        }
    }
    return seen == 0 ? '\0' : operators[std::countr_zero(seen)];
}

template <text_memory memory>
arithmetic read_arithmetic(std::string_view expression) {
    const char operation = engage_operator<memory>(expression);
    // An operator character in front is the sign of the left operand, not the operator.
    const std::size_t position = operation == 0 || expression.size() < 2
                                     ? std::string_view::npos
                                     : 1 + until_byte<memory>(expression.substr(1), operation);
    if (position >= expression.size()) {
        return {};
    }
    const split_text operands = split_at(expression, position, 1);
    return {operation, expression.substr(position, 1), operands.before, operands.after};
}

template <text_memory memory>
check_operand read_check(std::string_view operand) {
    const std::size_t close = until_byte<memory>(operand, ')');
    const std::string_view condition_part = operand.substr(0, close);
    check_operand read;
    if (!condition_part.empty()) {
        read.opening = condition_part.substr(0, 1);
        read.condition = trimmed(condition_part.substr(1));
    } else {
        read.condition = condition_part;
    }
    if (close == operand.size()) {
        read.guarded = operand.substr(operand.size());
    } else {
        read.closing = operand.substr(close, 1);
        read.guarded = trimmed(operand.substr(close + 1));
    }
    return read;
}

// The comparisons in the order they are preferred.
enum class comparison_symbol { less, greater, equal, unequal, none };

// The first of "<", ">", "==", "!=", in their order, that occurs anywhere in `condition`:
// one pass of 16-byte blocks, a pair carried across blocks.
template <text_memory memory>
comparison_symbol chosen_comparison(std::string_view condition) {
    bool less = false;
    bool greater = false;
    bool equal = false;
    bool unequal = false;
    std::uint32_t equals_before = 0;  // the previous block ended in "=" (bit 0), or "!"
    std::uint32_t bang_before = 0;
    for (std::size_t start = 0; start < condition.size(); start += search_step) {
        const byte_block block = byte_block::of<memory>(condition, start);
        const std::uint32_t equals = block.matches('=');
        const std::uint32_t bangs = block.matches('!');
        less = less || block.matches('<') != 0;
        greater = greater || block.matches('>') != 0;
        // Bit i of a shifted mask: byte i - 1 is that character.
        equal = equal || (equals & ((equals << 1) | equals_before)) != 0;
        unequal = unequal || (equals & ((bangs << 1) | bang_before)) != 0;
        equals_before = (equals >> (search_step - 1)) & 1;
        bang_before = (bangs >> (search_step - 1)) & 1;
    }
    return less      ? comparison_symbol::less
           : greater ? comparison_symbol::greater
           : equal   ? comparison_symbol::equal
           : unequal ? comparison_symbol::unequal
                     : comparison_symbol::none;
}

constexpr std::string_view comparison_spelling[] = {"<", ">", "==", "!="};

template <text_memory memory>
comparison read_comparison(std::string_view condition) {
    const comparison_symbol chosen = chosen_comparison<memory>(condition);
    if (chosen == comparison_symbol::none) {
        return {};
    }
    const std::string_view spelling = comparison_spelling[static_cast<std::size_t>(chosen)];
    const std::size_t position = until_byte<memory>(condition, spelling.front());
    const split_text operands = split_at(condition, position, spelling.size());
    return {condition.substr(position, spelling.size()), operands.before, operands.after};
}

// "TIMES" anywhere in `text`, in any letter case.
inline bool contains_times(std::string_view text) {
    constexpr std::uint64_t times = folded_eight("TIMES");
    for (std::size_t start = 0; start + 5 <= text.size(); ++start) {
        if (folded_eight(text.substr(start, 5)) == times) {
            return true;
        }
    }
    return false;
}

template <text_memory memory>
loop_head read_loop_head(std::string_view operand) {
    const split_text name_and_head = split_at_first_space<memory>(operand);
    loop_head read;
    read.name = name_and_head.before;
    read.head = name_and_head.after;
    read.bracketed = until_byte<memory>(read.head, '(') != read.head.size() &&
                     until_byte<memory>(read.head, ')') != read.head.size();
    if (read.bracketed) {
        // The head holds both brackets, so it has a first and a last character to drop.
        const split_text count_and_rest =
            split_at_first_space<memory>(trimmed(read.head.substr(1, read.head.size() - 2)));
        read.count = count_and_rest.before;
        read.rest = count_and_rest.after;
        read.says_times = contains_times(read.rest);
    }
    return read;
}

}  // namespace tarnix::reading
