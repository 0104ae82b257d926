// The one question every tool asks of a script: what does it do? The answer holds the
// first error as the command line reports it, the warnings and notes about the
// language's traps, what the parse read and fixed for each command, and how often the
// run executes each line. It is the parse's own record, read through typed views.
// Positions are byte offsets into the script's text, and file lines count from 1; an
// editor converts them at its protocol's edge.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnix/command_table.h"
#include "tarnix/finding.h"
#include "tarnix/lexer.h"
#include "tarnix/script_error.h"

namespace tarnix {

// A variable's value after a line: SIMPLE, DECIMAL, or TEXT as a span of the text.
using held_value = std::variant<std::monostate, int, double, byte_span>;

struct analysis_options {
    // Names of findings to leave out (finding::name).
    std::vector<std::string> disabled{};
    // Whether to look for the warnings, notes and hints at all.
    bool find_traps = true;
    // Whether to count how often the run executes each line, by a dry run.
    bool count_runs = true;
    // Whether to keep what each command left in its variable and what a FIRE of a number
    // prints: a checker needs neither.
    bool keep_values = true;
    // Whether a text is read as the command line reads a file on this system: where text
    // files end their lines with CR LF (Windows), each CR LF is then one line end, and
    // offsets are into the text without those carriage returns.
    bool read_as_file = false;
};

class analysis;
class command_view;

// A variable that a command reads, as the operand `role` (tarnix/lexer.h).
struct variable_read {
    operand_role role;
    std::uint32_t declaration;  // the index of the command that declares the variable
};

// The reads of one command: at most two.
class command_reads {
  public:
    const variable_read* begin() const { return reads.data(); }
    const variable_read* end() const { return reads.data() + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }

  private:
    friend class command_view;
    std::array<variable_read, 2> reads{};
    std::size_t count = 0;
};

// One parsed command, as the parse read it: a view into an analysis, valid while it is.
class command_view {
  public:
    command_view(const analysis& owner, std::uint32_t index) : owner(&owner), at(index) {}

    std::uint32_t index() const { return at; }
    // As messages count lines: kept lines plus guarded commands; index() + 1.
    int line_number() const { return static_cast<int>(at) + 1; }
    int file_line() const;
    command kind() const;
    // The command that the CHECK or CHECKFAIL before it guards.
    bool guarded() const;
    byte_span word() const;
    byte_span operand() const;  // the text after the word, trimmed
    byte_span span() const;     // from the word to the operand's end
    // The name that the command declares, sets, marks (LABEL), jumps to (TELEPORT) or
    // loops by (LOOP, ENDLOOP); empty for the others.
    byte_span name() const;

    // The declaration of the variable that the command declares (itself) or sets.
    std::optional<command_view> declaration() const;
    // The variables its operands read, with where each declaration stands.
    command_reads reads() const;
    // What a declaration, FORCE or ENGAGE left in its variable (kept with keep_values).
    held_value value() const;
    // What a FIRE or FIRELN prints (FIRELN adds a newline); a number's rendering is kept
    // with keep_values.
    std::string_view printed() const;
    // STUN: how long it pauses, in whole seconds of processor time; 0 for no pause.
    int pause_seconds() const;
    // LOOP: the count it sets.
    int loop_count() const;
    // CHECK: whether its condition held. CHECKFAIL: whether the last CHECK did.
    bool condition_held() const;
    // CHECK and CHECKFAIL: whether the command they guard runs.
    bool guard_lets_run() const;
    // The LABEL a TELEPORT jumps to, the LOOP an ENDLOOP goes back to.
    std::optional<command_view> target() const;
    // How many times the dry run executed it.
    std::uint32_t runs() const;

    friend bool operator==(const command_view& a, const command_view& b) {
        return a.owner == b.owner && a.at == b.at;
    }

  private:
    const analysis* owner;
    std::uint32_t at;
};

// A run of commands, in line-number order.
class command_range {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = command_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const analysis* owner, std::uint32_t index) : owner(owner), at(index) {}
        command_view operator*() const { return {*owner, at}; }
        iterator& operator++() {
            ++at;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at;
            return before;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        const analysis* owner = nullptr;
        std::uint32_t at = 0;
    };

    command_range(const analysis& owner, std::uint32_t first, std::uint32_t last)
        : owner(&owner), first(first), last(last) {}
    iterator begin() const { return {owner, first}; }
    iterator end() const { return {owner, last}; }
    std::size_t size() const { return last - first; }
    bool empty() const { return first == last; }
    command_view front() const { return {*owner, first}; }
    command_view back() const { return {*owner, last - 1}; }
    command_view operator[](std::size_t i) const {
        return {*owner, first + static_cast<std::uint32_t>(i)};
    }

  private:
    const analysis* owner;
    std::uint32_t first;
    std::uint32_t last;
};

class script_facts;

class analysis {
  public:
    // The steps the dry run that counts executions may take: a script alone may loop
    // two billion times, and a tool must answer at once.
    static constexpr std::uint64_t step_budget = 10'000'000;

    // Analyses a copy of `text`; offsets are into the copy, which holds the same bytes.
    explicit analysis(std::string_view text, const analysis_options& options = {});
    // Reads the script at `path` as the command line reads it, and analyses it. A file
    // that cannot be opened or read is an analysis whose error says so, as the command
    // line's report does.
    static analysis of_file(const std::string& path, const analysis_options& options = {});
    analysis(analysis&&) noexcept;
    analysis& operator=(analysis&&) noexcept;
    ~analysis();

    std::string_view text() const;
    std::string_view text_of(byte_span span) const {
        return text().substr(span.begin, span.size());
    }

    const std::optional<script_error>& error() const { return first_error; }
    // The first error first, then its notes, then warnings, notes and hints in line order.
    const std::vector<finding>& findings() const { return found; }

    // Every parsed command, in line-number order; the parse stops at its first error.
    command_range commands() const;
    // The commands parsed from file line `file_line`: none, one, or two for a CHECK or
    // CHECKFAIL with the command it guards.
    command_range commands_on(int file_line) const;
    // The command of line number `line_number`.
    std::optional<command_view> command_numbered(int line_number) const;
    // The command whose text holds byte `offset`: on a CHECK or CHECKFAIL line, the
    // guarded command from its word on.
    std::optional<command_view> command_at(std::uint32_t offset) const;

    int file_line_count() const;
    // File line `file_line` without its newline (a carriage return stays).
    std::string_view file_line_text(int file_line) const;
    std::uint32_t line_start(int file_line) const;
    // The file line holding byte `offset` (the last line for one past the text).
    int file_line_of(std::uint32_t offset) const;

    // Whether the dry run ran at all (the parse went through, a NUKE was seen and the
    // options asked for it), and whether it ran out of steps before the run ended; then
    // the runs count only the steps taken.
    bool executions_counted() const;
    bool budget_ran_out() const;
    // How many times the run executes file line `file_line` (its first command).
    std::uint32_t runs_of_line(int file_line) const;

    // The variable `name` after file line `file_line`: its declaration, the last command
    // up to that line that gave it its value, and the value; none when it is not declared
    // by then.
    struct variable_state {
        command_view declaration;
        command_view last_set;
        held_value value;
    };
    std::optional<variable_state> variable_after(std::string_view name, int file_line) const;
    // The declaration of the variable `name`, the LABEL, the LOOP of that name.
    std::optional<command_view> declaration(std::string_view name) const;
    std::optional<command_view> label(std::string_view name) const;
    std::optional<command_view> loop(std::string_view name) const;

    // What the parse read, for the core's own units.
    const script_facts& facts() const { return *parsed; }

  private:
    // Keeps an analysis up to date as its text is edited (tarnix/incremental.h).
    friend class incremental_analysis;

    analysis(std::unique_ptr<script_facts> parsed, const analysis_options& options);
    // The first error and the findings, made again from what the parse holds now.
    void present(const analysis_options& options);

    std::unique_ptr<script_facts> parsed;
    std::optional<script_error> first_error;
    std::vector<finding> found;
};

// A value as hover shows it: 42, 0.5, "text".
std::string render(const analysis& result, const held_value& value);

}  // namespace tarnix
