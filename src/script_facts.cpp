/*
 * Parses one script into an interpreter and keeps a record of its commands, then either dry-runs
 * the program to count runs or just looks for a NUKE. The three factories differ only in where the
 * bytes come from; the constructor does the parsing and counting, so a finished object already
 * holds its first error. Later questions go by command index, which serves both the record and the
 * program's code. Two lookup tables, line starts and setters per variable, are built on first use
 * and then kept.
 */
#include "script_facts.h"

#include <algorithm>
#include <stdexcept>

#include "byte_search.h"
#include "platform.h"
#include "script_reader.h"

namespace tarnix {

// Used by for_each_read for a command that sets no variable but has a recorded read, to say which
// operand that read stands for.
operand_role first_read_role(command kind) {
    switch (kind) {
        case command::fire:
        case command::fireln:
            return operand_role::printed;
        case command::stun:
            return operand_role::pause;
        case command::loop:
            return operand_role::loop_count;
        case command::check:
            return operand_role::left;
        case command::force:
        case command::engage:
            return operand_role::value;
        case command::nuke:
        case command::simple:
        case command::decimal:
        case command::text:
        case command::checkfail:
        case command::label:
        case command::teleport:
        case command::endloop:
            break;
    }
    return operand_role::left;  // reads nothing: never asked
}

// The size check throws std::length_error to the caller, unlike a script error, which ends up in
// first_error.
std::unique_ptr<script_facts> script_facts::of_text(std::string_view text, options wanted) {
    if (text.size() >= UINT32_MAX) {
        // As the command line refuses it: offsets into a script are 32-bit.
        throw std::length_error("script larger than 4 GiB");
    }
    if (wanted.read_as_file && platform::text_lines_end_with_crlf) {
        padded_bytes bytes = padded_bytes::copy_of(text);
        // The join works in place and returns the shorter length, so it has to finish before the
        // buffer is cut to that length; as the argument, it does.
        bytes.resize_for_overwrite(join_crlf_line_ends(bytes.data(), text.size()));
        return std::unique_ptr<script_facts>(
            new script_facts(std::make_unique<interpreter>(std::move(bytes)), wanted));
    }
    return std::unique_ptr<script_facts>(
        new script_facts(std::make_unique<interpreter>(interpreter::script_text{text}), wanted));
}

// Line ends are taken as they stand here: read_as_file has no effect on this path.
std::unique_ptr<script_facts> script_facts::of_bytes(padded_bytes bytes, options wanted) {
    if (bytes.size() >= UINT32_MAX) {
        throw std::length_error("script larger than 4 GiB");
    }
    return std::unique_ptr<script_facts>(
        new script_facts(std::make_unique<interpreter>(std::move(bytes)), wanted));
}

std::unique_ptr<script_facts> script_facts::of_file(const std::string& path, options wanted) {
    std::unique_ptr<interpreter> source;
    try {
        // Only interpreter_exception becomes a kept error; any other exception goes on to the
        // caller.
        source = std::make_unique<interpreter>(interpreter::script_file{path});
    } catch (const interpreter_exception& error) {
        // The file cannot be read: an empty script, whose error is that.
        std::unique_ptr<script_facts> unread(new script_facts(
            std::make_unique<interpreter>(interpreter::script_text{}), options{false, false, 0}));
        unread->first_error = script_error{error.kind(), error.message(), 0, 1, {}, {}, false};
        return unread;
    }
    return std::unique_ptr<script_facts>(new script_facts(std::move(source), wanted));
}

// The member source is declared before script, so it already owns the interpreter when script
// takes its view. That view stays tied to the interpreter's text.
script_facts::script_facts(std::unique_ptr<interpreter> parsed, options wanted)
    : source(std::move(parsed)),
      script(source->script()),
      chosen(wanted),
      record(wanted.keep_values) {
    parse_and_count();
}

void script_facts::parse_and_count() {
    interpreter& parsed = *source;
    // The record must be attached before parse() runs, since parsing is what fills it. The
    // interpreter gets the address of a member, so this object has to stay where it is.
    parsed.set_record(&record);
    try {
        parsed.parse();
    } catch (const interpreter_exception& error) {
        record_error(error, false);
        return;
    }
    count_after_parse();
}

// Runs only after a parse without error, so an error recorded here never replaces one from the
// parse.
void script_facts::count_after_parse() {
    interpreter& parsed = *source;
    if (!chosen.count_runs) {
        if (!parsed.nuke_seen()) {
            try {
                // The returned position is not used; the call is made for the exception it raises
                // when there is no place to start.
                parsed.start_position();
            } catch (const interpreter_exception& error) {
                record_error(error, false);
            }
        }
        return;
    }
    try {
        const std::span<command_record> commands(record.commands.data(), record.commands.size());
        // A false result means the step budget ended the run, which is kept as ran_out and not as
        // an error; the counts up to there still stand as counted.
        ran_out = !parsed.count_runs(chosen.step_budget, commands);
        counted = true;
    } catch (const interpreter_exception& error) {
        // Without a NUKE nothing runs; otherwise the run failed where the counts stop.
        counted = parsed.nuke_seen();
        record_error(error, counted);
    }
}

// Finds the place of an error in one of three ways: by command for a failed run, at the end of a
// line for a missing NUKE, and from the error's own line text otherwise.
void script_facts::record_error(const interpreter_exception& error, bool at_run_time) {
    const interpreter& parsed = *source;
    script_error found{
        error.kind(), error.message(), error.line_number(), parsed.error_file_line(), {},
        {},           at_run_time};
    if (at_run_time) {
        // For a failed run the error's line number counts commands from 1, so number 3 is command
        // index 2.
        const auto failing = static_cast<std::uint32_t>(error.line_number() - 1);
        found.span = span(failing);
        found.subject = operand(failing);
    } else if (error.kind() == error_kind::no_nuke) {
        // A missing NUKE: the end of the file's last line.
        const std::uint32_t end =
            line_start(found.file_line) +
            static_cast<std::uint32_t>(file_line_text(found.file_line).size());
        found.span = {end, end};
    } else {
        // The line without the blanks and the carriage return around it.
        const std::string_view line = parsed.error_line_text();
        // A line of nothing but blanks gives npos, which min turns into the line's size; the span
        // is then empty and substr stays in range.
        const std::size_t begin = std::min(line.find_first_not_of(' '), line.size());
        std::size_t end = line.size();
        while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\r')) {
            --end;
        }
        found.span = span_within(script, line.substr(begin, end - begin));
        // The test is on the pointer, not the length: an empty subject that points into the script
        // still has a position worth keeping.
        if (const std::string_view subject = error.subject(); subject.data() != nullptr) {
            found.subject = span_within(script, subject);
        }
    }
    first_error = std::move(found);
}

byte_span script_facts::span(std::uint32_t index) const {
    const command_record& line = command(index);
    // The script lies in padded bytes, which the search may read past the end of.
    std::size_t end = line.begin + until_byte(script.substr(line.begin), '\n');
    // Stops at the word's end, so the span never gets shorter than the word. With begin 10 and the
    // line "FIRE x  ", the end moves from 18 back to 16. Only blanks are cut; a carriage return
    // stays.
    while (end > line.begin + line.word_length && script[end - 1] == ' ') {
        --end;
    }
    return {line.begin, static_cast<std::uint32_t>(end)};
}

byte_span script_facts::word(std::uint32_t index) const {
    const command_record& line = command(index);
    return {line.begin, line.begin + line.word_length};
}

// A command without an operand gives an empty span at the end of the command, because span() has
// already cut the trailing blanks.
byte_span script_facts::operand(std::uint32_t index) const {
    const byte_span whole = span(index);
    std::uint32_t begin = whole.begin + command(index).word_length;
    // Only blanks stand between the word and its operand.
    while (begin < whole.end && script[begin] == ' ') {
        ++begin;
    }
    return {begin, whole.end};
}

std::pair<std::uint32_t, std::uint32_t> script_facts::commands_on(int file_line) const {
    const std::span<const command_record> all = commands();
    const auto line = static_cast<std::uint32_t>(file_line);
    const auto first = std::lower_bound(
        all.begin(), all.end(), line,
        [](const command_record& each, std::uint32_t wanted) { return each.file_line < wanted; });
    auto last = first;
    while (last != all.end() && last->file_line == line) {
        ++last;
    }
    return {static_cast<std::uint32_t>(first - all.begin()),
            static_cast<std::uint32_t>(last - all.begin())};
}

std::string_view script_facts::printed(std::uint32_t index) const {
    const program& code = source->parsed().code;
    return code.text_of(code[index]);
}

int script_facts::pause_seconds(std::uint32_t index) const {
    return static_cast<int>(source->parsed().code[index].value());
}

int script_facts::loop_count(std::uint32_t index) const {
    return static_cast<int>(source->parsed().code[index].value());
}

// The answer is read from the opcode stored in the program; nothing is evaluated here.
bool script_facts::guard_lets_run(std::uint32_t index) const {
    return source->parsed().code[index].operation() == opcode::pass;
}

// The field named also holds variables for other kinds of command, so it is a jump target only for
// these two.
std::uint32_t script_facts::target(std::uint32_t index) const {
    const command_record& line = command(index);
    return line.kind == command::teleport || line.kind == command::endloop ? line.named
                                                                           : no_command;
}

variable_kind script_facts::kind_of_declaration(std::uint32_t declaration) const {
    return declared_kind(command(declaration).kind);
}

// The command must be one that declares or sets a variable: declaration_set() is used as an index
// without a test for no_command.
variable script_facts::value_left(std::uint32_t index) const {
    const std::uint32_t declaration = declaration_set(index);
    const variable_kind kind = kind_of_declaration(declaration);
    // A declaration leaves its type's zero or empty text, so it is answered without the kept
    // values.
    if (index == declaration) {
        switch (kind) {
            case variable_kind::simple:
                return 0;
            case variable_kind::decimal:
                return 0.0;
            case variable_kind::text:
                return text_span{};
        }
    }
    // The binary search needs the values in command order. The 0 returned when nothing is found
    // looks like a real 0; keeps_values() tells the two apart.
    const auto kept = std::lower_bound(
        record.values.begin(), record.values.end(), index,
        [](const set_value& each, std::uint32_t wanted) { return each.command < wanted; });
    if (kept == record.values.end() || kept->command != index) {
        return 0;  // values are not kept
    }
    return value_of(*kept, kind);
}

std::uint32_t script_facts::declaration_named(std::string_view name) const {
    const variable_store& variables = source->parsed().variables;
    const variable* found = variables.find(name);
    // The variable's ordinal in the store is also its place in record.declarations, which turns a
    // name into a command index.
    return found == nullptr ? no_command : record.declarations[variables.ordinal_of(found)];
}

std::uint32_t script_facts::label_named(std::string_view name) const {
    const int* found = source->parsed().labels.find(name);
    return found == nullptr ? no_command : static_cast<std::uint32_t>(*found);
}

std::uint32_t script_facts::loop_named(std::string_view name) const {
    const int* found = source->parsed().loops.find(name);
    return found == nullptr ? no_command : static_cast<std::uint32_t>(*found);
}

std::uint32_t script_facts::last_set(std::uint32_t declaration, int file_line) const {
    // Once built, first_setter has at least one entry, so empty means not built yet. The tables
    // are not rebuilt while it is filled, even if the record changes.
    if (first_setter.empty()) {
        // By the declaration's ordinal, by counting; each list in line order.
        const std::size_t declared = record.declarations.size();
        std::vector<std::uint32_t> ordinal_of(record.commands.size(), 0);
        for (std::size_t ordinal = 0; ordinal < declared; ++ordinal) {
            ordinal_of[record.declarations[ordinal]] = static_cast<std::uint32_t>(ordinal);
        }
        // All lists share one array, and list n runs from first_setter[n] to first_setter[n + 1].
        // If variable 0 is set by commands 0 and 2, and variable 1 by command 1, the counts 0, 2,
        // 1 add up to starts 0, 2, 3, and setters becomes 0, 2, 1.
        first_setter.assign(declared + 1, 0);
        const auto each_setter = [&](auto visit) {
            for (std::uint32_t i = 0; i < record.commands.size(); ++i) {
                const std::uint32_t set = declaration_set(i);
                if (set != no_command) {
                    visit(ordinal_of[set], i);
                }
            }
        };
        each_setter([&](std::uint32_t ordinal, std::uint32_t) { ++first_setter[ordinal + 1]; });
        for (std::size_t i = 1; i < first_setter.size(); ++i) {
            first_setter[i] += first_setter[i - 1];
        }
        setters.resize(first_setter.back());
        // A copy of the starts serves as write positions, so first_setter itself stays intact for
        // lookups.
        std::vector<std::uint32_t> next(first_setter.begin(), first_setter.end() - 1);
        each_setter([&](std::uint32_t ordinal, std::uint32_t i) { setters[next[ordinal]++] = i; });
    }
    // The declaration's ordinal: the declarations stand in the order they were made.
    const auto ordinal = static_cast<std::size_t>(
        std::lower_bound(record.declarations.begin(), record.declarations.end(), declaration) -
        record.declarations.begin());
    const auto first = setters.begin() + first_setter[ordinal];
    const auto last = setters.begin() + first_setter[ordinal + 1];
    const auto after =
        std::upper_bound(first, last, file_line, [this](int line, std::uint32_t each) {
            return line < static_cast<int>(command(each).file_line);
        });
    return after == first ? no_command : *(after - 1);
}

// The text "ab\ncd\n" gives starts 0, 3 and 6: a final newline opens one more, empty line. The
// leading 0 means a built table is never empty.
const std::uint32_t* script_facts::line_starts() const {
    if (starts.empty()) {
        starts.push_back(0);
        for (std::size_t newline = script.find('\n'); newline != std::string_view::npos;
             newline = script.find('\n', newline + 1)) {
            starts.push_back(static_cast<std::uint32_t>(newline + 1));
        }
    }
    return starts.data();
}

int script_facts::file_line_count() const {
    line_starts();
    return static_cast<int>(starts.size());
}

// Lines count from 1, and file_line must lie between 1 and file_line_count(); nothing checks it
// here.
std::uint32_t script_facts::line_start(int file_line) const {
    return line_starts()[static_cast<std::size_t>(file_line) - 1];
}

std::string_view script_facts::file_line_text(int file_line) const {
    const std::uint32_t begin = line_start(file_line);
    // The next line's start less one leaves out the newline; the last line has no next start and
    // runs to the end of the script.
    const std::uint32_t end = file_line < file_line_count()
                                  ? starts[static_cast<std::size_t>(file_line)] - 1
                                  : static_cast<std::uint32_t>(script.size());
    return script.substr(begin, end - begin);
}

int script_facts::file_line_of(std::uint32_t offset) const {
    const std::uint32_t* first = line_starts();
    const std::uint32_t* after = std::upper_bound(first, first + starts.size(), offset);
    return static_cast<int>(after - first);
}

}  // namespace tarnix
