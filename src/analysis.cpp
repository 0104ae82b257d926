/*
 * Answers questions about a parsed script out of one script_facts, which an analysis holds. A
 * command_view is little more than the analysis it came from and a command index, and it looks its
 * answers up in those facts on each call, so it depends on that analysis staying in place.
 * Building an analysis stores the facts first and then runs present, which turns the first error
 * and the traps found into one filtered, ordered list. Lookups that yield no_command come back as
 * an empty optional.
 */
#include "tarnix/analysis.h"

#include <algorithm>

#include "findings.h"
#include "held_value.h"
#include "number.h"
#include "script_facts.h"

namespace tarnix {

int command_view::file_line() const {
    return static_cast<int>(owner->facts().command(at).file_line);
}

command command_view::kind() const {
    return owner->facts().command(at).kind;
}

bool command_view::guarded() const {
    return (owner->facts().command(at).flags & command_record::guarded) != 0;
}

byte_span command_view::word() const {
    return owner->facts().word(at);
}

byte_span command_view::operand() const {
    return owner->facts().operand(at);
}

byte_span command_view::span() const {
    return owner->facts().span(at);
}

// The name is kept as a piece of the operand's own bytes, which is what lets span_within turn it
// into offsets; a copy would have no place in the text.
byte_span command_view::name() const {
    const script_facts& facts = owner->facts();
    const std::string_view operand = facts.operand_text(at);
    // Empty, yet standing at the operand's start, so a command that names nothing still gets a
    // position in the script; a default string_view would point nowhere.
    std::string_view name = operand.substr(0, 0);
    switch (kind()) {
        case command::simple:
        case command::decimal:
        case command::text:
        case command::label:
        case command::teleport:
        case command::endloop:
            name = operand;
            break;
        case command::force:
        case command::engage:
            name = read_assignment(operand).target;
            break;
        case command::loop:
            name = read_loop_head(operand).name;
            break;
        case command::nuke:
        case command::fire:
        case command::fireln:
        case command::stun:
        case command::check:
        case command::checkfail:
            break;
    }
    return span_within(facts.text(), name);
}

std::optional<command_view> command_view::declaration() const {
    const std::uint32_t declared = owner->facts().declaration_set(at);
    if (declared == no_command) {
        return std::nullopt;
    }
    return command_view(*owner, declared);
}

command_reads command_view::reads() const {
    command_reads found;
    owner->facts().for_each_read(at, [&found](operand_role role, std::uint32_t declaration) {
        // The array has a fixed size: reads beyond it are dropped, so count never passes
        // reads.size().
        if (found.count < found.reads.size()) {
            found.reads[found.count++] = {role, declaration};
        }
    });
    return found;
}

held_value command_view::value() const {
    const script_facts& facts = owner->facts();
    const std::uint32_t declared = facts.declaration_set(at);
    // A declaration sets its own variable (declared == at), and its value can be given without
    // kept values; a later set needs them, and a command that sets nothing has no value.
    if (declared == no_command || (declared != at && !facts.keeps_values())) {
        return {};
    }
    return held_value_of(facts.value_left(at));
}

std::string_view command_view::printed() const {
    return kind() == command::fire || kind() == command::fireln ? owner->facts().printed(at)
                                                                : std::string_view();
}

int command_view::pause_seconds() const {
    return kind() == command::stun ? owner->facts().pause_seconds(at) : 0;
}

int command_view::loop_count() const {
    return kind() == command::loop ? owner->facts().loop_count(at) : 0;
}

// A CHECKFAIL lets its command run when the condition failed, so its answer is turned round: if it
// lets the command run, the condition did not hold. For a command that is no guard the result is
// false.
bool command_view::condition_held() const {
    const bool lets_run = guard_lets_run();
    return kind() == command::checkfail ? !lets_run : lets_run;
}

bool command_view::guard_lets_run() const {
    return (kind() == command::check || kind() == command::checkfail) &&
           owner->facts().guard_lets_run(at);
}

std::optional<command_view> command_view::target() const {
    const std::uint32_t found = owner->facts().target(at);
    if (found == no_command) {
        return std::nullopt;
    }
    return command_view(*owner, found);
}

std::uint32_t command_view::runs() const {
    return owner->facts().command(at).runs;
}

analysis::analysis(std::unique_ptr<script_facts> facts, const analysis_options& options)
    : parsed(std::move(facts)) {
    // Must come after parsed is filled, since the error and the traps are read from it.
    present(options);
}

// Both first_error and found are built anew, so a further call replaces the earlier list instead
// of adding to it.
void analysis::present(const analysis_options& options) {
    first_error = parsed->error();
    found.clear();
    if (first_error) {
        finding error;
        // The failure to open is tested first, so it keeps its own name whatever at_run_time says.
        error.name = first_error->kind == error_kind::cannot_open_file ? "unreadable-file"
                     : first_error->at_run_time                        ? "run-error"
                                                                       : "parse-error";
        error.message = first_error->tool_message();
        error.file_line = first_error->file_line;
        error.span = first_error->span;
        found.push_back(std::move(error));
    }
    // Where the trap findings begin: 1 after an error, 0 without one. The erasing below can
    // shorten the list, which is why this is capped by found.size() before it is used as an
    // offset.
    const std::size_t traps = found.size();
    // A script that stopped at an error is still searched; only one that could not be opened is
    // passed over.
    if (options.find_traps && (!first_error || first_error->kind != error_kind::cannot_open_file)) {
        find_traps(*parsed, found, trap_options{step_budget});
    }
    // Disabling a name silences warnings and notes; a finding of level error stays even when its
    // name is listed.
    std::erase_if(found, [&options](const finding& each) {
        return each.level != severity::error &&
               std::find(options.disabled.begin(), options.disabled.end(), each.name) !=
                   options.disabled.end();
    });
    // The error's notes stay right after it; the rest go in the order of the text.
    const auto first_warning = std::stable_partition(
        found.begin() + static_cast<std::ptrdiff_t>(std::min(traps, found.size())), found.end(),
        [](const finding& each) { return each.level == severity::note && each.related; });
    // Being stable, the sort leaves findings that begin at the same byte in the order they were
    // found.
    std::stable_sort(first_warning, found.end(), [](const finding& a, const finding& b) {
        return a.span.begin < b.span.begin;
    });
}

analysis::analysis(std::string_view text, const analysis_options& options)
    : analysis(script_facts::of_text(text, script_facts::options_of(options)), options) {}

analysis analysis::of_file(const std::string& path, const analysis_options& options) {
    return analysis(script_facts::of_file(path, script_facts::options_of(options)), options);
}

// Defaulted here, where script_facts is a complete type, as destroying it through a unique_ptr
// requires.
analysis::analysis(analysis&&) noexcept = default;
analysis& analysis::operator=(analysis&&) noexcept = default;
analysis::~analysis() = default;

std::string_view analysis::text() const {
    return parsed->text();
}

command_range analysis::commands() const {
    return {*this, 0, static_cast<std::uint32_t>(parsed->commands().size())};
}

command_range analysis::commands_on(int file_line) const {
    const auto [first, last] = parsed->commands_on(file_line);
    return {*this, first, last};
}

// Numbers count from 1 and indexes from 0, so 1 gives index 0 and the command count gives the last
// index. Number 0 has to be refused, as subtracting 1 would wrap to a huge index.
std::optional<command_view> analysis::command_numbered(int line_number) const {
    if (line_number < 1 || static_cast<std::size_t>(line_number) > parsed->commands().size()) {
        return std::nullopt;
    }
    return command_view(*this, static_cast<std::uint32_t>(line_number - 1));
}

// An offset equal to the text's size is accepted, so a cursor at the very end still finds the last
// line's command.
std::optional<command_view> analysis::command_at(std::uint32_t offset) const {
    if (offset > text().size()) {
        return std::nullopt;
    }
    const command_range on_line = commands_on(file_line_of(offset));
    if (on_line.empty()) {
        return std::nullopt;
    }
    // A guard and the command it guards share a file line. If the second word begins at byte 20,
    // offset 19 still belongs to the guard and offset 20 to the guarded command.
    if (on_line.size() > 1 && offset >= on_line[1].word().begin) {
        return on_line[1];
    }
    return on_line.front();
}

int analysis::file_line_count() const {
    return parsed->file_line_count();
}

std::string_view analysis::file_line_text(int file_line) const {
    return parsed->file_line_text(file_line);
}

std::uint32_t analysis::line_start(int file_line) const {
    return parsed->line_start(file_line);
}

int analysis::file_line_of(std::uint32_t offset) const {
    return parsed->file_line_of(offset);
}

bool analysis::executions_counted() const {
    return parsed->executions_counted();
}

bool analysis::budget_ran_out() const {
    return parsed->budget_ran_out();
}

// The line's first command speaks for it; a command guarded on the same line has a count of its
// own.
std::uint32_t analysis::runs_of_line(int file_line) const {
    const command_range on_line = commands_on(file_line);
    return on_line.empty() ? 0 : on_line.front().runs();
}

// Empty both for a name that is not declared and for one with no set found for that line. The
// value comes from command_view::value, so it may be missing although the setting command is
// known.
std::optional<analysis::variable_state> analysis::variable_after(std::string_view name,
                                                                 int file_line) const {
    const std::uint32_t declared = parsed->declaration_named(name);
    if (declared == no_command) {
        return std::nullopt;
    }
    const std::uint32_t set = parsed->last_set(declared, file_line);
    if (set == no_command) {
        return std::nullopt;
    }
    const command_view last(*this, set);
    return variable_state{command_view(*this, declared), last, last.value()};
}

std::optional<command_view> analysis::declaration(std::string_view name) const {
    const std::uint32_t found = parsed->declaration_named(name);
    return found == no_command ? std::nullopt : std::optional(command_view(*this, found));
}

std::optional<command_view> analysis::label(std::string_view name) const {
    const std::uint32_t found = parsed->label_named(name);
    return found == no_command ? std::nullopt : std::optional(command_view(*this, found));
}

std::optional<command_view> analysis::loop(std::string_view name) const {
    const std::uint32_t found = parsed->loop_named(name);
    return found == no_command ? std::nullopt : std::optional(command_view(*this, found));
}

// A text value is only a span, so the analysis it came from must be passed along to supply the
// bytes. A value that holds none of the three kinds gives an empty string.
std::string render(const analysis& result, const held_value& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        return std::to_string(*integer);
    }
    if (const double* decimal = std::get_if<double>(&value)) {
        return format_decimal(*decimal);
    }
    if (const byte_span* text = std::get_if<byte_span>(&value)) {
        // The quotes are only put around the text; quotes within it are not escaped.
        std::string quoted = "\"";
        return quoted.append(result.text_of(*text)).append("\"");
    }
    return {};
}

}  // namespace tarnix
