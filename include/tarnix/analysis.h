// The one question every tool asks of a script: what does it do? The answer holds the
// first error as the command line reports it, the warnings and notes about the
// language's traps, what the parse fixed on each line, and how often the run executes
// each line. Positions are byte offsets into the caller's own text, and file lines
// count from 1; an editor converts them at its protocol's edge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnix/command_table.h"

namespace tarnix {

// The bytes [begin, end) of the analysed text.
struct byte_span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;

    std::uint32_t size() const { return end - begin; }
    friend bool operator==(const byte_span&, const byte_span&) = default;
};

enum class severity : std::uint8_t { error, warning, note, hint };

// "error", "warning", "note" or "hint".
std::string_view severity_name(severity level);

struct related_location {
    int file_line = 0;
    byte_span span;
    std::string message;
};

// Replacing `range` by `replacement` mends what the finding reports.
struct text_edit {
    byte_span range;
    std::string replacement;
    std::string title;  // what the mend does, as an editor offers it
};

struct finding {
    severity level = severity::error;
    std::string_view name;  // stable, to silence a kind by: "dropped-command", ...
    std::string message;
    int file_line = 0;
    byte_span span;
    std::optional<related_location> related;
    std::optional<text_edit> fix;
};

// A kind of finding, for a checker's rules and its help.
struct finding_rule {
    std::string_view name;
    severity level;
    std::string_view explanation;  // one line
};

// Every kind of finding; those of error severity cannot be silenced.
std::span<const finding_rule> finding_rules();

// The first error, as the command line reports it.
struct script_error {
    std::string message;  // between the report's brackets, with its " on line N"
    int line_number = 0;  // the number the message names; 0 for the two that name none
    int file_line = 0;
    byte_span span;  // the offending command; empty at the end for a missing NUKE
    bool at_run_time = false;
};

// A variable's value after a line: SIMPLE, DECIMAL, or TEXT as a span of the text.
using held_value = std::variant<std::monostate, int, double, byte_span>;

// What the parse fixed for one parsed command. A CHECK or CHECKFAIL line gives two:
// its own and the guarded command's, which has a line number of its own.
struct line_facts {
    int line_number = 0;  // as messages count lines: kept lines plus guarded commands
    int file_line = 0;
    byte_span word;     // the command word
    byte_span operand;  // the text after the word, trimmed
    // The variable a declaration, FORCE or ENGAGE sets; the name of a LABEL or LOOP;
    // the label a TELEPORT names; the loop an ENDLOOP closes.
    byte_span name;
    held_value value;       // of `name`, after the line
    byte_span printed;      // FIRE, FIRELN: in the text, or in the analysis's own pool
    int pause_seconds = 0;  // STUN: the pause lasts this many seconds plus one
    int loop_count = 0;     // LOOP: the count it sets
    int target_line = 0;    // ENDLOOP: its LOOP's line number; TELEPORT: its LABEL's, or 0
    // The index in facts() of the declaration of the variable that the line declares,
    // sets (FORCE, ENGAGE) or prints or waits by (FIRE, FIRELN, STUN); else no_variable.
    std::uint32_t variable = no_variable;
    std::uint32_t runs = 0;  // how many times the dry run executed it
    command kind = command::nuke;
    // In one byte, as a million lines make these records the analysis's bulk.
    bool guarded : 1 = false;              // the command a CHECK or CHECKFAIL before it guards
    bool condition_held : 1 = false;       // CHECK: its condition; CHECKFAIL: the last CHECK's
    bool guarded_runs : 1 = false;         // CHECK and CHECKFAIL: whether their command runs
    bool printed_is_rendered : 1 = false;  // the printed text is a number rendered while parsing

    static constexpr std::uint32_t no_variable = UINT32_MAX;
};
static_assert(sizeof(line_facts) <= 80, "a million lines of facts stay within 80 MB");

struct analysis_options {
    // Names of findings to leave out (finding::name).
    std::vector<std::string> disabled;
    // Whether to look for the warnings, notes and hints at all; a tool that wants only
    // the facts (a debugger) saves the time.
    bool find_traps = true;
};

class analysis {
  public:
    // The steps the dry run that counts executions may take: a script alone may loop
    // two billion times, and a tool must answer at once.
    static constexpr std::uint64_t step_budget = 10'000'000;

    // `text` must outlive the analysis: facts and findings point into it.
    explicit analysis(std::string_view text, const analysis_options& options = {});
    // Reads the script at `path` as the command line reads it, and analyses it; the
    // analysis holds the file's bytes. None when the file cannot be opened or read.
    static std::optional<analysis> of_file(const std::string& path,
                                           const analysis_options& options = {});
    analysis(analysis&&) noexcept;
    analysis& operator=(analysis&&) noexcept;
    ~analysis();

    std::string_view text() const { return script; }

    const std::optional<script_error>& error() const { return first_error; }
    // The first error first, then its notes, then warnings, notes and hints in line order.
    const std::vector<finding>& findings() const { return found; }

    // Every parsed command, in line-number order (facts()[i].line_number == i + 1);
    // the parse stops at its first error.
    std::span<const line_facts> facts() const;
    // The commands parsed from file line `file_line`: none, one, or two for a CHECK or
    // CHECKFAIL with the command it guards.
    std::span<const line_facts> facts_on(int file_line) const;
    // The command of line number `line_number`, or nullptr.
    const line_facts* command_numbered(int line_number) const;

    // The bytes a span covers, and what a FIRE or FIRELN prints.
    std::string_view text_of(byte_span span) const {
        return script.substr(span.begin, span.size());
    }
    std::string_view printed(const line_facts& facts) const;

    int file_line_count() const;
    // File line `file_line` without its newline (a carriage return stays).
    std::string_view file_line_text(int file_line) const;
    std::uint32_t line_start(int file_line) const;
    // The file line holding byte `offset`.
    int file_line_of(std::uint32_t offset) const;

    // Whether the dry run ran at all (the parse went through and a NUKE was seen), and
    // whether it ran out of steps before the run ended; then `runs` counts only the
    // steps taken.
    bool executions_counted() const { return counted; }
    bool budget_ran_out() const { return ran_out; }
    // How many times the run executes file line `file_line` (its first command).
    std::uint32_t runs_of_line(int file_line) const;

    // The variable `name` after file line `file_line`: the facts of its declaration and
    // of the last line before that point that set it; none when it is not declared yet.
    struct variable_state {
        const line_facts* declaration;
        const line_facts* last_set;
    };
    std::optional<variable_state> variable_after(std::string_view name, int file_line) const;
    // The declaration of the variable `name`, or the LABEL of that name, or nullptr.
    const line_facts* declaration(std::string_view name) const;
    const line_facts* label(std::string_view name) const;

  private:
    friend class analysis_builder;
    struct from_file {};
    analysis(const std::string& path, const analysis_options& options, from_file);
    void find_traps_and_sort(const analysis_options& options);

    std::string_view script;
    std::string rendered;  // the numbers FIRE prints, rendered while parsing
    std::optional<script_error> first_error;
    std::vector<finding> found;
    // The facts, the file's lines, declarations and labels by name, and the lines
    // that set each variable.
    struct storage;
    std::unique_ptr<storage> store;
    bool counted = false;
    bool ran_out = false;
};

// The command whose text holds byte `offset`: on a CHECK or CHECKFAIL line, the guarded
// command from its word on; nullptr off any command.
const line_facts* command_at(const analysis& result, std::uint32_t offset);

// The declared variable that byte `offset` names, outside quotes and the command word:
// a whole word, or in an expression such as a+b the part between operators.
struct variable_reference {
    std::string_view name;
    byte_span span;
    analysis::variable_state state;  // after the line
};
std::optional<variable_reference> variable_at(const analysis& result, std::uint32_t offset);

// A value as hover shows it: 42, 0.5, "text".
std::string render(const analysis& result, const held_value& value);

// What hovering over byte `offset` shows: the command's description and what the parse
// made of it, or a variable's value after that line; none off any command.
struct hover_text {
    std::string text;
    byte_span span;
};
std::optional<hover_text> hover(const analysis& result, std::uint32_t offset);

// What a command did, in a sentence ("Prints: hi", "x is now 3."); empty when nothing.
std::string command_outcome(const analysis& result, const line_facts& facts);

// How often the run executes file line `file_line`, as a tool shows it beside the line:
// "runs 3 times", "never runs", and where the dry run's budget ran out first "runs at
// least 3 times" or "not reached while counting"; empty for a line that runs once (or
// at least once), a line without a command, or a script whose run was not counted.
std::string runs_text(const analysis& result, int file_line);

}  // namespace tarnix
