// What the parse read of a script and what a dry run counted: the interpreter that parsed
// it (its program, its tables of names), the parse's record of every command, the first
// error, and the indexes a tool's question needs, each made when first asked. The
// analysis presents it; the findings read it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter.h"
#include "large_array.h"
#include "parse_record.h"
#include "tarnix/analysis.h"
#include "tarnix/script_error.h"

namespace tarnix {

class script_facts {
  public:
    struct options {
        bool keep_values = true;
        bool count_runs = true;
        std::uint64_t step_budget = 0;  // of the dry run that counts the runs
        bool read_as_file = false;      // a text has its line ends read as a file's are
    };

    // What an analysis asks of the parse.
    static options options_of(const analysis_options& chosen) {
        return {chosen.keep_values, chosen.count_runs, analysis::step_budget, chosen.read_as_file};
    }

    // Parses a copy of `text`, or the file at `path` as the command line reads it, and
    // counts the runs when asked; a script error is kept, never thrown.
    static std::unique_ptr<script_facts> of_text(std::string_view text, options wanted);
    static std::unique_ptr<script_facts> of_file(const std::string& path, options wanted);
    // Parses `bytes` as they are, which it keeps.
    static std::unique_ptr<script_facts> of_bytes(padded_bytes bytes, options wanted);

    script_facts(const script_facts&) = delete;
    script_facts& operator=(const script_facts&) = delete;

    std::string_view text() const { return script; }
    std::string_view text_of(byte_span span) const {
        return script.substr(span.begin, span.size());
    }
    const std::optional<script_error>& error() const { return first_error; }

    std::span<const command_record> commands() const {
        return {record.commands.data(), record.commands.size()};
    }
    const command_record& command(std::uint32_t index) const { return record.commands[index]; }
    // The command's text, from its word to its line's last byte but blanks.
    byte_span span(std::uint32_t index) const;
    // The reads that a command's record does not hold itself, in command order.
    std::span<const extra_read> extra_reads() const {
        return {record.reads.data(), record.reads.size()};
    }
    // The command index of every declaration, in the order they stand.
    std::span<const std::uint32_t> declarations() const {
        return {record.declarations.data(), record.declarations.size()};
    }
    byte_span word(std::uint32_t index) const;
    byte_span operand(std::uint32_t index) const;
    std::string_view operand_text(std::uint32_t index) const { return text_of(operand(index)); }
    // The commands of file line `file_line`: [first, last).
    std::pair<std::uint32_t, std::uint32_t> commands_on(int file_line) const;

    // What the program keeps of command `index`.
    std::string_view printed(std::uint32_t index) const;
    int pause_seconds(std::uint32_t index) const;
    int loop_count(std::uint32_t index) const;
    bool guard_lets_run(std::uint32_t index) const;
    std::uint32_t target(std::uint32_t index) const;  // no_command when none
    // The declaration whose variable command `index` declares or sets; no_command else.
    std::uint32_t declaration_set(std::uint32_t index) const {
        const command_record& line = command(index);
        if (declares_variable(line.kind)) {
            return index;
        }
        return sets_variable(line.kind) ? line.named : no_command;
    }
    // Calls `each(role, declaration)` for every variable command `index` reads.
    template <typename Each>
    void for_each_read(std::uint32_t index, Each each) const;
    // The value command `index` (a declaration, FORCE or ENGAGE) left: kept values only.
    bool keeps_values() const { return record.keeps_values; }
    variable value_left(std::uint32_t index) const;
    variable_kind kind_of_declaration(std::uint32_t declaration) const;

    // By name, in the parse's own tables: the command that declares the variable, the
    // LABEL, the LOOP; no_command when none.
    std::uint32_t declaration_named(std::string_view name) const;
    std::uint32_t label_named(std::string_view name) const;
    std::uint32_t loop_named(std::string_view name) const;
    // The last command at or before file line `file_line` that gave the variable of
    // `declaration` its value (the declaration itself at least), or no_command when the
    // declaration stands after that line.
    std::uint32_t last_set(std::uint32_t declaration, int file_line) const;

    int file_line_count() const;
    std::string_view file_line_text(int file_line) const;
    std::uint32_t line_start(int file_line) const;
    int file_line_of(std::uint32_t offset) const;

    bool executions_counted() const { return counted; }
    bool budget_ran_out() const { return ran_out; }

    // The interpreter, for a run in steps of the very program the parse made; its script
    // is this text.
    interpreter& parsed_interpreter() const { return *source; }

  private:
    // Edits the text and the parse in place.
    friend class incremental_parse;

    script_facts(std::unique_ptr<interpreter> source, options wanted);
    void parse_and_count();
    // What follows a parse that went through: the dry run, or the check for a NUKE.
    void count_after_parse();
    void record_error(const interpreter_exception& error, bool at_run_time);
    const std::uint32_t* line_starts() const;

    std::unique_ptr<interpreter> source;
    std::string_view script;
    options chosen;
    parse_record record;
    std::optional<script_error> first_error;
    bool counted = false;
    bool ran_out = false;
    // Made when first asked: where each file line starts, and the commands that set each
    // variable, by declaration and then in line order.
    mutable large_array<std::uint32_t> starts;
    mutable std::vector<std::uint32_t> setters;
    mutable std::vector<std::uint32_t> first_setter;  // by declaration's ordinal, one more
};

// The operand whose variable a command that sets none records first in `named`.
operand_role first_read_role(command kind);

template <typename Each>
void script_facts::for_each_read(std::uint32_t index, Each each) const {
    const command_record& line = record.commands[index];
    const std::uint32_t set = declaration_set(index);
    if (set == no_command) {
        if (line.named != no_command && reads_variable(line.kind)) {
            each(first_read_role(line.kind), line.named);
        }
    } else if (!declares_variable(line.kind)) {
        const bool engage = line.kind == command::engage;
        if ((line.flags & command_record::first_reads_target) != 0) {
            each(engage ? operand_role::left : operand_role::value, set);
        }
        if ((line.flags & command_record::second_reads_target) != 0) {
            each(operand_role::right, set);
        }
    }
    if ((line.flags & command_record::more_reads) != 0) {
        // The side array is in command order.
        const extra_read* first = std::lower_bound(
            record.reads.begin(), record.reads.end(), index,
            [](const extra_read& read, std::uint32_t wanted) { return read.command < wanted; });
        for (; first != record.reads.end() && first->command == index; ++first) {
            each(first->role, first->declaration);
        }
    }
}

}  // namespace tarnix
