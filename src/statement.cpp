/*
 * Turns script lines into statements that do most of their work in their constructors: declaring
 * and assigning variables, calculating, deciding conditions and filling the label and loop tables.
 * Statements must therefore be constructed in script order, as each one sees the variables, labels
 * and loops of the lines before it. What remains for execute is printing, pausing and choosing the
 * next statement, which it returns as a 0-based index; a 1-based line_number is thus the index of
 * the line that follows. FIRE and STUN share one print buffer, and LOOP and ENDLOOP work on a
 * common counter.
 */
#include "statement.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>

#include "functions.h"

namespace tarnix {

namespace {

// Being noreturn, it lets callers go on without an else: after a failed lookup the code below may
// use the pointer as non-null.
[[noreturn]] void fail(const char* message, int line_number) {
    throw interpreter_exception(create_e_message(message, line_number));
}

// The stream's default rendering of a double: %g with six significant digits.
std::string format_decimal(double value) {
    // Ample for %g, whose longest finite results, such as "-1.23457e-308", have 13 characters, so
    // `length` never exceeds the buffer. 3.0 gives "3" and 1234567.0 gives "1.23457e+06".
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Returns a borrowed pointer, never null; the table keeps its variable_ptr.
variable* find_declared(variable_table& variables, std::string_view name, int line_number) {
    variable_ptr* found = variables.find(name);
    if (found == nullptr) {
        fail("Error: Variable has not been declared", line_number);
    }
    return found->get();
}

// 32-bit arithmetic that wraps instead of overflowing.
int wrapping_integer_result(char operation, int left, int right) {
    // Signed overflow is undefined in C++, unsigned arithmetic is modular: 2147483647 + 1 comes
    // back as -2147483648.
    const auto a = static_cast<unsigned>(left);
    const auto b = static_cast<unsigned>(right);
    switch (operation) {
        case '*':
            return static_cast<int>(a * b);
        case '+':
            return static_cast<int>(a + b);
        case '-':
            return static_cast<int>(a - b);
        // Division, the one operator left. The caller must have ruled out a zero divisor, which
        // would be undefined here.
        default:
            // The one quotient beyond the int range wraps back to the dividend.
            if (left == std::numeric_limits<int>::min() && right == -1) {
                return left;
            }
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

// Both halves are views into the text that was split, so they are valid only as long as it is.
struct split_text {
    std::string_view before;
    std::string_view after;
};

// Splits at `position`, skipping `width` characters there; both halves trimmed.
split_text split_at(std::string_view text, std::size_t position, std::size_t width) {
    // For "X + 2" with position 2 and width 1 the halves are "X" and "2".
    return {trimmed(text.substr(0, position)), trimmed(text.substr(position + width))};
}

// The name before the first "=" and the text after it, both trimmed; without "=" the
// whole text is the name.
split_text split_at_first_equals(std::string_view text) {
    // Only the first "=" separates, so a value may hold more of them: "A = B=C" gives "A" and
    // "B=C".
    const std::size_t equals = text.find('=');
    return equals == std::string_view::npos ? split_text{trimmed(text), {}}
                                            : split_at(text, equals, 1);
}

}  // namespace

int nuke::execute() {
    return end_of_run;
}

// The text is rendered here, so it shows the variable's value at this point of the parse; running
// the statement again in a loop prints the same text. A variable's name is tried first, and only a
// text that names none is read as a quoted literal. An empty operand leaves `output` empty, so
// that with `newline` set just the line end is printed.
fire::fire(int line_number, const variable_table& variables, std::string_view text, bool newline)
    : statement(line_number), newline(newline) {
    if (text.empty()) {
        return;
    }
    const variable* named = find_variable(variables, text);
    if (named == nullptr) {
        output = quoted_text(text, line_number);
    } else if (named->type_tag == simple_type) {
        output = std::to_string(static_cast<const vsimple*>(named)->value);
    } else if (named->type_tag == decimal_type) {
        output = format_decimal(static_cast<const vdecimal*>(named)->value);
    } else {
        output = static_cast<const vtext*>(named)->value;
    }
}

// A negative descriptor means the text goes to the stream buffer of std::cout instead of straight
// to the system.
void print_buffer::send(std::string_view text) {
    if (descriptor < 0) {
        std::cout.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // as with a stream that went bad, the rest of the output is lost
        }
        // A write may accept only part of the text; the loop goes on with the rest. After 40 of
        // 100 bytes, 60 remain.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void print_buffer::write_beyond_room(std::string_view text) {
    // Earlier text has to go out first, both to keep the output in order and because the copy
    // below starts at the front of `pending`.
    hand_on();
    // A text larger than the whole buffer bypasses it; one that fits, even exactly, waits in it
    // for more.
    if (text.size() > sizeof pending) {
        send(text);
        return;
    }
    std::memcpy(pending, text.data(), text.size());
    used = text.size();
}

namespace {

// constinit guarantees initialisation before any dynamic initialiser runs, so the buffer has no
// start-up order to respect.
constinit print_buffer standard_output_buffer;

}  // namespace

print_buffer& printed_text() {
    return standard_output_buffer;
}

int fire::execute() {
    print_buffer& printed = printed_text();
    printed.write(output);
    // Without `newline` the text may stay in the buffer until something flushes it, such as a
    // later line end or a STUN.
    if (newline) {
        printed.write("\n");
        printed.flush();
    }
    return line_number;
}

void wait_processor_seconds(int seconds) {
    const std::clock_t start = std::clock();
    if (start == static_cast<std::clock_t>(-1)) {
        return;  // No processor clock to wait on.
    }
    double elapsed = 0.0;
    // Processor time advances only while the process works, hence the busy loop. Since the elapsed
    // time is truncated, 0 waits until 1.0 second is used and 2 until 3.0, while a negative count
    // returns at once.
    while (static_cast<int>(elapsed) <= seconds) {
        elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
}

namespace {

// One setting for the whole process, read at each STUN when it runs, so replacing it also affects
// statements already constructed.
pause_function stun_pause = wait_processor_seconds;

}  // namespace

// Hands back the previous function so that a caller can restore it afterwards.
pause_function set_stun_pause(pause_function pause) {
    const pause_function replaced = stun_pause;
    stun_pause = pause;
    return replaced;
}

// The operand is a variable's name or else a number. A variable's kind selects the getter, and a
// decimal is reduced to an int before the division, so both numeric kinds end in the same whole
// milliseconds.
int pause_seconds(const variable_table& variables, std::string_view operand, int line_number) {
    const variable* named = find_variable(variables, operand);
    int milliseconds = 0;
    if (named == nullptr) {
        milliseconds = truncate_to_int(convert_from_string(operand, line_number));
    } else if (named->type_tag == simple_type) {
        milliseconds = get_int(operand, variables, line_number);
    } else if (named->type_tag == decimal_type) {
        milliseconds = truncate_to_int(get_double(operand, variables, line_number));
    } else {
        fail("Error in STUN syntax, cannot use TEXT variable", line_number);
    }
    // Integer division drops the fraction toward zero: 2500 gives 2 and 999 gives 0.
    return milliseconds / 1000;
}

// The length of the pause is settled here, so a bad operand fails during the parse and later
// changes to the variable have no effect on it.
stun::stun(int line_number, const variable_table& variables, std::string_view text)
    : statement(line_number), seconds(pause_seconds(variables, text, line_number)) {}

int stun::execute() {
    // What FIRE printed before the pause must be visible during it.
    printed_text().flush();
    stun_pause(seconds);
    return line_number;
}

var::var(int line_number, variable_table& variables, std::string_view text, int type_tag,
         std::pmr::monotonic_buffer_resource& arena)
    : statement(line_number) {
    // Tested before the first letter, so "X = 5" is reported as a format error and not as a bad
    // name. An empty text passes this test and is caught by the next one, whose empty() must come
    // before front().
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '='; })) {
        fail("Error in variable declaration format", line_number);
    }
    if (text.empty() || !is_ascii_letter(text.front())) {
        fail("Error: Variables can only start with A-Z or a-z", line_number);
    }
    bool declared = false;
    switch (type_tag) {
        // New variables start at 0, 0.0 or the empty string. Any tag other than the two numeric
        // ones declares a TEXT variable.
        case simple_type:
            declared = declare_variable<vsimple>(variables, arena, text, 0);
            break;
        case decimal_type:
            declared = declare_variable<vdecimal>(variables, arena, text, 0.0);
            break;
        default:
            declared = declare_variable<vtext>(variables, arena, text, std::string());
            break;
    }
    if (!declared) {
        fail("Error: Variable has already been declared", line_number);
    }
}

// The assignment takes place during construction, so the lines parsed after this one see the new
// value. Numeric targets go through convert_from_string, which is not given the variable table,
// while a TEXT target goes through get_string, which is.
force::force(int line_number, variable_table& variables, std::string_view text)
    : statement(line_number) {
    const split_text parts = split_at_first_equals(text);
    variable* target = find_declared(variables, parts.before, line_number);
    switch (target->type_tag) {
        case simple_type:
            static_cast<vsimple*>(target)->value =
                truncate_to_int(convert_from_string(parts.after, line_number));
            break;
        case decimal_type:
            static_cast<vdecimal*>(target)->value = convert_from_string(parts.after, line_number);
            break;
        default:
            static_cast<vtext*>(target)->value = get_string(parts.after, variables, line_number);
            break;
    }
}

namespace {

// The first of "*", "/", "+", "-" that occurs anywhere, or 0 when none does.
char engage_operator(std::string_view expression) {
    // The order of the candidates decides, not their place in the text: for "A-B/C" the result is
    // '/', and the caller then splits it into "A-B" and "C". An expression is split only once, so
    // there is no precedence to apply.
    for (const char candidate : {'*', '/', '+', '-'}) {
        if (expression.find(candidate) != std::string_view::npos) {
            return candidate;
        }
    }
    return 0;
}

}  // namespace

// The calculation is done once, during the parse. The target must already be declared and be
// numeric, and its kind decides whether both operands are read and combined as int or as double.
engage::engage(int line_number, variable_table& variables, std::string_view text)
    : statement(line_number) {
    const split_text parts = split_at_first_equals(text);
    variable* target = find_declared(variables, parts.before, line_number);
    if (target->type_tag == text_type) {
        fail("Error: Cannot use ENGAGE with TEXT variables", line_number);
    }
    const std::string_view expression = parts.after;
    // For "-5 - 3" the operator is '-', and the search from index 1 finds it at 3, giving "-5" and
    // "3". A lone "-5" has no operator after its sign and is refused.
    const char operation = engage_operator(expression);
    // An operator character in front is the sign of the left operand, not the operator.
    const std::size_t position =
        operation == 0 ? std::string_view::npos : expression.find(operation, 1);
    if (position == std::string_view::npos) {
        fail("Error: Illegal ENGAGE operation", line_number);
    }
    const split_text operands = split_at(expression, position, 1);
    if (target->type_tag == simple_type) {
        const int left = get_int(operands.before, variables, line_number);
        const int right = get_int(operands.after, variables, line_number);
        if (operation == '/' && right == 0) {
            fail("Error: Cannot divide by ZERO", line_number);
        }
        // Stored only after both operands have been read, so "X = X + 1" works from the old value
        // of X.
        static_cast<vsimple*>(target)->value = wrapping_integer_result(operation, left, right);
    } else {
        const double left = get_double(operands.before, variables, line_number);
        const double right = get_double(operands.after, variables, line_number);
        // The comparison also holds for -0.0, so neither zero reaches the division.
        if (operation == '/' && right == 0.0) {
            fail("Error: Cannot divide by ZERO", line_number);
        }
        static_cast<vdecimal*>(target)->value = decimal_result(operation, left, right);
    }
}

namespace {

// Taking a partial_ordering lets one table serve all three kinds: the strong orderings of int and
// string convert to it, and that of double already is one.
struct condition_operator {
    std::string_view symbol;
    bool (*holds)(std::partial_ordering left_to_right);
};

// A NaN is unordered: then only "!=" holds.
constexpr condition_operator condition_operators[] = {
    {"<", [](std::partial_ordering order) { return std::is_lt(order); }},
    {">", [](std::partial_ordering order) { return std::is_gt(order); }},
    {"==", [](std::partial_ordering order) { return std::is_eq(order); }},
    {"!=", [](std::partial_ordering order) { return std::is_neq(order); }},
};

}  // namespace

// Decides the condition while parsing and hands the outcome back through `result`, and the command
// after the bracket through `guarded_command`. Without a ")" the whole text is taken as the
// condition and `guarded_command` keeps its former value.
check::check(int line_number, const variable_table& variables, std::string_view text,
             std::string& guarded_command, bool& result)
    : statement(line_number) {
    // The first ")" ends the condition, wherever it stands: "(X == 5) FIRE X" leaves "FIRE X" as
    // the command.
    const std::size_t close = text.find(')');
    const std::string_view condition_part = text.substr(0, close);
    if (close != std::string_view::npos) {
        guarded_command = std::string(trimmed(text.substr(close + 1)));
    }
    // The character in front of the condition is its opening bracket, not examined.
    const std::string_view condition =
        condition_part.empty() ? condition_part : trimmed(condition_part.substr(1));

    const condition_operator* chosen = nullptr;
    // The first symbol in table order that occurs anywhere in the condition is chosen, even if
    // another one stands further left.
    for (const condition_operator& candidate : condition_operators) {
        if (condition.find(candidate.symbol) != std::string_view::npos) {
            chosen = &candidate;
            break;
        }
    }
    if (chosen == nullptr) {
        fail("Error: Illegal CHECK condition", line_number);
    }
    // The symbol's first character gives the position and its full size is skipped: in "X != 5"
    // the "!" is at 2, two characters go, and "X" and "5" remain.
    const split_text operands =
        split_at(condition, condition.find(chosen->symbol.front()), chosen->symbol.size());
    const variable* left = find_variable(variables, operands.before);
    if (left == nullptr) {
        fail("Error: Expected variable in CHECK statement", line_number);
    }
    // The left variable's kind decides how the right operand is read.
    std::partial_ordering order = std::partial_ordering::unordered;
    if (left->type_tag == simple_type) {
        order = static_cast<const vsimple*>(left)->value <=>
                get_int(operands.after, variables, line_number);
    } else if (left->type_tag == decimal_type) {
        order = static_cast<const vdecimal*>(left)->value <=>
                get_double(operands.after, variables, line_number);
    } else {
        order = static_cast<const vtext*>(left)->value <=>
                get_string(operands.after, variables, line_number);
    }
    condition_holds = chosen->holds(order);
    result = condition_holds;
}

// Evaluates nothing itself: it keeps the result it is given and passes the whole text on as the
// guarded command.
checkfail::checkfail(int line_number, std::string_view text, std::string& guarded_command,
                     bool last_result)
    : statement(line_number), check_held(last_result) {
    guarded_command = std::string(text);
}

label::label(int line_number, label_table& labels, std::string_view text)
    : statement(line_number), name(text) {
    if (!labels.insert(name, line_number - 1)) {
        fail("Error: LABEL already declared", line_number);
    }
}

teleport::teleport(int line_number, const label_table& labels, std::string_view text)
    : statement(line_number), label_name(text), labels(labels) {
    // A label already in the table was declared on an earlier line, so the jump would go
    // backwards; only forward jumps are accepted.
    if (labels.find(text) != nullptr) {
        fail("Error: INFINITE LOOP!", line_number);
    }
}

// The name is looked up at run time because a label further down is not yet in the table at
// construction. A missing label therefore fails only when the TELEPORT is reached.
int teleport::execute() {
    const int* found = labels.find(label_name);
    if (found == nullptr) {
        fail("Error: LABEL has not been declared", line_number);
    }
    return *found;
}

namespace {

// Text up to the first space, and the text after that space.
split_text split_at_first_space(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        // With no space the second half is empty, which the loop constructor then reports as
        // missing brackets.
        return {text, {}};
    }
    return {text.substr(0, space), text.substr(space + 1)};
}

bool contains_times(std::string_view text) {
    // The search runs on an upper-cased copy, so "times" is accepted too, anywhere in the text.
    return upper_case(text).find("TIMES") != std::string::npos;
}

}  // namespace

// For "A (3 TIMES)" the name is "A" and the head "(3 TIMES)"; dropping its first and last
// character leaves "3 TIMES", from which the count 3 is read. The count may also come from a
// variable, with the value it has at this point of the parse.
loop::loop(int line_number, std::string_view text, loop_table& loops,
           const variable_table& variables, int& loop_counter)
    : statement(line_number) {
    const split_text name_and_head = split_at_first_space(text);
    const std::string_view head = name_and_head.after;
    if (head.find('(') == std::string_view::npos || head.find(')') == std::string_view::npos) {
        fail("Error in LOOP declaration format: missing brackets", line_number);
    }
    // The head holds both brackets, so it has a first and a last character to drop.
    const split_text count_and_rest =
        split_at_first_space(trimmed(head.substr(1, head.size() - 2)));
    // Set during construction, not when the LOOP runs, so a later LOOP given the same counter
    // replaces this count.
    loop_counter = get_int(count_and_rest.before, variables, line_number);
    if (!contains_times(count_and_rest.after)) {
        fail("Error in LOOP declaration format: TIMES missing", line_number);
    }
    loop_name = name_and_head.before;
    // Recorded as a 0-based index, like a label; endloop relies on this when it adds one.
    if (!loops.insert(loop_name, line_number - 1)) {
        fail("Error: LOOP already declared", line_number);
    }
}

endloop::endloop(int line_number, std::string_view text, const loop_table& loops, int& loop_counter)
    : statement(line_number), loop_counter(loop_counter) {
    const int* found = loops.find(text);
    if (found == nullptr) {
        fail("Error: LOOP has not yet been declared", line_number);
    }
    // Going back to the LOOP statement only passes on to its body, so go there directly.
    body_start = *found + 1;
}

int endloop::execute() {
    // The counter stops at the bottom of the int range rather than wrapping.
    if (loop_counter > std::numeric_limits<int>::min()) {
        --loop_counter;
    }
    // Checked after the body has run, so a count of 1, 0 or less still gives one pass. From 3, the
    // jump back is taken at 2 and at 1, and at 0 the run goes on to the next line.
    return loop_counter <= 0 ? line_number : body_start;
}

}  // namespace tarnix
