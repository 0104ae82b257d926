/*
 * Turns each script line into one record of the program, doing most of a command's work during the
 * parse: variables are assigned, arithmetic is computed and conditions are judged here, so the
 * records carry finished results. A line is cut into a command word and an operand, the word is
 * looked up in a hash table built at compile time, and the matching parse function works on the
 * shared parse state. A CHECK or CHECKFAIL hands back the command it guards, which is parsed next
 * as a line of its own. Jumps to labels stay pending until resolve_jumps runs after the last line.
 */
#include "commands.h"

#include <array>
#include <bit>
#include <charconv>
#include <compare>
#include <cstring>
#include <limits>
#include <string>

#include "byte_search.h"
#include "error.h"
#include "number.h"
#include "operand.h"
#include "text.h"

namespace tarnix {

namespace {

// A row out of step with the enumeration would make info_of return another command's row, so the
// build stops instead.
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(command_table); ++i) {
            if (static_cast<std::size_t>(command_table[i].kind) != i) {
                return false;
            }
        }
        return true;
    }(),
    "info_of indexes the command table by command");

// Eight letters fit the packed number and the ninth is compared separately. A longer word in the
// table would never be found, because find_command turns it away by its length.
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
        // The cast to unsigned char keeps a byte above 0x7F from spreading sign bits over the rest
        // of the number. "FIRE" packs to 0x65726966, with the "f" lowest.
        packed |= std::uint64_t{static_cast<unsigned char>(folded(word[i]))} << (8 * i);
    }
    return packed;
}

// The same from one load: the word lies in the script's padded bytes, so eight bytes
// may be read from its start whatever its length.
std::uint64_t loaded_folded_eight(std::string_view word) {
    std::uint64_t packed = 0;
    // A word can start at any address, and memcpy reads it without needing alignment.
    std::memcpy(&packed, word.data(), sizeof packed);
    // The table's keys have the first letter in the lowest byte, so a big-endian load is turned
    // round to match them.
    if constexpr (std::endian::native == std::endian::big) {
        packed = __builtin_bswap64(packed);
    }
    // Eight bytes need their own case because shifting a 64-bit number by 64 is undefined. For a
    // four-byte word the mask is 0xFFFFFFFF.
    const std::uint64_t kept =
        word.size() >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * word.size())) - 1;
    // The mask comes after the folding, so the bytes behind the word end up zero, as folded_eight
    // leaves them. Otherwise the key would depend on whatever follows the word in the script.
    return (packed | 0x2020202020202020u) & kept;
}

// The keywords in 64 slots, placed by a multiplicative hash of their folded first
// eight bytes, with a multiplier searched for at compile time so that no two share a
// slot: matching a word is then one multiplication and one comparison.
struct keyword {
    std::uint64_t first_eight = 0;
    char ninth = 0;
    std::size_t length = 0;  // 0: an empty slot
    // In an empty slot this value means nothing: its length of 0 matches no word that find_command
    // lets through.
    command kind = command::nuke;
};
constexpr std::size_t keyword_slot_bits = 6;

constexpr std::size_t keyword_slot(std::uint64_t first_eight, std::uint64_t multiplier) {
    // The product wraps modulo 2^64 and its top six bits become the slot, 0 to 63. Lower bits of
    // the key reach them through the multiplication, whereas low bits of the product would ignore
    // the later letters.
    return static_cast<std::size_t>((first_eight * multiplier) >> (64 - keyword_slot_bits));
}

// The search can end only if the keys differ, so two keywords must not share their first eight
// letters in any case. CHECK and CHECKFAIL are fine, as the shorter one is filled up with zeros. A
// new keyword may change the multiplier, and the slots follow by themselves.
constexpr std::uint64_t keyword_multiplier = [] {
    std::array<std::uint64_t, std::size(command_table)> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = folded_eight(command_table[i].word);
    }
    // Odd multipliers from a linear congruential sequence, until one keeps them apart.
    for (std::uint64_t state = 1;; state = state * 6364136223846793005u + 1442695040888963407u) {
        const std::uint64_t multiplier = state | 1;
        // One bit for each slot, which is why the slot count cannot exceed 64 with this type.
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

// The row of a command word in any letter case, or nullptr.
const command_info* find_command(std::string_view word) {
    // An empty word has key 0 and length 0, so it could match an empty slot and come back as that
    // slot's default command.
    if (word.empty() || word.size() > longest_keyword) {
        return nullptr;
    }
    const std::uint64_t first_eight = loaded_folded_eight(word);
    const keyword& candidate = keyword_slots[keyword_slot(first_eight, keyword_multiplier)];
    const char ninth = word.size() > 8 ? folded(word[8]) : '\0';
    // The hash gives a slot for any word, keyword or not, so only this full comparison decides.
    // The ninth letter is needed because the packed number stops at eight.
    if (candidate.length != word.size() || candidate.first_eight != first_eight ||
        candidate.ninth != ninth) {
        return nullptr;
    }
    return &info_of(candidate.kind);
}

[[noreturn]] void reject_command(std::string_view word, bool guarded, int line_number) {
    const std::string rejected =
        guarded ? "Illegal Command in CHECK(FAIL) statement " : "Illegal Command ";
    throw interpreter_exception(create_e_message(rejected + upper_case(word), line_number),
                                line_number);
}

// Both halves are views into the text that was split, so they last no longer than it does.
struct split_text {
    std::string_view before;
    std::string_view after;
};

// Splits at `position`, skipping `width` characters there; both halves trimmed.
split_text split_at(std::string_view text, std::size_t position, std::size_t width) {
    // The position plus the width must not exceed the text's length, or substr throws. Splitting
    // "a = 5" at 2 with width 1 gives "a" and "5".
    return {trimmed(text.substr(0, position)), trimmed(text.substr(position + width))};
}

// The name before the first "=" and the text after it, both trimmed; without "=" the
// whole text is the name.
split_text split_at_first_equals(std::string_view text) {
    const std::size_t equals = until_byte(text, '=');
    return equals == text.size() ? split_text{trimmed(text), {}} : split_at(text, equals, 1);
}

// Text up to the first space, and the text after that space.
split_text split_at_first_space(std::string_view text) {
    const std::size_t space = until_byte(text, ' ');
    if (space == text.size()) {
        return {text, {}};
    }
    // Nothing is trimmed here, so a second space would stay at the front of the later half.
    return {text.substr(0, space), text.substr(space + 1)};
}

// What each command's parse function works with.
struct line_context {
    parse_state& state;
    std::string_view operand;
    int line_number;
    parse_facts* facts;

    // Line numbers count from 1 and records from 0. The two stay in step because every parse
    // function that succeeds appends exactly one record.
    std::uint32_t index() const { return static_cast<std::uint32_t>(line_number - 1); }
    void append(const instruction& record) const { state.code.append(record); }
    // Call this after the variable has its new value, since the value is taken at the moment of
    // the call. Without facts it does nothing.
    void record_value(std::string_view name, const variable& value) const {
        if (facts != nullptr) {
            facts->name = name;
            facts->value = state.variables.value_of(value);
        }
    }
};

// The reference leads into the variable store, so assigning to it changes the script's variable.
// The dereference at the end relies on fail not returning.
variable& declared_variable(line_context& line, std::string_view name) {
    variable* found = line.state.variables.find(name);
    if (found == nullptr) {
        fail("Error: Variable has not been declared", line.line_number);
    }
    return *found;
}

void parse_nuke(line_context& line) {
    line.state.nuke_seen = true;
    line.append({opcode::nuke});
}

// The text is fixed during the parse: a variable prints the value it has at this line, even when a
// loop runs the record again. The whole operand is looked up as a name first, and only one that
// names no variable is read as quoted text.
void parse_fire(line_context& line, bool newline) {
    program& code = line.state.code;
    const std::string_view text = line.operand;
    const variable* named = line.state.variables.find(text);
    instruction record;
    if (text.empty()) {
        record = code.print_of_script_text(text, newline);
    } else if (named == nullptr) {
        record = code.print_of_script_text(quoted_text(text, line.line_number), newline);
    } else if (const int* integer = std::get_if<int>(named)) {
        // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run
        // out of room.
        char digits[16];
        const auto rendered = std::to_chars(digits, digits + sizeof digits, *integer);
        record = code.print_of_new_text({digits, static_cast<std::size_t>(rendered.ptr - digits)},
                                        newline);
    } else if (const double* decimal = std::get_if<double>(named)) {
        record = code.print_of_new_text(format_decimal(*decimal), newline);
    } else {
        record = code.print_of_script_text(
            line.state.variables.text_of(std::get<text_span>(*named)), newline);
    }
    line.append(record);
    if (line.facts != nullptr) {
        // Read back from the finished record, so the listener sees the text that the record holds.
        line.facts->printed = code.text_of(record);
    }
}

void parse_stun(line_context& line) {
    const int seconds = pause_seconds(line.state.variables, line.operand, line.line_number);
    line.append({opcode::pause, static_cast<std::uint32_t>(seconds)});
    if (line.facts != nullptr) {
        line.facts->pause_seconds = seconds;
    }
}

// The kind of the initial value fixes the kind of the variable, which FORCE, ENGAGE and CHECK
// later go by.
void parse_declaration(line_context& line, const variable& initial) {
    const std::string_view name = line.operand;
    // The operand is already trimmed, so a space found here lies inside it. This test comes first:
    // "1 x" is reported as a format error, not as a bad first letter. It also means a declaration
    // cannot carry a value, as in "x = 5".
    if (until_either(name, ' ', '=') != name.size()) {
        fail("Error in variable declaration format", line.line_number);
    }
    // The test for emptiness must stay in front, because front() on an empty view is undefined.
    if (name.empty() || !is_ascii_letter(name.front())) {
        fail("Error: Variables can only start with A-Z or a-z", line.line_number);
    }
    if (!line.state.variables.declare(name, initial)) {
        fail("Error: Variable has already been declared", line.line_number);
    }
    // There is nothing left to do at run time, but the record is still needed: labels, loops and
    // jumps use line indexes as record indexes, and a missing record would shift all later ones.
    line.append({opcode::pass});
    line.record_value(name, initial);
}

void parse_force(line_context& line) {
    const split_text parts = split_at_first_equals(line.operand);
    variable& target = declared_variable(line, parts.before);
    const int line_number = line.line_number;
    // The declared kind decides how the right side is read and never changes here. Without "=" the
    // right side is empty and goes to the same conversion.
    switch (kind_of(target)) {
        case variable_kind::simple:
            target = integer_from_string(parts.after, line_number);
            break;
        case variable_kind::decimal:
            target = convert_from_string(parts.after, line_number);
            break;
        case variable_kind::text:
            target = line.state.variables.span_of(
                get_string(parts.after, line.state.variables, line_number));
            break;
    }
    line.append({opcode::pass});
    line.record_value(parts.before, target);
}

// 32-bit arithmetic that wraps instead of overflowing.
int wrapping_integer_result(char operation, int left, int right) {
    // Signed overflow is undefined, while unsigned arithmetic wraps. 2147483647 + 1 becomes
    // 2147483648 as unsigned and -2147483648 when cast back.
    const auto a = static_cast<unsigned>(left);
    const auto b = static_cast<unsigned>(right);
    switch (operation) {
        case '*':
            return static_cast<int>(a * b);
        case '+':
            return static_cast<int>(a + b);
        case '-':
            return static_cast<int>(a - b);
        default:
            // The one quotient beyond the int range wraps back to the dividend.
            if (left == std::numeric_limits<int>::min() && right == -1) {
                return left;
            }
            // Truncates toward zero, so -7 / 2 is -3. The caller must have ruled out a zero
            // divisor.
            return left / right;
    }
}

double decimal_result(char operation, double left, double right) {
    switch (operation) {
        case '*':
            return left * right;
        case '+':
            return left + right;
        case '-':
            return left - right;
        default:
            return left / right;
    }
}

// The first of "*", "/", "+", "-" that occurs anywhere, or 0 when none does.
char engage_operator(std::string_view expression) {
    constexpr char operators[] = {'*', '/', '+', '-'};
    std::uint32_t seen = 0;
    for (std::size_t start = 0; start < expression.size(); start += search_step) {
        // The masking constructor is needed here: only whether an operator occurs is kept, not
        // where, so a match past the end could not be sorted out later.
        const byte_block block(expression, start);
        for (std::uint32_t i = 0; i < 4; ++i) {
            seen |= std::uint32_t{block.matches(operators[i]) != 0} << i;
        }
    }
    // The lowest set bit wins, so the order of the list decides and not the order in the text.
    // "1+2*3" sets bits 0 and 2 and yields "*".
    return seen == 0 ? '\0' : operators[std::countr_zero(seen)];
}

void parse_engage(line_context& line) {
    const int line_number = line.line_number;
    const split_text parts = split_at_first_equals(line.operand);
    variable& target = declared_variable(line, parts.before);
    if (kind_of(target) == variable_kind::text) {
        fail("Error: Cannot use ENGAGE with TEXT variables", line_number);
    }
    // The result is computed now and stored in the target; the record itself does nothing. Both
    // operands are read before the target is assigned, so "x = x + 1" uses the old x, and a
    // failing operand leaves x unchanged.
    const std::string_view expression = parts.after;
    const char operation = engage_operator(expression);
    // An operator character in front is the sign of the left operand, not the operator.
    const std::size_t position = operation == 0 || expression.size() < 2
                                     ? std::string_view::npos
                                     : 1 + until_byte(expression.substr(1), operation);
    // Covers a missing operator as well as one that occurs only in front. "-3-4" splits at
    // position 2 into "-3" and "4", while "-5" gives position 2, its own length, and is refused.
    if (position >= expression.size()) {
        fail("Error: Illegal ENGAGE operation", line_number);
    }
    const split_text operands = split_at(expression, position, 1);
    const variable_store& variables = line.state.variables;
    // The target's kind, not that of the operands, selects the arithmetic: 7/2 stores 3 in a
    // SIMPLE variable and 3.5 in a DECIMAL one.
    if (kind_of(target) == variable_kind::simple) {
        const int left = get_int(operands.before, variables, line_number);
        const int right = get_int(operands.after, variables, line_number);
        if (operation == '/' && right == 0) {
            fail("Error: Cannot divide by ZERO", line_number);
        }
        target = wrapping_integer_result(operation, left, right);
    } else {
        const double left = get_double(operands.before, variables, line_number);
        const double right = get_double(operands.after, variables, line_number);
        // Negative zero compares equal to 0.0 and is refused too.
        if (operation == '/' && right == 0.0) {
            fail("Error: Cannot divide by ZERO", line_number);
        }
        target = decimal_result(operation, left, right);
    }
    line.append({opcode::pass});
    line.record_value(parts.before, target);
}

struct condition_operator {
    std::string_view symbol;
    bool (*holds)(std::partial_ordering left_to_right);
};

// A NaN is unordered: then only "!=" holds.
constexpr condition_operator condition_operators[] = {
    {"<", [](std::partial_ordering order) { return std::is_lt(order); }},
    {">", [](std::partial_ordering order) { return std::is_gt(order); }},
    {"==", [](std::partial_ordering order) { return order == std::partial_ordering::equivalent; }},
    {"!=", [](std::partial_ordering order) { return order != std::partial_ordering::equivalent; }},
};

// Texts compare byte by byte, as unsigned bytes.
std::partial_ordering compare_texts(std::string_view left, std::string_view right) {
    // Only the sign of the result has a meaning. When one text begins the other, the shorter is
    // less: "ab" comes before "abc", and "B" before "a".
    const int order = left.compare(right);
    return order < 0   ? std::partial_ordering::less
           : order > 0 ? std::partial_ordering::greater
                       : std::partial_ordering::equivalent;
}

// The first of condition_operators, in their order, whose symbol occurs anywhere in
// `condition`, or nullptr: one pass of 16-byte blocks, a pair carried across blocks.
const condition_operator* chosen_operator(std::string_view condition) {
    bool less = false;
    bool greater = false;
    bool equal = false;
    bool unequal = false;
    std::uint32_t equals_before = 0;  // the previous block ended in "=" (bit 0), or "!"
    std::uint32_t bang_before = 0;
    // The scan cannot stop at an early match, because an operator of higher rank may follow: "a ==
    // b < c" chooses "<".
    for (std::size_t start = 0; start < condition.size(); start += search_step) {
        const byte_block block(condition, start);
        const std::uint32_t equals = block.matches('=');
        const std::uint32_t bangs = block.matches('!');
        less = less || block.matches('<') != 0;
        greater = greater || block.matches('>') != 0;
        // Bit i of a shifted mask: byte i - 1 is that character.
        equal = equal || (equals & ((equals << 1) | equals_before)) != 0;
        // With "!" at byte 15 and "=" at byte 16, the first block leaves bang_before at 1, which
        // meets bit 0 of the second block's equals mask. Without the carry that pair would be
        // missed.
        unequal = unequal || (equals & ((bangs << 1) | bang_before)) != 0;
        equals_before = (equals >> (search_step - 1)) & 1;
        bang_before = (bangs >> (search_step - 1)) & 1;
    }
    return less      ? &condition_operators[0]
           : greater ? &condition_operators[1]
           : equal   ? &condition_operators[2]
           : unequal ? &condition_operators[3]
                     : nullptr;
}

bool condition_holds(line_context& line, std::string_view condition) {
    const condition_operator* chosen = chosen_operator(condition);
    if (chosen == nullptr) {
        fail("Error: Illegal CHECK condition", line.line_number);
    }
    // The chosen symbol occurs in the condition, so its first character is found. For "a != b"
    // that is position 2, and skipping two characters leaves "a" and "b".
    const split_text operands =
        split_at(condition, until_byte(condition, chosen->symbol.front()), chosen->symbol.size());
    const variable_store& variables = line.state.variables;
    const variable* left = variables.find(operands.before);
    if (left == nullptr) {
        fail("Error: Expected variable in CHECK statement", line.line_number);
    }
    // The left variable's kind decides how the right operand is read.
    std::partial_ordering order = std::partial_ordering::unordered;
    if (const int* integer = std::get_if<int>(left)) {
        order = *integer <=> get_int(operands.after, variables, line.line_number);
    } else if (const double* decimal = std::get_if<double>(left)) {
        // Comparing with a NaN gives unordered, which is why a partial ordering is used for all
        // three kinds.
        order = *decimal <=> get_double(operands.after, variables, line.line_number);
    } else {
        order = compare_texts(variables.text_of(std::get<text_span>(*left)),
                              get_string(operands.after, variables, line.line_number));
    }
    return chosen->holds(order);
}

// The guarded command becomes the very next record, so skipping one record is enough. It is parsed
// whether it runs or not, so its errors surface even when the condition fails. For CHECK the two
// flags agree; for CHECKFAIL they are opposites.
void record_guard(line_context& line, bool held, bool runs) {
    line.append({runs ? opcode::pass : opcode::skip_next});
    if (line.facts != nullptr) {
        line.facts->condition_held = held;
        line.facts->guarded_runs = runs;
    }
}

parsed_line parse_check(line_context& line) {
    const std::string_view text = line.operand;
    // The first closing bracket ends the condition. In "(a == 1) FIRE a" it stands at 7, which
    // leaves "a == 1" as the condition and "FIRE a" as the guarded command.
    const std::size_t close = until_byte(text, ')');
    const std::string_view condition_part = text.substr(0, close);
    // The character in front of the condition is its opening bracket, not examined.
    const std::string_view condition =
        condition_part.empty() ? condition_part : trimmed(condition_part.substr(1));
    const bool held = condition_holds(line, condition);
    line.state.last_check_result = held;
    record_guard(line, held, held);
    const std::string_view guarded =
        close == text.size() ? text.substr(text.size()) : trimmed(text.substr(close + 1));
    // The guarded text may be empty, with no bracket or nothing behind it. It is still handed on
    // as a line, and find_command then refuses its empty word.
    return {true, guarded};
}

parsed_line parse_checkfail(line_context& line) {
    // Reads the last CHECK's result and leaves it alone, so several CHECKFAIL lines can answer one
    // CHECK. Before any CHECK the result is false, and the guarded command runs.
    const bool held = line.state.last_check_result;
    record_guard(line, held, !held);
    return {true, line.operand};
}

void parse_label(line_context& line) {
    // The stored index is that of the LABEL's own record, so a jump lands there and passes on to
    // the line after it.
    if (!line.state.labels.insert(line.operand, static_cast<int>(line.index()))) {
        fail("Error: LABEL already declared", line.line_number);
    }
    line.append({opcode::pass});
    if (line.facts != nullptr) {
        line.facts->name = line.operand;
    }
}

void parse_teleport(line_context& line) {
    // Jumps only go forward: a label already known lies on an earlier line.
    if (line.state.labels.find(line.operand) != nullptr) {
        fail("Error: INFINITE LOOP!", line.line_number);
    }
    // The index lets resolve_jumps find this record again and overwrite it once the label is
    // known.
    line.state.jumps.push_back({line.index(), line.operand});
    // Its file line, for the report when the run reaches it and the label is missing.
    line.append({opcode::jump_to_undeclared, line.state.file_line});
    if (line.facts != nullptr) {
        line.facts->name = line.operand;
    }
}

// "TIMES" anywhere in `text`, in any letter case.
bool contains_times(std::string_view text) {
    constexpr std::uint64_t times = folded_eight("TIMES");
    // Adding 5 to the start, rather than subtracting it from the size, avoids wrapping below zero
    // for a text shorter than five characters. Any run of the five letters counts, as in
    // "3TIMESx".
    for (std::size_t start = 0; start + 5 <= text.size(); ++start) {
        if (folded_eight(text.substr(start, 5)) == times) {
            return true;
        }
    }
    return false;
}

void parse_loop(line_context& line) {
    // For "A (3 TIMES)" the name is "A" and the head "(3 TIMES)". Dropping the head's two end
    // characters leaves "3 TIMES", split again into the count "3" and "TIMES".
    const split_text name_and_head = split_at_first_space(line.operand);
    const std::string_view head = name_and_head.after;
    if (until_byte(head, '(') == head.size() || until_byte(head, ')') == head.size()) {
        fail("Error in LOOP declaration format: missing brackets", line.line_number);
    }
    // The head holds both brackets, so it has a first and a last character to drop.
    const split_text count_and_rest =
        split_at_first_space(trimmed(head.substr(1, head.size() - 2)));
    const int count = get_int(count_and_rest.before, line.state.variables, line.line_number);
    if (!contains_times(count_and_rest.after)) {
        fail("Error in LOOP declaration format: TIMES missing", line.line_number);
    }
    // The name is entered only after the count and TIMES have been accepted, so a faulty head
    // leaves no loop behind.
    if (!line.state.loops.insert(name_and_head.before, static_cast<int>(line.index()))) {
        fail("Error: LOOP already declared", line.line_number);
    }
    line.state.loop_counter = count;
    line.append({opcode::pass});
    if (line.facts != nullptr) {
        line.facts->name = name_and_head.before;
        line.facts->loop_count = count;
    }
}

void parse_endloop(line_context& line) {
    // The table fills in line order, so only a LOOP on an earlier line can be found.
    const int* found = line.state.loops.find(line.operand);
    if (found == nullptr) {
        fail("Error: LOOP has not yet been declared", line.line_number);
    }
    // Going back to the LOOP record only passes on to its body, so go there directly.
    line.append({opcode::end_loop, static_cast<std::uint32_t>(*found + 1)});
    if (line.facts != nullptr) {
        line.facts->name = line.operand;
        line.facts->target_line = *found + 1;
    }
}

}  // namespace

std::string command_description(command kind) {
    const command_info& info = info_of(kind);
    std::string description(info.word);
    // Commands without operands skip this part, so no double space appears in front of the dash.
    if (!info.operands.empty()) {
        description.append(" ").append(info.operands);
    }
    return description.append(" - ").append(info.synopsis);
}

int pause_seconds(const variable_store& variables, std::string_view operand, int line_number) {
    // A name is tried before a literal, so the operand is read as a number only when no variable
    // is called that.
    const variable* named = variables.find(operand);
    int milliseconds = 0;
    if (named == nullptr) {
        milliseconds = integer_from_string(operand, line_number);
    } else if (const int* integer = std::get_if<int>(named)) {
        milliseconds = *integer;
    } else if (const double* decimal = std::get_if<double>(named)) {
        milliseconds = truncate_to_int(*decimal);
    } else {
        fail("Error in STUN syntax, cannot use TEXT variable", line_number);
    }
    // Integer division drops the fraction: 2500 gives 2, and 999 gives 0.
    return milliseconds / 1000;
}

namespace {

// Inlined into both copies of the loop: the one without facts then tests no pointer.
[[gnu::always_inline]] inline parsed_line parse_one_line(parse_state& state, std::string_view line,
                                                         int line_number, bool guarded,
                                                         parse_facts* facts) {
    const std::string_view command_line = trimmed(line);
    // Only a space ends the word, so "CHECK(a == 1)" has the word "CHECK(a" and is refused.
    // Without a space the whole line is the word and the operand is empty.
    const std::string_view word = command_line.substr(0, until_byte(command_line, ' '));
    const std::string_view operand = trimmed(command_line.substr(word.size()));
    const command_info* row = find_command(word);
    // This comes before any parse function runs, so a refused command has changed neither the
    // variables nor the program.
    if (row == nullptr || (guarded && !row->may_be_guarded)) {
        reject_command(word, guarded, line_number);
    }
    if (facts != nullptr) {
        facts->kind = row->kind;
        facts->text = line;
        facts->word = word;
        facts->operand = operand;
    }
    line_context context{state, operand, line_number, facts};
    switch (row->kind) {
        case command::nuke:
            parse_nuke(context);
            break;
        case command::fire:
            parse_fire(context, false);
            break;
        case command::fireln:
            parse_fire(context, true);
            break;
        case command::stun:
            parse_stun(context);
            break;
        case command::simple:
            parse_declaration(context, variable{0});
            break;
        case command::decimal:
            parse_declaration(context, variable{0.0});
            break;
        case command::text:
            parse_declaration(context, variable{text_span{}});
            break;
        case command::force:
            parse_force(context);
            break;
        case command::engage:
            parse_engage(context);
            break;
        case command::check:
            // The two guarding commands return their own result; the others leave the switch and
            // return a result that guards nothing.
            return parse_check(context);
        case command::checkfail:
            return parse_checkfail(context);
        case command::label:
            parse_label(context);
            break;
        case command::teleport:
            parse_teleport(context);
            break;
        case command::loop:
            parse_loop(context);
            break;
        case command::endloop:
            parse_endloop(context);
            break;
    }
    return {};
}

template <bool with_facts>
void parse_lines(parse_state& state, script_reader& reader, line_listener* listener,
                 std::string_view& line) {
    parse_facts facts;
    int line_number = 0;
    while (reader.next(line)) {
        bool guarded = false;
        state.file_line = reader.file_line();
        // A CHECK or CHECKFAIL line's command is the very next line parsed.
        for (;;) {
            // Numbers count commands, not lines of the file: a CHECK on the first line takes 1,
            // the command it guards takes 2, and the next line read takes 3. The file line stays
            // the same for both halves.
            ++line_number;
            if constexpr (with_facts) {
                // Starts from blank facts, so that nothing a previous command filled in is
                // reported for this one.
                facts = parse_facts{};
                facts.line_number = line_number;
                facts.file_line = tool_line(state.file_line);
                facts.guarded = guarded;
            }
            const parsed_line parsed =
                parse_one_line(state, line, line_number, guarded, with_facts ? &facts : nullptr);
            if constexpr (with_facts) {
                // Runs after the parse has succeeded, so a line that throws never reaches the
                // listener.
                listener->on_line(facts);
            }
            if (!parsed.guards) {
                break;
            }
            // This also changes the caller's view, so if the guarded command throws, the caller is
            // left with that command alone.
            line = parsed.guarded_command;
            guarded = true;
        }
    }
}

}  // namespace

parsed_line parse_line(parse_state& state, std::string_view line, int line_number, bool guarded,
                       parse_facts* facts) {
    // Unlike parse_lines, this neither sets state.file_line, which a TELEPORT stores in its
    // record, nor goes on to a guarded command. Both are left to the caller.
    return parse_one_line(state, line, line_number, guarded, facts);
}

void parse_script(parse_state& state, script_reader& reader, line_listener* listener,
                  std::string_view& line) {
    if (listener == nullptr) {
        parse_lines<false>(state, reader, nullptr, line);
    } else {
        parse_lines<true>(state, reader, listener, line);
    }
}

void resolve_jumps(parse_state& state) {
    std::erase_if(state.jumps, [&state](const parse_state::pending_jump& jump) {
        const int* target = state.labels.find(jump.label);
        if (target != nullptr) {
            state.code[jump.index] = {opcode::jump, static_cast<std::uint32_t>(*target)};
        }
        // Resolved jumps are erased. An unresolved one stays in the list, and its record keeps the
        // opcode it was given at the parse.
        return target != nullptr;
    });
}

}  // namespace tarnix
